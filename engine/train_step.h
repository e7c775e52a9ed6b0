#pragma once

#include "engine/main_module.h"

// The two weight updates of a training step with the back-propagated errors
// handed from the first to the second. UpdateHiddenInputWeight needs, for
// every hidden neuron, the sum over the output neurons of their error terms
// times the hidden-output weights as the first update left them. Summed while
// each row of those weights is still in the cache from being written, it
// saves the second update a whole read of the matrix. Each routine does
// exactly what the routine of the same name without the hand-over does:
// values, where it stops on an overflow, and the message.
namespace kalimora {

struct BackPropagatedError {
    // Ready only after an update that ran to the end on the vector kernels:
    // then error[h] holds, bit for bit, the sum UpdateHiddenInputWeight would
    // form for hidden neuron h, provided nothing changed the module since.
    bool ready = false;
    alignas(32) LayerVector error;
};

// UpdateOutputHiddenWeight, leaving the errors in out.
void UpdateOutputHiddenWeight(MainModule& module, BackPropagatedError& out);

// UpdateHiddenInputWeight with the errors from the call above, which must have
// been the last change to the module; when they are not ready, the plain
// routine, which sums them itself.
void UpdateHiddenInputWeight(MainModule& module, const BackPropagatedError& in);

}  // namespace kalimora
