// The network after any pass of a series, rebuilt from the key passes the
// archive keeps, against the network that pass really left: bit for bit, on
// every path and thread count, with passes that met values that are not
// finite and a pass stopped after a row among them, whatever the memory
// budget thins.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/training/auto_study.h"
#include "engine/training/pass_archive.h"
#include "engine/training/training_setup.h"
#include "engine/weights.h"
#include "same_state.h"
#include "support/recording_window_port.h"
#include "test_support.h"

namespace kalimora {
namespace {

using testing::Pick;
using testing::SameState;
using testing::Sizes;
using testing::U;

DataMatrix RandomData(std::mt19937_64& rng, int rows, int columns) {
    DataMatrix d;
    d.RowUpper = static_cast<Index16>(rows - 1);
    d.ColumnUpper = static_cast<Index16>(columns - 1);
    d.Values.resize(U(rows) * U(columns));
    for (double& v : d.Values) v = Pick(rng, 0, 1);
    return d;
}

// What the network was after each pass, as the run left it: taken at the
// yield after the pass, and at the end of the run for a pass stopped after
// a row.
class PassRecorder final : public testing::RecordingWindowPort {
public:
    MainModule* module = nullptr;
    std::map<int, std::unique_ptr<MainModule>> after;  // by pass of the current series
    int stopInPass = 0;                                 // beside the window: asks the stop before it starts

    int Passes() const { return module->History.Series().empty() ? 0 : module->History.Series().back().Passes(); }
    void YieldToEvents() override { Take(); }
    void RunBesideWindow(const std::function<void()>& work) override {
        if (stopInPass != 0 && Passes() + 1 == stopInPass)
            RequestAutoStudyStop(*module);
        std::thread pass(work);
        pass.join();
    }
    void Take() {
        auto copy = std::make_unique<MainModule>();
        copy->MatrixInputHiddenWeight = module->MatrixInputHiddenWeight;
        copy->MatrixHiddenOutputWeight = module->MatrixHiddenOutputWeight;
        for (auto v : {&MainModule::MatrixInputLayer, &MainModule::MatrixHiddenSum, &MainModule::MatrixHiddenLayer,
                       &MainModule::MatrixOutputSum, &MainModule::MatrixOutputLayer, &MainModule::MatrixResultLayer,
                       &MainModule::MatrixTeachLayer})
            (*copy).*v = (*module).*v;
        after[Passes()] = std::move(copy);
    }
};

// The used parts of weights and vectors, bit for bit.
::testing::AssertionResult SameNetwork(const MainModule& sizes, const MainModule& a, const MainModule& b) {
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (int h = 0; h <= sizes.MatrixHiddenUpper; ++h)
        for (int i = 0; i <= sizes.MatrixInputUpper; ++i)
            if (!same(a.MatrixInputHiddenWeight[U(h)][U(i)], b.MatrixInputHiddenWeight[U(h)][U(i)]))
                return ::testing::AssertionFailure() << "W1[" << h << "][" << i << "]";
    for (int o = 0; o <= sizes.MatrixOutputUpper; ++o)
        for (int h = 0; h <= sizes.MatrixHiddenUpper; ++h)
            if (!same(a.MatrixHiddenOutputWeight[U(o)][U(h)], b.MatrixHiddenOutputWeight[U(o)][U(h)]))
                return ::testing::AssertionFailure() << "W2[" << o << "][" << h << "]";
    const struct {
        const LayerVector MainModule::*v;
        int size;
    } vectors[] = {{&MainModule::MatrixInputLayer, sizes.MatrixInputUpper + 1},
                   {&MainModule::MatrixHiddenSum, sizes.MatrixHiddenUpper + 1},
                   {&MainModule::MatrixHiddenLayer, sizes.MatrixHiddenUpper + 1},
                   {&MainModule::MatrixOutputSum, sizes.MatrixOutputUpper + 1},
                   {&MainModule::MatrixOutputLayer, sizes.MatrixOutputUpper + 1},
                   {&MainModule::MatrixResultLayer, sizes.MatrixOutputUpper + 1},
                   {&MainModule::MatrixTeachLayer, sizes.MatrixOutputUpper + 1}};
    for (const auto& v : vectors)
        for (int k = 0; k < v.size; ++k)
            if (!same((a.*v.v)[U(k)], (b.*v.v)[U(k)])) return ::testing::AssertionFailure() << "a vector, element " << k;
    return ::testing::AssertionSuccess();
}

class PassArchiveTest : public testing::PathTest {
protected:
    std::mt19937_64 rng{29};

    std::unique_ptr<MainModule> Start(Sizes s, int rows, int passes) {
        auto m = std::make_unique<MainModule>();
        InstallDataSet(*m, DataSet::Study, RandomData(rng, rows, s.inputs));
        InstallDataSet(*m, DataSet::Teach, RandomData(rng, rows, s.outputs));
        m->MatrixHiddenUpper = static_cast<Index16>(s.hidden - 1);
        m->AutoStudyLoopUpper = static_cast<Index16>(passes - 1);
        m->WeightCoefficient = 2.0;
        m->Random.Seed(rng());
        ResetInputHiddenWeight(*m);
        ResetHiddenOutputWeight(*m);
        return m;
    }
};

// Two runs of one series, the first stopped after the first row of its
// fifth pass (not a regular key pass once the budget thins them); in the faulty cases a teach value that is not finite marks
// every pass. A budget of a few key passes thins them many times.
TEST_P(PassArchiveTest, EveryPassIsRebuiltBitForBit) {
    const struct {
        Sizes sizes;
        int rows, passes;
        bool faulty;
    } cases[] = {{{4, 8, 4}, 16, 40, false}, {{13, 29, 6}, 7, 30, true}, {{200, 200, 200}, 3, 6, false}};
    for (const auto& c : cases) {
        for (int threads : {1, 2, 4}) {
            SCOPED_TRACE(::testing::Message() << c.sizes << ", " << threads << " threads"
                                              << (c.faulty ? ", marked passes" : ""));
            auto m = Start(c.sizes, c.rows, c.passes);
            if (c.faulty) m->MatrixTeachData(2, 0) = NAN;
            EXPECT_TRUE(UseKernelPath(*m, GetParam()));
            SetTrainingThreads(*m, threads);
            m->Engine.SetBesideWindowWeights(0);
            const std::size_t keyBytes = U(c.sizes.hidden * (c.sizes.inputs + c.sizes.outputs) + 4 * c.sizes.outputs +
                                           2 * c.sizes.hidden + c.sizes.inputs) *
                                         sizeof(double);
            m->Engine.SetArchiveBudget(3 * keyBytes);
            PassRecorder window;
            window.module = m.get();
            m->Window = &window;
            window.stopInPass = 5;
            AutoStudyStart(*m);  // stops after the first row of pass 5
            window.Take();
            window.stopInPass = 0;
            AutoStudyStart(*m);
            const PassArchive& archive = m->Engine.Archive();
            ASSERT_EQ(archive.FirstPass(), 0);
            ASSERT_EQ(archive.LastPass(), 5 + c.passes);
            EXPECT_EQ(m->History.Series().size(), 1u);
            EXPECT_EQ(m->History.Series().back().Points()[4].rows, 1);
            EXPECT_GT(archive.Spacing(), 1);
            EXPECT_LE(archive.KeyBytes(), 3 * keyBytes + keyBytes);  // the stopped pass stays a key besides
            // One after another, each from the one before; back from the
            // last, each from its key pass; and scattered, a pass twice.
            const int last = archive.LastPass();
            std::vector<int> order;
            for (int pass = 1; pass <= last; ++pass) order.push_back(pass);
            for (int pass = last; pass >= 1; --pass) order.push_back(pass);
            for (int pass : {3, 3, last - 1, 2, std::min(2 + archive.Spacing(), last), 4, 5, 5, 6}) order.push_back(pass);
            for (int pass : order) {
                const MainModule* rebuilt = m->Engine.Archive().Rebuild(*m, pass);
                ASSERT_NE(rebuilt, nullptr);
                ASSERT_TRUE(SameNetwork(*m, *rebuilt, *window.after.at(pass))) << "pass " << pass;
            }
            EXPECT_EQ(m->Engine.Archive().Rebuild(*m, archive.LastPass() + 1), nullptr);
        }
    }
}

KALIMORA_ON_EVERY_PATH(PassArchiveTest);

// Set back to a pass, the network trains on as one that started from those
// weights: the same bits, and a record that goes on from that pass.
TEST(PassRestoreTest, TrainingOnFromARestoredPassIsARunFromItsWeights) {
    std::mt19937_64 rng{3};
    auto m = std::make_unique<MainModule>();
    InstallDataSet(*m, DataSet::Study, RandomData(rng, 12, 5));
    InstallDataSet(*m, DataSet::Teach, RandomData(rng, 12, 3));
    m->MatrixHiddenUpper = 6;
    m->AutoStudyLoopUpper = 19;
    m->Random.Seed(5);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    PassRecorder window;
    window.module = m.get();
    m->Window = &window;
    AutoStudyStart(*m);

    ASSERT_TRUE(RestorePass(*m, 7));
    EXPECT_TRUE(SameNetwork(*m, *m, *window.after.at(7)));
    ASSERT_EQ(m->History.Series().size(), 2u);
    EXPECT_TRUE(m->History.Series().back().Points().empty());
    // From those weights, a fresh module trains the same 5 passes.
    auto fresh = std::make_unique<MainModule>(*m);
    fresh->Window = nullptr;
    fresh->AutoStudyLoopUpper = 4;
    m->AutoStudyLoopUpper = 4;
    window.after.clear();
    AutoStudyStart(*m);
    AutoStudyStart(*fresh);
    EXPECT_TRUE(SameNetwork(*m, *m, *fresh));
    const LearningSeries& series = m->History.Series().back();
    EXPECT_EQ(series.Points().front().pass, 8);
    EXPECT_EQ(series.Passes(), 12);
    // The pass the series went on from is its first, and rebuilt as restored.
    EXPECT_EQ(m->Engine.Archive().FirstPass(), 7);
    EXPECT_FALSE(RestorePass(*m, 6));  // before this series
}

// The passes a rebuild takes again: from the nearest key pass before, or
// from the pass rebuilt last when that is nearer and of the same series; a
// rebuild is long by the weights a thread sweeps in those passes.
TEST(PassReplayTest, ARebuildGoesOnFromTheNearestNetworkItHas) {
    std::mt19937_64 rng{11};
    auto m = std::make_unique<MainModule>();
    InstallDataSet(*m, DataSet::Study, RandomData(rng, 10, 3));
    InstallDataSet(*m, DataSet::Teach, RandomData(rng, 10, 2));
    m->MatrixHiddenUpper = 4;
    m->AutoStudyLoopUpper = 39;
    m->Random.Seed(8);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    SetTrainingThreads(*m, 1);
    // Room for a few key passes only: they lie several passes apart.
    const std::size_t keyBytes = U(5 * (3 + 2) + 4 * 2 + 2 * 5 + 3) * sizeof(double);
    m->Engine.SetArchiveBudget(4 * keyBytes);
    AutoStudyStart(*m);
    PassArchive& archive = m->Engine.Archive();
    const int last = archive.LastPass();
    ASSERT_EQ(last, 40);
    ASSERT_GT(archive.Spacing(), 4);
    EXPECT_EQ(archive.ReplayedPasses(-1), -1);
    EXPECT_EQ(archive.ReplayedPasses(last + 1), -1);
    // From cold, each pass from its key pass: 0 at a key pass, one more each
    // pass after it, and never a spacing or more.
    std::vector<int> cold(U(last + 1));
    for (int pass = 0; pass <= last; ++pass) {
        cold[U(pass)] = archive.ReplayedPasses(pass);
        EXPECT_GE(cold[U(pass)], 0);
        EXPECT_LT(cold[U(pass)], archive.Spacing());
        if (pass > 0 && cold[U(pass)] != 0) {
            EXPECT_EQ(cold[U(pass)], cold[U(pass - 1)] + 1) << "pass " << pass;
        }
    }
    EXPECT_EQ(cold[0], 0);
    // Rebuilt once, the same pass again takes nothing, the next one pass
    // (none where it is a key pass), and one before it its key's distance.
    const int middle = last / 2 + 1;
    ASSERT_NE(archive.Rebuild(*m, middle), nullptr);
    EXPECT_EQ(archive.ReplayedPasses(middle), 0);
    EXPECT_EQ(archive.ReplayedPasses(middle + 1), cold[U(middle + 1)] == 0 ? 0 : 1);
    EXPECT_EQ(archive.ReplayedPasses(middle - 1), cold[U(middle - 1)]);
    // Long from the passes a thread sweeps: here, three passes' worth.
    const double perPass = 5.0 * (3 + 2 * 2) * 10;
    m->Engine.SetBesideWindowWeights(3 * perPass);
    for (int pass = 0; pass <= last; ++pass)
        EXPECT_EQ(archive.RebuildIsLong(*m, pass), archive.ReplayedPasses(pass) >= 3) << "pass " << pass;
    // A new series: nothing carries over from the pass rebuilt in the old one.
    ASSERT_TRUE(RestorePass(*m, middle));
    m->AutoStudyLoopUpper = 3;
    AutoStudyStart(*m);
    EXPECT_EQ(archive.FirstPass(), middle);
    EXPECT_EQ(archive.ReplayedPasses(middle), 0);  // the series' first pass is a key pass
    EXPECT_EQ(archive.ReplayedPasses(middle + 1), 1);
}

}  // namespace
}  // namespace kalimora
