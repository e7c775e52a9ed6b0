#pragma once

#include "engine/main_module.h"
#include "engine/messages.h"

namespace kalimora {

// The logistic function 1 / (1 + exp(-x)). Raises OverflowError when exp(-x)
// exceeds the largest finite double (x below about -709.78); for large
// positive x the result is exactly 1.
double Sigmoid(double x);

// The slope of the activation at weighted sum x: Sigmoid(x) * (1 - Sigmoid(x)).
double SigmoidDerivative(double x);

// The calculation routines return false when they met an overflow, which
// they have reported in an error box; what they had written by then stays.

// Forward pass from the input layer to the hidden layer.
bool CalculateInputHidden(MainModule& module);

// Forward pass from the hidden layer to the output layer, then the 0/1 results.
bool CalculateHiddenOutput(MainModule& module);

}  // namespace kalimora
