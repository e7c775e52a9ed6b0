/*
 * Runs the automatic training as a series of passes that can be ended between any two of them.
 * AutoStudyStart refuses unusable data, notes the data generation and layer sizes in m.AutoStudy,
 * and hands over to RunPasses, which lets window events through after each completed pass. The
 * request functions only set flags there; AutoStudyMustStop weighs those flags and the noted
 * values against the module as it is now.
 */
#include "engine/auto_study.h"

#include <string>

#include "engine/training.h"
#include "engine/training_setup.h"

namespace kalimora {

namespace {

void RunPasses(MainModule& m) {
    // The upper index is included: 9 gives ten passes, and the status counts from 10 down to 1.
    for (int n = m.AutoStudyLoopUpper; n >= 0; --n) {
        m.Ui().SetStatusText(std::string(kAutoStudyCounterText) + std::to_string(n + 1));
        // A pass that was cut short counts only when it overflowed, to say so.
        const SeriesKey key = CurrentSeriesKey(m);
        PassTally tally;
        const bool carryOn = TrainPass(m, &tally);
        // The key was taken before the pass, so the record goes under the state the pass started
        // from.
        if (carryOn || !tally.finite) m.History.Record(key, static_cast<int>(m.MatrixStudyData.RowCount()), tally);
        if (!carryOn) return;
        m.Ui().YieldToEvents();
        // Must follow the yield: an event handled there may have set a flag or replaced the data
        // the next pass would use.
        if (AutoStudyMustStop(m)) return;
    }
}

}  // namespace

void AutoStudyStart(MainModule& m) {
    // A start arriving while a run yields to events would otherwise overwrite that run's state.
    if (m.AutoStudy.Running) return;
    if (!m.StudyDataLoaded) return m.Ui().ShowErrorMessage(kNoStudyDataText);
    if (!m.TeachDataLoaded) return m.Ui().ShowErrorMessage(kNoTeachDataText);
    if (m.MatrixStudyData.RowUpper != m.MatrixTeachData.RowUpper) return m.Ui().ShowErrorMessage(kRowCountMismatchText);

    m.AutoStudy = AutoStudyState{.Running = true,
                                 .DataGeneration = m.DataGeneration,
                                 .InputUpper = m.MatrixInputUpper,
                                 .OutputUpper = m.MatrixOutputUpper};
    // A first look at the processors' load: the run's first try of a team
    // then sees the load from here on.
    IdleTrainingCores();
    m.Engine.Tuner().StartRun(UsableTrainingCores(), IdleTrainingCores);
    m.Ui().SetStatusText(kAutoStudyStartText);
    RunPasses(m);
    // Read before the reset below clears it. An abandoned run leaves page and status alone, while
    // a requested stop still gets the closing updates.
    const bool abandoned = m.AutoStudy.Abandoned;
    m.AutoStudy = AutoStudyState{};
    if (abandoned) return;

    m.Ui().SelectPage(Page::Layers);
    m.Ui().ShowLayerValues();
    m.Ui().SetStatusText(kAutoStudyEndText);
}

bool AutoStudyMustStop(const MainModule& m) {
    const AutoStudyState& run = m.AutoStudy;
    if (!run.Running) return false;
    return run.StopRequested || run.Abandoned || !m.StudyDataLoaded || !m.TeachDataLoaded ||
           m.DataGeneration != run.DataGeneration || m.MatrixInputUpper != run.InputUpper ||
           m.MatrixOutputUpper != run.OutputUpper;
}

void RequestAutoStudyStop(MainModule& m) {
    if (m.AutoStudy.Running) m.AutoStudy.StopRequested = true;
}

void AbandonAutoStudy(MainModule& m) {
    if (m.AutoStudy.Running) m.AutoStudy.Abandoned = true;
}

}  // namespace kalimora
