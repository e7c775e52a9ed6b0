#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/capacity.h"
#include "engine/index.h"

namespace kalimora {

// The numbers of one data file: rows 0..RowUpper, columns 0..ColumnUpper.
struct DataMatrix {
    Index16 RowUpper = 0;
    Index16 ColumnUpper = 0;
    std::vector<double> Values = std::vector<double>(1, 0.0);  // row-major

    std::size_t RowCount() const { return CountTo(RowUpper); }
    std::size_t ColumnCount() const { return CountTo(ColumnUpper); }
    double& operator()(std::size_t row, std::size_t column) { return Values[row * ColumnCount() + column]; }
    double operator()(std::size_t row, std::size_t column) const { return Values[row * ColumnCount() + column]; }
    std::span<const double> Row(std::size_t row) const {
        return std::span<const double>(Values).subspan(row * ColumnCount(), ColumnCount());
    }

    friend bool operator==(const DataMatrix&, const DataMatrix&) = default;
};

// The two data sets a file can be loaded into.
enum class DataSet { Study, Teach };

}  // namespace kalimora
