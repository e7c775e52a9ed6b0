#include "engine/training/lone_pass.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "engine/index.h"

namespace kalimora {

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
        work_.members[0].outputRows = nullptr;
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
    return {b.inputHidden, b.hiddenOutput, inputs_, hidden_, lanes_, outputs_, RoundUp(outputs_), kWeightPanel};
}

void LonePass::Train() {
    const kernels::PassLayout layout = Layout();
    kernels_.PackWeights(layout, m_.MatrixInputHiddenWeight.data(), m_.MatrixHiddenOutputWeight.data());
    const kernels::PassVectors v{work_.hiddenSum.data(),   work_.hiddenLayer.data(), work_.hiddenSlope.data(),
                                 work_.hiddenScale.data(), work_.error.data(),       work_.outputSum.data(),
                                 work_.outputLayer.data(), work_.outputDelta.data(), work_.outputScale.data()};
    int rows = 0;
    while (rows < rows_) {
        const int row = rows++;
        const double* t = TeachRow(row);
        PrefetchNextRow(row);
        if (!kernels_.TrainRow(layout, v, eta_, StudyRow(row), previous_, t)) return;
        if (tally_ != nullptr) TallyRow(t);
        previous_ = StudyRow(row);
        if (StopAsked()) break;
    }
    rowsTaken_ = rows;
    // The last row's pending update.
    bool finite = true;
    for (int first = 0; first < lanes_; first += kWeightPanel) {
        const int width = std::min(kWeightPanel, lanes_ - first);
        finite &= kernels_.UpdateColumns({layout.w1 + static_cast<std::ptrdiff_t>(inputs_) * first, width, inputs_},
                                         {0, width}, previous_, work_.hiddenScale.data() + first);
    }
    clean_ = finite;
    if (clean_ && !besideWindow_) CopyOut();
}

void LonePass::CopyOut() {
    kernels_.UnpackWeights(Layout(), m_.MatrixInputHiddenWeight.data(), m_.MatrixHiddenOutputWeight.data());
}

}  // namespace kalimora
