#include "engine/training/lone_pass.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "engine/index.h"

namespace kalimora {

namespace {

// Both matrices are kept in panels of kPanel hidden neurons: panel k holds
// columns [kPanel k, kPanel (k + 1)) of every row, its rows as many doubles
// apart as it is wide, one panel after another; the last is what is left of
// the whole lines. Every kernel sweep then reads one stretch of memory, which
// the processor's prefetching follows, and a panel of W1 over 200 inputs
// stays within the first-level cache while it is swept.
constexpr int kPanel = 32;

struct Panel {
    int first, width;
};

int PanelCount(int lanes) { return (lanes + kPanel - 1) / kPanel; }
Panel PanelAt(int k, int lanes) { return {k * kPanel, std::min(kPanel, lanes - k * kPanel)}; }

}  // namespace

// The member's two matrices in panels: W1 of inputs rows, W2 of the outputs
// in whole registers of rows.
struct LonePass::Weights {
    Weights(double* inputHidden, double* hiddenOutput, int inputCount, int outputCount, int outputRowCount)
        : w1(inputHidden), w2(hiddenOutput), inputs(inputCount), outputs(outputCount), outputRows(outputRowCount) {}

    // Panel p of W1, and of W2 with the rows the kernel is to take.
    kernels::Block InputHidden(Panel p) const { return {w1 + static_cast<std::ptrdiff_t>(inputs) * p.first, p.width, inputs}; }
    kernels::Block HiddenOutput(Panel p, int rows) const {
        return {w2 + static_cast<std::ptrdiff_t>(outputRows) * p.first, p.width, rows};
    }

    double* const w1;
    double* const w2;
    const int inputs, outputs, outputRows;
};

LonePass::LonePass(MainModule& m, PassTally* tally) : PassFrame(m, 1, tally), lanes_(RoundUp(hidden_)) {}

bool LonePass::Prepare() {
    ZeroPadding();
    try {
        if (work_.members.empty()) work_.members.resize(1);
        // W2 has whole registers of rows, for the row sums.
        const std::size_t inputHidden = ToIndex(inputs_) * ToIndex(lanes_),
                          hiddenOutput = ToIndex(RoundUp(outputs_)) * ToIndex(lanes_);
        if (const auto& beforeAllocation = m_.Engine.BeforeWorkspaceAllocation())
            beforeAllocation(MemberWeights::Bytes(inputHidden, 0, hiddenOutput));
        work_.members[0].Allocate(inputHidden, 0, hiddenOutput);
        work_.members[0].byHidden = nullptr;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool LonePass::Run() {
    if (besideWindow_)
        m_.Ui().RunBesideWindow([this] { Train(); });
    else
        Train();
    if (!clean_) return false;
    if (tally_) *tally_ = passTally_;
    if (besideWindow_) CopyOut();
    LeaveLastRow(rowsTaken_);
    return true;
}

void LonePass::Train() {
    const MemberWeights& b = work_.members[0];
    const Weights w(b.inputHidden, b.hiddenOutput, inputs_, outputs_, RoundUp(outputs_));
    CopyIn(w);
    int rows = 0;
    while (rows < rows_) {
        const int row = rows++;
        HiddenSums(w, row);
        if (failed_) return;
        if (!OutputStep(w, row)) return;
        HiddenErrors(w, row);
        if (StopAsked()) break;
    }
    rowsTaken_ = rows;
    // The last row's pending update.
    for (int k = 0; k < PanelCount(lanes_); ++k) {
        const Panel p = PanelAt(k, lanes_);
        failed_ |= !kernels_.UpdateColumns(w.InputHidden(p), {0, p.width}, previous_, work_.hiddenScale.data() + p.first);
    }
    clean_ = !failed_;
    if (clean_ && !besideWindow_) CopyOut();
}

void LonePass::CopyIn(const Weights& w) {
    const WeightMatrix& inputHidden = m_.MatrixInputHiddenWeight;
    const WeightMatrix& hiddenOutput = m_.MatrixHiddenOutputWeight;
    for (int k = 0; k < PanelCount(lanes_); ++k) {
        const Panel p = PanelAt(k, lanes_);
        double* w1 = w.InputHidden(p).data;
        for (int i = 0; i < inputs_; ++i)
            for (int h = p.first; h < p.first + p.width; ++h)
                *w1++ = h < hidden_ ? inputHidden[ToIndex(h)][ToIndex(i)] : 0.0;
        double* w2 = w.HiddenOutput(p, w.outputRows).data;
        for (int o = 0; o < w.outputRows; ++o)
            for (int h = p.first; h < p.first + p.width; ++h)
                *w2++ = o < outputs_ && h < hidden_ ? hiddenOutput[ToIndex(o)][ToIndex(h)] : 0.0;
    }
}

void LonePass::HiddenSums(const Weights& w, int row) {
    const double* x = StudyRow(row);
    for (int k = 0; k < PanelCount(lanes_); ++k) {
        const Panel p = PanelAt(k, lanes_);
        double* const sums = work_.hiddenSum.data() + p.first;
        if (previous_ == nullptr)
            kernels_.SumColumns(w.InputHidden(p), {0, p.width}, x, sums);
        else
            kernels_.UpdateSumColumns(w.InputHidden(p), {0, p.width}, previous_, work_.hiddenScale.data() + p.first, x,
                                      sums);
    }
    if (!HiddenActivations(0, hidden_)) failed_ = true;
}

// The output sums across the rows of W2, panel by panel in hidden order,
// then the outputs' steps; false when one was not finite.
bool LonePass::OutputStep(const Weights& w, int row) {
    const double* t = TeachRow(row);
    PrefetchNextRow(row);
    double* const outputSum = work_.outputSum.data();
    std::fill_n(outputSum, w.outputRows, 0.0);
    for (int k = 0; k < PanelCount(lanes_); ++k) {
        const Panel p = PanelAt(k, lanes_);
        kernels_.RowSums(w.HiddenOutput(p, outputs_), p.width, work_.hiddenLayer.data() + p.first, outputSum);
    }
    for (int o = 0; o < outputs_; ++o) {
        double miss;
        if (!OutputError(o, t[o], miss)) failed_ = true;
    }
    if (tally_ != nullptr) TallyRow(t);
    return !failed_;
}

void LonePass::HiddenErrors(const Weights& w, int row) {
    for (int k = 0; k < PanelCount(lanes_); ++k) {
        const Panel p = PanelAt(k, lanes_);
        // Only the outputs' rows: the rows that make up the last register
        // stay zero.
        kernels_.UpdateSumColumns(w.HiddenOutput(p, outputs_), {0, p.width}, work_.outputScale.data(),
                                  work_.hiddenLayer.data() + p.first, work_.outputDelta.data(),
                                  work_.error.data() + p.first);
    }
    if (!HiddenSteps(0, hidden_)) failed_ = true;
    previous_ = StudyRow(row);
}

void LonePass::CopyOut() {
    const MemberWeights& b = work_.members[0];
    const Weights w(b.inputHidden, b.hiddenOutput, inputs_, outputs_, RoundUp(outputs_));
    WeightMatrix& inputHidden = m_.MatrixInputHiddenWeight;
    WeightMatrix& hiddenOutput = m_.MatrixHiddenOutputWeight;
    for (int k = 0; k < PanelCount(lanes_); ++k) {
        const Panel p = PanelAt(k, lanes_);
        const int end = std::min(p.first + p.width, hidden_);
        const double* w1 = w.InputHidden(p).data;
        for (int i = 0; i < inputs_; ++i, w1 += p.width)
            for (int h = p.first; h < end; ++h) inputHidden[ToIndex(h)][ToIndex(i)] = w1[h - p.first];
        const double* w2 = w.HiddenOutput(p, outputs_).data;
        for (int o = 0; o < outputs_; ++o, w2 += p.width)
            for (int h = p.first; h < end; ++h) hiddenOutput[ToIndex(o)][ToIndex(h)] = w2[h - p.first];
    }
}

}  // namespace kalimora
