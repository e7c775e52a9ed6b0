// The automatic thread count over a run of passes on a model machine, where
// a pass's time per row is a function of the thread count and the pass
// number (load coming and going), and the first pass at a count other than
// the last one's may pay for starting its threads.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/training/thread_tuner.h"
#include "engine/training/training_setup.h"

namespace kalimora {
namespace {

using Machine = std::function<double(int threads, int pass)>;

struct Run {
    std::function<int()> idle = [] { return 15; };
    double switchCost = 1.0;  // the first pass at a new count takes this many times as long
};

// The counts the tuner chose for each of passes passes at 200-200-200 on a
// 15-core machine (a ceiling of 8 threads).
std::vector<int> Counts(const Machine& machine, int passes, Run run = {}) {
    ThreadTuner tuner;
    tuner.StartRun(15, run.idle);
    std::vector<int> counts;
    for (int pass = 0; pass < passes; ++pass) {
        const int threads = tuner.Next(200, 200, 200);
        const bool switched = counts.empty() || counts.back() != threads;
        counts.push_back(threads);
        tuner.Took(threads, machine(threads, pass) * (switched ? run.switchCost : 1.0));
    }
    return counts;
}

int Passes(const std::vector<int>& counts, int threads, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    int n = 0;
    for (std::size_t k = from; k < counts.size() && k < to; ++k) n += counts[k] == threads;
    return n;
}

// The count most passes from `from` on ran at: the one kept between tries.
int Kept(const std::vector<int>& counts, std::size_t from) {
    int kept = 0;
    for (int n = 1; n <= ThreadTuner::kMaxThreads; ++n)
        if (Passes(counts, n, from) > Passes(counts, kept, from)) kept = n;
    return kept;
}

std::set<int> Tried(const std::vector<int>& counts, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    std::set<int> tried;
    for (std::size_t k = from; k < counts.size() && k < to; ++k) tried.insert(counts[k]);
    return tried;
}

// A machine whose times per row, for 1 to 8 threads, stay as given.
using Curve = std::array<double, 8>;
Machine Steady(const Curve& curve) {
    return [curve](int threads, int) { return curve[static_cast<std::size_t>(threads - 1)]; };
}

constexpr double kQuiet(int threads) { return 1.0 / threads + 0.02; }  // more threads, faster
constexpr double kBusy(int threads) { return 0.1 * threads; }          // waiting for members that do not run

std::string ToText(const std::vector<int>& counts) {
    std::string text;
    for (int n : counts) text += std::to_string(n) + " ";
    return text;
}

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

// The search between one thread and the team finds the fastest count
// wherever it lies, within a few tries, and then keeps it. One thread's own
// layout makes it faster than two: the times are not one curve.
struct Landscape {
    const char* name;
    Curve perRow;  // 1 to 8 threads
    int best;
    int mostTries;  // passes off the best in the first 40, after the first three
};

class ThreadSearchTest : public ::testing::TestWithParam<Landscape> {};

TEST_P(ThreadSearchTest, FindsTheFastestCountAndKeepsIt) {
    const Landscape& l = GetParam();
    const auto counts = Counts(Steady(l.perRow), 40);
    SCOPED_TRACE(ToText(counts));
    EXPECT_EQ(Kept(counts, 10), l.best);
    EXPECT_LE(40 - 3 - Passes(counts, l.best, 3, 40), l.mostTries);
}

INSTANTIATE_TEST_SUITE_P(Curves, ThreadSearchTest,
                         ::testing::Values(
                             // Measured at 200-200-200 on 9 quiet processors: one thread, then the
                             // halves of the gap below the team lose.
                             Landscape{"TeamFastest", {8.3, 12.4, 9.0, 7.0, 6.3, 5.6, 5.5, 5.4}, 8, 5},
                             // The meetings of more members cost more than their share saves.
                             Landscape{"SixFastest", {1.0, 1.2, 0.8, 0.6, 0.5, 0.4, 0.45, 0.5}, 6, 9},
                             // One member waits for a core other programs hold: fewer is faster,
                             // and one thread fastest of all.
                             Landscape{"OneFastest", {0.3, 0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8}, 1, 4},
                             // Below one thread's own layout but above the team: found from one
                             // thread by halving towards the team.
                             Landscape{"ThreeFastest", {0.6, 0.7, 0.4, 0.45, 0.5, 0.6, 0.7, 0.8}, 3, 8}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ThreadTunerTest, TriesOneThreadFirstThenHalvesTheGapBelowTheTeam) {
    const auto counts = Counts(Steady({8.3, 12.4, 9.0, 7.0, 6.3, 5.6, 5.5, 5.4}), 10);
    // Two passes at the team to measure it after the first, then one
    // thread, then halfway (rounded towards the team), then next to the
    // team; every try loses, the two close ones on their second pass.
    EXPECT_EQ(counts, (std::vector<int>{8, 8, 8, 1, 5, 5, 7, 7, 8, 8})) << ToText(counts);
}

// A tried count with more threads must win by the margin: within it the kept
// count stays, just outside it the run moves. A search that moved up on any
// gain would flit between counts that one pass cannot tell apart.
struct MarginCase {
    const char* name;
    Curve perRow;
    int kept;
};

class ThreadMarginTest : public ::testing::TestWithParam<MarginCase> {};

TEST_P(ThreadMarginTest, MovesOnlyWhenTheTriedCountWinsByTheMargin) {
    const MarginCase& c = GetParam();
    const auto counts = Counts(Steady(c.perRow), 40);
    EXPECT_EQ(Kept(counts, 12), c.kept) << ToText(counts);
}

// More threads must win by 5 %: from 8 the search moves down to 5, then
// tries 6. Fewer threads move on any gain: they leave cores to other
// programs and wait for fewer members; from 8 the search tries 7.
constexpr Curve SixOverFive(double ratio) { return {2.0, 1.5, 1.5, 1.5, 1.0, ratio, 1.2, 1.2}; }
constexpr Curve SevenOverEight(double ratio) { return {2.0, 1.5, 1.5, 1.5, 1.5, 1.5, ratio, 1.0}; }

INSTANTIATE_TEST_SUITE_P(Margin, ThreadMarginTest,
                         ::testing::Values(MarginCase{"MoreJustInside", SixOverFive(0.96), 5},
                                           MarginCase{"MoreJustOutside", SixOverFive(0.94), 6},
                                           MarginCase{"MoreEqual", SixOverFive(1.0), 5},
                                           MarginCase{"FewerJustFaster", SevenOverEight(0.99), 7},
                                           MarginCase{"FewerEqual", SevenOverEight(1.0), 8},
                                           MarginCase{"FewerJustSlower", SevenOverEight(1.01), 8}),
                         [](const auto& test) { return std::string(test.param.name); });

// The first pass at a new count pays for starting its threads. A try whose
// first pass is close enough gets a second, which decides; one that is
// clearly slower loses at once, without a second pass.
TEST(ThreadTunerTest, ATryCloseToTheKeptCountGetsASecondPass) {
    const Curve sevenFaster = {2.0, 1.5, 1.5, 1.5, 1.5, 1.5, 0.9, 1.0};
    // First pass 0.9 x 1.3 = 1.17 of the kept time: inside the quarter.
    auto counts = Counts(Steady(sevenFaster), 40, {.switchCost = 1.3});
    EXPECT_EQ(counts.back(), 7) << ToText(counts);
    // First pass 0.9 x 1.45 = 1.305: one pass at 7 and back to 8.
    counts = Counts(Steady(sevenFaster), 40, {.switchCost = 1.45});
    EXPECT_EQ(counts.back(), 8) << ToText(counts);
    EXPECT_EQ(Passes(counts, 7, 0, 20), 1) << ToText(counts);
}

// A try that wins its first pass wins at once: the start's cost only ever
// makes a try look slower.
TEST(ThreadTunerTest, ATryThatWinsItsFirstPassMovesAtOnce) {
    const auto counts = Counts([](int n, int) { return kBusy(n); }, 6, {.switchCost = 1.2});
    EXPECT_EQ(counts, (std::vector<int>{8, 8, 8, 1, 1, 1})) << ToText(counts);
}

// Load that makes the team much slower brings the run down to one thread
// after two passes, even where the team is only just slower than one thread.
TEST(ThreadTunerTest, ATeamMuchSlowerThanBeforeGivesWayToOneThreadAfterTwoPasses) {
    const auto counts = Counts([](int n, int pass) { return pass < 20 || n == 1 ? kQuiet(n) : 1.02 * kQuiet(1); }, 40);
    EXPECT_EQ(counts[19], 8) << ToText(counts);
    // Two slow passes, then one thread; the team only just lost, so the
    // search narrows towards it before it settles.
    EXPECT_EQ(counts[22], 1) << ToText(counts);
    EXPECT_EQ(Passes(counts, 1, 30), 10) << ToText(counts);
}

// Load that makes the team slower than one thread was, if not much slower
// than before, brings the run down to one thread once its recent passes
// show it by the margin a try must win by; inside the margin the team stays.
TEST(ThreadTunerTest, ATeamSlowerThanOneThreadGivesWayWhenItLosesByTheMargin) {
    for (const auto& [overOne, givesWay] : {std::pair{1.03, false}, std::pair{1.08, true}}) {
        SCOPED_TRACE(::testing::Message() << "team at " << overOne << " of one thread");
        const auto counts = Counts(
            [overOne](int n, int pass) {
                const double team = pass < 20 ? 0.9 : overOne;
                return n == 1 ? 1.0 : n == 8 ? team : 1.2;
            },
            60);
        EXPECT_EQ(Passes(counts, 8, 0, 20), 16) << ToText(counts);  // the search's four tries lose
        EXPECT_EQ(Kept(counts, 45), givesWay ? 1 : 8) << ToText(counts);
    }
}

// A pass much slower than the best at its count means the machine has
// changed: the search starts again, from one thread. One slow pass alone is
// more often the system's doing (a member's core given to another program
// for a while) than a load that stays, and moves nothing.
struct SlowPasses {
    const char* name;
    double slowdown;  // the team's passes from pass 20 on, over its time before
    int slowPasses;   // how many
    bool triesOne;
};

class ThreadSlowPassTest : public ::testing::TestWithParam<SlowPasses> {};

TEST_P(ThreadSlowPassTest, SearchesAgainOnlyWhenTheTeamStaysMuchSlower) {
    const SlowPasses& c = GetParam();
    // One thread is slower than the team by far, however slow the team gets.
    const auto counts = Counts(
        [&c](int n, int pass) {
            const bool slow = n > 1 && pass >= 20 && pass < 20 + c.slowPasses;
            return n == 1 ? 10.0 : kQuiet(n) * (slow ? c.slowdown : 1.0);
        },
        40);
    EXPECT_EQ(Passes(counts, 1, 20, 40), c.triesOne ? 1 : 0) << ToText(counts);
    EXPECT_EQ(Kept(counts, 10), 8) << ToText(counts);
}

INSTANTIATE_TEST_SUITE_P(Slow, ThreadSlowPassTest,
                         ::testing::Values(SlowPasses{"OnePassSpikes", 5.0, 1, false},
                                           SlowPasses{"TwoPassesSpike", 5.0, 2, true},
                                           // Half as slow again as the best.
                                           SlowPasses{"JustInsideForLong", 1.45, 20, false},
                                           SlowPasses{"JustOutsideForLong", 1.55, 20, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A member that waits for its core now and then makes the whole team wait:
// where that happens often, the team is slower than one thread over many
// passes though most of its passes are faster; where it happens seldom, the
// team stays.
TEST(ThreadTunerTest, ATeamThatOftenWaitsForACoreGivesWayToOneThread) {
    const Curve quiet = {8.3, 12.4, 9.0, 7.0, 6.3, 5.6, 5.5, 5.4};
    for (const auto& [every, kept] : {std::pair{4, 1}, std::pair{32, 8}}) {
        SCOPED_TRACE(::testing::Message() << "one team pass in " << every << " waits");
        const auto counts = Counts(
            [&quiet, every](int n, int pass) {
                return n > 1 && pass % every == 0 ? 40.0 : quiet[static_cast<std::size_t>(n - 1)];
            },
            100);
        EXPECT_EQ(Kept(counts, 50), kept) << ToText(counts);
    }
}

// Above the kept count the search narrows only while the count tried there
// was not much slower: on a loaded machine every count between would cost
// about as much.
TEST(ThreadTunerTest, NarrowsTowardsTheTeamOnlyWhileTheTeamWasNotMuchSlower) {
    for (const auto& [team, foundFour] : {std::pair{1.2, true}, std::pair{2.0, false}}) {
        SCOPED_TRACE(::testing::Message() << "team at " << team << " of one thread");
        const auto counts = Counts(Steady({1.0, 1.3, 1.3, 0.8, team, team, team, team}), 40);
        EXPECT_EQ(counts.back(), foundFour ? 4 : 1) << ToText(counts);
        if (!foundFour) {
            EXPECT_EQ(Tried(counts), (std::set<int>{1, 8})) << ToText(counts);
        }
    }
}

TEST(ThreadTunerTest, OnAQuietMachineKeepsTheMostThreadsAndChecksEverMoreRarely) {
    const auto counts = Counts([](int n, int) { return kQuiet(n); }, 1000);
    EXPECT_EQ(counts.front(), 8);
    EXPECT_EQ(Passes(counts, 1), 1) << "one try of one thread, to know what the team must beat";
    // After the search a check tries the count next to the kept one, twice
    // as rarely each time.
    EXPECT_EQ(Tried(counts, 6), (std::set<int>{7, 8}));
    EXPECT_GE(Passes(counts, 8), 980);
}

TEST(ThreadTunerTest, OnABusyMachineComesDownToOneThreadWithinAFewPasses) {
    const auto counts = Counts([](int n, int) { return kBusy(n); }, 40);
    EXPECT_EQ(counts.front(), 8);
    EXPECT_EQ(counts[3], 1) << ToText(counts);
    EXPECT_GE(Passes(counts, 1, 3), 36) << ToText(counts);
}

TEST(ThreadTunerTest, NeverTriesMoreThreadsThanTheIdleCores) {
    auto counts = Counts([](int n, int) { return kBusy(n); }, 64, {.idle = [] { return 1; }});
    EXPECT_EQ(Passes(counts, 1), 64);
    // Five idle: the search stays within them, and on a quiet machine keeps
    // all five.
    counts = Counts([](int n, int) { return kQuiet(n); }, 200, {.idle = [] { return 5; }});
    EXPECT_EQ(*Tried(counts).rbegin(), 5) << ToText(counts);
    EXPECT_EQ(counts.back(), 5);
    // From one thread the team the idle cores allow, once they do: a check
    // that the idle cores leave nothing to try costs nothing and does not
    // put off the next.
    int now = 0;
    counts = Counts([&now](int n, int pass) { return now = pass, kQuiet(n); }, 100,
                    {.idle = [&now] { return now < 50 ? 1 : 6; }});
    EXPECT_EQ(Tried(counts, 0, 50), (std::set<int>{1})) << ToText(counts);
    EXPECT_EQ(Passes(counts, 6, 80), 20) << ToText(counts);
}

TEST(ThreadTunerTest, FollowsLoadThatComesAndGoes) {
    // Quiet for 30 passes, busy for 60, quiet again.
    const auto counts = Counts([](int n, int pass) { return pass >= 30 && pass < 90 ? kBusy(n) : kQuiet(n); }, 200);
    EXPECT_GE(Passes(counts, 8, 0, 30), 26) << ToText(counts);   // quiet: most passes on 8
    EXPECT_GE(Passes(counts, 1, 35, 90), 50) << ToText(counts);  // busy: soon on one thread
    EXPECT_GE(Passes(counts, 8, 150), 42) << ToText(counts);     // quiet again: back up to 8
}

// One thread runs a layout of its own: at the widest sizes it is as fast as
// two members, and only the whole team is clearly faster. Once the load has
// gone, the tuner must get from one thread back to the team in one step.
constexpr double kAloneFast(int threads) { return threads == 1 ? 0.125 : 1.0 / (4.8 * threads) + 0.03; }

TEST(ThreadTunerTest, FromOneThreadTriesTheTeamAtOnce) {
    ASSERT_GT(kAloneFast(2), kAloneFast(1));
    const auto counts = Counts([](int n, int pass) { return pass < 40 ? kBusy(n) : kAloneFast(n); }, 120);
    EXPECT_EQ(counts[39], 1);
    EXPECT_GE(Passes(counts, 8, 70), 45) << "back on the team within a few tries: " << ToText(counts);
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
