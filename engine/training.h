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

// One pass of the training run over every data row in order. The whole pass
// runs on working copies of the weights, fused (one sweep of each matrix per
// pattern) and on several threads where that pays; a pass that meets any
// value that is not finite is thrown away and taken again, row by row, with
// TrainPattern, so that every message, every partial write and every skipped
// step is the routines' own. Returns false when the run must stop. With
// tally, the pass's error and right rows go into it, the same bits on every
// path and thread count. The way the pass took is counted in the module's
// EngineState (PassRoute).
bool TrainPass(MainModule& module, PassTally* tally = nullptr);

}  // namespace kalimora
