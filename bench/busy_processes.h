#pragma once

// Other processes that keep processors busy, for the benchmarks of a busy
// machine.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <thread>
#include <vector>

#include "engine/training/training_setup.h"

namespace kalimora {

// Other processes that keep processors busy for as long as they live: each
// is pinned to one processor and spins there until it is killed.
class BusyProcesses {
public:
    explicit BusyProcesses(const std::vector<int>& cpus) {
        for (int cpu : cpus) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // and dies with the benchmark
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(static_cast<std::size_t>(cpu), &one);
                sched_setaffinity(0, sizeof one, &one);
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

// The processors this process may use, and the machine's others.
inline std::vector<int> Processors(bool usable) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof mine, &mine);
    std::vector<int> cpus;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (int cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu)
        if (static_cast<bool>(CPU_ISSET(static_cast<std::size_t>(cpu), &mine)) == usable) cpus.push_back(cpu);
    return cpus;
}

// The processors to keep busy for a load of busy: that many of those this
// process may use (all of them where there are fewer), or, for -1, every
// processor outside its set.
inline std::vector<int> ProcessorsToKeepBusy(int busy) {
    std::vector<int> cpus = Processors(busy >= 0);
    if (busy >= 0) cpus.resize(std::min(cpus.size(), static_cast<std::size_t>(busy)));
    return cpus;
}

// The load is there before a run, as it mostly is when a run starts: the
// idle count has looked twice since it began.
inline void LetTheIdleCountSeeTheLoad() {
    IdleTrainingCores();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    IdleTrainingCores();
}

}  // namespace kalimora
