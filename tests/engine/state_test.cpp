#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/main_module.h"
#include "engine/weights.h"

namespace kalimora {
namespace {

// Next() takes the top 53 bits of a 64-bit draw: every value lies in [0, 1)
// and is a multiple of 2^-53, and the lowest of those bits is used too.
TEST(RandomGeneratorTest, DrawsUseAllFiftyThreeBitsAndStayBelowOne) {
    RandomGenerator random;
    random.Seed(42);
    bool lowestBitSeen = false;
    for (int k = 0; k < 10000; ++k) {
        const double x = random.Next();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        const double units = std::ldexp(x, 53);
        ASSERT_EQ(units, std::floor(units)) << x;
        lowestBitSeen = lowestBitSeen || std::fmod(units, 2.0) == 1.0;
    }
    EXPECT_TRUE(lowestBitSeen);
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
