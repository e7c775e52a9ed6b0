// What one meeting of the training run's threads costs, with no work between
// two meetings: the floor under every pattern of a threaded pass, which meets
// twice. Each iteration is one job of 1,000 barriers on the whole team, so
// its time in milliseconds is the time of one barrier in microseconds.
//
//   taskset -c 0-8 build/release/bench/barrier_bench
#include <benchmark/benchmark.h>

#include <functional>

#include "engine/training/worker_pool.h"

namespace kalimora {
namespace {

void Barriers(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    constexpr int kBarriers = 1000;
    WorkerPool pool(members);
    const std::function<void(int)> job = [&pool](int member) {
        for (int b = 0; b < kBarriers; ++b) benchmark::DoNotOptimize(pool.Barrier(member, false));
    };
    for (auto _ : state) pool.Run(job);
    state.SetItemsProcessed(state.iterations() * kBarriers);
}

BENCHMARK(Barriers)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalimora

BENCHMARK_MAIN();
