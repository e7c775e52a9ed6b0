#include "engine/training.h"

#include <chrono>
#include <cstddef>

#include "engine/activation.h"
#include "engine/auto_study.h"
#include "engine/fused_pass.h"
#include "engine/index.h"
#include "engine/weights.h"

namespace kalimora {

bool TrainPattern(MainModule& m, std::size_t row, PassTally* tally) {
    const auto study = m.MatrixStudyData.Row(row);
    for (std::size_t c = 0; c < CountTo(m.StudyColumnUpper); ++c) m.MatrixInputLayer[c] = study[c];
    const auto teach = m.MatrixTeachData.Row(row);
    for (std::size_t c = 0; c < CountTo(m.TeachColumnUpper); ++c) m.MatrixTeachLayer[c] = teach[c];
    for (bool (*routine)(MainModule&) :
         {CalculateInputHidden, CalculateHiddenOutput, UpdateOutputHiddenWeight, UpdateHiddenInputWeight}) {
        const bool ran = routine(m);
        if (tally) {
            if (!ran) tally->finite = false;
            if (ran && routine == CalculateHiddenOutput) TallyCurrentRow(m, *tally);
        }
        if (AutoStudyMustStop(m)) return false;
    }
    return true;
}

namespace {

// The fused pass on the thread count the run chooses, or the one asked for;
// false, with the module as it was, when it did not run clean.
bool TryFusedPass(MainModule& m, PassTally* tally, PassRoute& route) {
    const bool tuned = m.Engine.RequestedThreads() == 0;
    const int threads = tuned ? m.Engine.Tuner().Next(m.MatrixInputUpper + 1, m.MatrixHiddenUpper + 1,
                                                      m.MatrixOutputUpper + 1)
                              : m.Engine.RequestedThreads();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = tuned ? Clock::now() : Clock::time_point{};
    FusedPass pass(m, threads, tally);
    if (!pass.Prepare()) return false;
    if (!pass.Run()) {
        route = PassRoute::Replayed;
        return false;
    }
    if (tuned) {
        const std::chrono::duration<double> took = Clock::now() - start;
        m.Engine.Tuner().Took(threads, took.count() / static_cast<double>(m.MatrixStudyData.RowCount()));
    }
    return true;
}

}  // namespace

bool TrainPass(MainModule& m, PassTally* tally) {
    // A clean fused pass shows nothing, so nothing can have changed the module
    // meanwhile; one that was not clean left the module as it was.
    PassRoute route = PassRoute::Plain;
    if (FusedPassApplies(m) && TryFusedPass(m, tally, route)) {
        m.Engine.CountPass(PassRoute::Fused);
        return true;
    }
    m.Engine.CountPass(route);
    for (std::size_t r = 0; r < m.MatrixStudyData.RowCount(); ++r)
        if (!TrainPattern(m, r, tally)) return false;
    return true;
}

}  // namespace kalimora
