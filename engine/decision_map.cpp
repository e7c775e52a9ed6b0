/*
 * Samples a two-input network over a square of its input plane, giving one neuron's value at the
 * centre of each grid cell. MapBoundsFor picks the square from the study data, and ComputeMap
 * fills the grid row by row through ForwardAt. All of it only reads the module, whose own layer
 * vectors keep their values.
 */
#include "engine/decision_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/activation.h"
#include "engine/index.h"

namespace kalimora {

MapBounds MapBoundsFor(const DataMatrix* study) {
    if (!study || study->ColumnCount() < 2) return {};
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Reversed infinities, so that the first finite row sets both ends of each extent.
    double low[2] = {kInf, kInf}, high[2] = {-kInf, -kInf};
    bool any = false;
    for (std::size_t r = 0; r < study->RowCount(); ++r) {
        const double x = (*study)(r, 0), y = (*study)(r, 1);
        // One bad coordinate drops the whole row, since half a point has no place in the plane.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        any = true;
        low[0] = std::min(low[0], x), high[0] = std::max(high[0], x);
        low[1] = std::min(low[1], y), high[1] = std::max(high[1], y);
    }
    if (!any) return {};
    // Halves first, so that neither the centres nor the spans overflow.
    const double centreX = low[0] / 2 + high[0] / 2, centreY = low[1] / 2 + high[1] / 2;
    // The wider axis sets the size for both. With x in 0..1 and y in 0..4 this is 2, so half is
    // 2.4 and the square runs from -1.9 to 2.9 in x and from -0.4 to 4.4 in y.
    const double halfSpan = std::max(high[0] / 2 - low[0] / 2, high[1] / 2 - low[1] / 2);
    const double half = halfSpan > 0 ? halfSpan * 1.2 : 0.5;
    MapBounds bounds{centreX - half, centreY - half, 2 * half};
    // The margin and the doubling can still overflow for values near the double limit; the default
    // square is used then.
    if (!std::isfinite(bounds.XHigh()) || !std::isfinite(bounds.YHigh()) || !std::isfinite(bounds.xLow) ||
        !std::isfinite(bounds.yLow))
        return {};
    return bounds;
}

MapBounds MapBoundsOf(const MainModule& m) {
    return MapBoundsFor(m.StudyDataLoaded ? &m.MatrixStudyData : nullptr);
}

namespace {

// Neuron `neuron` of the hidden layer or the output layer at every point.
DecisionMap ComputeMap(const MainModule& m, bool hidden, int neuron, int size, MapBounds bounds) {
    DecisionMap map;
    const int upper = hidden ? m.MatrixHiddenUpper : m.MatrixOutputUpper;
    // Upper indices are counts less one, so 1 means two inputs. A refused request returns the map
    // with size still 0.
    if (m.MatrixInputUpper != 1 || neuron < 0 || neuron > upper || size < 1) return map;
    map.size = size;
    map.output = neuron;
    map.hidden = hidden;
    map.bounds = bounds;
    map.values.resize(ToIndex(size) * ToIndex(size));
    ForwardScratch scratch;
    // A reference into scratch, so it shows what the latest ForwardAt wrote.
    const LayerVector& values = hidden ? scratch.hidden : scratch.output;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            // With the default bounds and size 64 a step is 0.03125, and column 0 lies at
            // -0.484375.
            const std::array<double, 2> inputs{map.X(column), map.Y(row)};
            // ForwardAt runs both layers, so a hidden map also gets NaN where only the output pass
            // overflows.
            map.values[ToIndex(row * size + column)] =
                ForwardAt(m, inputs, scratch) ? values[ToIndex(neuron)] : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return map;
}

}  // namespace

DecisionMap ComputeDecisionMap(const MainModule& m, int output, int size, MapBounds bounds) {
    return ComputeMap(m, false, output, size, bounds);
}

DecisionMap ComputeHiddenMap(const MainModule& m, int neuron, int size, MapBounds bounds) {
    return ComputeMap(m, true, neuron, size, bounds);
}

}  // namespace kalimora
