#pragma once

#include <cstddef>

#include "engine/learning_history.h"
#include "engine/main_module.h"

namespace kalimora {

// One training step on data row row: the study row into the input layer, the
// teach row into the teach layer, then both forward passes and both weight
// updates, each the public routine with its own messages. Returns false when
// the training run in progress must stop, which it checks after every
// routine, since each may show a box; outside a run it always returns true.
// With tally, the row's error and result go into it after the output pass (a
// routine that overflowed marks it not finite).
bool TrainPattern(MainModule& module, std::size_t row, PassTally* tally = nullptr);

// How a pass of the training run ended.
enum class PassEnd {
    Finished,        // every row
    StoppedAfterRow, // asked to stop (EngineState::AskPassToStop) and ended after a whole row
    Stopped,         // the run must stop, within a row or before the first
};

// One pass of the training run over every data row in order. The whole pass
// runs on working copies of the weights, fused (one sweep of each matrix per
// pattern) and on several threads where that pays; a pass that meets any
// value that is not finite is thrown away and taken again, row by row, with
// TrainPattern, so that every message, every partial write and every skipped
// step is the routines' own. With tally, the pass's error and right rows go
// into it, the same bits on every path and thread count, and its rows the
// rows it took in full. The way the pass took is counted in the module's
// EngineState (PassRoute).
//
// A pass running beside the window can be asked to stop: it then ends after
// the row it is on, exactly as a pass over the rows up to that one would
// have ended.
PassEnd TrainPass(MainModule& module, PassTally* tally = nullptr);

}  // namespace kalimora
