// One data row of the one-thread pass (the kernels' TrainRow) against the
// scalar loops of one training step, on every path: the same bits in every
// vector and weight, with and without the previous row's pending step, for
// networks that fit one line of lanes and for wider ones in panels; and false
// when a sum or an error is not finite, in each phase.
#include <gtest/gtest.h>

#include <algorithm>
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
using testing::Sizes;
using testing::U;
using testing::Uniform;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
int RoundUp(int n) { return (n + kernels::kMaxLanes - 1) / kernels::kMaxLanes * kernels::kMaxLanes; }

constexpr int kPanel = 32;  // as the pass takes them
constexpr double kEta = 0.35;  // not a power of two: every product rounds

// A network and a row in two forms: plain matrices for the scalar loops,
// and the pass's panels with their vectors for the kernel.
struct Row {
    Row(Sizes sizes, std::mt19937_64& rng) : s(sizes), lanes(RoundUp(s.hidden)), outputRows(RoundUp(s.outputs)) {
        w1.assign(U(s.hidden), std::vector<double>(U(s.inputs)));
        w2.assign(U(s.outputs), std::vector<double>(U(s.hidden)));
        for (auto& r : w1) std::generate(r.begin(), r.end(), [&] { return Uniform(rng, -1.0, 1.0); });
        for (auto& r : w2) std::generate(r.begin(), r.end(), [&] { return Uniform(rng, -1.0, 1.0); });
        x.resize(U(s.inputs));
        previous.resize(U(s.inputs));
        for (int i = 0; i < s.inputs; ++i) {
            x[U(i)] = Uniform(rng, 0.0, 1.0);
            previous[U(i)] = Uniform(rng, 0.0, 1.0);
        }
        for (int o = 0; o < s.outputs; ++o) t.push_back(o % 2 == 0 ? 1.0 : 0.0);
        for (auto* v : {&hiddenSum, &hiddenLayer, &hiddenSlope, &hiddenScale, &error, &outputSum, &outputLayer,
                        &outputDelta, &outputScale})
            v->assign(kCapacity, 0.0);
        for (int h = 0; h < s.hidden; ++h) hiddenScale[U(h)] = Uniform(rng, -1e-2, 1e-2);
    }

    // The kernel's matrices, with zeros past the sizes.
    void Pack() {
        p1.assign(U(s.inputs) * U(lanes), 0.0);
        p2.assign(U(outputRows) * U(lanes), 0.0);
        for (int h = 0; h < s.hidden; ++h) {
            for (int i = 0; i < s.inputs; ++i) p1[At(s.inputs, i, h)] = w1[U(h)][U(i)];
            for (int o = 0; o < s.outputs; ++o) p2[At(outputRows, o, h)] = w2[U(o)][U(h)];
        }
    }
    std::size_t At(int rows, int r, int h) const {
        const int first = h / kPanel * kPanel, width = std::min(kPanel, lanes - first);
        return U(rows) * U(first) + U(r) * U(width) + U(h - first);
    }

    bool RunKernel(const kernels::Table& table, bool pending) {
        Pack();
        const kernels::PassLayout m{p1.data(), p2.data(), s.inputs, s.hidden, lanes, s.outputs, outputRows, kPanel};
        const kernels::PassVectors v{hiddenSum.data(),   hiddenLayer.data(), hiddenSlope.data(),
                                     hiddenScale.data(), error.data(),       outputSum.data(),
                                     outputLayer.data(), outputDelta.data(), outputScale.data()};
        return table.TrainRow(m, v, kEta, x.data(), pending ? previous.data() : nullptr, t.data());
    }

    // The scalar loops of the same step on the plain matrices.
    void RunScalar(bool pending) {
        for (int h = 0; h < s.hidden; ++h) {
            double sum = 0.0;
            for (int i = 0; i < s.inputs; ++i) {
                if (pending) w1[U(h)][U(i)] = w1[U(h)][U(i)] + hiddenScale[U(h)] * previous[U(i)];
                sum = sum + w1[U(h)][U(i)] * x[U(i)];
            }
            hiddenSum[U(h)] = sum;
            ASSERT_TRUE(TakeLogistic(sum, hiddenLayer[U(h)]));
            hiddenSlope[U(h)] = LogisticSlope(hiddenLayer[U(h)]);
        }
        for (int o = 0; o < s.outputs; ++o) {
            double sum = 0.0;
            for (int h = 0; h < s.hidden; ++h) sum = sum + w2[U(o)][U(h)] * hiddenLayer[U(h)];
            outputSum[U(o)] = sum;
            OutputError e;
            ASSERT_TRUE(TakeOutputError(sum, t[U(o)], kEta, outputLayer[U(o)], e));
            outputDelta[U(o)] = e.delta;
            outputScale[U(o)] = e.scaled;
            for (int h = 0; h < s.hidden; ++h)
                w2[U(o)][U(h)] = w2[U(o)][U(h)] + outputScale[U(o)] * hiddenLayer[U(h)];
        }
        for (int h = 0; h < s.hidden; ++h) {
            double e = 0.0;
            for (int o = 0; o < s.outputs; ++o) e = e + outputDelta[U(o)] * w2[U(o)][U(h)];
            error[U(h)] = e;
            hiddenScale[U(h)] = kEta * e * hiddenSlope[U(h)];
        }
    }

    Sizes s;
    int lanes, outputRows;
    std::vector<std::vector<double>> w1, w2;
    std::vector<double> x, previous, t, p1, p2;
    std::vector<double> hiddenSum, hiddenLayer, hiddenSlope, hiddenScale, error, outputSum, outputLayer, outputDelta,
        outputScale;
};

class TrainRowTest : public testing::PathTest {
protected:
    const kernels::Table& Table() const { return *kernels::Find(GetParam()); }
    std::mt19937_64 rng{19};
};

// Sizes that fit one line of lanes, layers of one and of exactly eight, and
// wider ones over several panels with a narrow last one.
const Sizes kSizes[] = {{1, 1, 1}, {4, 8, 4}, {3, 5, 7}, {2, 8, 8}, {7, 1, 8},      {5, 9, 3},
                        {4, 8, 9}, {1, 33, 2}, {33, 40, 9}, {16, 64, 24}, {200, 200, 200}};

TEST_P(TrainRowTest, GivesTheScalarLoopsBits) {
    for (const Sizes s : kSizes) {
        for (const bool pending : {false, true}) {
            SCOPED_TRACE(::testing::Message() << s << (pending ? ", after a row" : ", first row"));
            Row kernel(s, rng);
            Row scalar = kernel;
            ASSERT_TRUE(kernel.RunKernel(Table(), pending));
            scalar.RunScalar(pending);
            const auto same = [&](const std::vector<double>& a, const std::vector<double>& b, int n, const char* what) {
                for (int k = 0; k < n; ++k) ASSERT_EQ(Bits(a[U(k)]), Bits(b[U(k)])) << what << " " << k;
            };
            same(kernel.hiddenSum, scalar.hiddenSum, s.hidden, "hidden sum");
            same(kernel.hiddenLayer, scalar.hiddenLayer, s.hidden, "hidden activation");
            same(kernel.outputSum, scalar.outputSum, s.outputs, "output sum");
            same(kernel.outputLayer, scalar.outputLayer, s.outputs, "output");
            same(kernel.outputDelta, scalar.outputDelta, s.outputs, "output delta");
            same(kernel.hiddenScale, scalar.hiddenScale, s.hidden, "pending step");
            // The lanes past the layers stay zero, so that they add nothing
            // to the next row.
            for (int h = s.hidden; h < kernel.lanes; ++h) {
                ASSERT_EQ(Bits(kernel.hiddenLayer[U(h)]), Bits(0.0)) << "hidden lane " << h;
                ASSERT_EQ(Bits(kernel.hiddenScale[U(h)]), Bits(0.0)) << "step lane " << h;
            }
            scalar.Pack();
            same(kernel.p1, scalar.p1, static_cast<int>(scalar.p1.size()), "W1 element");
            same(kernel.p2, scalar.p2, static_cast<int>(scalar.p2.size()), "W2 element");
        }
    }
}

// A value that is not finite in each phase: a hidden sum, a hidden
// exponential, an output sum and a back-propagated error.
TEST_P(TrainRowTest, AValueThatIsNotFiniteInAnyPhaseIsSeen) {
    const struct {
        const char* what;
        void (*inject)(Row&);
    } faults[] = {
        {"an input-hidden weight", [](Row& r) { r.w1[U(r.s.hidden - 1)][0] = kInf; }},
        {"an input that overflows a hidden exponential",
         [](Row& r) {
             r.w1[0][0] = 1.0;
             r.x[0] = -1e300;
         }},
        {"a hidden-output weight", [](Row& r) { r.w2[U(r.s.outputs - 1)][U(r.s.hidden - 1)] = kNaN; }},
        {"teach values so large that the errors overflow",
         [](Row& r) { std::fill(r.t.begin(), r.t.end(), 1e308); }},
    };
    for (const Sizes s : {Sizes{4, 8, 4}, Sizes{1, 1, 1}, Sizes{33, 40, 9}}) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(::testing::Message() << s << ", " << fault.what);
            Row row(s, rng);
            fault.inject(row);
            EXPECT_FALSE(row.RunKernel(Table(), true));
        }
    }
}

// The module's matrices into the panels and back: what lies past the layer
// sizes (NaN here) becomes zero in the panels and is never written back,
// whatever the sizes' remainders by the register width.
TEST_P(TrainRowTest, WeightsGoIntoThePanelsAndBackLeavingTheRestAlone) {
    for (const Sizes s : {Sizes{1, 1, 1}, Sizes{4, 8, 4}, Sizes{13, 9, 3}, Sizes{9, 33, 17}, Sizes{200, 200, 200},
                          Sizes{199, 57, 201 - 8}}) {
        SCOPED_TRACE(::testing::Message() << s);
        const auto module = [&](int rows, int cols, double salt) {
            std::vector<double> w(kCapacity * kCapacity, kNaN);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) w[U(r) * kCapacity + U(c)] = salt + r * 1000.0 + c;
            return w;
        };
        const std::vector<double> inputHidden = module(s.hidden, s.inputs, 0.25),
                                  hiddenOutput = module(s.outputs, s.hidden, 0.5);
        Row row(s, rng);
        row.p1.assign(U(s.inputs) * U(row.lanes), -1.0);
        row.p2.assign(U(row.outputRows) * U(row.lanes), -1.0);
        const kernels::PassLayout m{row.p1.data(), row.p2.data(), s.inputs, s.hidden, row.lanes,
                                    s.outputs,     row.outputRows, kPanel};
        Table().PackWeights(m, inputHidden.data(), hiddenOutput.data());
        for (int h = 0; h < row.lanes; ++h) {
            for (int i = 0; i < s.inputs; ++i) {
                const double expected = h < s.hidden ? inputHidden[U(h) * kCapacity + U(i)] : 0.0;
                ASSERT_EQ(Bits(row.p1[row.At(s.inputs, i, h)]), Bits(expected)) << "W1 " << h << ", " << i;
            }
            for (int o = 0; o < row.outputRows; ++o) {
                const double expected = h < s.hidden && o < s.outputs ? hiddenOutput[U(o) * kCapacity + U(h)] : 0.0;
                ASSERT_EQ(Bits(row.p2[row.At(row.outputRows, o, h)]), Bits(expected)) << "W2 " << o << ", " << h;
            }
        }
        // Back, after every panel entry has changed: the entries inside the
        // sizes follow, the rest stay NaN.
        for (double& w : row.p1) w = w + 7.0;
        for (double& w : row.p2) w = w + 9.0;
        std::vector<double> ih = inputHidden, ho = hiddenOutput;
        Table().UnpackWeights(m, ih.data(), ho.data());
        for (int r = 0; r < static_cast<int>(kCapacity); ++r) {
            for (int c = 0; c < static_cast<int>(kCapacity); ++c) {
                const std::size_t k = U(r) * kCapacity + U(c);
                const bool inW1 = r < s.hidden && c < s.inputs, inW2 = r < s.outputs && c < s.hidden;
                ASSERT_EQ(Bits(ih[k]), Bits(inW1 ? inputHidden[k] + 7.0 : kNaN)) << "W1 " << r << ", " << c;
                ASSERT_EQ(Bits(ho[k]), Bits(inW2 ? hiddenOutput[k] + 9.0 : kNaN)) << "W2 " << r << ", " << c;
            }
        }
    }
}

KALIMORA_ON_EVERY_PATH(TrainRowTest);

}  // namespace
}  // namespace kalimora
