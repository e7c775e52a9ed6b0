#include "engine/training/lone_pass.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>

#include "engine/index.h"

namespace kalimora {

namespace {

// Both matrices are kept in panels of kPanel hidden neurons
// (kernels::PassLayout): every kernel sweep then reads one stretch of memory,
// which the processor's prefetching follows, and a panel of W1 over 200
// inputs stays within the first-level cache while it is swept.
constexpr int kPanel = 32;

// Rows of a network that fits one line taken by one call of the kernels,
// their outputs kept meanwhile for the tally.
constexpr int kLineRows = 32;

}  // namespace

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

kernels::PassLayout LonePass::Layout() const {
    const MemberWeights& b = work_.members[0];
    return {b.inputHidden, b.hiddenOutput, inputs_, hidden_, lanes_, outputs_, RoundUp(outputs_), kPanel};
}

void LonePass::Train() {
    const kernels::PassLayout layout = Layout();
    kernels_.PackWeights(layout, m_.MatrixInputHiddenWeight.data(), m_.MatrixHiddenOutputWeight.data());
    const kernels::PassVectors v{work_.hiddenSum.data(),   work_.hiddenLayer.data(), work_.hiddenSlope.data(),
                                 work_.hiddenScale.data(), work_.error.data(),       work_.outputSum.data(),
                                 work_.outputLayer.data(), work_.outputDelta.data(), work_.outputScale.data()};
    if (!(kernels::FitsOneLine(layout) ? TrainLines(layout, v) : TrainRows(layout, v))) return;
    // The last row's pending update.
    bool finite = true;
    for (int first = 0; first < lanes_; first += kPanel) {
        const int width = std::min(kPanel, lanes_ - first);
        finite &= kernels_.UpdateColumns({layout.w1 + static_cast<std::ptrdiff_t>(inputs_) * first, width, inputs_},
                                         {0, width}, previous_, work_.hiddenScale.data() + first);
    }
    clean_ = finite;
    if (clean_ && !besideWindow_) CopyOut();
}

bool LonePass::TrainRows(const kernels::PassLayout& layout, const kernels::PassVectors& v) {
    int rows = 0;
    while (rows < rows_) {
        const int row = rows++;
        const double* t = TeachRow(row);
        PrefetchNextRow(row);
        if (!kernels_.TrainRow(layout, v, eta_, StudyRow(row), previous_, t)) return false;
        if (tally_ != nullptr) TallyRows(t, work_.outputLayer.data(), 1);
        previous_ = StudyRow(row);
        if (StopAsked()) break;
    }
    rowsTaken_ = rows;
    return true;
}

bool LonePass::TrainLines(const kernels::PassLayout& layout, const kernels::PassVectors& v) {
    // Only a pass beside the window can be asked to stop while it runs, and
    // it takes one row a call, so that it sees the stop after each row.
    const int stretch = besideWindow_ ? 1 : kLineRows;
    std::array<double, std::size_t{kLineRows} * kernels::kMaxLanes> outputs;
    int rows = 0;
    while (rows < rows_) {
        const int taking = std::min(stretch, rows_ - rows);
        const double* t = TeachRow(rows);
        if (!kernels_.TrainLineRows(layout, v, eta_, StudyRow(rows), previous_, t, taking, outputs.data()))
            return false;
        if (tally_ != nullptr) TallyRows(t, outputs.data(), taking);
        rows += taking;
        previous_ = StudyRow(rows - 1);
        if (StopAsked()) break;
    }
    rowsTaken_ = rows;
    return true;
}

void LonePass::CopyOut() {
    kernels_.UnpackWeights(Layout(), m_.MatrixInputHiddenWeight.data(), m_.MatrixHiddenOutputWeight.data());
}

}  // namespace kalimora
