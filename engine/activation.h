#pragma once

#include <span>

#include "engine/main_module.h"
#include "engine/routine_result.h"

namespace kalimora {

// The calculation routines fail on an overflow: they show its message in an
// error box and return it; what they had written by then stays. The
// arithmetic of each neuron is that of engine/neuron.h.

// Forward pass from the input layer to the hidden layer.
RoutineResult CalculateInputHidden(MainModule& module);

// Forward pass from the hidden layer to the output layer, then the 0/1 results.
RoutineResult CalculateHiddenOutput(MainModule& module);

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
