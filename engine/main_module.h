#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <vector>

#include "engine/capacity.h"
#include "engine/data_matrix.h"
#include "engine/index.h"
#include "engine/learning_history.h"
#include "engine/training/engine_state.h"
#include "engine/window_port.h"

namespace kalimora {

// Uniform random numbers in [0, 1) with full double resolution.
class RandomGenerator {
public:
    void Seed(std::uint64_t seed) { engine_.seed(seed); }
    void SeedFromClock();
    double Next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 engine_{0};
};

// Progress of the automatic training run, which lets window events run once
// per pass: commands given meanwhile can see and change it.
struct AutoStudyState {
    bool Running = false;
    bool StopRequested = false;  // set by the user (an error box's stop button) or by closing the window
    bool Abandoned = false;      // the window is closing: end at once, touch no window
    // What the run was started on; when any of it changes under the run, the
    // data matrices may no longer have the rows and columns the run reads.
    std::uint64_t DataGeneration = 0;
    Index16 InputUpper = 0;
    Index16 OutputUpper = 0;
};

// Every piece of the program's state. A default-constructed module holds the
// start-up defaults with zero vectors and matrices; tests create fresh ones.
struct MainModule {
    // Layer sizes and training parameters.
    static constexpr Index16 MatrixMaxUpper = kMatrixMaxUpper;
    Index16 MatrixInputUpper = 3;
    Index16 MatrixHiddenUpper = 7;
    Index16 MatrixOutputUpper = 3;
    double Threshold = 0.5;
    Index16 AutoStudyLoopUpper = 99;
    double WeightCoefficient = 0.2;

    // Loaded data.
    Index16 StudyColumnUpper = 0;
    Index16 TeachColumnUpper = 0;
    bool StudyDataLoaded = false;
    bool TeachDataLoaded = false;
    DataMatrix MatrixStudyData;
    DataMatrix MatrixTeachData;
    // Bumped whenever a data set is installed or discarded, so that a training
    // run can tell that the data it was started on has gone.
    std::uint64_t DataGeneration = 0;
    // Bumped whenever the network being trained is no longer the one its
    // learning history follows: a weight reset, a new layer size, learning
    // coefficient or threshold.
    std::uint64_t NetworkGeneration = 0;
    // Bumped by every routine that steps the weights, so that the training
    // run sees whether they were stepped outside its passes (PassArchive).
    std::uint64_t WeightsVersion = 0;

    // Activations of the three-layer network.
    alignas(64) LayerVector MatrixInputLayer{};
    alignas(64) LayerVector MatrixHiddenSum{};
    alignas(64) LayerVector MatrixHiddenLayer{};
    alignas(64) LayerVector MatrixOutputSum{};
    alignas(64) LayerVector MatrixOutputLayer{};
    alignas(64) LayerVector MatrixResultLayer{};
    alignas(64) LayerVector MatrixTeachLayer{};

    WeightMatrix MatrixInputHiddenWeight;   // [hidden][input]
    WeightMatrix MatrixHiddenOutputWeight;  // [output][hidden]

    RandomGenerator Random;
    AutoStudyState AutoStudy;
    // The error and right rows of every pass of the training runs.
    LearningHistory History;
    EngineState Engine;

    // Where errors, status texts and page changes go; null shows nothing.
    WindowPort* Window = nullptr;

    WindowPort& Ui() const {
        static SilentWindowPort silent;
        return Window ? *Window : silent;
    }
};

// Installs matrix as the study or teach data: the set is loaded, its column
// count fixes the input or output layer size, and a training run in progress
// sees that its data has gone.
void InstallDataSet(MainModule& module, DataSet set, DataMatrix matrix);

// Start-up of the engine's part: the random generator seeded from the clock
// (each run draws different weights) and a module holding the defaults.
void SeedRandomFromClock(MainModule& module);

}  // namespace kalimora
