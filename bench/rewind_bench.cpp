// Going back to a pass of a run: how long the network after a pass takes to
// rebuild from the archive's key passes, the memory the key passes take,
// and what keeping them costs a training run.
//
//   build/release/bench/rewind_bench
//
// Show cases: after a run of 1,000 passes (4-8-4 over 16 rows; 200-200-200
// over 1,000 rows on the thread count the run chose), passes 397 apart, each
// rebuilt from its key pass (Arg 0), or every pass in turn, each from the
// one before (Arg 1), and the slowest of them. Run cases: the same run with
// the archive kept and without, in the same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/main_module.h"
#include "engine/training/auto_study.h"
#include "engine/training/pass_archive.h"
#include "engine/training/training_setup.h"
#include "engine/weights.h"
#include "random_data.h"

namespace kalimora {
namespace {

std::unique_ptr<MainModule> Network(int width, int rows, int passes) {
    auto m = std::make_unique<MainModule>();
    m->Random.Seed(41);
    InstallDataSet(*m, DataSet::Study, RandomBinaryData(rows, width, m->Random));
    InstallDataSet(*m, DataSet::Teach, RandomBinaryData(rows, width == 4 ? 4 : width, m->Random));
    m->MatrixHiddenUpper = static_cast<Index16>(width == 4 ? 7 : width - 1);
    m->AutoStudyLoopUpper = static_cast<Index16>(passes - 1);
    m->WeightCoefficient = 0.2;
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    return m;
}

void Show(benchmark::State& state, int width, int rows) {
    auto m = Network(width, rows, 1000);
    AutoStudyStart(*m);
    PassArchive& archive = m->Engine.Archive();
    const int last = archive.LastPass();
    const int stride = state.range(0) == 0 ? 397 : 1;
    int pass = 1;
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(archive.Rebuild(*m, pass));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        slowest = std::max(slowest, took.count());
        pass = (pass - 1 + stride) % last + 1;
    }
    state.counters["slowest_ms"] = slowest * 1e3;
    state.counters["key_MiB"] = static_cast<double>(archive.KeyBytes()) / (1 << 20);
    state.counters["budget_MiB"] = static_cast<double>(archive.Budget()) / (1 << 20);
    state.counters["spacing"] = archive.Spacing();
    state.counters["threads"] = TrainingThreads(*m);
}

void BM_Show_4_8_4_16Rows_1000Passes(benchmark::State& s) { Show(s, 4, 16); }
void BM_Show_200_1000Rows_1000Passes(benchmark::State& s) { Show(s, 200, 1000); }

// A run from the same weights each time, a new series each time.
void Run(benchmark::State& state, int width, int rows, int passes, bool keep) {
    auto m = Network(width, rows, passes);
    m->Engine.SetKeepsPasses(keep);
    const WeightMatrix w1 = m->MatrixInputHiddenWeight, w2 = m->MatrixHiddenOutputWeight;
    for (auto _ : state) {
        state.PauseTiming();
        m->MatrixInputHiddenWeight = w1;
        m->MatrixHiddenOutputWeight = w2;
        ++m->NetworkGeneration;
        state.ResumeTiming();
        AutoStudyStart(*m);
    }
    state.counters["passes"] = passes;
}

void BM_Run_4_8_4_16Rows_1000Passes(benchmark::State& s) { Run(s, 4, 16, 1000, s.range(0) != 0); }
void BM_Run_200_256Rows_20Passes(benchmark::State& s) { Run(s, 200, 256, 20, s.range(0) != 0); }

BENCHMARK(BM_Show_4_8_4_16Rows_1000Passes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Show_200_1000Rows_1000Passes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);
// Arg 1: the archive kept, as the program runs; 0: without it.
BENCHMARK(BM_Run_4_8_4_16Rows_1000Passes)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Run_200_256Rows_20Passes)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalimora

BENCHMARK_MAIN();
