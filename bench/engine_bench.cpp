#include <benchmark/benchmark.h>

#include <memory>

#include "engine/activation.h"
#include "engine/main_module.h"
#include "engine/weights.h"

namespace kalimora {
namespace {

std::unique_ptr<MainModule> MakeNetwork(int inputs, int hidden, int outputs) {
    auto m = std::make_unique<MainModule>();
    m->MatrixInputUpper = static_cast<Index16>(inputs - 1);
    m->MatrixHiddenUpper = static_cast<Index16>(hidden - 1);
    m->MatrixOutputUpper = static_cast<Index16>(outputs - 1);
    m->Random.Seed(2024);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    for (std::size_t i = 0; i < kCapacity; ++i) {
        m->MatrixInputLayer[i] = static_cast<double>(i % 2);
        m->MatrixTeachLayer[i] = static_cast<double>((i / 2) % 2);
    }
    return m;
}

void TrainStep(MainModule& m) {
    CalculateInputHidden(m);
    CalculateHiddenOutput(m);
    UpdateOutputHiddenWeight(m);
    UpdateHiddenInputWeight(m);
}

// One training step: both forward passes and both weight updates.
void BM_TrainingStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto m = MakeNetwork(n, h, n);
    for (auto _ : state) {
        TrainStep(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrainingStep)->Args({4, 8})->Args({200, 200});

// One pass over 1,000 different patterns at 200-200-200.
void BM_PassOf1000Patterns(benchmark::State& state) {
    auto m = MakeNetwork(200, 200, 200);
    std::vector<double> patterns(1000 * kCapacity);
    RandomGenerator random;
    random.Seed(9);
    for (double& x : patterns) x = random.Next() < 0.5 ? 0.0 : 1.0;
    for (auto _ : state) {
        for (std::size_t p = 0; p < 1000; ++p) {
            std::copy_n(patterns.begin() + static_cast<std::ptrdiff_t>(p * kCapacity), kCapacity, m->MatrixInputLayer.begin());
            TrainStep(*m);
        }
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PassOf1000Patterns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalimora
