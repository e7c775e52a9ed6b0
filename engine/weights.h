#pragma once

#include "engine/main_module.h"
#include "engine/messages.h"

namespace kalimora {

// One gradient step on the hidden-to-output weights for the current pattern,
// from what the last forward passes left in the vectors.
bool UpdateOutputHiddenWeight(MainModule& module);

// One gradient step on the input-to-hidden weights. The error is propagated
// back through the hidden-to-output weights as they stand now, that is, as
// already corrected when UpdateOutputHiddenWeight ran first.
bool UpdateHiddenInputWeight(MainModule& module);

// Refill the whole 200 x 200 matrix with random weights in [-1, 1).
void ResetInputHiddenWeight(MainModule& module);
void ResetHiddenOutputWeight(MainModule& module);

}  // namespace kalimora
