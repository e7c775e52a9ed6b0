/*
 * Runs one forward pass per grid point and stores the chosen output row by row, or NaN where the
 * pass fails.
 */
#include "engine/decision_map.h"

#include <array>
#include <limits>

#include "engine/activation.h"
#include "engine/index.h"

namespace kalimora {

DecisionMap ComputeDecisionMap(const MainModule& m, int output, int size) {
    DecisionMap map;
    // Upper bounds are last indices, so MatrixInputUpper 1 means two inputs; size must be positive
    // because Coordinate divides by it.
    if (m.MatrixInputUpper != 1 || output < 0 || output > m.MatrixOutputUpper || size < 1) return map;
    map.size = size;
    map.output = output;
    map.values.resize(ToIndex(size) * ToIndex(size));
    ForwardScratch scratch;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const std::array<double, 2> inputs{map.Coordinate(column), map.Coordinate(row)};
            map.values[ToIndex(row * size + column)] =
                ForwardAt(m, inputs, scratch) ? scratch.output[ToIndex(output)]
                                              : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return map;
}

}  // namespace kalimora
