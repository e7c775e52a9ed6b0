/*
 * Seeds the module's random generator from the clock, and puts a loaded matrix into the module
 * while keeping its column upper, loaded flag and layer size in step.
 */
#include "engine/main_module.h"

#include <chrono>
#include <utility>

namespace kalimora {

void RandomGenerator::SeedFromClock() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    Seed(static_cast<std::uint64_t>(ticks));
}

void SeedRandomFromClock(MainModule& module) { module.Random.SeedFromClock(); }

void InstallDataSet(MainModule& m, DataSet set, DataMatrix matrix) {
    const bool study = set == DataSet::Study;
    DataMatrix& target = study ? m.MatrixStudyData : m.MatrixTeachData;
    // The matrix is moved from here, so the sizes below come from target.
    target = std::move(matrix);
    (study ? m.StudyColumnUpper : m.TeachColumnUpper) = target.ColumnUpper;
    (study ? m.StudyDataLoaded : m.TeachDataLoaded) = true;
    (study ? m.MatrixInputUpper : m.MatrixOutputUpper) = target.ColumnUpper;
    ++m.DataGeneration;
}

}  // namespace kalimora
