/*
 * Holds what a fused pass needs around its kernel sweeps: the module's sizes and data, the hidden
 * layer's scalar steps, the tally and the final hand-over of vectors. The pass works in the
 * engine's shared workspace and its own tally, and the module's vectors change only in
 * LeaveLastRow.
 */
#include "engine/training/pass_frame.h"

#include <cmath>

#include "engine/neuron.h"
#include "engine/training/fused_pass.h"

namespace kalimora {

PassFrame::PassFrame(MainModule& m, int members, PassTally* tally)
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
      besideWindow_(PassRunsBesideWindow(m, members)) {}

// The workspace outlives a pass, so a larger network may have left values past the present sizes.
// Zeros there keep sweeps over whole registers from picking them up.
void PassFrame::ZeroPadding() {
    for (LayerVector* v : {&work_.hiddenSum, &work_.hiddenLayer, &work_.hiddenSlope, &work_.hiddenScale, &work_.error})
        std::fill_n(v->begin(), RoundUp(hidden_), 0.0);
    for (LayerVector* v : {&work_.outputSum, &work_.outputLayer, &work_.outputDelta, &work_.outputScale})
        std::fill_n(v->begin(), RoundUp(outputs_), 0.0);
}

void PassFrame::PrefetchNextRow(int row) const {
    // The last row has no successor, and its address would lie past the data.
    if (row + 1 >= rows_) return;
    const double* x = StudyRow(row + 1);
    const double* t = TeachRow(row + 1);
    for (int i = 0; i < inputs_; i += kLine) __builtin_prefetch(x + i);
    for (int o = 0; o < outputs_; o += kLine) __builtin_prefetch(t + o);
}

bool PassFrame::HiddenActivations(int begin, int end) {
    bool finite = true;
    for (int h = begin; h < end; ++h) {
        double& activation = work_.hiddenLayer[ToIndex(h)];
        const double sum = work_.hiddenSum[ToIndex(h)];
        // A sum that is not finite skips TakeLogistic. The loop still goes on to the end, and only
        // the return value tells that the range is spoiled.
        if (!std::isfinite(sum) || !TakeLogistic(sum, activation)) finite = false;
        work_.hiddenSlope[ToIndex(h)] = LogisticSlope(activation);
    }
    return finite;
}

bool PassFrame::HiddenSteps(int begin, int end) {
    bool finite = true;
    for (int h = begin; h < end; ++h) {
        const double error = work_.error[ToIndex(h)];
        if (!std::isfinite(error)) finite = false;
        // Uses the slope HiddenActivations stored, so that must have run for the same row. With a
        // rate of 0.5, an error of 0.2 and a slope of 0.25 the step is 0.025. Regrouping the
        // product could change its last bit.
        work_.hiddenScale[ToIndex(h)] = eta_ * error * work_.hiddenSlope[ToIndex(h)];
    }
    return finite;
}

namespace {

void AddRowTo(PassTally& tally, const double* t, const double* y, int outputs, double threshold) {
    double rowSquares = 0.0;
    bool wrong = false;
    for (int o = 0; o < outputs; ++o) {
        rowSquares += MissSquare(t[o], y[o]);
        // One wrong output makes the whole row wrong, however many others are right.
        wrong |= !RightResult(t[o], y[o], threshold);
    }
    tally.AddRow(rowSquares, !wrong);
}

}  // namespace

void PassFrame::TallyRows(const double* t, const double* y, int rows) {
    // One row goes in place: copying the tally in and out for it would make
    // the next row's copy in wait for the stores.
    if (rows == 1) return AddRowTo(passTally_, t, y, outputs_, threshold_);
    // A copy that no store through t or y could reach, so that its sums
    // stay in registers from row to row.
    PassTally tally = passTally_;
    // Rows lie end to end, outputs_ values apart: with 3 outputs, the third row starts at value 6.
    for (int r = 0; r < rows; ++r, t += outputs_, y += outputs_) AddRowTo(tally, t, y, outputs_, threshold_);
    passTally_ = tally;
}

void PassFrame::LeaveLastRow(int rowsTaken) {
    // Needs at least one row taken; after 5 rows the last is index 4.
    const std::size_t last = ToIndex(rowsTaken - 1);
    const auto lastStudy = m_.MatrixStudyData.Row(last), lastTeach = m_.MatrixTeachData.Row(last);
    std::copy(lastStudy.begin(), lastStudy.end(), m_.MatrixInputLayer.begin());
    std::copy(lastTeach.begin(), lastTeach.end(), m_.MatrixTeachLayer.begin());
    std::copy_n(work_.hiddenSum.begin(), hidden_, m_.MatrixHiddenSum.begin());
    std::copy_n(work_.hiddenLayer.begin(), hidden_, m_.MatrixHiddenLayer.begin());
    std::copy_n(work_.outputSum.begin(), outputs_, m_.MatrixOutputSum.begin());
    std::copy_n(work_.outputLayer.begin(), outputs_, m_.MatrixOutputLayer.begin());
    // Read from the output layer copied just above, so this has to come after that copy.
    for (std::size_t o = 0; o < ToIndex(outputs_); ++o)
        m_.MatrixResultLayer[o] = ResultOf(m_.MatrixOutputLayer[o], threshold_);
}

}  // namespace kalimora
