#include "engine/auto_study.h"

#include <string>

#include "engine/activation.h"
#include "engine/train_step.h"
#include "engine/weights.h"

namespace kalimora {

namespace {

// What the run was started on; when any of it changes under the run, the
// matrices may no longer have the rows and columns the run would read.
struct RunBasis {
    std::uint64_t dataGeneration;
    Index16 inputUpper;
    Index16 outputUpper;

    explicit RunBasis(const MainModule& m)
        : dataGeneration(m.DataGeneration), inputUpper(m.MatrixInputUpper), outputUpper(m.MatrixOutputUpper) {}

    bool StillHolds(const MainModule& m) const {
        return m.StudyDataLoaded && m.TeachDataLoaded && m.DataGeneration == dataGeneration &&
               m.MatrixInputUpper == inputUpper && m.MatrixOutputUpper == outputUpper;
    }
};

bool MustStop(const MainModule& m, const RunBasis& basis) {
    return m.AutoStudy.StopRequested || m.AutoStudy.Abandoned || !basis.StillHolds(m);
}

// Presents one data row to the network and trains on it. Returns false when
// the run must stop; checked after every routine, since each may show a box.
bool TrainRow(MainModule& m, std::size_t row, const RunBasis& basis) {
    const auto study = m.MatrixStudyData.Row(row);
    for (std::size_t c = 0; c <= static_cast<std::size_t>(m.StudyColumnUpper); ++c) m.MatrixInputLayer[c] = study[c];
    const auto teach = m.MatrixTeachData.Row(row);
    for (std::size_t c = 0; c <= static_cast<std::size_t>(m.TeachColumnUpper); ++c) m.MatrixTeachLayer[c] = teach[c];

    CalculateInputHidden(m);
    if (MustStop(m, basis)) return false;
    CalculateHiddenOutput(m);
    if (MustStop(m, basis)) return false;
    // The errors are ready only when the update showed no box, so nothing
    // can have changed the module between the two updates.
    BackPropagatedError error;
    UpdateOutputHiddenWeight(m, error);
    if (MustStop(m, basis)) return false;
    UpdateHiddenInputWeight(m, error);
    return !MustStop(m, basis);
}

void RunPasses(MainModule& m) {
    const RunBasis basis(m);
    for (int n = m.AutoStudyLoopUpper; n >= 0; --n) {
        m.Ui().SetStatusText(std::string(kAutoStudyCounterText) + std::to_string(n + 1));
        for (std::size_t r = 0; r < m.MatrixStudyData.RowCount(); ++r) {
            if (!TrainRow(m, r, basis)) return;
        }
        m.Ui().YieldToEvents();
        if (MustStop(m, basis)) return;
    }
}

}  // namespace

void AutoStudyStart(MainModule& m) {
    if (m.AutoStudy.Running) return;
    if (!m.StudyDataLoaded) return m.Ui().ShowErrorMessage(kNoStudyDataText);
    if (!m.TeachDataLoaded) return m.Ui().ShowErrorMessage(kNoTeachDataText);
    if (m.MatrixStudyData.RowUpper != m.MatrixTeachData.RowUpper) return m.Ui().ShowErrorMessage(kRowCountMismatchText);

    m.AutoStudy = AutoStudyState{.Running = true};
    m.Ui().SetStatusText(kAutoStudyStartText);
    RunPasses(m);
    const bool abandoned = m.AutoStudy.Abandoned;
    m.AutoStudy = AutoStudyState{};
    if (abandoned) return;

    m.Ui().SelectPage(0);
    m.Ui().ShowLayerValues();
    m.Ui().SetStatusText(kAutoStudyEndText);
}

void RequestAutoStudyStop(MainModule& m) {
    if (m.AutoStudy.Running) m.AutoStudy.StopRequested = true;
}

void AbandonAutoStudy(MainModule& m) {
    if (m.AutoStudy.Running) m.AutoStudy.Abandoned = true;
}

}  // namespace kalimora
