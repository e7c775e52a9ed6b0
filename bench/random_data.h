#pragma once

#include "engine/main_module.h"

namespace kalimora {

// rows x columns of 0s and 1s drawn from random: the shape of the examples'
// data, at any size.
inline DataMatrix RandomBinaryData(int rows, int columns, RandomGenerator& random) {
    DataMatrix data;
    data.RowUpper = static_cast<Index16>(rows - 1);
    data.ColumnUpper = static_cast<Index16>(columns - 1);
    data.Values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    for (double& v : data.Values) v = random.Next() < 0.5 ? 0.0 : 1.0;
    return data;
}

}  // namespace kalimora
