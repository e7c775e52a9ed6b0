#include "engine/training/training.h"

#include <chrono>
#include <cstddef>

#include "engine/activation.h"
#include "engine/training/auto_study.h"
#include "engine/training/fused_pass.h"
#include "engine/index.h"
#include "engine/weights.h"

namespace kalimora {

bool TrainPattern(MainModule& m, std::size_t row, PassTally* tally) {
    const auto study = m.MatrixStudyData.Row(row);
    for (std::size_t c = 0; c < CountTo(m.StudyColumnUpper); ++c) m.MatrixInputLayer[c] = study[c];
    const auto teach = m.MatrixTeachData.Row(row);
    for (std::size_t c = 0; c < CountTo(m.TeachColumnUpper); ++c) m.MatrixTeachLayer[c] = teach[c];
    for (RoutineResult (*routine)(MainModule&) :
         {CalculateInputHidden, CalculateHiddenOutput, UpdateOutputHiddenWeight, UpdateHiddenInputWeight}) {
        const bool ran = static_cast<bool>(routine(m));
        if (tally) {
            if (!ran) tally->finite = false;
            if (ran && routine == CalculateHiddenOutput) TallyCurrentRow(m, *tally);
        }
        if (AutoStudyMustStop(m)) return false;
    }
    return true;
}

namespace {

// The fused pass on the thread count the run chooses, or the one asked for.
FusedPassOutcome TryFusedPass(MainModule& m, PassTally* tally) {
    const bool tuned = m.Engine.RequestedThreads() == 0;
    const int threads = tuned ? m.Engine.Tuner().Next(m.MatrixInputUpper + 1, m.MatrixHiddenUpper + 1,
                                                      m.MatrixOutputUpper + 1)
                              : m.Engine.RequestedThreads();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = tuned ? Clock::now() : Clock::time_point{};
    const FusedPassOutcome outcome = RunFusedPass(m, threads, tally);
    if (tuned && outcome.route == PassRoute::Fused && outcome.rowsTaken > 0) {
        const std::chrono::duration<double> took = Clock::now() - start;
        m.Engine.Tuner().Took(threads, took.count() / static_cast<double>(outcome.rowsTaken));
    }
    return outcome;
}

}  // namespace

PassEnd TrainPass(MainModule& m, PassTally* tally) {
    // A clean fused pass shows nothing, so nothing can have changed the module
    // meanwhile; one that was not clean left the module as it was.
    const int rows = static_cast<int>(m.MatrixStudyData.RowCount());
    const FusedPassOutcome fused = FusedPassApplies(m) ? TryFusedPass(m, tally) : FusedPassOutcome{PassRoute::Plain, 0};
    m.Engine.CountPass(fused.route);
    if (fused.route == PassRoute::Fused) {
        if (tally) tally->rows = fused.rowsTaken;
        return fused.rowsTaken == rows ? PassEnd::Finished : PassEnd::StoppedAfterRow;
    }
    // A stop asked for during a pass that is then taken again row by row
    // ends the run before the first row: the weights stay those of the last
    // whole pass.
    if (AutoStudyMustStop(m)) return PassEnd::Stopped;
    for (std::size_t r = 0; r < m.MatrixStudyData.RowCount(); ++r) {
        if (!TrainPattern(m, r, tally)) return PassEnd::Stopped;
        if (tally) tally->rows = static_cast<int>(r) + 1;
    }
    return PassEnd::Finished;
}

}  // namespace kalimora
