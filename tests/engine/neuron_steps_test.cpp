// The logistic steps of the kernels (Logistic, OutputErrors, ScaledSteps)
// against the scalar steps of engine/neuron.h on every path: the same bits for
// every neuron of a layer at and around the register widths, nothing written
// past the layer, and false wherever the scalar steps would have found a value
// that is not finite.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/kernels/vector_kernels.h"
#include "engine/neuron.h"
#include "test_support.h"

namespace kalimora {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::U;
using testing::Uniform;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Layer sizes at and around every register width and the largest layer.
const int kSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 199, 200};

constexpr double kEta = 0.3;  // not a power of two: every product rounds

// A layer of n sums over the whole range the logistic takes, with the
// extremes where its slope is 0 and signed zeros; room past n holds NaN, which
// a kernel that wrote past the layer would overwrite.
struct Layer {
    Layer(int size, std::mt19937_64& rng) : n(size) {
        const double extremes[] = {0.0, -0.0, 40.0, -40.0, 700.0, -700.0};
        sums.assign(U(n) + kernels::kMaxLanes, kNaN);
        teach.assign(U(n) + kernels::kMaxLanes, kNaN);
        for (int i = 0; i < n; ++i) {
            sums[U(i)] = i % 7 == 3 ? extremes[U(i / 7) % std::size(extremes)] : Uniform(rng, -12.0, 12.0);
            teach[U(i)] = i % 2 == 0 ? 0.0 : 1.0;
        }
    }
    std::vector<double> Room() const { return std::vector<double>(U(n) + kernels::kMaxLanes, kNaN); }

    int n;
    std::vector<double> sums, teach;
};

void ExpectUntouchedPast(const std::vector<double>& v, int n) {
    for (std::size_t i = U(n); i < v.size(); ++i) ASSERT_EQ(Bits(v[i]), Bits(kNaN)) << "element " << i << " written";
}

class NeuronStepsTest : public testing::PathTest {
protected:
    const kernels::Table& Table() const { return *kernels::Find(GetParam()); }
    std::mt19937_64 rng{5};
};

TEST_P(NeuronStepsTest, GiveTheScalarStepsBits) {
    for (const int n : kSizes) {
        SCOPED_TRACE(::testing::Message() << n << " neurons");
        const Layer layer(n, rng);

        std::vector<double> activations = layer.Room(), slopes = layer.Room();
        ASSERT_TRUE(Table().Logistic(layer.sums.data(), n, activations.data(), slopes.data()));
        std::vector<double> outputs = layer.Room(), deltas = layer.Room(), scaled = layer.Room();
        ASSERT_TRUE(Table().OutputErrors(layer.sums.data(), layer.teach.data(), kEta, n,
                                         {outputs.data(), deltas.data(), scaled.data()}));
        // The errors sent back to a hidden layer: the sums stand in for them.
        std::vector<double> steps = layer.Room();
        ASSERT_TRUE(Table().ScaledSteps(layer.sums.data(), slopes.data(), kEta, n, steps.data()));

        for (int i = 0; i < n; ++i) {
            double y = 0.0;
            ASSERT_TRUE(TakeLogistic(layer.sums[U(i)], y));
            ASSERT_EQ(Bits(activations[U(i)]), Bits(y)) << "activation " << i;
            ASSERT_EQ(Bits(slopes[U(i)]), Bits(LogisticSlope(y))) << "slope " << i;
            double output = 0.0;
            OutputError e;
            ASSERT_TRUE(TakeOutputError(layer.sums[U(i)], layer.teach[U(i)], kEta, output, e));
            ASSERT_EQ(Bits(outputs[U(i)]), Bits(output)) << "output " << i;
            ASSERT_EQ(Bits(deltas[U(i)]), Bits(e.delta)) << "delta " << i;
            ASSERT_EQ(Bits(scaled[U(i)]), Bits(e.scaled)) << "scaled " << i;
            ASSERT_EQ(Bits(steps[U(i)]), Bits(kEta * layer.sums[U(i)] * LogisticSlope(y))) << "step " << i;
        }
        for (const std::vector<double>* v : {&activations, &slopes, &outputs, &deltas, &scaled, &steps})
            ExpectUntouchedPast(*v, n);
    }
}

// A sum that is not finite, or one whose exp(-sum) overflows, anywhere in the
// layer (the first neuron, one inside a register, the tail) makes the
// logistic steps give up; an error that is not finite makes the scaled steps
// give up, a slope alone does not (the scalar steps check the errors).
TEST_P(NeuronStepsTest, AValueThatIsNotFiniteAnywhereIsSeen) {
    const double faults[] = {kNaN, kInf, -kInf, -800.0};
    for (const int n : {1, 8, 13, 200}) {
        for (const int at : {0, n / 2, n - 1}) {
            for (const double fault : faults) {
                SCOPED_TRACE(::testing::Message() << n << " neurons, " << fault << " at " << at);
                Layer layer(n, rng);
                layer.sums[U(at)] = fault;
                std::vector<double> a = layer.Room(), b = layer.Room(), c = layer.Room();
                EXPECT_FALSE(Table().Logistic(layer.sums.data(), n, a.data(), b.data()));
                EXPECT_FALSE(
                    Table().OutputErrors(layer.sums.data(), layer.teach.data(), kEta, n, {a.data(), b.data(), c.data()}));
                if (fault == -800.0) continue;  // a finite error
                std::vector<double> slopes(U(n), 0.25);
                EXPECT_FALSE(Table().ScaledSteps(layer.sums.data(), slopes.data(), kEta, n, c.data()));
            }
        }
    }
    // Infinite slopes with finite errors: the scalar steps carry on.
    const Layer layer(9, rng);
    std::vector<double> slopes(9, kInf), steps = layer.Room();
    EXPECT_TRUE(Table().ScaledSteps(layer.sums.data(), slopes.data(), kEta, 9, steps.data()));
}

KALIMORA_ON_EVERY_PATH(NeuronStepsTest);

}  // namespace
}  // namespace kalimora
