// What the training run records of each pass, and when a new series starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/activation.h"
#include "engine/auto_study.h"
#include "engine/decision_map.h"
#include "engine/settings.h"
#include "engine/training_setup.h"
#include "engine/weights.h"
#include "network_fixture.h"
#include "same_state.h"

namespace kalimora {
namespace {

using testing::MakeData;

class LearningHistoryTest : public testing::NetworkTest {};

// 2-3-2, studied on (1, 1) -> (1, 1) and (1, 0) -> (1, 0), learning
// coefficient 100, threshold 0.6. Every hidden weight from input 0 is 40,
// from input 1 it is 0, so every hidden sum is 40 and every hidden value
// 1 / (1 + e^-40) = 1 exactly (e^-40 is below half an ulp of 1): the hidden
// slopes are 0 and the input-hidden weights never move. The hidden-output
// weights start at 0.
//
// Pass 1, row 0: output sums 0, outputs 0.5 and 0.5, teach 1 and 1:
//   error 0.5 * (0.5^2 + 0.5^2) = 0.25; results 0 0 (0.6 > 0.5), not right.
//   Each hidden-output weight moves by 100 * 0.5 * 0.25 * 1 = 12.5.
// Pass 1, row 1: output sums 3 * 12.5 = 37.5, outputs 1 / (1 + e^-37.5) = 1
//   exactly, teach 1 and 0: error 0.5 * (0^2 + 1^2) = 0.5; results 1 1, not
//   right. The slopes are 0: nothing moves again.
//   Pass 1: error 0.25 + 0.5 = 0.75, 0 right rows.
// Pass 2, row 0: outputs 1 and 1, teach 1 and 1: error 0, right.
// Pass 2, row 1: as in pass 1: error 0.5, not right.
//   Pass 2: error 0 + 0.5 = 0.5, 1 right row.
TEST_F(LearningHistoryTest, HandSetNetworkRecordsEachPassErrorAndRightRows) {
    for (int threads : {1, 2}) {  // with 2, one member has both outputs and the other sums them
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        auto fresh = std::make_unique<MainModule>();
        MainModule& n = *fresh;
        InstallDataSet(n, DataSet::Study, MakeData({{1, 1}, {1, 0}}));
        InstallDataSet(n, DataSet::Teach, MakeData({{1, 1}, {1, 0}}));
        n.MatrixHiddenUpper = 2;
        for (std::size_t h = 0; h < 3; ++h) n.MatrixInputHiddenWeight[h][0] = 40.0;
        n.WeightCoefficient = 100.0;
        n.Threshold = 0.6;
        n.AutoStudyLoopUpper = 1;
        SetTrainingThreads(n, threads);
        AutoStudyStart(n);

        ASSERT_EQ(n.History.Series().size(), 1u);
        const LearningSeries& series = n.History.Series().back();
        EXPECT_EQ(series.RowCount(), 2);
        EXPECT_EQ(series.Passes(), 2);
        const std::vector<HistoryPoint> expected{{1, 0.75, 0, true}, {2, 0.5, 1, true}};
        EXPECT_EQ(series.Points(), expected);
        EXPECT_EQ(n.MatrixHiddenOutputWeight[1][2], 12.5);
        EXPECT_EQ(n.MatrixOutputLayer[1], 1.0);
    }
}

// A weight reset, a new layer size, data file, learning coefficient or
// threshold starts a new series; whatever else happens between two runs on
// the same network and data extends the one there is.
TEST_F(LearningHistoryTest, ASeriesStartsAnewExactlyWhenTheNetworkOrDataChanges) {
    // One box typed in, the others as they stand, and saved.
    const auto save = [](MainModule& n, std::string SettingsTexts::*box, std::string text) {
        SettingsTexts texts = CurrentSettingsTexts(n);
        if (box) texts.*box = std::move(text);
        SaveSettings(n, texts);
    };
    const struct {
        const char* what;
        std::function<void(MainModule&)> event;
        bool newSeries;
    } cases[] = {
        {"another run", [](MainModule&) {}, false},
        {"the input-hidden weights reset", ResetInputHiddenWeight, true},
        {"the hidden-output weights reset", ResetHiddenOutputWeight, true},
        {"the hidden size", [&](MainModule& n) { save(n, &SettingsTexts::hiddenCount, "5"); }, true},
        {"the hidden size changed and changed back",
         [&](MainModule& n) {
             save(n, &SettingsTexts::hiddenCount, "5");
             save(n, &SettingsTexts::hiddenCount, "4");
         },
         true},
        {"the study file again",
         [](MainModule& n) {
             InstallDataSet(n, DataSet::Study, MakeData({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
         },
         true},
        {"the learning coefficient", [&](MainModule& n) { save(n, &SettingsTexts::coefficient, "0.5"); }, true},
        {"the threshold", [&](MainModule& n) { save(n, &SettingsTexts::threshold, "0.4"); }, true},
        {"the same settings saved again", [&](MainModule& n) { save(n, nullptr, ""); }, false},
        {"the pass count", [&](MainModule& n) { save(n, &SettingsTexts::passCount, "3"); }, false},
        {"forward and backward steps by hand",
         [](MainModule& n) {
             CalculateInputHidden(n);
             CalculateHiddenOutput(n);
             UpdateOutputHiddenWeight(n);
             UpdateHiddenInputWeight(n);
         },
         false},
        {"an input switched", [](MainModule& n) { n.MatrixInputLayer[0] = 1.0 - n.MatrixInputLayer[0]; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = std::make_unique<MainModule>();
        MainModule& n = *fresh;
        n.Random.Seed(3);
        ResetInputHiddenWeight(n);
        ResetHiddenOutputWeight(n);
        InstallDataSet(n, DataSet::Study, MakeData({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
        InstallDataSet(n, DataSet::Teach, MakeData({{0}, {1}, {1}, {0}}));
        n.AutoStudyLoopUpper = 2;
        AutoStudyStart(n);
        c.event(n);
        AutoStudyStart(n);

        const auto& series = n.History.Series();
        ASSERT_EQ(series.size(), c.newSeries ? 2u : 1u);
        const LearningSeries& last = series.back();
        EXPECT_EQ(last.Passes(), c.newSeries ? 3 : 6);
        for (std::size_t k = 0; k < last.Points().size(); ++k)
            EXPECT_EQ(last.Points()[k].pass, static_cast<int>(k) + 1);
        EXPECT_NE(n.History.Current(CurrentSeriesKey(n)), nullptr) << "the page would show no current series";
    }
}

// Settings saved while a run waits in its yield apply from the next pass,
// which starts the new series.
TEST_F(LearningHistoryTest, AChangeDuringARunStartsTheSeriesAtTheNextPass) {
    InstallDataSet(m, DataSet::Study, MakeData({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    InstallDataSet(m, DataSet::Teach, MakeData({{0}, {1}, {1}, {0}}));
    m.AutoStudyLoopUpper = 3;
    int yields = 0;
    window.onYield = [&] {
        if (yields++ != 0) return;
        SettingsTexts texts = CurrentSettingsTexts(m);
        texts.coefficient = "1";
        SaveSettings(m, texts);
    };
    AutoStudyStart(m);
    ASSERT_EQ(m.History.Series().size(), 2u);
    EXPECT_EQ(m.History.Series()[0].Passes(), 1);
    EXPECT_EQ(m.History.Series()[0].Key().coefficient, 0.2);
    EXPECT_EQ(m.History.Series()[1].Passes(), 3);
    EXPECT_EQ(m.History.Series()[1].Key().coefficient, 1.0);
}

// Past the cap the points are thinned, but every kept point is a real pass
// with its own values, in order, and the first, the latest, the lowest and
// highest errors and a pass that overflowed all stay: the curve keeps its
// shape. Earlier series keep fewer points, and only the latest few are kept.
TEST(LearningHistoryCapTest, ThinningKeepsTheShapeAndBoundsTheMemory) {
    const auto errorOf = [](int pass) {
        if (pass == 54321) return 5.0;   // a spike
        if (pass == 77777) return 1e-9;  // a dip
        return 1.0 / pass;
    };
    constexpr int kPasses = 150000;
    LearningHistory history;
    const SeriesKey key{.network = 1};
    for (int pass = 1; pass <= kPasses; ++pass) {
        PassTally tally{.error = errorOf(pass), .rightRows = pass % 5, .finite = pass != 99999};
        history.Record(key, 4, tally);
    }
    const auto checkShape = [&](const LearningSeries& series, std::size_t cap) {
        const auto& points = series.Points();
        EXPECT_LE(points.size(), cap);
        EXPECT_TRUE(series.Thinned());
        EXPECT_EQ(series.Passes(), kPasses);
        EXPECT_EQ(points.front().pass, 1);
        EXPECT_EQ(points.back().pass, kPasses);
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (k > 0) {
                ASSERT_LT(points[k - 1].pass, points[k].pass);
            }
            ASSERT_EQ(points[k].error, errorOf(points[k].pass));
            ASSERT_EQ(points[k].rightRows, points[k].pass % 5);
        }
        for (int pass : {54321, 77777, 99999})
            EXPECT_TRUE(
                std::any_of(points.begin(), points.end(), [pass](const HistoryPoint& p) { return p.pass == pass; }))
                << "pass " << pass << " was thinned away";
    };
    ASSERT_EQ(history.Series().size(), 1u);
    checkShape(history.Series().back(), LearningHistory::kPointCap);
    EXPECT_GT(history.Series().back().Points().size(), LearningHistory::kPointCap / 4);

    for (std::uint64_t network = 2; network < 30; ++network) history.Record(SeriesKey{.network = network}, 4, {});
    EXPECT_EQ(history.Series().size(), LearningHistory::kEarlierSeries + 1);
    EXPECT_EQ(history.Series().back().Key().network, 29u);
    history = LearningHistory{};
    for (int pass = 1; pass <= kPasses; ++pass)
        history.Record(key, 4, PassTally{.error = errorOf(pass), .rightRows = pass % 5, .finite = pass != 99999});
    history.Record(SeriesKey{.network = 2}, 4, {});
    checkShape(history.Series().front(), LearningHistory::kEarlierPointCap);
}

// The map's points are forward passes at their inputs, bit for bit, for each
// output, over the square around the study data; a map whose one point lies
// at a study row is a forward pass at that row. Drawing the map changes none
// of the module.
TEST_F(LearningHistoryTest, TheDecisionMapIsAForwardPassAtEachOfItsPointsAndRows) {
    m.Random.Seed(11);
    ResetInputHiddenWeight(m);
    ResetHiddenOutputWeight(m);
    InstallDataSet(m, DataSet::Study, MakeData({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    InstallDataSet(m, DataSet::Teach, MakeData({{0, 1}, {1, 0}, {1, 0}, {0, 1}}));
    m.MatrixHiddenUpper = 4;
    m.AutoStudyLoopUpper = 199;
    m.WeightCoefficient = 1.0;
    AutoStudyStart(m);
    const auto before = std::make_unique<MainModule>(m);
    auto forward = std::make_unique<MainModule>(m);
    const auto forwardAt = [&](double x, double y, int output) {
        forward->MatrixInputLayer[0] = x;
        forward->MatrixInputLayer[1] = y;
        EXPECT_TRUE(CalculateInputHidden(*forward));
        EXPECT_TRUE(CalculateHiddenOutput(*forward));
        return forward->MatrixOutputLayer[static_cast<std::size_t>(output)];
    };

    const MapBounds bounds = MapBoundsOf(m);
    EXPECT_EQ(bounds.span, 1.2);
    for (int output : {0, 1}) {
        const DecisionMap map = ComputeDecisionMap(m, output, 64, bounds);
        ASSERT_EQ(map.size, 64);
        EXPECT_EQ(map.bounds, bounds);
        for (int row = 0; row < map.size; row += 3)
            for (int column = 0; column < map.size; column += 5)
                ASSERT_EQ(testing::Hex(map.At(row, column)), testing::Hex(forwardAt(map.X(column), map.Y(row), output)))
                    << "output " << output << ", point " << row << ", " << column;
        for (std::size_t r = 0; r < 4; ++r) {
            const double x = m.MatrixStudyData(r, 0), y = m.MatrixStudyData(r, 1);
            const DecisionMap one = ComputeDecisionMap(m, output, 1, MapBounds{x - 0.5, y - 0.5, 1.0});
            ASSERT_EQ(one.X(0), x);
            ASSERT_EQ(one.Y(0), y);
            EXPECT_EQ(testing::Hex(one.At(0, 0)), testing::Hex(forwardAt(x, y, output)))
                << "output " << output << ", row " << r;
        }
    }
    EXPECT_TRUE(testing::SameState(m, *before));

    m.MatrixInputUpper = 2;
    EXPECT_EQ(ComputeDecisionMap(m, 0).size, 0) << "three inputs have no map";
    m.MatrixInputUpper = 1;
    EXPECT_EQ(ComputeDecisionMap(m, 2).size, 0) << "there is no third output";
}

// Each hidden neuron's map is that neuron's value in the forward pass at each
// point, bit for bit, the module unchanged.
TEST_F(LearningHistoryTest, AHiddenNeuronsMapIsItsValueInAForwardPassAtEachPoint) {
    m.Random.Seed(12);
    ResetInputHiddenWeight(m);
    ResetHiddenOutputWeight(m);
    m.MatrixInputUpper = 1;
    m.MatrixHiddenUpper = 5;
    m.MatrixOutputUpper = 0;
    const auto before = std::make_unique<MainModule>(m);
    auto forward = std::make_unique<MainModule>(m);
    const MapBounds bounds{-1.0, -0.75, 3.0};
    for (int neuron = 0; neuron <= 5; ++neuron) {
        const DecisionMap map = ComputeHiddenMap(m, neuron, 16, bounds);
        ASSERT_EQ(map.size, 16);
        EXPECT_TRUE(map.hidden);
        EXPECT_EQ(map.output, neuron);
        for (int row = 0; row < map.size; ++row)
            for (int column = 0; column < map.size; ++column) {
                forward->MatrixInputLayer[0] = map.X(column);
                forward->MatrixInputLayer[1] = map.Y(row);
                ASSERT_TRUE(CalculateInputHidden(*forward));
                ASSERT_EQ(testing::Hex(map.At(row, column)),
                          testing::Hex(forward->MatrixHiddenLayer[static_cast<std::size_t>(neuron)]))
                    << "neuron " << neuron << ", point " << row << ", " << column;
            }
    }
    EXPECT_TRUE(testing::SameState(m, *before));
    EXPECT_EQ(ComputeHiddenMap(m, 6).size, 0) << "there is no seventh hidden neuron";
    m.MatrixInputUpper = 2;
    EXPECT_EQ(ComputeHiddenMap(m, 0).size, 0) << "three inputs have no map";
}

}  // namespace
}  // namespace kalimora
