#pragma once

#include <span>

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

// Vectors of one forward pass apart from the module's.
struct ForwardScratch {
    alignas(64) LayerVector input{};
    alignas(64) LayerVector hiddenSum{};
    alignas(64) LayerVector hidden{};
    alignas(64) LayerVector outputSum{};
    alignas(64) LayerVector output{};
};

// Both forward passes at inputs (the first input-count values; the rest 0) on
// scratch: the same bits as CalculateInputHidden and CalculateHiddenOutput
// with those inputs in the input layer, but the module and its vectors stay
// as they are and nothing is shown. False where a pass would overflow, or for
// layer sizes outside 1..200.
bool ForwardAt(const MainModule& module, std::span<const double> inputs, ForwardScratch& scratch);

}  // namespace kalimora
