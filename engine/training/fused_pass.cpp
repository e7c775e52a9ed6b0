/*
 * Chooses and runs the fused way through one training pass. One thread takes a LonePass and more
 * take a TeamPass; both go through the same two steps, and the step that fails decides the route
 * reported. Callers need FusedPassApplies to hold first, since RunFusedPass does not check it.
 */
#include "engine/training/fused_pass.h"

#include <algorithm>

#include "engine/kernels/vector_kernels.h"
#include "engine/training/lone_pass.h"
#include "engine/training/team_pass.h"

namespace kalimora {

namespace {

template <class Pass>
FusedPassOutcome Take(Pass& pass) {
    if (!pass.Prepare()) return {PassRoute::Plain, 0};
    if (!pass.Run()) return {PassRoute::Replayed, 0};
    return {PassRoute::Fused, pass.RowsTaken()};
}

}  // namespace

bool FusedPassApplies(const MainModule& m) {
    return m.StudyDataLoaded && m.TeachDataLoaded && m.MatrixStudyData.RowUpper >= 0 &&
           m.MatrixStudyData.RowUpper == m.MatrixTeachData.RowUpper && m.StudyColumnUpper == m.MatrixInputUpper &&
           m.MatrixStudyData.ColumnUpper == m.StudyColumnUpper && m.TeachColumnUpper == m.MatrixOutputUpper &&
           m.MatrixTeachData.ColumnUpper == m.TeachColumnUpper && kernels::Fits(m.MatrixInputUpper + 1) &&
           kernels::Fits(m.MatrixHiddenUpper + 1) && kernels::Fits(m.MatrixOutputUpper + 1);
}

// With 200 inputs, 100 hidden neurons and 10 outputs a pattern counts 100 * (200 + 2 * 10) =
// 22,000 weights. Over 1,000 rows that is 22 million, past the default 16 million on one thread
// but not on two.
bool PassRunsBesideWindow(const MainModule& m, int threads) {
    const double perPattern =
        (m.MatrixHiddenUpper + 1.0) * ((m.MatrixInputUpper + 1.0) + 2.0 * (m.MatrixOutputUpper + 1.0));
    const double perThread = perPattern * static_cast<double>(m.MatrixStudyData.RowCount()) / std::max(threads, 1);
    return perThread >= m.Engine.BesideWindowWeights();
}

FusedPassOutcome RunFusedPass(MainModule& m, int threads, PassTally* tally) {
    if (threads <= 1) {
        LonePass pass(m, tally);
        return Take(pass);
    }
    TeamPass pass(m, threads, tally);
    return Take(pass);
}

}  // namespace kalimora
