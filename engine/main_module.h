#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <vector>

#include "engine/engine_state.h"
#include "engine/index.h"
#include "engine/learning_history.h"
#include "engine/window_port.h"

namespace kalimora {

// Sizes, row numbers and counters are 16-bit signed; layer sizes are kept as
// upper indices (count - 1) and every loop includes its upper index.
using Index16 = std::int16_t;

inline constexpr Index16 kMatrixMaxUpper = 199;
inline constexpr std::size_t kCapacity = kMatrixMaxUpper + 1;  // neurons per layer
inline constexpr int kMaxDataRows = 32767;                     // 16-bit row numbers

using LayerVector = std::array<double, kCapacity>;

// Storage on 64-byte boundaries: with rows of 200 doubles (25 cache lines)
// every row of a matrix then starts a cache line, and no register load or
// store of the kernels straddles two.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) = default;
};

// A 200 x 200 matrix of weights, whatever the current layer sizes: changing a
// layer size never reallocates or resets weights. Indexed [receiving][sending].
class WeightMatrix {
public:
    WeightMatrix() : values_(kCapacity * kCapacity, 0.0) {}

    std::span<double, kCapacity> operator[](std::size_t row) {
        return std::span<double, kCapacity>(values_.data() + row * kCapacity, kCapacity);
    }
    std::span<const double, kCapacity> operator[](std::size_t row) const {
        return std::span<const double, kCapacity>(values_.data() + row * kCapacity, kCapacity);
    }
    double* data() { return values_.data(); }
    const double* data() const { return values_.data(); }

    friend bool operator==(const WeightMatrix&, const WeightMatrix&) = default;

private:
    std::vector<double, CacheLineAllocator<double>> values_;
};

// The numbers of one data file: rows 0..RowUpper, columns 0..ColumnUpper.
struct DataMatrix {
    Index16 RowUpper = 0;
    Index16 ColumnUpper = 0;
    std::vector<double> Values = std::vector<double>(1, 0.0);  // row-major

    std::size_t RowCount() const { return CountTo(RowUpper); }
    std::size_t ColumnCount() const { return CountTo(ColumnUpper); }
    double& operator()(std::size_t row, std::size_t column) { return Values[row * ColumnCount() + column]; }
    double operator()(std::size_t row, std::size_t column) const { return Values[row * ColumnCount() + column]; }
    std::span<const double> Row(std::size_t row) const {
        return std::span<const double>(Values).subspan(row * ColumnCount(), ColumnCount());
    }

    friend bool operator==(const DataMatrix&, const DataMatrix&) = default;
};

// Uniform random numbers in [0, 1) with full double resolution.
class RandomGenerator {
public:
    void Seed(std::uint64_t seed) { engine_.seed(seed); }
    void SeedFromClock();
    double Next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 engine_{0};
};

// The two data sets a file can be loaded into.
enum class DataSet { Study, Teach };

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
    Index16 MatrixMaxUpper = kMatrixMaxUpper;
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
