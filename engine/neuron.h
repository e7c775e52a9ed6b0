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

// The step of an output neuron in a training pass, from its weighted sum and
// its teach value t: its activation y (into output), the miss t - y, the
// error (t - y) f'(y) it sends back, and that error scaled by the learning
// coefficient, eta (t - y) f'(y), as the weight update takes it.
struct OutputError {
    double miss, delta, scaled;
};

// False where the checked routines would have raised an overflow: the sum is
// not finite, or its sigmoid overflows; output then keeps its value.
inline bool TakeOutputError(double sum, double teach, double eta, double& output, OutputError& error) {
    const bool finite = std::isfinite(sum) && TakeLogistic(sum, output);
    const double slope = LogisticSlope(output);
    error.miss = teach - output;
    error.delta = error.miss * slope;
    error.scaled = eta * error.miss * slope;
    return finite;
}

// The 0/1 result of an output neuron: 0 below the threshold, else 1.
inline double ResultOf(double output, double threshold) { return threshold > output ? 0.0 : 1.0; }

}  // namespace kalimora
