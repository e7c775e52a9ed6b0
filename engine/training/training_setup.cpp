#include "engine/training/training_setup.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kalimora {

bool UseKernelPath(MainModule& m, kernels::Path path) {
    if (!kernels::Supported(path)) return false;
    m.Engine.SetKernels(*kernels::Find(path));
    return true;
}

kernels::Path KernelPath(const MainModule& m) { return m.Engine.Kernels().path; }

// More members than cache lines in a layer of 200 would have nothing to do.
void SetTrainingThreads(MainModule& m, int threads) {
    m.Engine.SetRequestedThreads(std::clamp(threads, 0, static_cast<int>(kCapacity) / kernels::kMaxLanes));
}

namespace {

int UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace

int ChooseTrainingThreads(int inputs, int hidden, int outputs, int cores) {
    // Weights swept per pattern. Measured on an AMD EPYC virtual machine
    // (bench/engine_bench, pass cases), where a cache line takes about 0.5 us
    // from core to core: the two barriers of a pattern and the vectors handed
    // between members cost a few microseconds, so threads pay from about
    // 25,000 weights (100 wide) on, and only four or more of them; then about
    // one per 15,000 (eight at 200 wide).
    const long work = static_cast<long>(hidden) * (inputs + 2L * outputs);
    constexpr long kWorkBeforeThreads = 25000, kWorkPerThread = 15000, kFewestThreads = 4;
    // On two cores the other one is the window system's and everything else's.
    if (cores <= 2 || work < kWorkBeforeThreads) return 1;
    return static_cast<int>(std::min({std::max(work / kWorkPerThread, kFewestThreads), static_cast<long>(cores), 8L}));
}

int UsableTrainingCores() {
    // Asking the system costs more than a pass over a small set; the cores a
    // process may use seldom change, so the answer holds for a second.
    using Clock = std::chrono::steady_clock;
    static std::atomic<int> cores{0};
    static std::atomic<Clock::rep> askedAt{0};
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const auto second = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    if (cores.load(std::memory_order_relaxed) == 0 || now - askedAt.load(std::memory_order_relaxed) > second) {
        cores.store(UsableCores(), std::memory_order_relaxed);
        askedAt.store(now, std::memory_order_relaxed);
    }
    return cores.load(std::memory_order_relaxed);
}

int IdleTrainingCores() {
    const int cores = UsableTrainingCores();
#if defined(__linux__)
    // "procs_running N" counts the threads ready to run, this one included.
    if (std::FILE* stat = std::fopen("/proc/stat", "r")) {
        char line[256];
        int running = 0;
        while (std::fgets(line, sizeof line, stat) != nullptr) {
            const std::string_view text(line);
            constexpr std::string_view kKey = "procs_running ";
            if (!text.starts_with(kKey)) continue;
            const auto digits = text.substr(kKey.size());
            std::from_chars(digits.data(), digits.data() + digits.size(), running);
            break;
        }
        std::fclose(stat);
        if (running > 0) return std::clamp(cores - (running - 1), 1, cores);
    }
#endif
    return cores;
}

int TrainingThreads(const MainModule& m) {
    if (m.Engine.RequestedThreads() > 0) return m.Engine.RequestedThreads();
    // As the run starts it: one core left for the window.
    return ChooseTrainingThreads(m.MatrixInputUpper + 1, m.MatrixHiddenUpper + 1, m.MatrixOutputUpper + 1,
                                 UsableTrainingCores() - 1);
}

}  // namespace kalimora
