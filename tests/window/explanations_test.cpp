/*
 * Checks the Japanese explanation texts for neurons, results, teach values, weights and data
 * cells, mostly as whole strings. A small network with hand-set weights is run forward once, and
 * the explain functions then read the activations and sums stored in MainModule. Tests that alter
 * a weight, an input or the threshold after that run check that the text admits the mismatch.
 * Indexes passed in count from 0, while the numbers in the texts count from 1.
 */
#include "window/explanations.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/activation.h"
#include "engine/teach_lookup.h"
#include "window/texts.h"

namespace kalimora {
namespace {

// A 2-3-2 network with hand-set weights, run forward once:
//   inputs 1, 0.5
//   hidden sums 0.5*1 - 1*0.5 = 0, 0.25*1 + 2*0.5 = 1.25, -0.75*1 + 0.5*0.5 = -0.5
//   hidden 0.5, 0.7772999, 0.3775407
//   output 0 sum 1*0.5 - 2*0.7772999 + 0.5*0.3775407 = -0.8658294
class SmallNetwork : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a test may change m freely. The Upper fields are
    // the highest index and not a count: 1, 2 and 1 make the 2-3-2 network.
    void SetUp() override {
        m.MatrixInputUpper = 1;
        m.MatrixHiddenUpper = 2;
        m.MatrixOutputUpper = 1;
        m.MatrixInputLayer[0] = 1.0;
        m.MatrixInputLayer[1] = 0.5;
        // A row is the receiving neuron and a column the sending one. Hidden neuron 1 thus takes
        // 0.25 from input 0 and 2.0 from input 1.
        const double inputHidden[3][2] = {{0.5, -1.0}, {0.25, 2.0}, {-0.75, 0.5}};
        const double hiddenOutput[2][3] = {{1.0, -2.0, 0.5}, {0.125, 0.25, -0.5}};
        for (std::size_t h = 0; h < 3; ++h)
            for (std::size_t i = 0; i < 2; ++i) m.MatrixInputHiddenWeight[h][i] = inputHidden[h][i];
        for (std::size_t o = 0; o < 2; ++o)
            for (std::size_t h = 0; h < 3; ++h) m.MatrixHiddenOutputWeight[o][h] = hiddenOutput[o][h];
        // The order matters: the output sums are built from the hidden values that the first call
        // stores.
        CalculateInputHidden(m);
        CalculateHiddenOutput(m);
    }

    MainModule m;
};

// Index 1 appears as neuron 2. Its terms are 2.0 * 0.5 = 1.0 and 0.25 * 1 = 0.25, and the larger
// comes first although its input has the higher number.
TEST_F(SmallNetwork, HiddenNeuronShowsItsSumSigmoidAndTermsLargestFirst) {
    EXPECT_EQ(ExplainHidden(m, 1),
              "中間層のニューロン 2  活性値 0.7772999\n"
              "重み付き和 u = 1.2500000（入力層の値 × 重み の和）\n"
              "活性値 = 1 / (1 + exp(-u)) = 1 / (1 + exp(-(1.2500000))) = 0.7772999\n"
              "大きい項（入力層の値 × 重み）:\n"
              "  入力層 2: 0.5000000 × 2.0000000 = 1.0000000\n"
              "  入力層 1: 1.0000000 × 0.2500000 = 0.2500000");
}

// Terms are ordered by magnitude and not by sign, so -1.55 stands above 0.5. Products use the
// unrounded hidden value: the printed 0.7772999 times 2 would give 1.5545998, but the text says
// 1.5545997.
TEST_F(SmallNetwork, OutputNeuronTakesTheHiddenValuesAsItsSenders) {
    EXPECT_EQ(ExplainOutput(m, 0),
              "出力層のニューロン 1  活性値 0.2961229\n"
              "重み付き和 u = -0.8658294（中間層の値 × 重み の和）\n"
              "活性値 = 1 / (1 + exp(-u)) = 1 / (1 + exp(-(-0.8658294))) = 0.2961229\n"
              "大きい項（中間層の値 × 重み）:\n"
              "  中間層 2: 0.7772999 × -2.0000000 = -1.5545997\n"
              "  中間層 1: 0.5000000 × 1.0000000 = 0.5000000\n"
              "  中間層 3: 0.3775407 × 0.5000000 = 0.1887703");
}

TEST(Explanations, OnlyTheLargestTermsAreListed) {
    MainModule m;  // 4 inputs, 8 hidden
    m.MatrixHiddenUpper = 0;
    m.MatrixInputUpper = 6;
    // Seven terms of 0.125, 0.25 and so on up to 0.875. The five largest belong to inputs 7 down
    // to 3, and the remaining two are only counted in the last line.
    for (std::size_t i = 0; i < 7; ++i) {
        m.MatrixInputLayer[i] = 1.0;
        m.MatrixInputHiddenWeight[0][i] = 0.125 * static_cast<double>(i + 1);
    }
    CalculateInputHidden(m);
    const std::string text = ExplainHidden(m, 0);
    EXPECT_NE(text.find("  入力層 7: 1.0000000 × 0.8750000 = 0.8750000\n  入力層 6:"), std::string::npos) << text;
    EXPECT_NE(text.find("  入力層 3: 1.0000000 × 0.3750000 = 0.3750000\n  ほか 2 項"), std::string::npos) << text;
    EXPECT_EQ(text.find("入力層 2:"), std::string::npos) << text;
}

// Terms that no longer add up to the stored sum are not shown.
struct StaleCase {
    const char* name;
    void (*change)(MainModule&);
    bool hidden;  // which neuron is explained: hidden 2 or output 1
    const char* senders;
};

// The fixture's SetUp has already stored the sums when the test body applies the case's change, so
// the change always comes after the calculation.
class StaleSum : public SmallNetwork, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleSum, SaysSoInsteadOfShowingTerms) {
    const StaleCase& c = GetParam();
    c.change(m);
    // The stored sum is still printed, since it is what the neuron was computed from. Only the
    // list of terms is replaced by the notice naming which values may have changed.
    const std::string text = c.hidden ? ExplainHidden(m, 1) : ExplainOutput(m, 0);
    EXPECT_NE(text.find(std::string("この和を求めた後で重みか") + c.senders + "の値が変わりました。"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("重み付き和 u = "), std::string::npos) << text;
    EXPECT_EQ(text.find("大きい項"), std::string::npos) << text;
}

// The last-bit case rules out a tolerance in the comparison: the next double after 2.0 is 2 +
// 2^-51, halved by the input 0.5 it adds 2^-52, and that is exactly one step of a double at 1.25.
// The sum differs by the least amount possible and must still count as stale.
INSTANTIATE_TEST_SUITE_P(
    Changes, StaleSum,
    ::testing::Values(
        StaleCase{"WeightChanged", [](MainModule& m) { m.MatrixInputHiddenWeight[1][0] = 0.3; }, true,
                  texts::kInputLayerCaption},
        StaleCase{"WeightChangedInTheLastBit",
                  [](MainModule& m) { m.MatrixInputHiddenWeight[1][1] = std::nextafter(2.0, 3.0); }, true,
                  texts::kInputLayerCaption},
        StaleCase{"InputClicked", [](MainModule& m) { m.MatrixInputLayer[1] = 1.0; }, true, texts::kInputLayerCaption},
        StaleCase{"HiddenOutputWeightChanged", [](MainModule& m) { m.MatrixHiddenOutputWeight[0][2] = 0.0; }, false,
                  texts::kHiddenLayerCaption},
        StaleCase{"HiddenValueRecomputed",
                  [](MainModule& m) {
                      // Only the hidden layer is calculated again here. Output neuron 1 keeps the
                      // sum made from the earlier hidden values, so its terms no longer add up.
                      m.MatrixInputLayer[0] = 0.0;
                      CalculateInputHidden(m);
                  },
                  false, texts::kHiddenLayerCaption}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The sigmoid of a sum of 0 is 0.5, yet the stored activation is 0. The mismatch shows that no
// forward pass has run, and the terms are left out.
TEST(Explanations, AValueNotComputedFromItsSumSaysSo) {
    MainModule m;  // nothing calculated: activations and sums are 0
    const std::string text = ExplainHidden(m, 0);
    EXPECT_NE(text.find("この値は今の重み付き和 u = 0.0000000 から求めたものではありません。"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("大きい項"), std::string::npos) << text;
}

TEST_F(SmallNetwork, InputSaysHowAClickChangesIt) {
    EXPECT_EQ(ExplainInput(m, 1),
              "入力層のニューロン 2\n値 0.5000000\n"
              "クリックするかスペースキーを押すと 1 と 0 が切り替わります（1 以外の値は 1 になります）。");
}

TEST_F(SmallNetwork, ResultComparesTheOutputWithTheThreshold) {
    // Output 1 has the sum 0.125 * 0.5 + 0.25 * 0.7772999 - 0.5 * 0.3775407 = 0.0680546, giving
    // 0.5170071 and so result 1, while output 0 stays below 0.5.
    EXPECT_EQ(ExplainResult(m, 0),
              "結果 1（出力層のニューロン 1 を閾値で 0 か 1 にしたもの）\n"
              "出力 0.2961229 < 閾値 0.5 なので 0");
    EXPECT_EQ(ExplainResult(m, 1),
              "結果 2（出力層のニューロン 2 を閾値で 0 か 1 にしたもの）\n"
              "出力 0.5170071 ≥ 閾値 0.5 なので 1");
    m.Threshold = 0.6;  // changed on the settings page, not yet applied by a forward pass
    // The explanation compares with the threshold as it is now, 0.6, and gets 0. The stored result
    // is still 1 from the earlier pass, so the text adds that it is out of date.
    const std::string text = ExplainResult(m, 1);
    EXPECT_NE(
        text.find(
            "出力 0.5170071 < 閾値 0.6 なので 0\n表示の結果 1.0000000 は、閾値か出力が変わる前に求めたものです。"),
        std::string::npos)
        << text;
}

// Where the teach value comes from, or why the cell is blank.
struct TeachCase {
    const char* name;
    bool study, teach;
    const char* studyRows;  // one value per row (a 1-column file)
    int teachRows;
    double input;
    const char* expected;
};

class TeachCell : public ::testing::TestWithParam<TeachCase> {};

// What every blank teach cell adds.
const char* const kUsedValue =
    "\n学習に使われる教師信号の値は 1.0000000 です。\nクリックするかスペースキーを押すと 1 と 0 が切り替わります。";

TEST_P(TeachCell, SaysWhereItsValueCameFrom) {
    // One input and one output neuron are enough. The lookup compares the input with the study
    // rows and takes the teach value from the same row, and its outcome selects the expected
    // sentence.
    const TeachCase& c = GetParam();
    MainModule m;
    m.MatrixInputUpper = 0;
    m.MatrixOutputUpper = 0;
    m.StudyDataLoaded = c.study;
    m.TeachDataLoaded = c.teach;
    const std::string rows = c.studyRows;
    m.MatrixStudyData.RowUpper = static_cast<Index16>(rows.size() - 1);
    m.MatrixStudyData.Values.clear();
    // Each character is one row of a single column, so "0110" gives the values 0, 1, 1, 0.
    for (char digit : rows) m.MatrixStudyData.Values.push_back(digit - '0');
    m.MatrixTeachData.RowUpper = static_cast<Index16>(c.teachRows - 1);
    m.MatrixTeachData.Values.assign(static_cast<std::size_t>(c.teachRows), 0.25);
    // The value used in learning, 1.0, differs from the 0.25 in the teach file, so the two cannot
    // be mistaken for each other in the text.
    m.MatrixTeachLayer[0] = 1.0;
    m.MatrixInputLayer[0] = c.input;
    const TeachLookup lookup = LookUpTeachSignal(m);  // as the layer page's refresh does
    const bool found = lookup.outcome == TeachLookup::Outcome::Found;
    EXPECT_EQ(ExplainTeach(m, lookup, 0), std::string("教師信号 1\n") + c.expected + (found ? "" : kUsedValue));
}

// In "0110" the input 1 matches rows 2 and 3, and the first one wins. In the cases without data or
// with unequal row counts the input does match a study row, so the blank can come only from the
// reason named. With 2 study rows and 3 teach rows, even a match in row 1 gives no value.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, TeachCell,
    ::testing::Values(
        TeachCase{"FirstMatchingRow", true, true, "0110", 4, 1.0,
                  "今の入力が学習データの 2 行目と一致したので、\n教師信号データの 2 行目の値 0.2500000 です。"},
        TeachCase{"NoStudyData", false, true, "0", 1, 0.0, "学習データが読み込まれていないので空欄です。"},
        TeachCase{"NoTeachData", true, false, "0", 1, 0.0, "教師信号データが読み込まれていないので空欄です。"},
        TeachCase{"RowCountsDiffer", true, true, "00", 3, 0.0,
                  "学習データと教師信号データの行数が異なるので空欄です。"},
        TeachCase{"NoMatchingRow", true, true, "00", 2, 1.0, "今の入力と一致する学習データの行がないので空欄です。"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The receiving neuron is passed before the sending one, while the text names the sender first.
// The change is new minus old: 0.25 - 0.125 = +0.125 and -0.5 - 0.25 = -0.75. An absent old value
// is told apart from an equal one.
TEST(Explanations, WeightNamesItsNeuronsAndItsChangeSinceLastShown) {
    EXPECT_EQ(ExplainWeight(WeightLink::InputHidden, 2, 0, 0.25, 0.125),
              "入力層のニューロン 1 から中間層のニューロン 3 への重み\n値 0.2500000\n"
              "前回の表示からの変化 +0.1250000（前回 0.1250000）");
    EXPECT_EQ(ExplainWeight(WeightLink::HiddenOutput, 0, 7, -0.5, 0.25),
              "中間層のニューロン 8 から出力層のニューロン 1 への重み\n値 -0.5000000\n"
              "前回の表示からの変化 -0.7500000（前回 0.2500000）");
    EXPECT_EQ(ExplainWeight(WeightLink::HiddenOutput, 0, 0, 0.5, 0.5),
              "中間層のニューロン 1 から出力層のニューロン 1 への重み\n値 0.5000000\n前回の表示から変わっていません。");
    EXPECT_EQ(ExplainWeight(WeightLink::InputHidden, 0, 0, 0.5, std::nullopt),
              "入力層のニューロン 1 から中間層のニューロン 1 への重み\n値 0.5000000\n前回の表示にはなかった重みです。");
}

TEST(Explanations, DataCellNamesItsFileRowAndColumn) {
    // Row 2 and column 0 read as row 3 and column 1. With an empty file name the bracketed file
    // part is dropped.
    EXPECT_EQ(ExplainDataCell(true, "xor-study.csv", 2, 0), "学習データ（ファイル xor-study.csv）\n3 行目、1 列目");
    EXPECT_EQ(ExplainDataCell(false, "", 0, 4), "教師信号データ\n1 行目、5 列目");
}

}  // namespace
}  // namespace kalimora
