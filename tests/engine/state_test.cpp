#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/main_module.h"
#include "engine/weights.h"

namespace kalimora {
namespace {

TEST(MainModuleTest, FreshModuleHoldsTheStartUpDefaults) {
    const auto m = std::make_unique<MainModule>();
    EXPECT_EQ(m->MatrixMaxUpper, 199);
    EXPECT_EQ(m->MatrixInputUpper + 1, 4);
    EXPECT_EQ(m->MatrixHiddenUpper + 1, 8);
    EXPECT_EQ(m->MatrixOutputUpper + 1, 4);
    EXPECT_EQ(m->Threshold, 0.5);
    EXPECT_EQ(m->AutoStudyLoopUpper + 1, 100);
    EXPECT_EQ(m->WeightCoefficient, 0.2);
    EXPECT_FALSE(m->StudyDataLoaded);
    EXPECT_FALSE(m->TeachDataLoaded);

    for (const LayerVector* v : {&m->MatrixInputLayer, &m->MatrixHiddenSum, &m->MatrixHiddenLayer, &m->MatrixOutputSum,
                                 &m->MatrixOutputLayer, &m->MatrixResultLayer, &m->MatrixTeachLayer}) {
        EXPECT_EQ(v->size(), 200u);
        EXPECT_TRUE(std::all_of(v->begin(), v->end(), [](double x) { return x == 0.0; }));
    }
    for (const WeightMatrix* w : {&m->MatrixInputHiddenWeight, &m->MatrixHiddenOutputWeight}) {
        EXPECT_TRUE(std::all_of(w->data(), w->data() + 200 * 200, [](double x) { return x == 0.0; }));
    }
}

TEST(RandomGeneratorTest, SameSeedSameSequenceAndValuesInUnitInterval) {
    RandomGenerator a, b;
    a.Seed(42);
    b.Seed(42);
    for (int k = 0; k < 10000; ++k) {
        const double x = a.Next();
        ASSERT_EQ(x, b.Next());
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
    }
}

TEST(RandomGeneratorTest, TwoClockSeededStartsDrawDifferentWeights) {
    const auto first = std::make_unique<MainModule>();
    const auto second = std::make_unique<MainModule>();
    SeedRandomFromClock(*first);
    SeedRandomFromClock(*second);
    ResetInputHiddenWeight(*first);
    ResetInputHiddenWeight(*second);
    EXPECT_NE(first->MatrixInputHiddenWeight, second->MatrixInputHiddenWeight);
}

}  // namespace
}  // namespace kalimora
