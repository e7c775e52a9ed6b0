#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>

#include "engine/activation.h"
#include "engine/index.h"
#include "engine/learning_history.h"
#include "engine/weights.h"
#include "network_fixture.h"
#include "support/message_names.h"

namespace kalimora {
namespace {

class WeightsTest : public testing::NetworkTest {
protected:
    // The 2-3-2 network of the forward test, after both forward passes.
    void SetUpTwoThreeTwo() {
        SetTwoThreeTwo();
        CalculateInputHidden(m);
        CalculateHiddenOutput(m);
    }
};

// Expected values worked out with plain double arithmetic, one operation at a
// time from left to right as the update does, each result rounded to a
// double: a weight gains eta*(t-y)*f'(s)*z, with f'(s) = y*(1-y), and the
// input-hidden update reads the hidden-output weights as just corrected.
// The decimals are those doubles to 10 digits; the hex literal is exact.
TEST_F(WeightsTest, OneOneOneBackwardStepIsExact) {
    SetSizes(1, 1, 1);
    m.MatrixInputLayer[0] = 1.0;
    m.MatrixTeachLayer[0] = 1.0;
    m.MatrixInputHiddenWeight[0][0] = 0.5;
    m.MatrixHiddenOutputWeight[0][0] = -0.25;
    CalculateInputHidden(m);
    CalculateHiddenOutput(m);
    // As in forward_test.cpp: hidden sum 0.5, z = f(0.5) = 0.6224593312,
    // output sum -0.25*z = -0.1556148328, y = f(-0.1556148328) = 0.4611746098.

    UpdateOutputHiddenWeight(m);
    // eta*(t-y) = 0.2*(1 - 0.4611746098) = 0.2*0.5388253902 = 0.107765078
    // *f'(s) = 0.107765078*0.2484925891 = 0.02677882326
    // *z = 0.02677882326*0.6224593312 = 0.01666872841
    // -0.25 + 0.01666872841 = -0.2333312716
    EXPECT_EQ(m.MatrixHiddenOutputWeight[0][0], -0x1.dddcc924c263bp-3);
    UpdateHiddenInputWeight(m);
    // error e = (t-y)*f'(s)*w = 0.5388253902*0.2484925891*-0.2333312716 = -0.03124168441
    // eta*e*f'(0.5)*x = 0.2*-0.03124168441*0.2350037122*1 = -0.001468382362,
    //   with f'(0.5) = z*(1-z) = 0.6224593312*0.3775406688 = 0.2350037122
    // 0.5 + -0.001468382362 = 0.4985316176
    EXPECT_EQ(m.MatrixInputHiddenWeight[0][0], 0x1.fe7f12871a681p-2);
    EXPECT_TRUE(window.events.empty());
}

// The same arithmetic for the 2-3-2 network. From its forward pass
// (forward_test.cpp): z = 0.5621765009, 0.6513548647, 0.2814056074 with
// f'(hidden sum) = z*(1-z) = 0.2461340827, 0.2270917049, 0.2022164915;
// y = 0.5986048014, 0.4935994643 for t = 1, 0 with f'(s) = 0.2402770931,
// 0.2499590331.
TEST_F(WeightsTest, TwoThreeTwoBackwardStepIsExact) {
    SetUpTwoThreeTwo();
    UpdateOutputHiddenWeight(m);
    UpdateHiddenInputWeight(m);

    // Output o's row gains eta*(t-y)*f'(s) times each z:
    //   o = 0: 0.2*(1 - 0.5986048014)*0.2402770931 = 0.08027903972*0.2402770931 = 0.01928921431
    //   o = 1: 0.2*(0 - 0.4935994643)*0.2499590331 = -0.09871989286*0.2499590331 = -0.02467592897
    const double who[2][3] = {
        {0x1.058d56591d523p-1,    // 0.5 + 0.01928921431*0.5621765009 = 0.5 + 0.010843943 = 0.510843943
         -0x1.e644c7e132fa7p-3,   // -0.25 + 0.01928921431*0.6513548647 = -0.25 + 0.01256412357 = -0.2374358764
         0x1.0163bc4a35568p+0},   // 1 + 0.01928921431*0.2814056074 = 1 + 0.005428093068 = 1.005428093
        {-0x1.871a42b60ceb5p-1,   // -0.75 + -0.02467592897*0.5621765009 = -0.75 + -0.0138722274 = -0.7638722274
         0x1.ef8a9d90a847cp-2,    // 0.5 + -0.02467592897*0.6513548647 = 0.5 + -0.01607278637 = 0.4839272136
         0x1.f1c75f8217a51p-3}};  // 0.25 + -0.02467592897*0.2814056074 = 0.25 + -0.006943944781 = 0.2430560552
    // Hidden h's error sums (t-y)*f'(s)*w over the outputs, w the corrected
    // weights above, where (t-y)*f'(s) = 0.4013951986*0.2402770931 = 0.09644607153
    // for o = 0 and -0.4935994643*0.2499590331 = -0.1233796449 for o = 1:
    //   h = 0: 0.09644607153*0.510843943 + -0.1233796449*-0.7638722274
    //          = 0.04926889147 + 0.09424628413 = 0.1435151756
    //   h = 1: 0.09644607153*-0.2374358764 + -0.1233796449*0.4839272136
    //          = -0.02289975752 + -0.05970676775 = -0.08260652527
    //   h = 2: 0.09644607153*1.005428093 + -0.1233796449*0.2430560552
    //          = 0.09696958978 + -0.02998816977 = 0.06698142001
    // and row h gains eta*e*f'(hidden sum) times each input (1, then 0.5):
    //   h = 0: 0.2*0.1435151756 = 0.02870303512, *0.2461340827 = 0.007064795221
    //   h = 1: 0.2*-0.08260652527 = -0.01652130505, *0.2270917049 = -0.003751851333
    //   h = 2: 0.2*0.06698142001 = 0.013396284, *0.2022164915 = 0.00270894955
    const double wih[3][2] = {
        {0x1.039dff30da261p-1,    // 0.5 + 0.007064795221*1 = 0.5070647952
         -0x1.fc6200cf25d9fp-2},  // -0.5 + 0.007064795221*0.5 = -0.5 + 0.00353239761 = -0.4964676024
        {0x1.f850f309d0964p-3,    // 0.25 + -0.003751851333*1 = 0.2462481487
         0x1.7f0a1e613a12dp-1},   // 0.75 + -0.003751851333*0.5 = 0.75 + -0.001875925666 = 0.7481240743
        {-0x1.fe9ceebc8c9eap-1,   // -1 + 0.00270894955*1 = -0.9972910504
         0x1.02c62286e6c2dp-3}};  // 0.125 + 0.00270894955*0.5 = 0.125 + 0.001354474775 = 0.1263544748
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
    // The weight from hidden neuron 2 to output 1 starts at 0.25 and gains
    // the same step each time, as no forward pass changes y or s between:
    // eta*(t-y)*f'(s)*z = 0.2*(0 - 0.4935994643)*0.2499590331*0.2814056074
    //   = -0.09871989286*0.2499590331*0.2814056074 = -0.02467592897*0.2814056074
    //   = -0.006943944781 (-0x1.c7140fbd0b5e5p-8)
    UpdateOutputHiddenWeight(m);
    EXPECT_EQ(m.MatrixHiddenOutputWeight[1][2], 0x1.f1c75f8217a51p-3);  // 0.25 + -0.006943944781 = 0.2430560552
    UpdateOutputHiddenWeight(m);
    EXPECT_EQ(m.MatrixHiddenOutputWeight[1][2], 0x1.e38ebf042f4a2p-3);  // 0.2430560552 + -0.006943944781 = 0.2361121104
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

    EXPECT_EQ(UpdateOutputHiddenWeight(m).Error(), Message::OutputHiddenUpdateOverflow);

    EXPECT_EQ(window.Errors(), std::vector<std::string>{"OutputHiddenUpdateOverflow"});
    for (std::size_t h = 0; h < 3; ++h) EXPECT_NE(m.MatrixHiddenOutputWeight[0][h], before[0][h]);  // row 0 done
    EXPECT_NE(m.MatrixHiddenOutputWeight[1][0], before[1][0]);
    EXPECT_EQ(m.MatrixHiddenOutputWeight[1][1], before[1][1]);  // the failing element keeps its value
    EXPECT_EQ(m.MatrixHiddenOutputWeight[1][2], before[1][2]);  // never reached
}

TEST_F(WeightsTest, DerivativeOverflowStopsTheUpdateBeforeAnyWrite) {
    SetUpTwoThreeTwo();
    m.MatrixHiddenSum[1] = -800.0;  // f'(-800) overflows inside exp
    const WeightMatrix before = m.MatrixInputHiddenWeight;

    EXPECT_EQ(UpdateHiddenInputWeight(m).Error(), Message::HiddenInputUpdateOverflow);

    EXPECT_EQ(window.Errors(), std::vector<std::string>{"HiddenInputUpdateOverflow"});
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
    EXPECT_EQ(window.Errors().front(), "HiddenOutputOverflow");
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
    EXPECT_NE(w[150][150], 0.0);                            // far outside the default sizes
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

// The error of the row in the input and teach layers at the module's weights:
// half the sum over the outputs of (t - y)^2, what a pass adds up row by row.
double RowError(const MainModule& m) {
    ForwardScratch scratch;
    EXPECT_TRUE(ForwardAt(m, std::span(m.MatrixInputLayer).first(CountTo(m.MatrixInputUpper)), scratch));
    double squares = 0.0;
    for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o)
        squares += MissSquare(m.MatrixTeachLayer[o], scratch.output[o]);
    return 0.5 * squares;
}

// Back-propagation is gradient descent on that error: each weight moves by
// eta times the error's slope along it, downhill, the slope measured here by
// central differences. The input-hidden step reads the hidden-output weights
// as just corrected, which is a difference of the order of eta; a small eta
// keeps it well inside the tolerance.
TEST_F(WeightsTest, ABackwardStepMovesEveryWeightDownTheErrorsGradient) {
    SetSizes(3, 4, 2);
    m.Random.Seed(11);
    ResetInputHiddenWeight(m);
    ResetHiddenOutputWeight(m);
    SetVector(m.MatrixInputLayer, {1.0, 0.25, -0.5});
    SetVector(m.MatrixTeachLayer, {1.0, 0.0});
    constexpr double kEta = 1e-4, kDelta = 1e-6;
    m.WeightCoefficient = kEta;
    ASSERT_TRUE(CalculateInputHidden(m));
    ASSERT_TRUE(CalculateHiddenOutput(m));
    const auto before = std::make_unique<MainModule>(m);
    ASSERT_TRUE(UpdateOutputHiddenWeight(m));
    ASSERT_TRUE(UpdateHiddenInputWeight(m));

    const struct {
        const char* name;
        WeightMatrix MainModule::*weights;
        int rows, columns;
    } matrices[] = {{"hidden-output", &MainModule::MatrixHiddenOutputWeight, 2, 4},
                    {"input-hidden", &MainModule::MatrixInputHiddenWeight, 4, 3}};
    const auto probe = std::make_unique<MainModule>(*before);
    for (const auto& matrix : matrices) {
        for (std::size_t r = 0; r < ToIndex(matrix.rows); ++r) {
            for (std::size_t c = 0; c < ToIndex(matrix.columns); ++c) {
                double& w = ((*probe).*matrix.weights)[r][c];
                const double start = w;
                w = start + kDelta;
                const double above = RowError(*probe);
                w = start - kDelta;
                const double below = RowError(*probe);
                w = start;
                const double slope = (above - below) / (2 * kDelta);
                const double step = (m.*matrix.weights)[r][c] - (before.get()->*matrix.weights)[r][c];
                EXPECT_NEAR(step, -kEta * slope, 1e-3 * std::abs(kEta * slope) + 1e-13)
                    << matrix.name << " [" << r << "][" << c << "]";
            }
        }
    }
    EXPECT_LT(RowError(m), RowError(*before));
}

}  // namespace
}  // namespace kalimora
