#pragma once

#include <cstddef>

#include "engine/learning_history.h"
#include "engine/main_module.h"
#include "engine/vector_kernels.h"

namespace kalimora {

// Installs matrix as the study or teach data: the set is loaded, its column
// count fixes the input or output layer size, and a training run in progress
// sees that its data has gone.
void InstallDataSet(MainModule& module, DataSet set, DataMatrix matrix);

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
// path and thread count.
bool TrainPass(MainModule& module, PassTally* tally = nullptr);

// Whether the run must stop now: asked to, abandoned, or its data or the
// layer sizes the data fixes changed under it.
bool AutoStudyMustStop(const MainModule& module);

// The kernel path a module uses: the best the processor runs unless set
// here; false and no change when the processor cannot run it.
bool UseKernelPath(MainModule& module, kernels::Path path);
kernels::Path KernelPath(const MainModule& module);

// Threads of the training run: 0 (the default) chooses by the layer sizes
// and the cores this process may use; any other count, up to 25, is used as
// given.
void SetTrainingThreads(MainModule& module, int threads);
// The thread count a pass would use with the current layer sizes, before
// the run adapts it (ThreadTuner).
int TrainingThreads(const MainModule& module);
// The cores this process may use (as asked of the system within the last
// second), and how many of them are idle now: the
// usable ones less the other threads that are ready to run on the machine
// now (read from /proc/stat on Linux; all of them elsewhere).
int UsableTrainingCores();
int IdleTrainingCores();
// The automatic choice for these layer sizes on a machine with this many
// cores.
int ChooseTrainingThreads(int inputs, int hidden, int outputs, int cores);

// Whether a fused pass over the study data on this many threads is long
// enough to run beside the window (WindowPort::RunBesideWindow), so that the
// window keeps painting and answering assistive tools until the yield after
// it: from EngineState::BesideWindowWeights() weights swept per thread.
bool PassRunsBesideWindow(const MainModule& module, int threads);

}  // namespace kalimora
