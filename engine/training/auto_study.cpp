/*
 * Runs the automatic training inside one call: AutoStudyStart checks the data, notes in
 * m.AutoStudy what the run depends on, and RunPasses then trains pass by pass, recording each
 * tally in the history. The stop and abandon requests only set a flag there and signal the engine;
 * the run notices through AutoStudyMustStop and unwinds by itself. AutoStudyStart alone resets
 * that state, once RunPasses has returned.
 */
#include "engine/training/auto_study.h"

#include <chrono>

#include "engine/training/pass_archive.h"
#include "engine/training/training.h"
#include "engine/training/training_setup.h"

namespace kalimora {

namespace {

void RunPasses(MainModule& m) {
    // The status counts down the passes left, this one included: an AutoStudyLoopUpper of 2 shows
    // 3, 2, 1. The bound is read once, so changing it during a run leaves the run's length alone.
    for (int n = m.AutoStudyLoopUpper; n >= 0; --n) {
        m.Ui().SetStatus(Message::AutoStudyCounter, n + 1);
        // Weights changed outside a pass start a new series here.
        PassArchive& archive = m.Engine.Archive();
        // Read once per pass, so that BeforePass and AfterPass stay paired.
        const bool keep = m.Engine.KeepsPasses();
        if (keep) archive.BeforePass(m);
        const SeriesKey key = CurrentSeriesKey(m);
        PassTally tally;
        const auto start = std::chrono::steady_clock::now();
        const PassEnd end = TrainPass(m, &tally);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // A pass stopped after a row counts with the rows it took; one cut
        // short within a row counts only when it overflowed, to say so.
        if (end != PassEnd::Stopped || !tally.finite) {
            m.History.Record(key, static_cast<int>(m.MatrixStudyData.RowCount()), tally);
            if (keep) archive.AfterPass(m, m.History.Series().back().Passes(), end == PassEnd::Finished, took.count());
        }
        if (end != PassEnd::Finished) return;
        m.Ui().YieldToEvents();
        // The events just handled may have requested a stop or replaced the data, so look again
        // before another pass.
        if (AutoStudyMustStop(m)) return;
    }
}

}  // namespace

void AutoStudyStart(MainModule& m) {
    if (m.AutoStudy.Running) return;
    if (!m.StudyDataLoaded) return m.Ui().ShowError(Message::NoStudyData);
    if (!m.TeachDataLoaded) return m.Ui().ShowError(Message::NoTeachData);
    // Training takes the teach row by the study row's index, so the two must match in number.
    if (m.MatrixStudyData.RowUpper != m.MatrixTeachData.RowUpper) return m.Ui().ShowError(Message::RowCountMismatch);

    m.AutoStudy = AutoStudyState{.Running = true,
                                 .DataGeneration = m.DataGeneration,
                                 .InputUpper = m.MatrixInputUpper,
                                 .OutputUpper = m.MatrixOutputUpper};
    m.Engine.ClearPassStop();
    m.Engine.Tuner().StartRun(UsableTrainingCores(), IdleTrainingCores);
    m.Ui().SetStatus(Message::AutoStudyStart);
    m.Ui().ShowRunGoing(true);
    RunPasses(m);
    // Copied out first, because the reset below clears the flag.
    const bool abandoned = m.AutoStudy.Abandoned;
    m.AutoStudy = AutoStudyState{};
    m.Engine.ClearPassStop();
    if (abandoned) return;
    m.Ui().ShowRunGoing(false);

    m.Ui().SelectPage(Page::Layers);
    m.Ui().ShowLayerValues();
    m.Ui().SetStatus(Message::AutoStudyEnd);
}

bool AutoStudyMustStop(const MainModule& m) {
    const AutoStudyState& run = m.AutoStudy;
    if (!run.Running) return false;
    return run.StopRequested || run.Abandoned || !m.StudyDataLoaded || !m.TeachDataLoaded ||
           m.DataGeneration != run.DataGeneration || m.MatrixInputUpper != run.InputUpper ||
           m.MatrixOutputUpper != run.OutputUpper;
}

void RequestAutoStudyStop(MainModule& m) {
    if (!m.AutoStudy.Running) return;
    m.AutoStudy.StopRequested = true;
    m.Engine.AskPassToStop();
}

void AbandonAutoStudy(MainModule& m) {
    if (!m.AutoStudy.Running) return;
    m.AutoStudy.Abandoned = true;
    m.Engine.AskPassToStop();
}

}  // namespace kalimora
