#include "window/cell_presentation.h"

#include <array>
#include <charconv>

namespace kalimora {

std::string FormatValue(double x) {
    // The largest double has 309 integer digits.
    std::array<char, 400> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 7);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    if (text == "-0.0000000") text.remove_prefix(1);
    return std::string(text);
}

CellColor ValueColor(double x) {
    if (x >= 1.0) return MakeCellColor(255, 153, 153);
    if (x >= 0.8) return MakeCellColor(255, 170, 170);
    if (x >= 0.6) return MakeCellColor(255, 187, 187);
    if (x >= 0.4) return MakeCellColor(255, 204, 204);
    if (x >= 0.2) return MakeCellColor(255, 221, 221);
    if (x > 0.0) return MakeCellColor(255, 238, 238);
    if (x == 0.0) return MakeCellColor(255, 255, 255);
    if (x >= -0.2) return MakeCellColor(238, 238, 255);
    if (x >= -0.4) return MakeCellColor(221, 221, 255);
    if (x >= -0.6) return MakeCellColor(204, 204, 255);
    if (x >= -0.8) return MakeCellColor(187, 187, 255);
    return MakeCellColor(170, 170, 255);
}

void SetCellText(FlexGrid& grid, int row, int col, std::string_view text) {
    grid.SetRow(row);
    grid.SetCol(col);
    grid.SetText(text);
}

void SetCellBackColor(FlexGrid& grid, int row, int col, CellColor color) {
    grid.SetRow(row);
    grid.SetCol(col);
    grid.SetCellBackColor(color);
}

}  // namespace kalimora
