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

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <memory>
#include <vector>

#include "engine/training/auto_study.h"
#include "engine/main_module.h"
#include "engine/training/training_setup.h"
#include "engine/weights.h"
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

// Other processes that keep cores busy for as long as they live: each spins
// until it is killed.
class BusyProcesses {
public:
    explicit BusyProcesses(int count) {
        for (int k = 0; k < count; ++k) {
            const pid_t pid = fork();
            if (pid == 0) {
                for (unsigned long spin = 0;; ++spin) benchmark::DoNotOptimize(spin);
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~BusyProcesses() {
        for (pid_t pid : children_) kill(pid, SIGKILL);
        for (pid_t pid : children_) waitpid(pid, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<pid_t> children_;
};

// 32 passes over 512 rows at 200-200-200, with the engine's own thread count
// (threads 0) or one thread, while busy other processes keep none, one, half
// or all of the usable cores busy. The automatic choice should never lose
// to one thread by much, whatever the load.
void BM_BusyMachine_200x512x32(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int cores = UsableTrainingCores();
    const int busy = std::array{0, 1, cores / 2, cores}[static_cast<std::size_t>(state.range(1))];
    auto m = std::make_unique<MainModule>();
    m->Random.Seed(37);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    InstallDataSet(*m, DataSet::Study, RandomBinaryData(512, 200, m->Random));
    InstallDataSet(*m, DataSet::Teach, RandomBinaryData(512, 200, m->Random));
    m->MatrixHiddenUpper = 199;
    m->AutoStudyLoopUpper = 31;
    m->WeightCoefficient = 0.01;
    SetTrainingThreads(*m, threads);
    BusyProcesses others(busy);
    for (auto _ : state) {
        AutoStudyStart(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 32);
    state.counters["busy_cores"] = busy;
    state.counters["threads_at_end"] = threads == 0 ? m->Engine.Tuner().Current() : threads;
}
BENCHMARK(BM_BusyMachine_200x512x32)
    ->ArgNames({"threads", "load"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace kalimora
