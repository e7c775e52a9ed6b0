// The automatic thread count over a run of passes on a model machine, where
// a pass's time per row is a function of the thread count and the pass
// number (load coming and going).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/training/thread_tuner.h"
#include "engine/training/training_setup.h"

namespace kalimora {
namespace {

using Machine = std::function<double(int threads, int pass)>;

// The counts the tuner chose for each of passes passes at 200-200-200 on a
// 15-core machine (a ceiling of 8 threads).
std::vector<int> Counts(const Machine& machine, int passes, std::function<int()> idle = [] { return 15; }) {
    ThreadTuner tuner;
    tuner.StartRun(15, std::move(idle));
    std::vector<int> counts;
    for (int pass = 0; pass < passes; ++pass) {
        const int threads = tuner.Next(200, 200, 200);
        counts.push_back(threads);
        tuner.Took(threads, machine(threads, pass));
    }
    return counts;
}

int Passes(const std::vector<int>& counts, int threads, std::size_t from = 0) {
    int n = 0;
    for (std::size_t k = from; k < counts.size(); ++k) n += counts[k] == threads;
    return n;
}

constexpr double kQuiet(int threads) { return 1.0 / threads + 0.02; }  // more threads, faster
constexpr double kBusy(int threads) { return 0.1 * threads; }          // waiting for members that do not run

TEST(ThreadTunerTest, StartsFromTheChoiceForTheSizesLeavingACoreForTheWindow) {
    ThreadTuner tuner;
    tuner.StartRun(15, [] { return 15; });
    EXPECT_EQ(tuner.Next(200, 200, 200), ChooseTrainingThreads(200, 200, 200, 14));
    tuner.StartRun(4, [] { return 4; });
    EXPECT_EQ(tuner.Next(200, 200, 200), 3);
    tuner.StartRun(2, [] { return 2; });
    EXPECT_EQ(tuner.Next(200, 200, 200), 1);
    tuner.StartRun(15, [] { return 15; });
    EXPECT_EQ(tuner.Next(4, 8, 4), 1);  // below the width that pays, nothing to tune
}

TEST(ThreadTunerTest, StartsWithNoMoreThreadsThanIdleCoresAndKeepsWhatARunLearned) {
    ThreadTuner tuner;
    tuner.StartRun(15, [] { return 3; });
    EXPECT_EQ(tuner.Next(200, 200, 200), 3);
    for (int pass = 0; pass < 20; ++pass) {
        const int threads = tuner.Next(200, 200, 200);
        tuner.Took(threads, kBusy(threads));
    }
    EXPECT_EQ(tuner.Current(), 1);
    tuner.StartRun(15, [] { return 15; });  // the next run goes on from there, and climbs when it pays
    EXPECT_EQ(tuner.Current(), 1);
    tuner.StartRun(8, [] { return 8; });  // other cores: a new start
    EXPECT_EQ(tuner.Next(200, 200, 200), ChooseTrainingThreads(200, 200, 200, 7));
}

TEST(ThreadTunerTest, OnAQuietMachineKeepsTheMostThreadsAndRarelyTriesFewer) {
    const auto counts = Counts([](int n, int) { return kQuiet(n); }, 100);
    EXPECT_EQ(counts.front(), 8);
    EXPECT_GE(Passes(counts, 8), 91);  // one try of 4 per 16 passes
    EXPECT_EQ(Passes(counts, 1), 1);   // and one of one thread, to know what the team must beat
    EXPECT_EQ(Passes(counts, 8) + Passes(counts, 4) + Passes(counts, 1), 100);
}

// Where the team is many times slower than one thread, the first run at new
// sizes costs one pass at the team, and then one try of it in 16 passes.
TEST(ThreadTunerTest, AtNewSizesTheSecondPassTriesOneThread) {
    const auto counts = Counts([](int n, int) { return kBusy(n); }, 32);
    EXPECT_EQ(counts[0], 8);
    EXPECT_EQ(counts[1], 1);
    EXPECT_GE(Passes(counts, 1, 1), 30);
}

// Load that makes the team clearly slower than one thread was, if not by
// half, brings the run down to one thread at the next pass.
TEST(ThreadTunerTest, ATeamSlowerThanOneThreadGivesWayAtOnce) {
    const auto counts = Counts([](int n, int pass) { return pass < 20 || n == 1 ? kQuiet(n) : 1.25 * kQuiet(1); }, 40);
    EXPECT_EQ(counts[19], 8);
    EXPECT_GE(Passes(counts, 1, 22), 17);  // one try of the team in 16 passes
}

TEST(ThreadTunerTest, OnABusyMachineComesDownToOneThreadWithinAFewPasses) {
    const auto counts = Counts([](int n, int) { return kBusy(n); }, 40);
    EXPECT_EQ(counts.front(), 8);
    EXPECT_GE(Passes(counts, 1, 8), 30) << "from the ninth pass on, one thread but for a try of two now and then";
}

TEST(ThreadTunerTest, NeverTriesMoreThreadsThanTheIdleCores) {
    const auto counts = Counts([](int n, int) { return kBusy(n); }, 64, [] { return 1; });
    EXPECT_EQ(Passes(counts, 1), 64);
}

TEST(ThreadTunerTest, FollowsLoadThatComesAndGoes) {
    // Quiet for 30 passes, busy for 60, quiet again.
    const auto counts = Counts(
        [](int n, int pass) { return pass >= 30 && pass < 90 ? kBusy(n) : kQuiet(n); }, 200);
    EXPECT_GE(Passes(counts, 8, 0) - Passes(counts, 8, 30), 26);  // quiet: most passes on 8
    EXPECT_GE(Passes(counts, 1, 45) - Passes(counts, 1, 90), 40);  // busy: soon on one thread
    EXPECT_GE(Passes(counts, 8, 150), 45);                          // quiet again: back up to 8
}

// One thread runs a layout of its own: at the widest sizes it is as fast as
// two members, and only the whole team is clearly faster. Once the load has
// gone, the tuner must get from one thread back to the team in one step.
constexpr double kAloneFast(int threads) { return threads == 1 ? 0.125 : 1.0 / (4.8 * threads) + 0.03; }

TEST(ThreadTunerTest, FromOneThreadTriesTheTeamAtOnce) {
    ASSERT_GT(kAloneFast(2), kAloneFast(1));
    const auto counts = Counts([](int n, int pass) { return pass < 40 ? kBusy(n) : kAloneFast(n); }, 120);
    EXPECT_EQ(counts[39], 1);
    EXPECT_GE(Passes(counts, 8, 70), 45) << "back on the team within a few tries";
}

// Where the idle count shows nothing of the load (a hypervisor's), every try
// of the team loses; the tries come ever more rarely.
TEST(ThreadTunerTest, TriesOfATeamThatKeepsLosingComeEverMoreRarely) {
    const auto counts = Counts([](int n, int) { return kBusy(n); }, 1000);
    int tries = 0;
    for (std::size_t k = 40; k < counts.size(); ++k) tries += counts[k] != 1;
    EXPECT_LE(tries, 6);
}

TEST(ThreadTunerTest, ANewNetworkSizeChoosesAnew) {
    ThreadTuner tuner;
    tuner.StartRun(15, [] { return 15; });
    for (int pass = 0; pass < 20; ++pass) {
        const int threads = tuner.Next(200, 200, 200);
        tuner.Took(threads, kBusy(threads));
    }
    EXPECT_EQ(tuner.Current(), 1);
    EXPECT_EQ(tuner.Next(150, 200, 200), ChooseTrainingThreads(150, 200, 200, 14));
}

}  // namespace
}  // namespace kalimora
