// The vectorised routines against the plain scalar loops in
// kalimora::reference: same values to the last bit, same elements left behind
// when a routine stops on an overflow, same messages. Every test runs once per
// kernel path the machine supports.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/activation.h"
#include "engine/neuron.h"
#include "engine/reference_kernels.h"
#include "engine/sigmoid_cache.h"
#include "engine/training/training_setup.h"
#include "engine/kernels/vector_kernels.h"
#include "engine/weights.h"
#include "same_state.h"
#include "support/message_names.h"
#include "support/recording_window_port.h"
#include "test_support.h"

namespace kalimora {

namespace {

using kernels::Path;
using testing::Hex;
using testing::kInf;
using testing::kMax;
using testing::kNaN;
using testing::Pick;
using testing::RecordingWindowPort;
using testing::SameState;
using testing::Sizes;
using testing::U;

struct Routine {
    const char* name;
    RoutineResult (*fast)(MainModule&);
    RoutineResult (*reference)(MainModule&);
};

std::string Described(const RoutineResult& result) {
    return result ? std::string("ran clean") : "failed with " + MessageName(*result.Error());
}

// In the order of a training step.
const Routine kInputHidden{"CalculateInputHidden", CalculateInputHidden, reference::CalculateInputHidden};
const Routine kHiddenOutput{"CalculateHiddenOutput", CalculateHiddenOutput, reference::CalculateHiddenOutput};
const Routine kOutputHiddenUpdate{"UpdateOutputHiddenWeight", UpdateOutputHiddenWeight,
                                  reference::UpdateOutputHiddenWeight};
const Routine kHiddenInputUpdate{"UpdateHiddenInputWeight", UpdateHiddenInputWeight,
                                 reference::UpdateHiddenInputWeight};
const Routine* const kStep[] = {&kInputHidden, &kHiddenOutput, &kOutputHiddenUpdate, &kHiddenInputUpdate};

// One starting state, copied into a module for each implementation.
class Twins {
public:
    explicit Twins(const MainModule& start)
        : fast_(std::make_unique<MainModule>(start)), ref_(std::make_unique<MainModule>(start)) {
        fast_->Window = &fastWindow_;
        ref_->Window = &refWindow_;
    }

    // Runs the routine on both and compares everything it could have changed
    // and every message shown so far.
    // Both also return the same: the error they showed, or a clean run when
    // they showed none.
    ::testing::AssertionResult Run(const Routine& routine) {
        const std::size_t errorsBefore = refWindow_.Errors().size();
        RoutineResult fastResult;
        auto same = Run(routine, [&](MainModule& m) { fastResult = routine.fast(m); });
        if (!same) return same;
        const std::vector<std::string> errors = refWindow_.Errors();
        const std::string shown = errors.size() == errorsBefore       ? "ran clean"
                                  : errors.size() == errorsBefore + 1 ? "failed with " + errors.back()
                                                                      : "showed several errors";
        if (fastResult != referenceResult_ || Described(referenceResult_) != shown) {
            return ::testing::AssertionFailure() << routine.name << " " << Described(fastResult) << ", the reference "
                                                 << Described(referenceResult_) << ", and what was shown: " << shown;
        }
        return same;
    }

    // The same, with the fast side done by fast instead of the routine itself.
    ::testing::AssertionResult Run(const Routine& routine, const std::function<void(MainModule&)>& fast) {
        fast(*fast_);
        referenceResult_ = routine.reference(*ref_);
        if (fastWindow_.events != refWindow_.events) {
            auto failure = ::testing::AssertionFailure() << "after " << routine.name << ", messages differ: fast [";
            for (const auto& e : fastWindow_.events) failure << e << "; ";
            failure << "], reference [";
            for (const auto& e : refWindow_.events) failure << e << "; ";
            return failure << "]";
        }
        auto same = SameState(*fast_, *ref_);
        if (!same) same << " after " << routine.name;
        return same;
    }

    // The same change made by hand to both.
    void Edit(const std::function<void(MainModule&)>& edit) {
        edit(*fast_);
        edit(*ref_);
    }

    const MainModule& Reference() const { return *ref_; }
    std::size_t ReferenceErrorCount() const { return refWindow_.Errors().size(); }

private:
    RecordingWindowPort fastWindow_, refWindow_;
    std::unique_ptr<MainModule> fast_, ref_;
    RoutineResult referenceResult_;
};

// The first, the last or any index below count: the ends are where blocks
// and tails of the kernels meet.
int PickPosition(std::mt19937_64& rng, int count) {
    switch (Pick(rng, 0, 3)) {
    case 0: return 0;
    case 1: return count - 1;
    default: return Pick(rng, 0, count - 1);
    }
}

void RandomPattern(std::mt19937_64& rng, MainModule& m) {
    for (int i = 0; i <= m.MatrixInputUpper; ++i) m.MatrixInputLayer[U(i)] = Pick(rng, 0, 1);
    for (int o = 0; o <= m.MatrixOutputUpper; ++o) m.MatrixTeachLayer[U(o)] = Pick(rng, 0, 1);
}

// A network of the given sizes after both forward passes. Everything outside
// the sizes, in the vectors and the matrices, is NaN: a kernel that let an
// unused lane into a result, or stored one, would show it.
std::unique_ptr<MainModule> RandomNetwork(std::mt19937_64& rng, Sizes s) {
    auto m = std::make_unique<MainModule>();
    testing::SetSizes(*m, s);
    m->WeightCoefficient = std::array{0.2, 1.0, 7.5}[U(Pick(rng, 0, 2))];
    for (LayerVector* v : {&m->MatrixInputLayer, &m->MatrixHiddenSum, &m->MatrixHiddenLayer, &m->MatrixOutputSum,
                           &m->MatrixOutputLayer, &m->MatrixResultLayer, &m->MatrixTeachLayer})
        v->fill(kNaN);
    testing::RandomWeights(rng, *m, s);
    RandomPattern(rng, *m);
    reference::CalculateInputHidden(*m);
    reference::CalculateHiddenOutput(*m);
    return m;
}

std::vector<Sizes> SizeTable(std::mt19937_64& rng, int randomCount) {
    std::vector<Sizes> sizes{{1, 1, 1},       {4, 8, 4},     {200, 200, 200}, {2, 3, 2},   {3, 5, 7},
                             {199, 199, 199}, {200, 1, 200}, {1, 200, 1},     {7, 200, 3}, {200, 17, 199},
                             {5, 16, 33},     {16, 32, 15},  {33, 31, 9},     {4, 4, 4},   {8, 8, 8}};
    for (int k = 0; k < randomCount; ++k) sizes.push_back({Pick(rng, 1, 200), Pick(rng, 1, 200), Pick(rng, 1, 200)});
    return sizes;
}

class FastPathTest : public testing::PathTest {
protected:
    // A random network on the path under test; the twins copy the path.
    std::unique_ptr<MainModule> RandomNetwork(std::mt19937_64& random, Sizes s) {
        auto m = kalimora::RandomNetwork(random, s);
        EXPECT_TRUE(UseKernelPath(*m, GetParam()));
        return m;
    }

    std::mt19937_64 rng{20240611};
};

TEST_P(FastPathTest, TrainingStepsMatchTheScalarLoopsForManySizes) {
    for (Sizes sizes : SizeTable(rng, 40)) {
        SCOPED_TRACE(::testing::Message() << "sizes " << sizes);
        auto start = RandomNetwork(rng, sizes);
        Twins twins(*start);
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            const std::uint64_t seed = rng();
            twins.Edit([seed](MainModule& m) {
                std::mt19937_64 local(seed);
                RandomPattern(local, m);
            });
            for (const Routine* routine : kStep) ASSERT_TRUE(twins.Run(*routine));
        }
        EXPECT_EQ(twins.ReferenceErrorCount(), 0u);
    }
}

// Weights written by hand between calls (as the window and tests do) are what
// the next call works with: nothing derived from an earlier call is reused.
TEST_P(FastPathTest, WeightsWrittenByHandBetweenCallsAreSeen) {
    for (Sizes sizes : {Sizes{200, 200, 200}, Sizes{13, 29, 6}, Sizes{1, 1, 1}}) {
        SCOPED_TRACE(::testing::Message() << "sizes " << sizes);
        Twins twins(*RandomNetwork(rng, sizes));
        for (const Routine* routine : kStep) ASSERT_TRUE(twins.Run(*routine));
        const int h = PickPosition(rng, sizes.hidden), i = PickPosition(rng, sizes.inputs),
                  o = PickPosition(rng, sizes.outputs);
        twins.Edit([&](MainModule& m) {
            m.MatrixInputHiddenWeight[U(h)][U(i)] = 3.25;
            m.MatrixHiddenOutputWeight[U(o)][U(h)] = -2.5;
            m.MatrixHiddenOutputWeight.data()[0] = 0.125;
        });
        for (const Routine* routine : kStep) ASSERT_TRUE(twins.Run(*routine));
        twins.Edit([](MainModule& m) {
            ResetInputHiddenWeight(m);
            ResetHiddenOutputWeight(m);
        });
        for (const Routine* routine : kStep) ASSERT_TRUE(twins.Run(*routine));
        ASSERT_TRUE(twins.Run(kHiddenOutput));  // again without any change in between
    }
}

// A fault put into a network of random sizes at a random place; it must make
// the scalar routine stop with its message.
struct Fault {
    const char* what;
    const Routine* routine;
    void (*inject)(MainModule&, std::mt19937_64&);
};

int Count(Index16 upper) { return upper + 1; }

const Fault kFaults[] = {
    {"a product in a hidden sum overflows", &kInputHidden,
     [](MainModule& m, std::mt19937_64& rng) {
         const int h = PickPosition(rng, Count(m.MatrixHiddenUpper)), i = PickPosition(rng, Count(m.MatrixInputUpper));
         m.MatrixInputHiddenWeight[U(h)][U(i)] = kMax;
         m.MatrixInputLayer[U(i)] = 2.0;
     }},
    {"two finite terms of a hidden sum overflow together", &kInputHidden,
     [](MainModule& m, std::mt19937_64& rng) {
         const int h = PickPosition(rng, Count(m.MatrixHiddenUpper));
         const int i = Count(m.MatrixInputUpper) > 1 ? Pick(rng, 1, m.MatrixInputUpper) : 0;
         m.MatrixInputLayer[U(i)] = 1.0;
         m.MatrixInputHiddenWeight[U(h)][U(i)] = -0.75 * kMax;
         if (i > 0) {
             m.MatrixInputLayer[U(i - 1)] = 1.0;
             m.MatrixInputHiddenWeight[U(h)][U(i - 1)] = -0.75 * kMax;
         } else {
             m.MatrixInputLayer[0] = 4.0;  // a single term: the product itself overflows
         }
     }},
    {"an infinite weight times a zero input makes a hidden sum NaN", &kInputHidden,
     [](MainModule& m, std::mt19937_64& rng) {
         const int h = PickPosition(rng, Count(m.MatrixHiddenUpper)), i = PickPosition(rng, Count(m.MatrixInputUpper));
         m.MatrixInputHiddenWeight[U(h)][U(i)] = kInf;
         m.MatrixInputLayer[U(i)] = 0.0;
     }},
    {"an input is infinite", &kInputHidden,
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixInputLayer[U(PickPosition(rng, Count(m.MatrixInputUpper)))] = -kInf;
     }},
    {"a hidden sigmoid overflows", &kInputHidden,
     [](MainModule& m, std::mt19937_64& rng) {
         const int h = PickPosition(rng, Count(m.MatrixHiddenUpper)), i = PickPosition(rng, Count(m.MatrixInputUpper));
         m.MatrixInputHiddenWeight[U(h)][U(i)] = -2000.0;  // the other terms add up to less than 200
         m.MatrixInputLayer[U(i)] = 1.0;
     }},
    {"a product in an output sum overflows", &kHiddenOutput,
     [](MainModule& m, std::mt19937_64& rng) {
         const int o = PickPosition(rng, Count(m.MatrixOutputUpper)), h = PickPosition(rng, Count(m.MatrixHiddenUpper));
         m.MatrixHiddenOutputWeight[U(o)][U(h)] = -kMax;
         m.MatrixHiddenLayer[U(h)] = 1.5;
     }},
    {"two finite terms of an output sum overflow together", &kHiddenOutput,
     [](MainModule& m, std::mt19937_64& rng) {
         const int o = PickPosition(rng, Count(m.MatrixOutputUpper));
         const int h = Count(m.MatrixHiddenUpper) > 1 ? Pick(rng, 1, m.MatrixHiddenUpper) : 0;
         m.MatrixHiddenLayer[U(h)] = 1.0;
         m.MatrixHiddenOutputWeight[U(o)][U(h)] = 0.75 * kMax;
         if (h > 0) {
             m.MatrixHiddenLayer[U(h - 1)] = 1.0;
             m.MatrixHiddenOutputWeight[U(o)][U(h - 1)] = 0.75 * kMax;
         } else {
             m.MatrixHiddenLayer[0] = 4.0;
         }
     }},
    {"an output sigmoid overflows, so the thresholding is skipped", &kHiddenOutput,
     [](MainModule& m, std::mt19937_64& rng) {
         const int o = PickPosition(rng, Count(m.MatrixOutputUpper)), h = PickPosition(rng, Count(m.MatrixHiddenUpper));
         m.MatrixHiddenOutputWeight[U(o)][U(h)] = -2000.0;
         m.MatrixHiddenLayer[U(h)] = 1.0;
     }},
    {"a hidden-output step pushes a weight past the largest double", &kOutputHiddenUpdate,
     [](MainModule& m, std::mt19937_64& rng) {
         const int o = PickPosition(rng, Count(m.MatrixOutputUpper)), h = PickPosition(rng, Count(m.MatrixHiddenUpper));
         m.MatrixTeachLayer[U(o)] = 1e300;  // every step of row o is huge but positive
         m.MatrixOutputSum[U(o)] = 0.0;     // a derivative of 1/4, not one that underflowed to 0
         m.MatrixHiddenLayer[U(h)] = 1.0;
         m.MatrixHiddenOutputWeight[U(o)][U(h)] = kMax;
     }},
    {"an output derivative overflows in the hidden-output update", &kOutputHiddenUpdate,
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixOutputSum[U(PickPosition(rng, Count(m.MatrixOutputUpper)))] = -800.0;
     }},
    {"a teacher signal is NaN", &kOutputHiddenUpdate,
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixTeachLayer[U(PickPosition(rng, Count(m.MatrixOutputUpper)))] = kNaN;
     }},
    {"an output derivative overflows in the input-hidden update", &kHiddenInputUpdate,
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixOutputSum[U(PickPosition(rng, Count(m.MatrixOutputUpper)))] = -800.0;
     }},
    {"a hidden derivative overflows", &kHiddenInputUpdate,
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixHiddenSum[U(PickPosition(rng, Count(m.MatrixHiddenUpper)))] = -800.0;
     }},
    {"the back-propagated error of a hidden neuron overflows", &kHiddenInputUpdate,
     [](MainModule& m, std::mt19937_64& rng) {
         const int o = PickPosition(rng, Count(m.MatrixOutputUpper)), h = PickPosition(rng, Count(m.MatrixHiddenUpper));
         m.MatrixTeachLayer[U(o)] = m.MatrixOutputLayer[U(o)] + 8.0;  // (t - y) * f'(s) is 2
         m.MatrixOutputSum[U(o)] = 0.0;
         m.MatrixHiddenOutputWeight[U(o)][U(h)] = kMax;
     }},
    {"an input-hidden step pushes a weight past the largest double", &kHiddenInputUpdate,
     [](MainModule& m, std::mt19937_64& rng) {
         const int h = PickPosition(rng, Count(m.MatrixHiddenUpper)), i = PickPosition(rng, Count(m.MatrixInputUpper));
         // Every error term positive, so every step is huge and positive.
         m.WeightCoefficient = 1e300;
         for (int o = 0; o <= m.MatrixOutputUpper; ++o) {
             m.MatrixTeachLayer[U(o)] = m.MatrixOutputLayer[U(o)] + 1.0;
             m.MatrixOutputSum[U(o)] = 0.0;
             m.MatrixHiddenOutputWeight[U(o)][U(h)] = std::fabs(m.MatrixHiddenOutputWeight[U(o)][U(h)]) + 0.5;
         }
         m.MatrixHiddenSum[U(h)] = 0.0;
         m.MatrixInputLayer[U(i)] = 1.0;
         m.MatrixInputHiddenWeight[U(h)][U(i)] = kMax;
     }},
    {"an input is NaN in the input-hidden update", &kHiddenInputUpdate,
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixInputLayer[U(PickPosition(rng, Count(m.MatrixInputUpper)))] = kNaN;
     }},
};

// The routine stops where the scalar loop stops: the same partial sum left in
// place, the same elements written before and the same left alone after, one
// message. The rest of the step then runs on what was left behind.
TEST_P(FastPathTest, OverflowsStopWhereTheScalarLoopsStop) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.what);
        for (int trial = 0; trial < 24; ++trial) {
            const Sizes sizes = trial < 3 ? std::array{Sizes{1, 1, 1}, Sizes{200, 200, 200}, Sizes{5, 9, 3}}[U(trial)]
                                          : Sizes{Pick(rng, 1, 200), Pick(rng, 1, 200), Pick(rng, 1, 200)};
            SCOPED_TRACE(::testing::Message() << "sizes " << sizes << ", trial " << trial);
            auto start = RandomNetwork(rng, sizes);
            fault.inject(*start, rng);
            Twins twins(*start);
            ASSERT_TRUE(twins.Run(*fault.routine));
            ASSERT_EQ(twins.ReferenceErrorCount(), 1u) << "the fault did not make the routine stop";
            bool after = false;
            for (const Routine* routine : kStep) {
                if (after) {
                    ASSERT_TRUE(twins.Run(*routine));
                }
                after = after || routine == fault.routine;
            }
        }
    }
}

// A layer of no neurons (upper index -1) never occurs in the program, but the
// routines still do what the scalar loops do with it.
TEST_P(FastPathTest, EmptyLayersBehaveLikeTheScalarLoops) {
    for (Sizes sizes : {Sizes{0, 5, 3}, Sizes{4, 0, 3}, Sizes{4, 5, 0}}) {
        SCOPED_TRACE(::testing::Message() << "sizes " << sizes);
        Twins twins(*RandomNetwork(
            rng, Sizes{std::max(sizes.inputs, 1), std::max(sizes.hidden, 1), std::max(sizes.outputs, 1)}));
        twins.Edit([sizes](MainModule& m) {
            m.MatrixInputUpper = static_cast<Index16>(sizes.inputs - 1);
            m.MatrixHiddenUpper = static_cast<Index16>(sizes.hidden - 1);
            m.MatrixOutputUpper = static_cast<Index16>(sizes.outputs - 1);
            m.MatrixHiddenSum[0] = -800.0;  // a derivative that would overflow if it were taken
            m.MatrixOutputSum[0] = -800.0;
        });
        for (const Routine* routine : {&kOutputHiddenUpdate, &kHiddenInputUpdate, &kInputHidden, &kHiddenOutput})
            ASSERT_TRUE(twins.Run(*routine));
    }
}

// The remembered sigmoid is TakeLogistic, value or overflow, whatever was
// asked before at the same neuron.
TEST(CachedSigmoidTest, GivesWhatTheLogisticGives) {
    // A value as bits, or "overflows"; an overflow leaves the value untouched.
    const auto outcome = [](const std::function<bool(double&)>& take) -> std::string {
        double value = 7.0;
        if (take(value)) return Hex(value);
        return value == 7.0 ? "overflows" : "overflows, but wrote " + Hex(value);
    };
    SigmoidMemo memo;
    const double arguments[] = {0.0,     -0.0,   0.5,    -0.5, 5e-324, 36.0, 37.0,  800.0, -709.0,
                                -709.78, -710.0, -800.0, kMax, -kMax,  kInf, -kInf, kNaN,  std::nextafter(0.5, 1.0)};
    for (SigmoidLayer layer : {SigmoidLayer::Hidden, SigmoidLayer::Output})
        for (std::size_t neuron : {std::size_t{0}, std::size_t{7}, kCapacity - 1, kCapacity}) {
            // Every argument after every other at one neuron: a hit must never
            // answer for a different argument, and a failure must not stick.
            for (double before : arguments)
                for (double x : arguments) {
                    const std::string expected = outcome([x](double& y) { return TakeLogistic(x, y); });
                    outcome([&](double& y) { return memo.TakeLogistic(layer, neuron, before, y); });
                    ASSERT_EQ(outcome([&](double& y) { return memo.TakeLogistic(layer, neuron, x, y); }), expected)
                        << Hex(x) << " after " << Hex(before) << " at neuron " << neuron;
                    ASSERT_EQ(outcome([&](double& y) { return memo.TakeLogistic(layer, neuron, x, y); }), expected)
                        << Hex(x) << " asked twice at neuron " << neuron;
                }
        }
}

KALIMORA_ON_EVERY_PATH(FastPathTest);

}  // namespace
}  // namespace kalimora
