#pragma once

#include "engine/main_module.h"
#include "engine/routine_result.h"

namespace kalimora {

// The weight updates fail as the forward passes do (engine/activation.h): on
// an overflow they show its message and return it, keeping what they wrote.

// One gradient step on the hidden-to-output weights for the current pattern,
// from what the last forward passes left in the vectors.
RoutineResult UpdateOutputHiddenWeight(MainModule& module);

// One gradient step on the input-to-hidden weights. The error is propagated
// back through the hidden-to-output weights as they stand now, that is, as
// already corrected when UpdateOutputHiddenWeight ran first.
RoutineResult UpdateHiddenInputWeight(MainModule& module);

// Refill the whole 200 x 200 matrix with random weights in [-1, 1).
void ResetInputHiddenWeight(MainModule& module);
void ResetHiddenOutputWeight(MainModule& module);

}  // namespace kalimora
