#pragma once

#include "engine/main_module.h"
#include "engine/kernels/vector_kernels.h"

namespace kalimora {

// How the training run is set up on this machine: the kernel path and the
// thread count. Neither changes a single bit of any result.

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
// second), and how many of them are idle now: the usable ones less those
// that other programs kept busy since the last look, 20 ms to 2 s ago (from
// the per-processor lines of /proc/stat on Linux, less this process's own
// time; all of them elsewhere). Without such a look the last answer stands,
// all of them at first. Programs on processors this process may not use do
// not count.
int UsableTrainingCores();
int IdleTrainingCores();
// Test seam: forgets the answers both keep, so that the next call asks the
// system again.
void ForgetTrainingCoreReadings();
// The automatic choice for these layer sizes on a machine with this many
// cores.
int ChooseTrainingThreads(int inputs, int hidden, int outputs, int cores);

}  // namespace kalimora
