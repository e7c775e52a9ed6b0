// What one meeting of the training run's threads costs, with no work between
// two meetings: the floor under every pattern of a threaded pass, which meets
// twice. Each iteration of Barriers is one job of 1,000 barriers on the whole
// team, so its time in milliseconds is the time of one barrier in
// microseconds.
//
// BarrierParts splits that time, with some work between two barriers (as a
// pass has) or none: each member notes the time it arrives and the time it
// leaves. Per barrier, skew_us is the last arrival less the first (members
// that come late), release_us the last member's leaving less the last
// arrival (what the barrier itself costs once everyone is there).
//
// LineHandOver is the floor under both: one cache line handed back and forth
// between two threads pinned to the first processor this process may use and
// to its processor k (the k-th of the set, from 0), in nanoseconds a hand-over
// one way. A pattern of a threaded pass waits for at least four hand-overs
// one after another (two meetings, the hidden layer, the output layer); in a
// virtual machine they cost what the host's placement of its processors makes
// them, and differ from pair to pair.
//
//   taskset -c 0-8 build/release/bench/barrier_bench
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "busy_processes.h"
#include "engine/training/worker_pool.h"

namespace kalimora {
namespace {

constexpr int kBarriers = 1000;

void Barriers(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    WorkerPool pool(members);
    const std::function<void(int)> job = [&pool](int member) {
        for (int b = 0; b < kBarriers; ++b) benchmark::DoNotOptimize(pool.Barrier(member, false));
    };
    for (auto _ : state) pool.Run(job);
    state.SetItemsProcessed(state.iterations() * kBarriers);
}

BENCHMARK(Barriers)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

// Spins for about this long: a member's share of a pattern.
void Work(std::chrono::nanoseconds work) {
    if (work.count() == 0) return;
    const Clock::time_point until = Clock::now() + work;
    while (Clock::now() < until) benchmark::DoNotOptimize(until);
}

void BarrierParts(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const std::chrono::nanoseconds work(state.range(1));
    WorkerPool pool(members);
    std::vector<std::vector<Clock::time_point>> arrived(static_cast<std::size_t>(members)),
        left(static_cast<std::size_t>(members));
    for (int m = 0; m < members; ++m) {
        arrived[static_cast<std::size_t>(m)].resize(kBarriers);
        left[static_cast<std::size_t>(m)].resize(kBarriers);
    }
    const std::function<void(int)> job = [&](int member) {
        auto& arrivals = arrived[static_cast<std::size_t>(member)];
        auto& leavings = left[static_cast<std::size_t>(member)];
        for (std::size_t b = 0; b < kBarriers; ++b) {
            Work(work);
            arrivals[b] = Clock::now();
            benchmark::DoNotOptimize(pool.Barrier(member, false));
            leavings[b] = Clock::now();
        }
    };
    double skew = 0.0, release = 0.0;
    for (auto _ : state) {
        pool.Run(job);
        for (std::size_t b = 0; b < kBarriers; ++b) {
            Clock::time_point first = arrived[0][b], last = first, out = left[0][b];
            for (std::size_t m = 1; m < arrived.size(); ++m) {
                first = std::min(first, arrived[m][b]);
                last = std::max(last, arrived[m][b]);
                out = std::max(out, left[m][b]);
            }
            skew += std::chrono::duration<double, std::micro>(last - first).count();
            release += std::chrono::duration<double, std::micro>(out - last).count();
        }
    }
    const double barriers = static_cast<double>(state.iterations()) * kBarriers;
    state.counters["skew_us"] = skew / barriers;
    state.counters["release_us"] = release / barriers;
    state.SetItemsProcessed(state.iterations() * kBarriers);
}

BENCHMARK(BarrierParts)
    ->ArgNames({"members", "work_ns"})
    ->ArgsProduct({{2, 4, 6, 8}, {0, 2000}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void PinTo(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(cpu), &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

void LineHandOver(benchmark::State& state) {
    const std::vector<int> cpus = Processors(true);
    const auto k = static_cast<std::size_t>(state.range(0));
    if (k >= cpus.size()) return state.SkipWithError("fewer usable processors");
    constexpr int kRounds = 20000;
    alignas(64) std::atomic<int> line{0};
    state.counters["cpu"] = cpus[k];
    const cpu_set_t before = [] {
        cpu_set_t set;
        sched_getaffinity(0, sizeof set, &set);
        return set;
    }();
    PinTo(cpus[0]);
    double nanoseconds = 0.0;
    for (auto _ : state) {
        line.store(0);
        std::thread other([&] {
            PinTo(cpus[k]);
            for (int i = 0; i < kRounds; ++i) {
                while (line.load(std::memory_order_acquire) != 2 * i + 1) {
                }
                line.store(2 * i + 2, std::memory_order_release);
            }
        });
        // Timed from the first answer: the other thread has started by then.
        line.store(1, std::memory_order_release);
        while (line.load(std::memory_order_acquire) != 2) {
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i < kRounds; ++i) {
            line.store(2 * i + 1, std::memory_order_release);
            while (line.load(std::memory_order_acquire) != 2 * i + 2) {
            }
        }
        nanoseconds += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        other.join();
    }
    sched_setaffinity(0, sizeof before, &before);
    state.counters["ns"] = nanoseconds / (static_cast<double>(state.iterations()) * 2 * (kRounds - 1));
}

BENCHMARK(LineHandOver)->ArgName("k")->DenseRange(1, 14)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalimora

BENCHMARK_MAIN();
