// One pass of automatic training over the largest data set: 32,767 rows at
// 200-200-200, with the thread count the engine chooses on this machine. The
// window catches up once per pass, so this is how often the pass counter
// changes and how long a command waits at most during a run. And the
// automatic thread count against one thread on a machine that other
// processes keep busy:
//
//   build/release/bench/auto_study_bench --benchmark_filter=Busy
//   taskset -c 0-3 build/release/bench/auto_study_bench --benchmark_filter=Busy
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/training/auto_study.h"
#include "engine/main_module.h"
#include "engine/training/training_setup.h"
#include "engine/weights.h"
#include "busy_processes.h"
#include "random_data.h"

namespace kalimora {
namespace {

void BM_AutoStudyPass_32767x200(benchmark::State& state) {
    auto m = std::make_unique<MainModule>();
    m->Random.Seed(31);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    InstallDataSet(*m, DataSet::Study, RandomBinaryData(kMaxDataRows, 200, m->Random));
    InstallDataSet(*m, DataSet::Teach, RandomBinaryData(kMaxDataRows, 200, m->Random));
    m->MatrixHiddenUpper = 199;
    m->AutoStudyLoopUpper = 0;  // one pass
    m->WeightCoefficient = 0.01;
    for (auto _ : state) {
        AutoStudyStart(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
    }
    state.SetItemsProcessed(state.iterations() * kMaxDataRows);
}
BENCHMARK(BM_AutoStudyPass_32767x200)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs of 16 passes over 1,000 rows at 200-200-200, with the engine's own
// thread count (threads 0) or a fixed one, in the same run, while spinners
// keep none, 1, 4 or 8 of the usable processors busy (busy 0, 1, 4, 8; all
// of them where there are fewer), or every processor outside this process's
// set (busy -1). The tuner learns over the first run of a repetition and
// keeps what it learned for the next: each repetition starts anew. The
// automatic count should be close to the best fixed one when nothing else
// runs, never lose to one thread by much, and not take load outside its set
// for its own. Counts above the usable processors are left out.
//
//   taskset -c 0-8 build/release/bench/auto_study_bench --benchmark_filter=Busy
//       --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
void BM_BusyMachine_200x1000x16(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int load = static_cast<int>(state.range(1));
    const std::vector<int> spinners = ProcessorsToKeepBusy(load);
    constexpr int kRows = 1000, kPasses = 16;
    auto m = std::make_unique<MainModule>();
    m->Random.Seed(37);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    InstallDataSet(*m, DataSet::Study, RandomBinaryData(kRows, 200, m->Random));
    InstallDataSet(*m, DataSet::Teach, RandomBinaryData(kRows, 200, m->Random));
    m->MatrixHiddenUpper = 199;
    m->AutoStudyLoopUpper = kPasses - 1;
    m->WeightCoefficient = 0.01;
    SetTrainingThreads(*m, threads);
    if (threads > UsableTrainingCores()) return state.SkipWithError("more threads than usable processors");
    BusyProcesses others(spinners);
    LetTheIdleCountSeeTheLoad();
    for (auto _ : state) {
        AutoStudyStart(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kPasses);
    state.counters["spinners"] = static_cast<double>(spinners.size());
    state.counters["threads_at_end"] = threads == 0 ? m->Engine.Tuner().Current() : threads;
}
BENCHMARK(BM_BusyMachine_200x1000x16)
    ->ArgNames({"threads", "busy"})
    ->ArgsProduct({{0, 1, 2, 4, 6, 8}, {0, 1, 4, 8, -1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// The console output, then a table of the busy machine's cases: for every
// load the median run of each thread count over the repetitions, and the
// automatic count's time over one thread's and over the best fixed count's.
class BusyReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            if (!name.starts_with("BM_BusyMachine")) continue;
            // ".../threads:T/busy:B/iterations:N"
            const auto number = [&name](std::string_view key) {
                const std::size_t at = name.find(key);
                return at == std::string::npos ? 0 : std::stoi(name.substr(at + key.size()));
            };
            times_[number("busy:")][number("threads:")].push_back(run.GetAdjustedRealTime());
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (times_.empty()) return;
        std::printf("\nmedian ms of a run   ");
        for (const auto& [threads, _] : times_.begin()->second) std::printf(" %8s", Label(threads).c_str());
        std::printf(" %10s %10s\n", "auto/one", "auto/best");
        for (const auto& [busy, byThreads] : times_) {
            std::printf("busy %-16s", busy < 0 ? "outside" : std::to_string(busy).c_str());
            double automatic = 0.0, one = 0.0, best = 0.0;
            for (const auto& [threads, runs] : byThreads) {
                const double median = Median(runs);
                std::printf(" %8.1f", median);
                if (threads == 0) automatic = median;
                if (threads == 1) one = median;
                if (threads > 0 && (best == 0.0 || median < best)) best = median;
            }
            if (automatic > 0.0 && one > 0.0) std::printf(" %10.3f", automatic / one);
            if (automatic > 0.0 && best > 0.0) std::printf(" %10.3f", automatic / best);
            std::printf("\n");
        }
    }

private:
    static std::string Label(int threads) {
        std::string label = threads == 0 ? "auto" : "t";
        if (threads > 0) label += std::to_string(threads);
        return label;
    }
    static double Median(std::vector<double> runs) {
        std::sort(runs.begin(), runs.end());
        const std::size_t n = runs.size();
        return n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
    }

    std::map<int, std::map<int, std::vector<double>>> times_;  // by load, then by thread count
};

}  // namespace
}  // namespace kalimora

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kalimora::BusyReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
