#include "engine/training/training_setup.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/training/cpu_load.h"

#if defined(__linux__)
#include <sched.h>
#include <time.h>
#include <unistd.h>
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

namespace {

// The last answer of UsableTrainingCores, which holds for a second.
std::atomic<int> usableCores{0};
std::atomic<std::chrono::steady_clock::rep> usableAskedAt{0};

void ForgetIdleReadings();

// The time the answers below are held by, in steady_clock's units: on Linux
// from the coarse clock, which costs a few nanoseconds to read where the
// fine one takes tens on some virtual machines (more than the rest of a
// look whose answer still holds), and whose ticks (a few milliseconds) are
// fine enough for holds of 20 ms and more.
std::chrono::steady_clock::time_point HoldNow() {
#if defined(__linux__) && defined(CLOCK_MONOTONIC_COARSE)
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
#endif
    return std::chrono::steady_clock::now();
}

// UsableTrainingCores, at time asOf.
int UsableCoresAsOf(std::chrono::steady_clock::time_point asOf) {
    // Asking the system costs more than a pass over a small set; the cores a
    // process may use seldom change, so the answer holds for a second.
    using Clock = std::chrono::steady_clock;
    const Clock::rep now = asOf.time_since_epoch().count();
    const auto second = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    if (usableCores.load(std::memory_order_relaxed) == 0 ||
        now - usableAskedAt.load(std::memory_order_relaxed) > second) {
        usableCores.store(UsableCores(), std::memory_order_relaxed);
        usableAskedAt.store(now, std::memory_order_relaxed);
    }
    return usableCores.load(std::memory_order_relaxed);
}

}  // namespace

void ForgetTrainingCoreReadings() {
    usableCores.store(0, std::memory_order_relaxed);
    usableAskedAt.store(0, std::memory_order_relaxed);
    ForgetIdleReadings();
}

int UsableTrainingCores() { return UsableCoresAsOf(HoldNow()); }

#if defined(__linux__)
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadProcStat() {
    std::string text;
    if (std::FILE* stat = std::fopen("/proc/stat", "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stat)) > 0) text.append(buffer, got);
        std::fclose(stat);
    }
    return text;
}

std::vector<int> UsableCpuNumbers() {
    std::vector<int> cpus;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) cpus.push_back(static_cast<int>(cpu));
    return cpus;
}

// The processors' times and this process's own, in /proc/stat's ticks.
struct Reading {
    Clock::time_point at;
    std::vector<CpuTimes> cpus;
    double ownTicks = 0.0;
};

Reading ReadNow() {
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    const double seconds = static_cast<double>(own.tv_sec) + static_cast<double>(own.tv_nsec) * 1e-9;
    return {HoldNow(), ParseCpuTimes(ReadProcStat()), seconds * static_cast<double>(sysconf(_SC_CLK_TCK))};
}

// The last reading and answer of IdleTrainingCores.
struct IdleReadings {
    std::mutex mutex;
    std::optional<Reading> last;
    int answer = 0;
};
IdleReadings idle;

void ForgetIdleReadings() {
    std::lock_guard lock(idle.mutex);
    idle.last.reset();
    idle.answer = 0;
}

}  // namespace
#else
namespace {
void ForgetIdleReadings() {}
}  // namespace
#endif

int IdleTrainingCores() {
    // One look at the clock for both answers.
    const std::chrono::steady_clock::time_point now = HoldNow();
    const int cores = UsableCoresAsOf(now);
#if defined(__linux__)
    // Busy time over an interval, processor by processor: long enough for a
    // couple of the counters' 10 ms ticks, and recent. Nothing waits for an
    // interval to pass: without a recent reading this one starts the next
    // interval and the last answer stands (all of them idle, at first),
    // and the run's own measurements decide the rest (ThreadTuner).
    constexpr auto kShortest = std::chrono::milliseconds(20);
    constexpr auto kLongest = std::chrono::seconds(2);
    std::lock_guard lock(idle.mutex);
    std::optional<Reading>& last = idle.last;
    int& answer = idle.answer;
    const int standing = answer > 0 ? std::min(answer, cores) : cores;
    if (last && now - last->at < kShortest) return standing;
    Reading reading = ReadNow();
    if (last && now - last->at <= kLongest) {
        const std::vector<int> usable = UsableCpuNumbers();
        answer = IdleCpus(static_cast<int>(usable.size()),
                          CpusBusyWithOthers(last->cpus, reading.cpus, usable, reading.ownTicks - last->ownTicks));
    }
    last = std::move(reading);
    return answer > 0 ? std::min(answer, cores) : cores;
#else
    return cores;
#endif
}

int TrainingThreads(const MainModule& m) {
    if (m.Engine.RequestedThreads() > 0) return m.Engine.RequestedThreads();
    // As the run starts it: one core left for the window.
    return ChooseTrainingThreads(m.MatrixInputUpper + 1, m.MatrixHiddenUpper + 1, m.MatrixOutputUpper + 1,
                                 UsableTrainingCores() - 1);
}

}  // namespace kalimora
