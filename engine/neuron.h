#pragma once

#include <cmath>

namespace kalimora {

// The arithmetic of one logistic neuron, written once for the reference
// loops, the menu's routines and the training run, so that all of them give
// the same bits.

// The logistic function 1 / (1 + exp(-x)) of a weighted sum, into activation;
// false, with activation untouched, where exp(-x) exceeds the largest finite
// double (x below about -709.78, or x NaN). For large positive x the result is
// exactly 1.
inline bool TakeLogistic(double x, double& activation) {
    const double e = std::exp(-x);
    if (!std::isfinite(e)) return false;
    activation = 1.0 / (1.0 + e);
    return true;
}

// The slope of the logistic function where it gave activation y: y (1 - y).
inline double LogisticSlope(double y) { return y * (1.0 - y); }

// The 0/1 result of an output neuron: 0 below the threshold, else 1.
inline double ResultOf(double output, double threshold) { return threshold > output ? 0.0 : 1.0; }

}  // namespace kalimora
