// How many of its processors the training run counts as idle, on model
// machines: two readings of /proc/stat, the processors the process may use,
// and the time it ran itself in between.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <cstddef>
#include <string>
#include <vector>

#include "engine/training/cpu_load.h"
#include "engine/training/training_setup.h"

namespace kalimora {
namespace {

// A /proc/stat text of `cpus` processors, processor k busy for busy[k] of
// `ticks` ticks since boot (split between user and system; the rest idle).
std::string ProcStat(const std::vector<int>& busy, int ticks) {
    std::string text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (std::size_t k = 0; k < busy.size(); ++k) {
        const int user = busy[k] / 2, system = busy[k] - busy[k] / 2;
        text += "cpu" + std::to_string(k) + " " + std::to_string(user) + " 0 " + std::to_string(system) + " " +
                std::to_string(ticks - busy[k]) + " 0 0 0 0 0 0\n";
    }
    return text + "intr 12345 0 0\nctxt 999\nprocs_running 20\nprocs_blocked 0\n";
}

std::vector<int> Range(int from, int to) {
    std::vector<int> cpus;
    for (int k = from; k <= to; ++k) cpus.push_back(k);
    return cpus;
}

struct Machine {
    const char* name;
    std::vector<int> busyOf100;  // per processor, over the interval of 100 ticks
    std::vector<int> usable;
    double ownTicks;  // this process's time over the interval
    int idle;
};

class IdleCpusTest : public ::testing::TestWithParam<Machine> {};

TEST_P(IdleCpusTest, CountsOnlyOthersOnTheUsableProcessors) {
    const Machine& m = GetParam();
    const std::vector<int> none(m.busyOf100.size(), 0);
    const std::vector<CpuTimes> before = ParseCpuTimes(ProcStat(none, 1000));
    const std::vector<CpuTimes> after = ParseCpuTimes(ProcStat(m.busyOf100, 1100));
    const double busy = CpusBusyWithOthers(before, after, m.usable, m.ownTicks);
    EXPECT_EQ(IdleCpus(static_cast<int>(m.usable.size()), busy), m.idle) << busy << " busy with others";
}

// 16 processors; the process may use 0 to 8 (as under taskset -c 0-8).
const Machine kMachines[] = {
    {"quiet", std::vector<int>(16, 1), Range(0, 8), 0, 9},
    {"busy outside the set", {1, 1, 1, 1, 1, 1, 1, 1, 1, 100, 100, 100, 100, 100, 100, 100}, Range(0, 8), 0, 9},
    {"three busy inside", {100, 100, 100, 2, 2, 2, 2, 2, 2, 100, 100, 100, 100, 100, 100, 100}, Range(0, 8), 0, 9 - 3},
    {"busy with this process", {100, 100, 100, 100, 0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 100}, Range(0, 8), 400,
     9},
    {"this process and another", {100, 100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Range(0, 8), 300, 9 - 2},
    {"half busy each", std::vector<int>(16, 50), Range(0, 8), 0, 9 - 5},
    {"all busy inside", std::vector<int>(16, 100), Range(0, 8), 0, 1},
    {"a set that skips processors", {100, 0, 100, 0, 100, 0, 100, 0}, {1, 3, 5, 7}, 0, 4},
    {"a usable processor with no line", {0, 0, 100, 100}, {0, 1, 9}, 0, 3},
};

INSTANTIATE_TEST_SUITE_P(ModelMachines, IdleCpusTest, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<Machine>& machine) {
                             std::string name = machine.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(CpuTimesTest, ReadsEachProcessorsLineAndSkipsTheRest) {
    const std::vector<CpuTimes> cpus = ParseCpuTimes(
        "cpu  80 0 20 900 5 0 0 0 0 0\n"
        "cpu0 50 1 10 400 3 2 1 7 9 0\n"
        "cpu2 30 0 10 500\n"
        "cpufreq 1 2 3\n"
        "intr 1 2 3\n");
    ASSERT_EQ(cpus.size(), 3u);
    // Busy: user nice system irq softirq steal; idle and iowait are not; guest is in user already.
    EXPECT_TRUE(cpus[0].present);
    EXPECT_EQ(cpus[0].busy, 50u + 1 + 10 + 2 + 1 + 7);
    EXPECT_EQ(cpus[0].total, 50u + 1 + 10 + 400 + 3 + 2 + 1 + 7);
    EXPECT_FALSE(cpus[1].present);
    EXPECT_TRUE(cpus[2].present);
    EXPECT_EQ(cpus[2].busy, 40u);
    EXPECT_EQ(cpus[2].total, 540u);
    EXPECT_TRUE(ParseCpuTimes("").empty());
}

}  // namespace
}  // namespace kalimora

#if defined(__linux__)
namespace kalimora {
namespace {

// The cores this process may use are held for a second; told to forget,
// the next question asks the system, and sees a narrower mask at once.
TEST(UsableTrainingCoresTest, ForgettingAsksTheSystemAgain) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor: no narrower mask to take";
    const int all = CPU_COUNT(&before);
    ForgetTrainingCoreReadings();
    ASSERT_EQ(UsableTrainingCores(), all);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(UsableTrainingCores(), all);  // the answer of a moment ago stands
    ForgetTrainingCoreReadings();
    EXPECT_EQ(UsableTrainingCores(), 1);
    EXPECT_EQ(IdleTrainingCores(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    ForgetTrainingCoreReadings();
    EXPECT_EQ(UsableTrainingCores(), all);
}

}  // namespace
}  // namespace kalimora
#endif
