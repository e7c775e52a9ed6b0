/*
 * Checks the forward pass of a small layered network, from the logistic of a single neuron up to
 * whole passes. The tests set sizes, inputs and weights on the fixture's module, run the
 * input-to-hidden pass and then the hidden-to-output pass, which reads the hidden values the first
 * one stored, and compare with exact equality. Tests of failing passes also look at what was
 * already written, what kept its old value and which messages reached the window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/activation.h"
#include "engine/neuron.h"
#include "engine/weights.h"
#include "network_fixture.h"
#include "support/message_names.h"

namespace kalimora {
namespace {

using testing::NetworkTest;

// The logistic of one neuron: its value, or false with the activation
// untouched where exp(-x) leaves the finite range.
TEST(LogisticTest, KnownValuesAndOverflow) {
    // Lies outside the logistic's range of 0 to 1, so no computed activation can be mistaken for
    // it.
    constexpr double kUntouched = 7.0;
    const struct {
        double x;
        bool taken;
        double activation;
    } cases[] = {
        {0.0, true, 0.5},
        {800.0, true, 1.0},  // exp(-800) underflows to 0
        {0.5, true, 0x1.3eb2fd4d34391p-1},
        {-710.0, false, kUntouched},
        {-800.0, false, kUntouched},
        {std::numeric_limits<double>::quiet_NaN(), false, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Set anew for each case, so a value left by an earlier case cannot pass for this one's.
        double activation = kUntouched;
        EXPECT_EQ(TakeLogistic(c.x, activation), c.taken);
        EXPECT_EQ(activation, c.activation);
    }
    double tiny = 0.0;
    // exp(709) is about 8.2e307, just under the largest double of about 1.8e308, so the activation
    // is tiny but above 0; exp(710) no longer fits.
    EXPECT_TRUE(TakeLogistic(-709.0, tiny));  // exp(709) is still finite
    EXPECT_GT(tiny, 0.0);
    double half = 0.0;
    ASSERT_TRUE(TakeLogistic(0.0, half));
    // The slope is worked out from the activation, not from the sum that produced it.
    EXPECT_EQ(LogisticSlope(half), 0.25);  // 0.5 * (1 - 0.5)
}

class ForwardTest : public NetworkTest {};

TEST_F(ForwardTest, ZeroWeightsGiveOneHalfEverywhereAndResultOne) {
    // No weight is set here: the test relies on the fixture starting with zero weights and a
    // threshold of 0.5.
    SetVector(m.MatrixInputLayer, {1.0, 0.0, 1.0, 1.0});
    EXPECT_TRUE(CalculateInputHidden(m));
    EXPECT_TRUE(CalculateHiddenOutput(m));
    for (std::size_t h = 0; h < 8; ++h) EXPECT_EQ(m.MatrixHiddenLayer[h], 0.5);
    for (std::size_t o = 0; o < 4; ++o) {
        EXPECT_EQ(m.MatrixOutputLayer[o], 0.5);
        EXPECT_EQ(m.MatrixResultLayer[o], 1.0);  // equal to the threshold gives 1
    }
    EXPECT_TRUE(window.events.empty());
}

TEST_F(ForwardTest, AllZeroInputGivesHiddenOneHalfWhateverTheWeights) {
    m.Random.Seed(7);
    ResetInputHiddenWeight(m);
    CalculateInputHidden(m);
    for (std::size_t h = 0; h < 8; ++h) {
        // Each product is a weight times 0, so the seed cannot affect the sum.
        EXPECT_EQ(m.MatrixHiddenSum[h], 0.0);
        EXPECT_EQ(m.MatrixHiddenLayer[h], 0.5);
    }
}

TEST_F(ForwardTest, ThresholdComparesAtOrAbove) {
    SetSizes(1, 1, 1);
    // Setting the hidden value directly lets the output pass run without the input-to-hidden pass.
    m.MatrixHiddenLayer[0] = 1.0;
    m.MatrixHiddenOutputWeight[0][0] = 0.5;
    CalculateHiddenOutput(m);
    const double activation = m.MatrixOutputLayer[0];

    // The same weights and hidden value give the same activation bit for bit, so this run compares
    // two equal numbers.
    m.Threshold = activation;
    CalculateHiddenOutput(m);
    EXPECT_EQ(m.MatrixResultLayer[0], 1.0);

    // The next double above the activation is the smallest threshold that must turn the result to
    // 0.
    m.Threshold = std::nextafter(activation, 2.0);
    CalculateHiddenOutput(m);
    EXPECT_EQ(m.MatrixResultLayer[0], 0.0);
}

// Expected values worked out with plain double arithmetic, one operation at a
// time in the order the passes use.
TEST_F(ForwardTest, OneOneOneNetworkIsExactAndUsesOnlyIndexZero) {
    SetSizes(1, 1, 1);
    // Comes before the values below are set, because filling afterwards would overwrite the
    // layers.
    FillWithSentinel(42.0);
    m.MatrixInputLayer[0] = 1.0;
    m.MatrixInputHiddenWeight[0][0] = 0.5;
    m.MatrixHiddenOutputWeight[0][0] = -0.25;
    // The first index is the receiving neuron and the second the sending one, so this is input 1
    // into hidden 0, and the next line is hidden 0 into output 1.
    m.MatrixInputHiddenWeight[0][1] = 1e300;  // outside the sizes: never read
    m.MatrixHiddenOutputWeight[1][0] = 1e300;

    CalculateInputHidden(m);
    CalculateHiddenOutput(m);

    EXPECT_EQ(m.MatrixHiddenSum[0], 0.5);                     // 0 + 0.5 * 1
    EXPECT_EQ(m.MatrixHiddenLayer[0], 0x1.3eb2fd4d34391p-1);  // 1 / (1 + exp(-0.5))
    // Multiplying by -0.25 changes only the sign and the exponent, so the digits match the hidden
    // value's.
    EXPECT_EQ(m.MatrixOutputSum[0], -0x1.3eb2fd4d34391p-3);   // 0 + -0.25 * z
    EXPECT_EQ(m.MatrixOutputLayer[0], 0x1.d83e282a9a4b4p-2);
    EXPECT_EQ(m.MatrixResultLayer[0], 0.0);  // 0.4613 < 0.5
    for (const LayerVector* v :
         {&m.MatrixHiddenSum, &m.MatrixHiddenLayer, &m.MatrixOutputSum, &m.MatrixOutputLayer, &m.MatrixResultLayer}) {
        EXPECT_EQ((*v)[1], 42.0);
        EXPECT_EQ((*v)[199], 42.0);
    }
    EXPECT_TRUE(window.events.empty());
}

TEST_F(ForwardTest, TwoThreeTwoNetworkIsExact) {
    SetTwoThreeTwo();

    CalculateInputHidden(m);
    CalculateHiddenOutput(m);

    // These sums are short binary fractions and come out without rounding; the logistic values and
    // output sums below are rounded, so changing the order of operations could alter their last
    // bits.
    EXPECT_EQ(m.MatrixHiddenSum[0], 0.25);     // 0.5*1 + -0.5*0.5
    EXPECT_EQ(m.MatrixHiddenSum[1], 0.625);    // 0.25*1 + 0.75*0.5
    EXPECT_EQ(m.MatrixHiddenSum[2], -0.9375);  // -1*1 + 0.125*0.5
    EXPECT_EQ(m.MatrixHiddenLayer[0], 0x1.1fd5992bc4b83p-1);
    EXPECT_EQ(m.MatrixHiddenLayer[1], 0x1.4d7e6283a9943p-1);
    EXPECT_EQ(m.MatrixHiddenLayer[2], 0x1.2028caa346d91p-2);
    EXPECT_EQ(m.MatrixOutputSum[0], 0x1.993f328d36c72p-2);
    EXPECT_EQ(m.MatrixOutputSum[1], -0x1.a37d0952bc9ccp-6);
    EXPECT_EQ(m.MatrixOutputLayer[0], 0x1.327c541a54cc8p-1);
    EXPECT_EQ(m.MatrixOutputLayer[1], 0x1.f97223519afb8p-2);
    // The outputs, about 0.599 and 0.494, lie on either side of the 0.5 threshold, so both results
    // are covered.
    EXPECT_EQ(m.MatrixResultLayer[0], 1.0);
    EXPECT_EQ(m.MatrixResultLayer[1], 0.0);
}

TEST_F(ForwardTest, HiddenSumOfMinus800StopsWithOneMessageAndKeepsLaterNeurons) {
    SetSizes(1, 3, 1);
    FillWithSentinel(7.0);
    m.MatrixInputLayer[0] = 1.0;
    SetRow(m.MatrixInputHiddenWeight, 0, {0.0});
    SetRow(m.MatrixInputHiddenWeight, 1, {-800.0});
    SetRow(m.MatrixInputHiddenWeight, 2, {1.0});

    const RoutineResult result = CalculateInputHidden(m);

    EXPECT_FALSE(result);
    EXPECT_EQ(result.Error(), Message::InputHiddenOverflow);
    EXPECT_EQ(window.Errors(), std::vector<std::string>{"InputHiddenOverflow"});
    EXPECT_EQ(m.MatrixHiddenLayer[0], 0.5);   // written before the error
    EXPECT_EQ(m.MatrixHiddenSum[1], -800.0);  // the sum was complete, its sigmoid overflowed
    EXPECT_EQ(m.MatrixHiddenLayer[1], 7.0);   // old value
    // The pass returns at the first neuron that fails, so neuron 2 gets neither a sum nor an
    // activation.
    EXPECT_EQ(m.MatrixHiddenSum[2], 7.0);     // never reached
    EXPECT_EQ(m.MatrixHiddenLayer[2], 7.0);
}

TEST_F(ForwardTest, HiddenSumOfPlus800GivesExactlyOne) {
    SetSizes(1, 1, 1);
    m.MatrixInputLayer[0] = 1.0;
    m.MatrixInputHiddenWeight[0][0] = 800.0;
    CalculateInputHidden(m);
    EXPECT_EQ(m.MatrixHiddenLayer[0], 1.0);
    EXPECT_TRUE(window.events.empty());
}

TEST_F(ForwardTest, SumOverflowingPartWayKeepsItsLastFinitePartialValue) {
    SetSizes(3, 1, 1);
    FillWithSentinel(7.0);
    SetVector(m.MatrixInputLayer, {1.0, 1.0, 1.0});
    // The partial sum goes from 0 to 1e308, and the second term would make it 2e308, beyond the
    // largest double.
    SetRow(m.MatrixInputHiddenWeight, 0, {1e308, 1e308, 0.0});

    EXPECT_EQ(CalculateInputHidden(m).Error(), Message::InputHiddenOverflow);

    EXPECT_EQ(window.Errors(), std::vector<std::string>{"InputHiddenOverflow"});
    EXPECT_EQ(m.MatrixHiddenSum[0], 1e308);
    EXPECT_EQ(m.MatrixHiddenLayer[0], 7.0);
}

TEST_F(ForwardTest, OutputPassErrorSkipsTheThresholding) {
    SetSizes(1, 1, 2);
    FillWithSentinel(7.0);
    m.MatrixHiddenLayer[0] = 1.0;
    SetRow(m.MatrixHiddenOutputWeight, 0, {2.0});
    SetRow(m.MatrixHiddenOutputWeight, 1, {-800.0});

    EXPECT_EQ(CalculateHiddenOutput(m).Error(), Message::HiddenOutputOverflow);

    EXPECT_EQ(window.Errors(), std::vector<std::string>{"HiddenOutputOverflow"});
    double first = 0.0;
    ASSERT_TRUE(TakeLogistic(2.0, first));
    EXPECT_EQ(m.MatrixOutputLayer[0], first);
    EXPECT_EQ(m.MatrixOutputSum[1], -800.0);
    EXPECT_EQ(m.MatrixOutputLayer[1], 7.0);
    // Output 0 succeeded with about 0.88, yet its result keeps the old value: thresholding starts
    // only once every output has its activation.
    EXPECT_EQ(m.MatrixResultLayer[0], 7.0);
    EXPECT_EQ(m.MatrixResultLayer[1], 7.0);
}

TEST_F(ForwardTest, EachFailingCallShowsItsMessageOnce) {
    SetSizes(1, 2, 1);
    m.MatrixInputLayer[0] = 1.0;
    SetRow(m.MatrixInputHiddenWeight, 0, {-800.0});
    // This neuron would overflow too, but each call stops at neuron 0, so two calls give two
    // messages, not four.
    SetRow(m.MatrixInputHiddenWeight, 1, {-900.0});
    CalculateInputHidden(m);
    CalculateInputHidden(m);
    EXPECT_EQ(window.Errors().size(), 2u);
}

}  // namespace
}  // namespace kalimora
