#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/sigmoid_cache.h"
#include "engine/training/thread_tuner.h"

namespace kalimora {

namespace kernels {
struct Table;
}
class TrainingWorkspace;
class PassArchive;

// The ways a pass of the training run can take (TrainPass): fused on the
// working copies; fused, but thrown away on a value that was not finite and
// taken again row by row; or row by row from the start, where the fused
// pass does not apply or its memory could not be had.
enum class PassRoute { Fused, Replayed, Plain };

// What the engine keeps beside the network itself: the kernel path, the
// remembered sigmoids, and the training run's working copies and threads.
// A copy takes the settings and the memo; working copies, threads and the
// count of passes are the copy's own, made when it first trains.
class EngineState {
public:
    EngineState();
    ~EngineState();
    EngineState(const EngineState& other);
    EngineState& operator=(const EngineState& other);

    const kernels::Table& Kernels() const { return *kernels_; }
    void SetKernels(const kernels::Table& table) { kernels_ = &table; }
    int RequestedThreads() const { return threads_; }
    void SetRequestedThreads(int threads) { threads_ = threads; }
    // Weights each thread sweeps in a pass from which the pass runs beside
    // the window.
    double BesideWindowWeights() const { return besideWindowWeights_; }
    // Test seam: lowered, small networks take the way beside the window too.
    void SetBesideWindowWeights(double weights) { besideWindowWeights_ = weights; }
    // Called with the size in bytes before each block of the working copies
    // is allocated.
    using AllocationHook = std::function<void(std::size_t bytes)>;
    const AllocationHook& BeforeWorkspaceAllocation() const { return beforeAllocation_; }
    // Test seam: a hook that throws std::bad_alloc makes the pass run row by
    // row, as one does when the memory cannot be had.
    void SetBeforeWorkspaceAllocation(AllocationHook hook) { beforeAllocation_ = std::move(hook); }
    SigmoidMemo& Memo() { return memo_; }
    // The automatic thread count, adapted pass by pass within a run.
    ThreadTuner& Tuner() { return tuner_; }
    TrainingWorkspace& Workspace();
    // The network after every pass of the current series (PassArchive);
    // the copy's own, empty, like the working copies.
    PassArchive& Archive();
    // Test seam: an empty archive with this memory budget for key passes.
    void SetArchiveBudget(std::size_t bytes);
    // Benchmark seam: whether the run keeps its passes in the archive (it
    // does unless told), to measure what keeping them costs.
    bool KeepsPasses() const { return keepsPasses_; }
    void SetKeepsPasses(bool keep) { keepsPasses_ = keep; }

    // The training run's ask to stop, which a pass running beside the window
    // reads after each row: set from the window's thread, it ends the pass
    // after the row it is on. Neither copied nor assigned.
    void AskPassToStop() { passStop_.store(true, std::memory_order_relaxed); }
    void ClearPassStop() { passStop_.store(false, std::memory_order_relaxed); }
    bool PassStopAsked() const { return passStop_.load(std::memory_order_relaxed); }

    // How many passes took each way since this state was made.
    void CountPass(PassRoute route) { ++passes_[static_cast<int>(route)]; }
    std::uint64_t Passes(PassRoute route) const { return passes_[static_cast<int>(route)]; }

private:
    const kernels::Table* kernels_;
    int threads_ = 0;  // 0: chosen by the layer sizes and the cores
    // 16 million take about 4 ms on the widest path and 16 ms on the
    // portable one: a shorter pass ends soon enough in its yield, and
    // handing it to another thread would cost more than it gives.
    double besideWindowWeights_ = 16e6;
    AllocationHook beforeAllocation_;
    SigmoidMemo memo_;
    ThreadTuner tuner_;
    std::uint64_t passes_[3] = {0, 0, 0};
    std::unique_ptr<TrainingWorkspace> workspace_;
    std::unique_ptr<PassArchive> archive_;
    bool keepsPasses_ = true;
    std::atomic<bool> passStop_{false};
};

}  // namespace kalimora
