#include "engine/training/team_pass.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <system_error>

#include "engine/index.h"
#include "engine/training/worker_pool.h"

namespace kalimora {

namespace {

struct Range {
    int begin, end;
    int Width() const { return end - begin; }
};

constexpr int kLine = kernels::kMaxLanes;

// Member member's share of count neurons, in whole cache lines, so that no
// two members ever write the same line.
Range Share(int count, int member, int members) {
    const int lines = (count + kLine - 1) / kLine;
    return {lines * member / members * kLine, lines * (member + 1) / members * kLine};
}

// Output columns the output sums and then the output update take at a time,
// so that the update finds them still in the first-level cache.
constexpr int kOutputChunk = 16;

}  // namespace

// One member's share of the pass and what it keeps while the pass runs.
struct TeamPass::Member {
    Member(TeamPass& pass, int member)
        : index(member),
          hidden(Share(pass.hidden_, member, pass.members_)),
          outputs(Share(pass.outputs_, member, pass.members_)),
          hiddenEnd(std::min(hidden.end, pass.hidden_)),
          own{0, hidden.Width()},
          inputHidden{pass.work_.members[ToIndex(member)].inputHidden, hidden.Width(), pass.inputs_},
          byHidden{pass.work_.members[ToIndex(member)].byHidden, outputs.Width(), pass.hidden_},
          hiddenOutput{pass.work_.members[ToIndex(member)].hiddenOutput, hidden.Width(), pass.outputs_},
          hiddenSum(pass.work_.hiddenSum.data() + hidden.begin),
          hiddenScale(pass.work_.hiddenScale.data() + hidden.begin) {}

    const int index;
    // Its hidden and output neurons in whole lines: the lanes past the layer
    // sizes are padding.
    const Range hidden, outputs;
    const int hiddenEnd;  // one past its last hidden neuron
    const kernels::ColumnRange own;  // all of its hidden columns
    // Its blocks: W1 [input][its hidden], W2 [hidden][its outputs] and
    // [output][its hidden].
    const kernels::Block inputHidden, byHidden, hiddenOutput;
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

TeamPass::TeamPass(MainModule& m, int members, PassTally* tally)
    : PassFrame(m, members, tally), members_(members), tallied_(tally != nullptr) {}

bool TeamPass::Prepare() {
    ZeroPadding();
    try {
        pool_ = work_.Pool(members_);
        // Fewer members keep the others' memory: a count tried for a pass
        // and left again finds its pages in place, not fresh ones to fault in.
        if (work_.members.size() < ToIndex(members_)) work_.members.resize(ToIndex(members_));
        const auto& beforeAllocation = m_.Engine.BeforeWorkspaceAllocation();
        for (int member = 0; member < members_; ++member) {
            const Range mine = Share(hidden_, member, members_), outs = Share(outputs_, member, members_);
            const std::size_t inputHidden = ToIndex(inputs_) * ToIndex(mine.Width()),
                              byHidden = ToIndex(hidden_) * ToIndex(outs.Width()),
                              hiddenOutput = ToIndex(outputs_) * ToIndex(mine.Width());
            MemberWeights& weights = work_.members[ToIndex(member)];
            if (beforeAllocation) beforeAllocation(MemberWeights::Bytes(inputHidden, byHidden, hiddenOutput));
            weights.Allocate(inputHidden, byHidden, hiddenOutput);
        }
        if (tallied_) work_.tallies.Prepare(outputs_, members_);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::system_error&) {
        return false;  // no threads to be had
    }
    return true;
}

bool TeamPass::Run() {
    const std::function<void(int)> job = [this](int member) { Train(member); };
    const auto run = [&] { pool_->Run(job); };
    if (besideWindow_)
        m_.Ui().RunBesideWindow(run);
    else
        run();
    if (!clean_) return false;
    if (tally_) *tally_ = passTally_;
    if (besideWindow_)
        for (int member = 0; member < members_; ++member) CopyOut(member);
    LeaveLastRow(rowsTaken_);
    return true;
}

bool TeamPass::Meet(int member, bool failed) { return pool_->Barrier(member, failed); }

void TeamPass::Train(int index) {
    Member me(*this, index);
    CopyIn(me);
    int rows = 0;
    while (rows < rows_) {
        const int row = rows++;
        HiddenSums(me, row);
        if (Meet(index, me.failed)) return;
        OutputStep(me, row);
        // Written once at most: a line every member reads stays clean.
        if (index == 0 && !stopAfterRow_ && StopAsked()) stopAfterRow_ = true;
        if (Meet(index, me.failed)) return;
        if (tallied_ && index == 0) work_.tallies.AfterRow(row, passTally_);
        HiddenErrors(me, row);
        if (stopAfterRow_) break;
    }
    // The last row's pending update.
    me.failed |= !kernels_.UpdateColumns(me.inputHidden, me.own, me.previous, me.hiddenScale);
    const bool anyFailed = Meet(index, me.failed);
    if (index == 0) {
        clean_ = !anyFailed;
        rowsTaken_ = rows;
        if (tallied_ && clean_) work_.tallies.Finish(rows, passTally_);
    }
    if (!anyFailed && !besideWindow_) CopyOut(index);
}

// By each member for its own columns, with zeros in the lanes past the layer
// sizes: they then stay finite whatever a pass adds to them, and never fail a
// check.
void TeamPass::CopyIn(const Member& me) {
    const WeightMatrix& inputHidden = m_.MatrixInputHiddenWeight;
    const WeightMatrix& hiddenOutput = m_.MatrixHiddenOutputWeight;
    const int width = me.hidden.Width(), outWidth = me.outputs.Width();
    for (int i = 0; i < inputs_; ++i)
        for (int h = me.hidden.begin; h < me.hidden.end; ++h)
            me.inputHidden.data[i * width + h - me.hidden.begin] =
                h < hidden_ ? inputHidden[ToIndex(h)][ToIndex(i)] : 0.0;
    for (int h = 0; h < hidden_; ++h)
        for (int o = me.outputs.begin; o < me.outputs.end; ++o)
            me.byHidden.data[h * outWidth + o - me.outputs.begin] =
                o < outputs_ ? hiddenOutput[ToIndex(o)][ToIndex(h)] : 0.0;
    for (int o = 0; o < outputs_; ++o)
        for (int h = me.hidden.begin; h < me.hidden.end; ++h)
            me.hiddenOutput.data[o * width + h - me.hidden.begin] =
                h < hidden_ ? hiddenOutput[ToIndex(o)][ToIndex(h)] : 0.0;
}

// Phase 1: the member's hidden columns of W1, with the last row's pending
// update, give this row's hidden sums; then their sigmoids and slopes.
void TeamPass::HiddenSums(Member& me, int row) {
    const double* x = StudyRow(row);
    if (me.previous == nullptr)
        kernels_.SumColumns(me.inputHidden, me.own, x, me.hiddenSum);
    else
        kernels_.UpdateSumColumns(me.inputHidden, me.own, me.previous, me.hiddenScale, x, me.hiddenSum);
    if (!HiddenActivations(me.hidden.begin, me.hiddenEnd)) me.failed = true;
    if (tallied_ && me.index == 0) work_.tallies.Prefetch(row);
}

// Phase 2: the member's output columns, a chunk at a time: the output sums
// over the whole hidden layer, their sigmoids, the output errors, and the
// update of those columns of W2 by hidden; with the row's squares and
// result where the pass records them.
void TeamPass::OutputStep(Member& me, int row) {
    const double* t = TeachRow(row);
    PrefetchNextRow(row);
    const auto lanes = RoundUp(hidden_);
    const double* z = std::copy_n(work_.hiddenLayer.begin(), lanes, me.hiddenLayer.begin()) - lanes;
    double* const outputSum = work_.outputSum.data() + me.outputs.begin;
    double* const outputScale = work_.outputScale.data() + me.outputs.begin;
    double* const squares = tallied_ ? work_.tallies.Squares(row) : nullptr;
    bool wrong = false;
    for (int c = me.outputs.begin; c < me.outputs.end; c += kOutputChunk) {
        const int end = std::min(c + kOutputChunk, me.outputs.end);
        const kernels::ColumnRange chunk{c - me.outputs.begin, end - me.outputs.begin};
        kernels_.SumColumns(me.byHidden, chunk, z, outputSum);
        for (int o = c; o < std::min(end, outputs_); ++o) {
            double miss;
            if (!OutputError(o, t[o], miss)) me.failed = true;
            if (tallied_) {
                squares[o] = miss * miss;  // MissSquare(t[o], y)
                wrong |= !RightResult(t[o], work_.outputLayer[ToIndex(o)], threshold_);
            }
        }
        // The same values go into W2 by output in phase 3, where the errors
        // summed from them show any that is not finite.
        kernels_.AddColumns(me.byHidden, chunk, z, outputScale);
    }
    if (tallied_) work_.tallies.SetWrong(me.index, row, wrong);
}

// Phase 3: the member's hidden columns of W2 by output get the same update
// as phase 2 gave W2 by hidden, and give the errors sent back to its hidden
// neurons, hence the pending step of its W1 columns.
void TeamPass::HiddenErrors(Member& me, int row) {
    const double* scale = std::copy_n(work_.outputScale.begin(), outputs_, me.outputScale.begin()) - outputs_;
    const double* delta = std::copy_n(work_.outputDelta.begin(), outputs_, me.outputDelta.begin()) - outputs_;
    kernels_.UpdateSumColumns(me.hiddenOutput, me.own, scale, work_.hiddenLayer.data() + me.hidden.begin, delta,
                              work_.error.data() + me.hidden.begin);
    if (!HiddenSteps(me.hidden.begin, me.hiddenEnd)) me.failed = true;
    me.previous = StudyRow(row);
}

// Member member's own weights back into the module.
void TeamPass::CopyOut(int member) {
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

}  // namespace kalimora
