#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/learning_history.h"
#include "engine/main_module.h"
#include "engine/training/row_tallies.h"

namespace kalimora {

namespace kernels {
struct Table;
}
class WorkerPool;

// One member's own columns of the weights, in a block of memory of its own:
// where members' columns shared the rows of one matrix, the processor's
// prefetching of the lines next to a member's would keep pulling lines that a
// neighbour writes. Every block is laid out so that the kernels walk down
// columns with one neuron per lane: the input-hidden weights [input][hidden],
// the hidden-output weights both [hidden][output] (for the output sums) and
// [output][hidden] (for the back-propagated errors).
//
// A member alone has no neighbours, and keeps W2 once, [output][hidden], the
// output sums taken across its rows: a third fewer stores per pattern, and at
// the widest sizes the weights then fit the second-level cache. Its blocks
// are in panels (see FusedPass::TrainAlone) and byHidden is null.
struct MemberWeights {
    std::vector<double, CacheLineAllocator<double>> storage;
    double* inputHidden = nullptr;   // inputs rows of the member's hidden columns
    double* byHidden = nullptr;      // hidden rows of its output columns
    double* hiddenOutput = nullptr;  // outputs rows of its hidden columns

    // Room for blocks of these sizes, in doubles; throws std::bad_alloc.
    void Allocate(std::size_t inputHiddenSize, std::size_t byHiddenSize, std::size_t hiddenOutputSize);
};

// The training run's own matrices and vectors, kept between passes only so
// that they need not be allocated again. Nothing in them outlives a pass: each
// pass copies the weights in, and gives them back only when it ran clean.
class TrainingWorkspace {
public:
    TrainingWorkspace();
    ~TrainingWorkspace();

    std::vector<MemberWeights> members;

    alignas(64) LayerVector hiddenSum{};
    alignas(64) LayerVector hiddenLayer{};
    alignas(64) LayerVector hiddenSlope{};
    alignas(64) LayerVector hiddenScale{};  // eta * e * f'(u), the pending step of each W1 column
    alignas(64) LayerVector error{};
    alignas(64) LayerVector outputSum{};
    alignas(64) LayerVector outputLayer{};
    alignas(64) LayerVector outputDelta{};  // (t - y) * f'(s)
    alignas(64) LayerVector outputScale{};  // eta * (t - y) * f'(s)
    RowTallies tallies;                     // the pass's error when the outputs are shared out

    // The team for this many threads, made when the count changes; null for
    // one thread.
    WorkerPool* Pool(int threads);

private:
    std::unique_ptr<WorkerPool> pool_;
};

// Whether the fused pass can take the module's data: both sets loaded, with
// the rows and the columns of the layer sizes, and every size one the kernels
// take.
bool FusedPassApplies(const MainModule& module);

// Whether a fused pass over the study data on this many threads is long
// enough to run beside the window (WindowPort::RunBesideWindow), so that the
// window keeps painting and answering assistive tools until the yield after
// it: from EngineState::BesideWindowWeights() weights swept per thread.
bool PassRunsBesideWindow(const MainModule& module, int threads);

// One pass of the training run over every data row in order, on working
// copies of the weights: one sweep of each matrix per pattern, the
// input-hidden weights' update of one pattern fused into the next one's
// hidden sums, and the work shared out in whole neurons between the members
// of a team of threads. Every sum keeps the order of the plain loops, so the
// weights and vectors it leaves are theirs to the last bit; but it checks for
// values that are not finite only once per phase, and then gives up, leaving
// the module untouched.
//
// Per pattern, each member takes its own share of every phase:
//  1. hidden sums: its hidden columns of W1, the last pattern's pending update
//     and this pattern's sums in one sweep, then their sigmoids;
//  2. after the first barrier, the output step: its output columns of W2 by
//     hidden, the output sums, their sigmoids, the output errors and the
//     update of those columns;
//  3. after the second, hidden errors: its hidden columns of W2 by output,
//     the same update and the errors sent back, which give the pending step
//     of its W1 columns.
// On one thread the pass takes a layout of its own (TrainAlone), with the
// same phases and the same sums.
class FusedPass {
public:
    // The pass as TrainPass takes it for module: threads members (1 to 25),
    // the pass's error and right rows into tally when given.
    FusedPass(MainModule& module, int threads, PassTally* tally);
    ~FusedPass();
    FusedPass(const FusedPass&) = delete;
    FusedPass& operator=(const FusedPass&) = delete;

    // Takes the members' memory and threads before any of them starts: false
    // when they cannot be had, and the pass must then run on the plain loops.
    [[nodiscard]] bool Prepare();

    // The pass itself, after Prepare. True when it ran clean: the weights,
    // the vectors of the last row and the tally are then the module's. False,
    // on a value that was not finite, leaves the module as it was.
    //
    // Asked to stop (EngineState::AskPassToStop) while it runs, it ends after
    // the row it is on, with the weights, vectors and tally that a pass over
    // the rows up to that one leaves.
    [[nodiscard]] bool Run();

    // The rows a clean pass took: all of them unless it was stopped.
    int RowsTaken() const { return rowsTaken_; }

private:
    struct Member;

    void Train(int member);
    void CopyIn(const Member& member);
    void HiddenSums(Member& member, int row);
    void OutputStep(Member& member, int row);
    void HiddenErrors(Member& member, int row);
    bool Meet(int member, bool failed);
    void CopyOut(int member);
    void HiddenActivations(Member& member);
    void HiddenSteps(Member& member);
    void TallyRow(const double* teach);
    void PrefetchNextRow(int row) const;

    // The one-member layout, in panels, with W2 kept once.
    void TrainAlone();
    void CopyInAlone(const Member& member);
    void HiddenSumsAlone(Member& member, int row);
    void OutputStepAlone(Member& member, int row);
    void HiddenErrorsAlone(Member& member, int row);
    void CopyOutAlone();
    void LeaveLastRow();

    MainModule& m_;
    TrainingWorkspace& work_;
    const kernels::Table& kernels_;
    PassTally* const tally_;
    const int inputs_, hidden_, outputs_, rows_;
    const double eta_, threshold_;
    const double* const study_;
    const double* const teach_;
    const int members_;
    const bool alone_;            // one member, in the layout of its own
    WorkerPool* pool_ = nullptr;  // null for one member
    // The outputs are shared out, and each member records its own.
    const bool sharedTally_;
    const bool besideWindow_;
    bool clean_ = false;
    // Written by member 0 before the second barrier of a row and read by
    // every member after it: the pass ends after this row.
    bool stopAfterRow_ = false;
    int rowsTaken_ = 0;  // written by member 0 once the pass is over
    // Written by member 0 alone; a single member sums each row as it goes.
    PassTally passTally_;
};

}  // namespace kalimora
