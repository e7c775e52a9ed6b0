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
    double low[2] = {kInf, kInf}, high[2] = {-kInf, -kInf};
    bool any = false;
    for (std::size_t r = 0; r < study->RowCount(); ++r) {
        const double x = (*study)(r, 0), y = (*study)(r, 1);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        any = true;
        low[0] = std::min(low[0], x), high[0] = std::max(high[0], x);
        low[1] = std::min(low[1], y), high[1] = std::max(high[1], y);
    }
    if (!any) return {};
    // Halves first, so that neither the centres nor the spans overflow.
    const double centreX = low[0] / 2 + high[0] / 2, centreY = low[1] / 2 + high[1] / 2;
    const double halfSpan = std::max(high[0] / 2 - low[0] / 2, high[1] / 2 - low[1] / 2);
    const double half = halfSpan > 0 ? halfSpan * 1.2 : 0.5;
    MapBounds bounds{centreX - half, centreY - half, 2 * half};
    if (!std::isfinite(bounds.XHigh()) || !std::isfinite(bounds.YHigh()) || !std::isfinite(bounds.xLow) ||
        !std::isfinite(bounds.yLow))
        return {};
    return bounds;
}

MapBounds MapBoundsOf(const MainModule& m) {
    return MapBoundsFor(m.StudyDataLoaded ? &m.MatrixStudyData : nullptr);
}

DecisionMap ComputeDecisionMap(const MainModule& m, int output, int size, MapBounds bounds) {
    DecisionMap map;
    if (m.MatrixInputUpper != 1 || output < 0 || output > m.MatrixOutputUpper || size < 1) return map;
    map.size = size;
    map.output = output;
    map.bounds = bounds;
    map.values.resize(ToIndex(size) * ToIndex(size));
    ForwardScratch scratch;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const std::array<double, 2> inputs{map.X(column), map.Y(row)};
            map.values[ToIndex(row * size + column)] =
                ForwardAt(m, inputs, scratch) ? scratch.output[ToIndex(output)]
                                              : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return map;
}

}  // namespace kalimora
