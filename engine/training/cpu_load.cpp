#include "engine/training/cpu_load.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/index.h"

namespace kalimora {

namespace {

// The next number of text from at, skipping spaces; false at the line's end.
bool NextNumber(std::string_view line, std::size_t& at, std::uint64_t& value) {
    while (at < line.size() && line[at] == ' ') ++at;
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
    if (error != std::errc()) return false;
    at = static_cast<std::size_t>(end - line.data());
    return true;
}

}  // namespace

std::vector<CpuTimes> ParseCpuTimes(std::string_view text) {
    std::vector<CpuTimes> cpus;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // "cpu" alone is the machine's total; "cpu7" is processor 7.
        if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::size_t at = 3;
        std::uint64_t number = 0;
        if (!NextNumber(line, at, number) || number > 65535) continue;
        // user nice system idle iowait irq softirq steal (guest time is
        // counted in user already, and left out).
        std::uint64_t fields[8] = {};
        int read = 0;
        while (read < 8 && NextNumber(line, at, fields[read])) ++read;
        if (read < 4) continue;
        CpuTimes times;
        times.present = true;
        for (int k = 0; k < read; ++k) times.total += fields[k];
        times.busy = times.total - fields[3] - (read > 4 ? fields[4] : 0);
        if (cpus.size() <= number) cpus.resize(number + 1);
        cpus[number] = times;
    }
    return cpus;
}

double CpusBusyWithOthers(std::span<const CpuTimes> before, std::span<const CpuTimes> after,
                          std::span<const int> usable, double ownTicks) {
    double busy = 0.0, span = 0.0;
    int counted = 0;
    for (int cpu : usable) {
        const auto k = ToIndex(cpu);
        if (k >= before.size() || k >= after.size() || !before[k].present || !after[k].present) continue;
        if (after[k].total < before[k].total || after[k].busy < before[k].busy) continue;  // a counter reset
        busy += static_cast<double>(after[k].busy - before[k].busy);
        span += static_cast<double>(after[k].total - before[k].total);
        ++counted;
    }
    if (counted == 0 || span <= 0.0) return 0.0;
    // The interval in ticks of one processor: the mean of theirs.
    const double interval = span / counted;
    return std::max(busy - ownTicks, 0.0) / interval;
}

int IdleCpus(int usable, double busyWithOthers) {
    const int busy = static_cast<int>(std::lround(std::max(busyWithOthers, 0.0)));
    return std::clamp(usable - busy, 1, std::max(usable, 1));
}

}  // namespace kalimora
