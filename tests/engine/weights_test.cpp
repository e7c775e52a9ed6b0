#include <gtest/gtest.h>

#include "engine/activation.h"
#include "engine/weights.h"
#include "network_fixture.h"

namespace kalimora {
namespace {

class WeightsTest : public testing::NetworkTest {
protected:
    // The 2-3-2 network of the forward test, after both forward passes.
    void SetUpTwoThreeTwo() {
        SetSizes(2, 3, 2);
        SetVector(m.MatrixInputLayer, {1.0, 0.5});
        SetVector(m.MatrixTeachLayer, {1.0, 0.0});
        SetRow(m.MatrixInputHiddenWeight, 0, {0.5, -0.5});
        SetRow(m.MatrixInputHiddenWeight, 1, {0.25, 0.75});
        SetRow(m.MatrixInputHiddenWeight, 2, {-1.0, 0.125});
        SetRow(m.MatrixHiddenOutputWeight, 0, {0.5, -0.25, 1.0});
        SetRow(m.MatrixHiddenOutputWeight, 1, {-0.75, 0.5, 0.25});
        CalculateInputHidden(m);
        CalculateHiddenOutput(m);
    }
};

// Expected values worked out with plain double arithmetic: each step is
// eta*(t-y)*f'(s)*z from left to right, and the input-hidden update reads
// the hidden-output weights as just corrected.
TEST_F(WeightsTest, OneOneOneBackwardStepIsExact) {
    SetSizes(1, 1, 1);
    m.MatrixInputLayer[0] = 1.0;
    m.MatrixTeachLayer[0] = 1.0;
    m.MatrixInputHiddenWeight[0][0] = 0.5;
    m.MatrixHiddenOutputWeight[0][0] = -0.25;
    CalculateInputHidden(m);
    CalculateHiddenOutput(m);

    UpdateOutputHiddenWeight(m);
    EXPECT_EQ(m.MatrixHiddenOutputWeight[0][0], -0x1.dddcc924c263bp-3);
    UpdateHiddenInputWeight(m);
    EXPECT_EQ(m.MatrixInputHiddenWeight[0][0], 0x1.fe7f12871a681p-2);
    EXPECT_TRUE(window.events.empty());
}

TEST_F(WeightsTest, TwoThreeTwoBackwardStepIsExact) {
    SetUpTwoThreeTwo();
    UpdateOutputHiddenWeight(m);
    UpdateHiddenInputWeight(m);

    const double who[2][3] = {{0x1.058d56591d523p-1, -0x1.e644c7e132fa7p-3, 0x1.0163bc4a35568p+0},
                              {-0x1.871a42b60ceb5p-1, 0x1.ef8a9d90a847cp-2, 0x1.f1c75f8217a51p-3}};
    const double wih[3][2] = {{0x1.039dff30da261p-1, -0x1.fc6200cf25d9fp-2},
                              {0x1.f850f309d0964p-3, 0x1.7f0a1e613a12dp-1},
                              {-0x1.fe9ceebc8c9eap-1, 0x1.02c62286e6c2dp-3}};
    for (std::size_t o = 0; o < 2; ++o)
        for (std::size_t h = 0; h < 3; ++h) EXPECT_EQ(m.MatrixHiddenOutputWeight[o][h], who[o][h]) << o << "," << h;
    for (std::size_t h = 0; h < 3; ++h)
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(m.MatrixInputHiddenWeight[h][i], wih[h][i]) << h << "," << i;
    // Nothing outside the sizes moved.
    EXPECT_EQ(m.MatrixHiddenOutputWeight[0][3], 0.0);
    EXPECT_EQ(m.MatrixInputHiddenWeight[3][0], 0.0);
}

TEST_F(WeightsTest, TeachEqualToOutputChangesNoWeight) {
    SetUpTwoThreeTwo();
    m.MatrixTeachLayer = m.MatrixOutputLayer;
    const WeightMatrix ih = m.MatrixInputHiddenWeight, ho = m.MatrixHiddenOutputWeight;
    UpdateOutputHiddenWeight(m);
    UpdateHiddenInputWeight(m);
    EXPECT_EQ(m.MatrixInputHiddenWeight, ih);
    EXPECT_EQ(m.MatrixHiddenOutputWeight, ho);
}

TEST_F(WeightsTest, UpdatingTwiceWithoutForwardPassAppliesTheSameStepTwice) {
    SetUpTwoThreeTwo();
    const double before = m.MatrixHiddenOutputWeight[1][2];
    UpdateOutputHiddenWeight(m);
    const double once = m.MatrixHiddenOutputWeight[1][2];
    UpdateOutputHiddenWeight(m);
    const double step = m.WeightCoefficient * (m.MatrixTeachLayer[1] - m.MatrixOutputLayer[1]) *
                        SigmoidDerivative(m.MatrixOutputSum[1]) * m.MatrixHiddenLayer[2];
    EXPECT_EQ(once, before + step);
    EXPECT_EQ(m.MatrixHiddenOutputWeight[1][2], once + step);
}

TEST_F(WeightsTest, HiddenInputUpdateReadsTheCorrectedHiddenOutputWeights) {
    SetUpTwoThreeTwo();
    SetSizes(2, 3, 1);
    CalculateHiddenOutput(m);
    auto corrected_first = std::make_unique<MainModule>(m);
    auto corrected_second = std::make_unique<MainModule>(m);

    UpdateOutputHiddenWeight(*corrected_first);
    UpdateHiddenInputWeight(*corrected_first);
    UpdateHiddenInputWeight(*corrected_second);
    UpdateOutputHiddenWeight(*corrected_second);

    EXPECT_EQ(corrected_first->MatrixHiddenOutputWeight, corrected_second->MatrixHiddenOutputWeight);
    EXPECT_NE(corrected_first->MatrixInputHiddenWeight, corrected_second->MatrixInputHiddenWeight);
}

TEST_F(WeightsTest, OutputHiddenOverflowKeepsTheWeightsAlreadyCorrected) {
    SetUpTwoThreeTwo();
    m.WeightCoefficient = 100.0;
    m.MatrixHiddenOutputWeight[1][1] = 1.7e308;  // the next step pushes it past the double range
    m.MatrixTeachLayer[1] = 1e306;
    const WeightMatrix before = m.MatrixHiddenOutputWeight;

    UpdateOutputHiddenWeight(m);

    EXPECT_EQ(window.Errors(), std::vector<std::string>{kOutputHiddenUpdateErrorText});
    for (std::size_t h = 0; h < 3; ++h) EXPECT_NE(m.MatrixHiddenOutputWeight[0][h], before[0][h]);  // row 0 done
    EXPECT_NE(m.MatrixHiddenOutputWeight[1][0], before[1][0]);
    EXPECT_EQ(m.MatrixHiddenOutputWeight[1][1], before[1][1]);  // the failing element keeps its value
    EXPECT_EQ(m.MatrixHiddenOutputWeight[1][2], before[1][2]);  // never reached
}

TEST_F(WeightsTest, DerivativeOverflowStopsTheUpdateBeforeAnyWrite) {
    SetUpTwoThreeTwo();
    m.MatrixHiddenSum[1] = -800.0;  // f'(-800) overflows inside exp
    const WeightMatrix before = m.MatrixInputHiddenWeight;

    UpdateHiddenInputWeight(m);

    EXPECT_EQ(window.Errors(), std::vector<std::string>{kHiddenInputUpdateErrorText});
    EXPECT_NE(m.MatrixInputHiddenWeight[0][0], before[0][0]);  // hidden neuron 0 was corrected
    EXPECT_EQ(m.MatrixInputHiddenWeight[1][0], before[1][0]);
    EXPECT_EQ(m.MatrixInputHiddenWeight[2][0], before[2][0]);
}

TEST_F(WeightsTest, LargeCoefficientMakesALaterForwardPassOverflow) {
    SetSizes(1, 1, 1);
    m.WeightCoefficient = 100.0;
    m.MatrixInputLayer[0] = 1.0;
    m.MatrixTeachLayer[0] = -1000.0;  // strongly wrong outputs
    m.MatrixInputHiddenWeight[0][0] = 0.5;
    m.MatrixHiddenOutputWeight[0][0] = 0.5;
    for (int step = 0; step < 3; ++step) {
        CalculateInputHidden(m);
        CalculateHiddenOutput(m);
        UpdateOutputHiddenWeight(m);
        UpdateHiddenInputWeight(m);
    }
    ASSERT_FALSE(window.Errors().empty());
    EXPECT_EQ(window.Errors().front(), kHiddenOutputErrorText);
}

TEST_F(WeightsTest, ResetFillsTheWholeMatrixInMinusOneToOne) {
    m.Random.Seed(11);
    ResetInputHiddenWeight(m);
    const WeightMatrix& w = m.MatrixInputHiddenWeight;
    double lowest = 1.0, highest = -1.0;
    for (std::size_t a = 0; a < 200; ++a)
        for (std::size_t b = 0; b < 200; ++b) {
            lowest = std::min(lowest, w[a][b]);
            highest = std::max(highest, w[a][b]);
        }
    EXPECT_GE(lowest, -1.0);
    EXPECT_LT(highest, 1.0);
    EXPECT_LT(lowest, -0.99);  // the range is really used
    EXPECT_GT(highest, 0.99);
    EXPECT_NE(w[150][150], 0.0);  // far outside the default sizes
    EXPECT_EQ(m.MatrixHiddenOutputWeight, WeightMatrix{});  // the other matrix is untouched
}

TEST_F(WeightsTest, ResetDrawsRowByRowFromTheGenerator) {
    m.Random.Seed(5);
    ResetHiddenOutputWeight(m);
    RandomGenerator replay;
    replay.Seed(5);
    EXPECT_EQ(m.MatrixHiddenOutputWeight[0][0], 2.0 * replay.Next() - 1.0);
    EXPECT_EQ(m.MatrixHiddenOutputWeight[0][1], 2.0 * replay.Next() - 1.0);
}

}  // namespace
}  // namespace kalimora
