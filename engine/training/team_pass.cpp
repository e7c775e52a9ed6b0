#include "engine/training/team_pass.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <system_error>

#include "engine/index.h"
#include "engine/learning_history.h"
#include "engine/neuron.h"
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

// Rows of W2 the output sums and then the output update take at a time, so
// that the update finds them still in the first-level cache.
constexpr int kOutputChunk = 16;

}  // namespace

// One member's share of the pass and what it keeps while the pass runs.
struct TeamPass::Member {
    Member(TeamPass& pass, int member)
        : index(member),
          hidden(Share(pass.hidden_, member, pass.members_)),
          outputs(Share(pass.outputs_, member, pass.members_)),
          hiddenEnd(std::max(hidden.begin, std::min(hidden.end, pass.hidden_))),
          outputsEnd(std::max(outputs.begin, std::min(outputs.end, pass.outputs_))),
          own{pass.work_.members[ToIndex(member)].inputHidden,
              pass.work_.members[ToIndex(member)].hiddenOutput,
              pass.inputs_,
              hiddenEnd - hidden.begin,
              hidden.Width(),
              pass.outputs_,
              pass.outputs_,
              kWeightPanel},
          outputRows(pass.work_.members[ToIndex(member)].outputRows),
          lanes(RoundUp(pass.hidden_)),
          hiddenSum(pass.work_.hiddenSum.data() + hidden.begin),
          hiddenLayer(pass.work_.hiddenLayer.data() + hidden.begin),
          hiddenSlope(pass.work_.hiddenSlope.data() + hidden.begin),
          hiddenScale(pass.work_.hiddenScale.data() + hidden.begin),
          error(pass.work_.error.data() + hidden.begin) {}

    const int index;
    // Its hidden and output neurons in whole lines: the lanes past the layer
    // sizes are padding.
    const Range hidden, outputs;
    const int hiddenEnd, outputsEnd;  // one past its last hidden and output neuron
    // Its hidden neurons' columns of W1 and W2 in panels, as a pass alone
    // keeps the whole layer.
    const kernels::PassLayout own;
    // Its output neurons' rows of W2 [output][hidden], lanes apart, padding
    // rows included.
    double* const outputRows;
    const int lanes;  // the hidden layer in whole lines
    // Its parts of the shared vectors.
    double* const hiddenSum;
    double* const hiddenLayer;
    double* const hiddenSlope;
    double* const hiddenScale;
    double* const error;
    // The inputs of the row whose update of W1 is pending; null before the
    // first row.
    const double* previous = nullptr;
    // Whether it has met a value that is not finite; told at every barrier.
    bool failed = false;
    // Copies of the layers the members wrote, taken in one go right after
    // the barrier: a bulk copy has every cache line in flight at once, where
    // the kernels would wait for each line in turn. The padding lanes of
    // allHidden are zero.
    alignas(64) LayerVector allHidden;
    alignas(64) LayerVector outputLayer;
    // The output errors' steps, worked out again from outputLayer.
    alignas(64) LayerVector outputScale;
    alignas(64) LayerVector outputDelta;

    // Panel k of its hidden columns: its first column and width, and its
    // blocks of W1 and W2.
    struct Panel {
        int first, width;
        kernels::Block inputHidden, hiddenOutput;
    };
    template <class Visit>
    void ForEachPanel(Visit visit) const {
        for (int first = 0; first < own.lanes; first += own.panel) {
            const int width = std::min(own.panel, own.lanes - first);
            visit(Panel{first, width, {own.w1 + std::ptrdiff_t{own.inputs} * first, width, own.inputs},
                        {own.w2 + std::ptrdiff_t{own.outputRows} * first, width, own.outputRows}});
        }
    }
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
                              outputRows = ToIndex(outs.Width()) * ToIndex(RoundUp(hidden_)),
                              hiddenOutput = ToIndex(outputs_) * ToIndex(mine.Width());
            MemberWeights& weights = work_.members[ToIndex(member)];
            if (beforeAllocation) beforeAllocation(MemberWeights::Bytes(inputHidden, outputRows, hiddenOutput));
            weights.Allocate(inputHidden, outputRows, hiddenOutput);
        }
        if (tallied_) work_.tallies.Prepare(outputs_);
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
        HiddenErrors(me, row);
        if (stopAfterRow_) break;
    }
    // The last row's pending update.
    me.ForEachPanel([&](const Member::Panel& p) {
        me.failed |= !kernels_.UpdateColumns(p.inputHidden, {0, p.width}, me.previous, me.hiddenScale + p.first);
    });
    const bool anyFailed = Meet(index, me.failed);
    if (index == 0) {
        clean_ = !anyFailed;
        rowsTaken_ = rows;
        if (tallied_ && clean_) work_.tallies.Finish(rows, passTally_);
    }
    if (!anyFailed && !besideWindow_) CopyOut(index);
}

// By each member for its own weights, with zeros in the lanes past the
// layer sizes: they then stay finite whatever a pass adds to them, and never
// fail a check.
void TeamPass::CopyIn(const Member& me) {
    const double* const inputHidden = m_.MatrixInputHiddenWeight.data();
    const double* const hiddenOutput = m_.MatrixHiddenOutputWeight.data();
    kernels_.PackWeights(me.own, inputHidden + std::ptrdiff_t{me.hidden.begin} * kernels::kStride,
                         hiddenOutput + me.hidden.begin);
    double* row = me.outputRows;
    for (int o = me.outputs.begin; o < me.outputs.end; ++o, row += me.lanes) {
        const double* from = hiddenOutput + std::ptrdiff_t{o} * kernels::kStride;
        const int count = o < outputs_ ? hidden_ : 0;
        std::fill(std::copy_n(from, count, row), row + me.lanes, 0.0);
    }
}

// Phase 1: the member's panels of W1, with the last row's pending update,
// give this row's hidden sums; then their sigmoids and slopes.
void TeamPass::HiddenSums(Member& me, int row) {
    const double* x = StudyRow(row);
    me.ForEachPanel([&](const Member::Panel& p) {
        if (me.previous == nullptr)
            kernels_.SumColumns(p.inputHidden, {0, p.width}, x, me.hiddenSum + p.first);
        else
            kernels_.UpdateSumColumns(p.inputHidden, {0, p.width}, me.previous, me.hiddenScale + p.first, x,
                                      me.hiddenSum + p.first);
    });
    if (!kernels_.Logistic(me.hiddenSum, me.own.hidden, me.hiddenLayer, me.hiddenSlope)) me.failed = true;
}

// Phase 2: the member's output neurons, a chunk of rows of W2 at a time: the
// output sums over the whole hidden layer, their sigmoids, the output errors,
// and the update of those rows.
void TeamPass::OutputStep(Member& me, int row) {
    const double* t = TeachRow(row);
    PrefetchNextRow(row);
    const double* z = std::copy_n(work_.hiddenLayer.begin(), me.lanes, me.allHidden.begin()) - me.lanes;
    for (int c = me.outputs.begin; c < me.outputsEnd; c += kOutputChunk) {
        const int end = std::min(c + kOutputChunk, me.outputsEnd);
        double* const rows = me.outputRows + std::ptrdiff_t{c - me.outputs.begin} * me.lanes;
        double* const outputSum = work_.outputSum.data() + c;
        // The sums start at 0.0, in whole registers of rows.
        const int sumRows = std::min(RoundUp(end - c), me.outputs.end - c);
        std::fill_n(outputSum, sumRows, 0.0);
        kernels_.RowSums({rows, me.lanes, sumRows}, me.lanes, z, outputSum);
        const kernels::OutputSteps steps{work_.outputLayer.data() + c, work_.outputDelta.data() + c,
                                         work_.outputScale.data() + c};
        if (!kernels_.OutputErrors(outputSum, t + c, eta_, end - c, steps)) me.failed = true;
        // The same values go into the hidden owners' panels of W2 in phase
        // 3, where the errors summed from them show any that is not finite.
        kernels_.AddColumns({rows, me.lanes, end - c}, {0, me.lanes}, work_.outputScale.data() + c, z);
    }
}

// Phase 3: every member takes the whole output layer's activations and works
// out each output's error steps from them again, with the operations of
// phase 2: one vector from the other members rather than two. Its panels of
// W2 then get the same update as phase 2 gave the output rows, and give the
// errors sent back to its hidden neurons, hence the pending step of its W1
// columns. Member 0 records the row's squares and result from the same
// activations.
void TeamPass::HiddenErrors(Member& me, int row) {
    const double* t = TeachRow(row);
    const double* y = std::copy_n(work_.outputLayer.begin(), outputs_, me.outputLayer.begin()) - outputs_;
    for (int o = 0; o < outputs_; ++o) {
        const double slope = LogisticSlope(y[o]), miss = t[o] - y[o];
        me.outputDelta[ToIndex(o)] = miss * slope;
        me.outputScale[ToIndex(o)] = eta_ * miss * slope;
    }
    if (tallied_ && me.index == 0) {
        double* const squares = work_.tallies.Squares(row);
        bool wrong = false;
        for (int o = 0; o < outputs_; ++o) {
            squares[o] = MissSquare(t[o], y[o]);
            wrong |= !RightResult(t[o], y[o], threshold_);
        }
        work_.tallies.SetWrong(row, wrong);
        work_.tallies.AfterRow(row, passTally_);
    }
    me.ForEachPanel([&](const Member::Panel& p) {
        kernels_.UpdateSumColumns(p.hiddenOutput, {0, p.width}, me.outputScale.data(), me.hiddenLayer + p.first,
                                  me.outputDelta.data(), me.error + p.first);
    });
    if (!kernels_.ScaledSteps(me.error, me.hiddenSlope, eta_, me.own.hidden, me.hiddenScale)) me.failed = true;
    me.previous = StudyRow(row);
}

// Member member's own weights back into the module.
void TeamPass::CopyOut(int member) {
    const Member me(*this, member);
    kernels_.UnpackWeights(me.own, m_.MatrixInputHiddenWeight.data() + std::ptrdiff_t{me.hidden.begin} * kernels::kStride,
                           m_.MatrixHiddenOutputWeight.data() + me.hidden.begin);
}

}  // namespace kalimora
