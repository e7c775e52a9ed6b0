#pragma once

#include <string>
#include <string_view>

#include "window/controls/flex_grid.h"

namespace kalimora {

// The cell text of a value: rounded to exactly seven decimals, '.' as the
// decimal point whatever the locale, no grouping. A value that rounds to zero
// shows no minus sign.
std::string FormatValue(double x);

// The cell background of a value: light red shades for positive values, white
// for zero, light blue shades for negative values.
CellColor ValueColor(double x);


}  // namespace kalimora
