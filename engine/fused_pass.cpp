#include "engine/fused_pass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <new>
#include <system_error>

#include "engine/index.h"
#include "engine/neuron.h"
#include "engine/vector_kernels.h"
#include "engine/worker_pool.h"

namespace kalimora {

namespace {

constexpr int kLine = kernels::kMaxLanes;  // doubles per cache line

int RoundUp(int n) { return (n + kLine - 1) / kLine * kLine; }

struct Range {
    int begin, end;
    int Width() const { return end - begin; }
};

// Member member's share of count neurons, in whole cache lines, so that no
// two members ever write the same line.
Range Share(int count, int member, int members) {
    const int lines = RoundUp(count) / kLine;
    return {lines * member / members * kLine, lines * (member + 1) / members * kLine};
}

// Output columns the output sums and then the output update take at a time,
// so that the update finds them still in the first-level cache.
constexpr int kOutputChunk = 16;

// A gap of two lines before, between and after a member's blocks.
constexpr std::size_t kGap = 2 * kernels::kMaxLanes;

// The doubles of one member's blocks, gaps included.
struct BlockSizes {
    std::size_t inputHidden, byHidden, hiddenOutput;
    std::size_t Total() const { return inputHidden + byHidden + hiddenOutput + 4 * kGap; }
};

BlockSizes MemberBlockSizes(int inputs, int hidden, int outputs, Range mine, Range outs) {
    return {ToIndex(inputs) * ToIndex(mine.Width()), ToIndex(hidden) * ToIndex(outs.Width()),
            ToIndex(outputs) * ToIndex(mine.Width())};
}

// The one-member layout keeps each matrix in panels of kPanel hidden
// neurons: panel k holds columns [kPanel k, kPanel (k + 1)) of every row, its
// rows as many doubles apart as it is wide, one panel after another; the last
// is what is left of the whole lines. Every kernel sweep then reads one
// stretch of memory, which the processor's prefetching follows, and a panel
// of W1 over 200 inputs stays within the first-level cache while it is swept.
constexpr int kPanel = 32;

struct Panel {
    int first, width;
};

int PanelCount(int lanes) { return (lanes + kPanel - 1) / kPanel; }
Panel PanelAt(int k, int lanes) { return {k * kPanel, std::min(kPanel, lanes - k * kPanel)}; }

// Where panel p of a matrix of rows rows starts.
template <class D>
D* PanelStart(D* m, int rows, Panel p) {
    return m + static_cast<std::ptrdiff_t>(rows) * p.first;
}

// The sigmoid of a weighted sum as the checked routines give it, or false
// where they would have raised an overflow: in the sum, or in the sigmoid.
inline bool TakeSumLogistic(double sum, double& activation) {
    return std::isfinite(sum) && TakeLogistic(sum, activation);
}

}  // namespace

void MemberWeights::Allocate(std::size_t inputHiddenSize, std::size_t byHiddenSize, std::size_t hiddenOutputSize) {
    storage.resize(inputHiddenSize + byHiddenSize + hiddenOutputSize + 4 * kGap);
    inputHidden = storage.data() + kGap;
    byHidden = inputHidden + inputHiddenSize + kGap;
    hiddenOutput = byHidden + byHiddenSize + kGap;
}

TrainingWorkspace::TrainingWorkspace() = default;
TrainingWorkspace::~TrainingWorkspace() = default;

WorkerPool* TrainingWorkspace::Pool(int threads) {
    if (threads <= 1) return nullptr;
    // A smaller team keeps the threads of the larger one.
    if (!pool_ || pool_->Threads() < threads) {
        pool_.reset();
        pool_ = std::make_unique<WorkerPool>(threads);
    }
    pool_->Resize(threads);
    return pool_.get();
}

bool FusedPassApplies(const MainModule& m) {
    return m.StudyDataLoaded && m.TeachDataLoaded && m.MatrixStudyData.RowUpper >= 0 &&
           m.MatrixStudyData.RowUpper == m.MatrixTeachData.RowUpper && m.StudyColumnUpper == m.MatrixInputUpper &&
           m.MatrixStudyData.ColumnUpper == m.StudyColumnUpper && m.TeachColumnUpper == m.MatrixOutputUpper &&
           m.MatrixTeachData.ColumnUpper == m.TeachColumnUpper && kernels::Fits(m.MatrixInputUpper + 1) &&
           kernels::Fits(m.MatrixHiddenUpper + 1) && kernels::Fits(m.MatrixOutputUpper + 1);
}

bool PassRunsBesideWindow(const MainModule& m, int threads) {
    const double perPattern =
        (m.MatrixHiddenUpper + 1.0) * ((m.MatrixInputUpper + 1.0) + 2.0 * (m.MatrixOutputUpper + 1.0));
    const double perThread = perPattern * static_cast<double>(m.MatrixStudyData.RowCount()) / std::max(threads, 1);
    return perThread >= m.Engine.BesideWindowWeights();
}

// One member's share of the pass and what it keeps while the pass runs.
struct FusedPass::Member {
    Member(FusedPass& pass, int member)
        : index(member),
          hidden(Share(pass.hidden_, member, pass.members_)),
          outputs(Share(pass.outputs_, member, pass.members_)),
          hiddenEnd(std::min(hidden.end, pass.hidden_)),
          width(hidden.Width()),
          outWidth(outputs.Width()),
          weights(pass.work_.members[ToIndex(member)]),
          hiddenSum(pass.work_.hiddenSum.data() + hidden.begin),
          hiddenScale(pass.work_.hiddenScale.data() + hidden.begin) {}

    const int index;
    // Its hidden and output neurons in whole lines: the lanes past the layer
    // sizes are padding.
    const Range hidden, outputs;
    const int hiddenEnd;  // one past its last hidden neuron
    const int width, outWidth;
    MemberWeights& weights;
    // Its parts of the shared vectors.
    double* const hiddenSum;
    double* const hiddenScale;
    // The inputs of the row whose update of W1 is pending; null before the
    // first row.
    const double* previous = nullptr;
    // Whether it has met a value that is not finite; told at every barrier.
    bool failed = false;
    // Copies of what the other members wrote, taken in one go right after
    // the barrier: a bulk copy has every cache line in flight at once, where
    // the kernels would wait for each line in turn.
    alignas(64) LayerVector hiddenLayer;
    alignas(64) LayerVector outputScale;
    alignas(64) LayerVector outputDelta;
};

FusedPass::FusedPass(MainModule& m, int threads, PassTally* tally)
    : m_(m),
      work_(m.Engine.Workspace()),
      kernels_(m.Engine.Kernels()),
      tally_(tally),
      inputs_(m.MatrixInputUpper + 1),
      hidden_(m.MatrixHiddenUpper + 1),
      outputs_(m.MatrixOutputUpper + 1),
      rows_(static_cast<int>(m.MatrixStudyData.RowCount())),
      eta_(m.WeightCoefficient),
      threshold_(m.Threshold),
      study_(m.MatrixStudyData.Values.data()),
      teach_(m.MatrixTeachData.Values.data()),
      members_(std::max(threads, 1)),
      alone_(members_ == 1),
      sharedTally_(tally != nullptr && members_ > 1),
      besideWindow_(PassRunsBesideWindow(m, members_)) {}

FusedPass::~FusedPass() = default;

bool FusedPass::Prepare() {
    // Zeros in the lanes the kernels reach past the layer sizes, up to a
    // whole line; no lane beyond that is read.
    for (LayerVector* v : {&work_.hiddenSum, &work_.hiddenLayer, &work_.hiddenSlope, &work_.hiddenScale, &work_.error})
        std::fill_n(v->begin(), RoundUp(hidden_), 0.0);
    for (LayerVector* v : {&work_.outputSum, &work_.outputLayer, &work_.outputDelta, &work_.outputScale})
        std::fill_n(v->begin(), RoundUp(outputs_), 0.0);

    try {
        pool_ = work_.Pool(members_);
        // Fewer members keep the others' memory: a count tried for a pass
        // and left again finds its pages in place, not fresh ones to fault in.
        if (work_.members.size() < ToIndex(members_)) work_.members.resize(ToIndex(members_));
        const auto& beforeAllocation = m_.Engine.BeforeWorkspaceAllocation();
        if (alone_) {
            // W2 has whole registers of rows, for the row sums.
            const std::size_t lanes = ToIndex(RoundUp(hidden_));
            const std::size_t inputHidden = ToIndex(inputs_) * lanes, hiddenOutput = ToIndex(RoundUp(outputs_)) * lanes;
            if (beforeAllocation) beforeAllocation((inputHidden + hiddenOutput + 4 * kGap) * sizeof(double));
            work_.members[0].Allocate(inputHidden, 0, hiddenOutput);
            work_.members[0].byHidden = nullptr;
        }
        for (int member = 0; member < members_ && !alone_; ++member) {
            const BlockSizes sizes = MemberBlockSizes(inputs_, hidden_, outputs_, Share(hidden_, member, members_),
                                                      Share(outputs_, member, members_));
            if (beforeAllocation) beforeAllocation(sizes.Total() * sizeof(double));
            work_.members[ToIndex(member)].Allocate(sizes.inputHidden, sizes.byHidden, sizes.hiddenOutput);
        }
        if (sharedTally_) work_.tallies.Prepare(outputs_, members_);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::system_error&) {
        return false;  // no threads to be had
    }
    return true;
}

bool FusedPass::Run() {
    const std::function<void(int)> job = [this](int member) { Train(member); };
    const auto run = [&] {
        if (alone_)
            TrainAlone();
        else if (pool_)
            pool_->Run(job);
        else
            Train(0);
    };
    // A long pass runs beside the window, which goes on painting and
    // answering meanwhile; it may read the module then, so the weights go
    // back only once the pass is over, from this thread.
    if (besideWindow_)
        m_.Ui().RunBesideWindow(run);
    else
        run();
    if (!clean_) return false;
    if (tally_) *tally_ = passTally_;
    if (besideWindow_ && alone_) CopyOutAlone();
    if (besideWindow_ && !alone_)
        for (int member = 0; member < members_; ++member) CopyOut(member);
    LeaveLastRow();
    return true;
}

bool FusedPass::Meet(int member, bool failed) { return pool_ ? pool_->Barrier(member, failed) : failed; }

void FusedPass::Train(int index) {
    Member me(*this, index);
    CopyIn(me);
    for (int row = 0; row < rows_; ++row) {
        HiddenSums(me, row);
        if (Meet(index, me.failed)) return;
        OutputStep(me, row);
        if (Meet(index, me.failed)) return;
        if (sharedTally_ && index == 0) work_.tallies.AfterRow(row, passTally_);
        HiddenErrors(me, row);
    }
    // The last row's pending update.
    me.failed |= !kernels_.UpdateColumns(me.weights.inputHidden, me.width, inputs_, 0, me.width, me.previous,
                                         me.hiddenScale);
    const bool anyFailed = Meet(index, me.failed);
    if (index == 0) {
        clean_ = !anyFailed;
        if (sharedTally_ && clean_) work_.tallies.Finish(rows_, passTally_);
    }
    if (!anyFailed && !besideWindow_) CopyOut(index);
}

// By each member for its own columns, with zeros in the lanes past the layer
// sizes: they then stay finite whatever a pass adds to them, and never fail a
// check.
void FusedPass::CopyIn(const Member& me) {
    const WeightMatrix& inputHidden = m_.MatrixInputHiddenWeight;
    const WeightMatrix& hiddenOutput = m_.MatrixHiddenOutputWeight;
    const MemberWeights& b = me.weights;
    for (int i = 0; i < inputs_; ++i)
        for (int h = me.hidden.begin; h < me.hidden.end; ++h)
            b.inputHidden[i * me.width + h - me.hidden.begin] = h < hidden_ ? inputHidden[ToIndex(h)][ToIndex(i)] : 0.0;
    for (int h = 0; h < hidden_; ++h)
        for (int o = me.outputs.begin; o < me.outputs.end; ++o)
            b.byHidden[h * me.outWidth + o - me.outputs.begin] =
                o < outputs_ ? hiddenOutput[ToIndex(o)][ToIndex(h)] : 0.0;
    for (int o = 0; o < outputs_; ++o)
        for (int h = me.hidden.begin; h < me.hidden.end; ++h)
            b.hiddenOutput[o * me.width + h - me.hidden.begin] =
                h < hidden_ ? hiddenOutput[ToIndex(o)][ToIndex(h)] : 0.0;
}

// Phase 1: the member's hidden columns of W1, with the last row's pending
// update, give this row's hidden sums; then their sigmoids and slopes.
void FusedPass::HiddenSums(Member& me, int row) {
    const double* x = study_ + static_cast<std::ptrdiff_t>(row) * inputs_;
    if (me.previous == nullptr)
        kernels_.SumColumns(me.weights.inputHidden, me.width, inputs_, 0, me.width, x, me.hiddenSum);
    else
        kernels_.UpdateSumColumns(me.weights.inputHidden, me.width, inputs_, 0, me.width, me.previous,
                                  me.hiddenScale, x, me.hiddenSum);
    HiddenActivations(me);
    if (sharedTally_ && me.index == 0) work_.tallies.Prefetch(row);
}

// The sigmoids and slopes of the member's hidden sums.
void FusedPass::HiddenActivations(Member& me) {
    for (int h = me.hidden.begin; h < me.hiddenEnd; ++h) {
        double& activation = work_.hiddenLayer[ToIndex(h)];
        if (!TakeSumLogistic(work_.hiddenSum[ToIndex(h)], activation)) me.failed = true;
        work_.hiddenSlope[ToIndex(h)] = LogisticSlope(activation);
    }
}

// The next rows of data, on their way while this pattern finishes.
void FusedPass::PrefetchNextRow(int row) const {
    if (row + 1 >= rows_) return;
    const double* x = study_ + static_cast<std::ptrdiff_t>(row + 1) * inputs_;
    const double* t = teach_ + static_cast<std::ptrdiff_t>(row + 1) * outputs_;
    for (int i = 0; i < inputs_; i += kLine) __builtin_prefetch(x + i);
    for (int o = 0; o < outputs_; o += kLine) __builtin_prefetch(t + o);
}

// Phase 2: the member's output columns, a chunk at a time: the output sums
// over the whole hidden layer, their sigmoids, the output errors, and the
// update of those columns of W2 by hidden; with the row's error and result
// where the pass records them.
void FusedPass::OutputStep(Member& me, int row) {
    const double* t = teach_ + static_cast<std::ptrdiff_t>(row) * outputs_;
    PrefetchNextRow(row);
    const double* z = work_.hiddenLayer.data();
    if (pool_) {
        const auto lanes = RoundUp(hidden_);
        z = std::copy_n(work_.hiddenLayer.begin(), lanes, me.hiddenLayer.begin()) - lanes;
    }
    MemberWeights& b = me.weights;
    double* const outputSum = work_.outputSum.data() + me.outputs.begin;
    double* const outputScale = work_.outputScale.data() + me.outputs.begin;
    double* const squares = sharedTally_ ? work_.tallies.Squares(row) : nullptr;
    bool wrong = false;
    for (int c = me.outputs.begin; c < me.outputs.end; c += kOutputChunk) {
        const int end = std::min(c + kOutputChunk, me.outputs.end);
        const int first = c - me.outputs.begin, last = end - me.outputs.begin;
        kernels_.SumColumns(b.byHidden, me.outWidth, hidden_, first, last, z, outputSum);
        for (int o = c; o < std::min(end, outputs_); ++o) {
            double& y = work_.outputLayer[ToIndex(o)];
            if (!TakeSumLogistic(work_.outputSum[ToIndex(o)], y)) me.failed = true;
            const double slope = LogisticSlope(y), miss = t[o] - y;
            work_.outputDelta[ToIndex(o)] = miss * slope;
            work_.outputScale[ToIndex(o)] = eta_ * miss * slope;
            if (sharedTally_) {
                squares[o] = miss * miss;  // MissSquare(t[o], y)
                wrong |= !RightResult(t[o], y, threshold_);
            }
        }
        // The same values go into W2 by output in phase 3, where the errors
        // summed from them show any that is not finite.
        kernels_.AddColumns(b.byHidden, me.outWidth, hidden_, first, last, z, outputScale);
    }
    if (sharedTally_) {
        work_.tallies.SetWrong(me.index, row, wrong);
    } else if (tally_ != nullptr) {
        TallyRow(t);
    }
}

// The row's error and result, by a member alone: apart from the loop over
// the outputs, which it would slow down more.
void FusedPass::TallyRow(const double* t) {
    double rowSquares = 0.0;
    bool wrong = false;
    for (int o = 0; o < outputs_; ++o) {
        const double y = work_.outputLayer[ToIndex(o)];
        rowSquares += MissSquare(t[o], y);
        wrong |= !RightResult(t[o], y, threshold_);
    }
    passTally_.AddRow(rowSquares, !wrong);
}

// Phase 3: the member's hidden columns of W2 by output get the same update
// as phase 2 gave W2 by hidden, and give the errors sent back to its hidden
// neurons, hence the pending step of its W1 columns.
void FusedPass::HiddenErrors(Member& me, int row) {
    const double *scale = work_.outputScale.data(), *delta = work_.outputDelta.data();
    if (pool_) {
        scale = std::copy_n(work_.outputScale.begin(), outputs_, me.outputScale.begin()) - outputs_;
        delta = std::copy_n(work_.outputDelta.begin(), outputs_, me.outputDelta.begin()) - outputs_;
    }
    kernels_.UpdateSumColumns(me.weights.hiddenOutput, me.width, outputs_, 0, me.width, scale,
                              work_.hiddenLayer.data() + me.hidden.begin, delta, work_.error.data() + me.hidden.begin);
    HiddenSteps(me);
    me.previous = study_ + static_cast<std::ptrdiff_t>(row) * inputs_;
}

// The pending steps of the member's W1 columns, from the errors sent back.
void FusedPass::HiddenSteps(Member& me) {
    for (int h = me.hidden.begin; h < me.hiddenEnd; ++h) {
        const double error = work_.error[ToIndex(h)];
        if (!std::isfinite(error)) me.failed = true;
        work_.hiddenScale[ToIndex(h)] = eta_ * error * work_.hiddenSlope[ToIndex(h)];
    }
}

// Member member's own weights back into the module.
void FusedPass::CopyOut(int member) {
    const Range mine = Share(hidden_, member, members_);
    const int hiddenEnd = std::min(mine.end, hidden_), width = mine.Width();
    const MemberWeights& b = work_.members[ToIndex(member)];
    WeightMatrix& inputHidden = m_.MatrixInputHiddenWeight;
    WeightMatrix& hiddenOutput = m_.MatrixHiddenOutputWeight;
    for (int h = mine.begin; h < hiddenEnd; ++h)
        for (int i = 0; i < inputs_; ++i)
            inputHidden[ToIndex(h)][ToIndex(i)] = b.inputHidden[i * width + h - mine.begin];
    for (int o = 0; o < outputs_; ++o)
        for (int h = mine.begin; h < hiddenEnd; ++h)
            hiddenOutput[ToIndex(o)][ToIndex(h)] = b.hiddenOutput[o * width + h - mine.begin];
}

// A member alone: the phases of Train over its own layout. W1 is kept
// [input][hidden] and W2 once, [output][hidden] with whole lines of rows,
// both in panels of hidden neurons and with zeros past the layer sizes. Per
// pattern, each panel of W1 takes its pending update and gives its hidden
// sums; the output sums are taken across the rows of W2 (RowSums), panel by
// panel in hidden order; then each panel of W2 takes its update and gives
// its hidden neurons' errors. No pattern reads W2 a second time.
void FusedPass::TrainAlone() {
    Member me(*this, 0);
    CopyInAlone(me);
    for (int row = 0; row < rows_; ++row) {
        HiddenSumsAlone(me, row);
        if (me.failed) return;
        OutputStepAlone(me, row);
        if (me.failed) return;
        HiddenErrorsAlone(me, row);
    }
    // The last row's pending update.
    for (int k = 0; k < PanelCount(me.width); ++k) {
        const Panel p = PanelAt(k, me.width);
        me.failed |= !kernels_.UpdateColumns(PanelStart(me.weights.inputHidden, inputs_, p), p.width, inputs_, 0,
                                             p.width, me.previous, me.hiddenScale + p.first);
    }
    clean_ = !me.failed;
    if (clean_ && !besideWindow_) CopyOutAlone();
}

void FusedPass::CopyInAlone(const Member& me) {
    const WeightMatrix& inputHidden = m_.MatrixInputHiddenWeight;
    const WeightMatrix& hiddenOutput = m_.MatrixHiddenOutputWeight;
    const int outputRows = RoundUp(outputs_);
    for (int k = 0; k < PanelCount(me.width); ++k) {
        const Panel p = PanelAt(k, me.width);
        double* w1 = PanelStart(me.weights.inputHidden, inputs_, p);
        for (int i = 0; i < inputs_; ++i)
            for (int h = p.first; h < p.first + p.width; ++h)
                *w1++ = h < hidden_ ? inputHidden[ToIndex(h)][ToIndex(i)] : 0.0;
        double* w2 = PanelStart(me.weights.hiddenOutput, outputRows, p);
        for (int o = 0; o < outputRows; ++o)
            for (int h = p.first; h < p.first + p.width; ++h)
                *w2++ = o < outputs_ && h < hidden_ ? hiddenOutput[ToIndex(o)][ToIndex(h)] : 0.0;
    }
}

void FusedPass::HiddenSumsAlone(Member& me, int row) {
    const double* x = study_ + static_cast<std::ptrdiff_t>(row) * inputs_;
    for (int k = 0; k < PanelCount(me.width); ++k) {
        const Panel p = PanelAt(k, me.width);
        double* const panel = PanelStart(me.weights.inputHidden, inputs_, p);
        if (me.previous == nullptr)
            kernels_.SumColumns(panel, p.width, inputs_, 0, p.width, x, me.hiddenSum + p.first);
        else
            kernels_.UpdateSumColumns(panel, p.width, inputs_, 0, p.width, me.previous, me.hiddenScale + p.first, x,
                                      me.hiddenSum + p.first);
    }
    HiddenActivations(me);
}

void FusedPass::OutputStepAlone(Member& me, int row) {
    const double* t = teach_ + static_cast<std::ptrdiff_t>(row) * outputs_;
    PrefetchNextRow(row);
    const int outputRows = RoundUp(outputs_);
    double* const outputSum = work_.outputSum.data();
    std::fill_n(outputSum, outputRows, 0.0);
    for (int k = 0; k < PanelCount(me.width); ++k) {
        const Panel p = PanelAt(k, me.width);
        kernels_.RowSums(PanelStart(me.weights.hiddenOutput, outputRows, p), p.width, outputs_, p.width,
                         work_.hiddenLayer.data() + p.first, outputSum);
    }
    for (int o = 0; o < outputs_; ++o) {
        double& y = work_.outputLayer[ToIndex(o)];
        if (!TakeSumLogistic(outputSum[o], y)) me.failed = true;
        const double slope = LogisticSlope(y), miss = t[o] - y;
        work_.outputDelta[ToIndex(o)] = miss * slope;
        work_.outputScale[ToIndex(o)] = eta_ * miss * slope;
    }
    if (tally_ != nullptr) TallyRow(t);
}

void FusedPass::HiddenErrorsAlone(Member& me, int row) {
    const int outputRows = RoundUp(outputs_);
    for (int k = 0; k < PanelCount(me.width); ++k) {
        const Panel p = PanelAt(k, me.width);
        // Only the outputs' rows: the rows that make up the last register
        // stay zero.
        kernels_.UpdateSumColumns(PanelStart(me.weights.hiddenOutput, outputRows, p), p.width, outputs_, 0, p.width,
                                  work_.outputScale.data(), work_.hiddenLayer.data() + p.first,
                                  work_.outputDelta.data(), work_.error.data() + p.first);
    }
    HiddenSteps(me);
    me.previous = study_ + static_cast<std::ptrdiff_t>(row) * inputs_;
}

void FusedPass::CopyOutAlone() {
    const MemberWeights& b = work_.members[0];
    const int lanes = RoundUp(hidden_), outputRows = RoundUp(outputs_);
    WeightMatrix& inputHidden = m_.MatrixInputHiddenWeight;
    WeightMatrix& hiddenOutput = m_.MatrixHiddenOutputWeight;
    for (int k = 0; k < PanelCount(lanes); ++k) {
        const Panel p = PanelAt(k, lanes);
        const int end = std::min(p.first + p.width, hidden_);
        const double* w1 = PanelStart(b.inputHidden, inputs_, p);
        for (int i = 0; i < inputs_; ++i, w1 += p.width)
            for (int h = p.first; h < end; ++h) inputHidden[ToIndex(h)][ToIndex(i)] = w1[h - p.first];
        const double* w2 = PanelStart(b.hiddenOutput, outputRows, p);
        for (int o = 0; o < outputs_; ++o, w2 += p.width)
            for (int h = p.first; h < end; ++h) hiddenOutput[ToIndex(o)][ToIndex(h)] = w2[h - p.first];
    }
}

// The vectors as the last row's step left them.
void FusedPass::LeaveLastRow() {
    const std::size_t last = ToIndex(rows_ - 1);
    const auto lastStudy = m_.MatrixStudyData.Row(last), lastTeach = m_.MatrixTeachData.Row(last);
    std::copy(lastStudy.begin(), lastStudy.end(), m_.MatrixInputLayer.begin());
    std::copy(lastTeach.begin(), lastTeach.end(), m_.MatrixTeachLayer.begin());
    std::copy_n(work_.hiddenSum.begin(), hidden_, m_.MatrixHiddenSum.begin());
    std::copy_n(work_.hiddenLayer.begin(), hidden_, m_.MatrixHiddenLayer.begin());
    std::copy_n(work_.outputSum.begin(), outputs_, m_.MatrixOutputSum.begin());
    std::copy_n(work_.outputLayer.begin(), outputs_, m_.MatrixOutputLayer.begin());
    for (std::size_t o = 0; o < ToIndex(outputs_); ++o)
        m_.MatrixResultLayer[o] = ResultOf(m_.MatrixOutputLayer[o], threshold_);
}

}  // namespace kalimora
