#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kalimora {

// How busy the processors this process may use are with other programs,
// from the per-processor lines of /proc/stat read twice. A machine-wide
// count would take programs on processors this process may not use (in
// another cpuset, or outside a taskset) for competitors.

// One processor's time since boot, in the clock ticks /proc/stat counts in:
// busy counts every state but idle and waiting for input or output (time
// the hypervisor stole is busy: the processor was not ours).
struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
    bool present = false;
};

// The lines "cpuN user nice system idle iowait irq softirq steal ..." of a
// /proc/stat text, by processor number N; processors without a line are not
// present.
std::vector<CpuTimes> ParseCpuTimes(std::string_view procStat);

// Of the processors `usable`, how many others kept busy between the two
// readings: their busy time less ownTicks, the time this process ran
// meanwhile (on them, since it runs nowhere else), over the interval.
double CpusBusyWithOthers(std::span<const CpuTimes> before, std::span<const CpuTimes> after,
                          std::span<const int> usable, double ownTicks);

// The usable processors less those busy with others, rounded to the
// nearest whole one; at least one.
int IdleCpus(int usable, double busyWithOthers);

}  // namespace kalimora
