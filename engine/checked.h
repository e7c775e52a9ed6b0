#pragma once

#include <cmath>

namespace kalimora {

// Raised inside a calculation routine when a result leaves the finite double
// range; the routine itself catches it and reports its own message.
struct OverflowError {};

// Returns value, or raises OverflowError when it is infinite or NaN.
inline double Checked(double value) {
    if (!std::isfinite(value)) throw OverflowError{};
    return value;
}

}  // namespace kalimora
