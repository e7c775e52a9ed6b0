#pragma once

#include <cmath>

namespace kalimora {

// The checked arithmetic of the calculation routines. Like TakeLogistic
// (engine/neuron.h), each step returns false where its result would leave
// the finite double range, and then leaves its target as it was, so that a
// routine that stops there keeps the last finite value in place.

// total + term into total; false, with total untouched, where the sum is
// infinite or NaN.
inline bool AddChecked(double& total, double term) {
    const double sum = total + term;
    if (!std::isfinite(sum)) return false;
    total = sum;
    return true;
}

}  // namespace kalimora
