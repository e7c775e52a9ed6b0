#pragma once

#include "engine/learning_history.h"
#include "engine/main_module.h"

namespace kalimora {

// Whether the fused pass can take the module's data: both sets loaded, with
// the rows and the columns of the layer sizes, and every size one the kernels
// take.
bool FusedPassApplies(const MainModule& module);

// Whether a fused pass over the study data on this many threads is long
// enough to run beside the window (WindowPort::RunBesideWindow), so that the
// window keeps painting and answering until the yield after it: from
// EngineState::BesideWindowWeights() weights swept per thread.
bool PassRunsBesideWindow(const MainModule& module, int threads);

// How a fused pass went: Fused when it ran clean over rowsTaken rows (all of
// them unless it was stopped), and the weights, the vectors of the last row
// taken and the tally are then the module's; Replayed when it met a value
// that was not finite, and Plain when its memory or threads could not be
// had: the module is then as it was, for the pass to be taken row by row.
struct FusedPassOutcome {
    PassRoute route;
    int rowsTaken;
};

// One pass of the training run over every data row in order, on working
// copies of the weights: one sweep of each matrix per pattern, the
// input-hidden weights' update of one pattern fused into the next one's
// hidden sums; on one thread in a layout of its own (LonePass), on more in
// whole neurons shared out between the members of a team (TeamPass). Every
// sum keeps the order of the plain loops, so the weights and vectors it
// leaves are theirs to the last bit; but it checks for values that are not
// finite only once per phase, and then gives up.
//
// Asked to stop (EngineState::AskPassToStop) while it runs, it ends after the
// row it is on, exactly as a pass over the rows up to that one would have.
FusedPassOutcome RunFusedPass(MainModule& module, int threads, PassTally* tally);

}  // namespace kalimora
