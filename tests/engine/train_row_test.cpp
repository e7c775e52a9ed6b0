// One data row of the one-thread pass (the kernels' TrainRow) against the
// scalar loops of one training step, on every path: the same bits in every
// vector and weight, with and without the previous row's pending step, for
// networks that fit one line of lanes and for wider ones in panels; and false
// when a sum or an error is not finite, in each phase. Then rows one after
// another in one call (TrainLineRows) against the loops row after row.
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

// Rows of data for one call of TrainLineRows, inputs and teach values one
// row after another as the data sets hold them, on a network of Row's.
struct Stretch {
    Stretch(Sizes sizes, int count, std::mt19937_64& rng) : net(sizes, rng), rows(count) {
        study.resize(U(rows) * U(sizes.inputs));
        teach.resize(U(rows) * U(sizes.outputs));
        for (double& x : study) x = Uniform(rng, 0.0, 1.0);
        for (double& t : teach) t = Uniform(rng, 0.0, 1.0) < 0.5 ? 0.0 : 1.0;
    }
    const double* StudyRow(int r) const { return study.data() + U(r) * U(net.s.inputs); }
    const double* TeachRow(int r) const { return teach.data() + U(r) * U(net.s.outputs); }

    // outputs: each row's, one row after another.
    bool RunKernel(const kernels::Table& table, bool pending, std::vector<double>& outputs) {
        Row& n = net;
        n.Pack();
        outputs.assign(U(rows) * U(n.s.outputs), kNaN);
        const kernels::PassLayout m{n.p1.data(), n.p2.data(), n.s.inputs,   n.s.hidden,
                                    n.lanes,     n.s.outputs, n.outputRows, kPanel};
        const kernels::PassVectors v{n.hiddenSum.data(),   n.hiddenLayer.data(), n.hiddenSlope.data(),
                                     n.hiddenScale.data(), n.error.data(),       n.outputSum.data(),
                                     n.outputLayer.data(), n.outputDelta.data(), n.outputScale.data()};
        return table.TrainLineRows(m, v, kEta, study.data(), pending ? n.previous.data() : nullptr, teach.data(), rows,
                                   outputs.data());
    }
    void RunScalar(bool pending, std::vector<double>& outputs) {
        Row& n = net;
        outputs.clear();
        for (int r = 0; r < rows; ++r) {
            if (r > 0) n.previous.assign(StudyRow(r - 1), StudyRow(r));
            n.x.assign(StudyRow(r), StudyRow(r + 1));
            n.t.assign(TeachRow(r), TeachRow(r + 1));
            n.RunScalar(pending || r > 0);
            outputs.insert(outputs.end(), n.outputLayer.begin(), n.outputLayer.begin() + n.s.outputs);
        }
    }

    Row net;
    int rows;
    std::vector<double> study, teach;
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
// exponential, an output sum, an output exponential and a back-propagated
// error.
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
        {"hidden-output weights that overflow an output exponential",
         [](Row& r) { r.w2[U(r.s.outputs - 1)].assign(U(r.s.hidden), -1e7); }},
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

// Networks that fit one line, each layer at most a line: layers of one and of
// exactly eight, an odd inner size, more inputs than lanes and the most
// inputs. Every row's outputs, and the weights and vectors the last row
// leaves, are the loops' own, from the first row of a pass and from a row
// whose step is pending; one row alone is TrainRow's row.
TEST_P(TrainRowTest, RowsInOneCallGiveTheScalarLoopsBits) {
    const Sizes sizes[] = {{1, 1, 1}, {4, 8, 4}, {3, 5, 7}, {2, 8, 8}, {7, 1, 8}, {13, 3, 1}, {200, 8, 8}};
    for (const Sizes s : sizes) {
        for (const int rows : {1, 2, 7}) {
            for (const bool pending : {false, true}) {
                SCOPED_TRACE(::testing::Message() << s << ", " << rows << " rows" << (pending ? ", after a row" : ""));
                Stretch kernel(s, rows, rng);
                Stretch scalar = kernel;
                std::vector<double> kernelOutputs, scalarOutputs;
                ASSERT_TRUE(kernel.RunKernel(Table(), pending, kernelOutputs));
                scalar.RunScalar(pending, scalarOutputs);
                const auto same = [](const std::vector<double>& a, const std::vector<double>& b, std::size_t n,
                                     const char* what) {
                    for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(Bits(a[k]), Bits(b[k])) << what << " " << k;
                };
                same(kernelOutputs, scalarOutputs, scalarOutputs.size(), "row output");
                const Row &k = kernel.net, &r = scalar.net;
                same(k.hiddenSum, r.hiddenSum, U(s.hidden), "hidden sum");
                same(k.hiddenLayer, r.hiddenLayer, U(s.hidden), "hidden activation");
                same(k.outputSum, r.outputSum, U(s.outputs), "output sum");
                same(k.outputLayer, r.outputLayer, U(s.outputs), "output");
                same(k.outputDelta, r.outputDelta, U(s.outputs), "output delta");
                same(k.hiddenScale, r.hiddenScale, U(s.hidden), "pending step");
                for (int h = s.hidden; h < k.lanes; ++h) {
                    ASSERT_EQ(Bits(k.hiddenLayer[U(h)]), Bits(0.0)) << "hidden lane " << h;
                    ASSERT_EQ(Bits(k.hiddenScale[U(h)]), Bits(0.0)) << "step lane " << h;
                }
                scalar.net.Pack();
                same(k.p1, scalar.net.p1, k.p1.size(), "W1 element");
                same(k.p2, scalar.net.p2, k.p2.size(), "W2 element");
            }
        }
    }
}

// A value that is not finite in the last of several rows is seen in that
// row, in each phase, whether or not the first row had a step pending: the
// rows before it run clean.
TEST_P(TrainRowTest, AValueThatIsNotFiniteInALaterRowIsSeen) {
    const struct {
        const char* what;
        void (*inject)(Stretch&, int row);
    } faults[] = {
        {"an input that is not a number", [](Stretch& d, int row) { d.study[U(row) * U(d.net.s.inputs)] = kNaN; }},
        {"an input that overflows a hidden exponential",
         [](Stretch& d, int row) {
             for (auto& w : d.net.w1) w.assign(w.size(), 1.0);
             d.study[U(row) * U(d.net.s.inputs)] = -1e300;
         }},
        {"hidden-output weights that overflow an output exponential once the hidden layer wakes",
         [](Stretch& d, int row) {
             // Before that row the hidden activations are about e^-50, and
             // so are the steps of every weight.
             for (auto& w : d.net.w1) w.assign(w.size(), 1.0);
             for (auto& w : d.net.w2) w.assign(w.size(), -1000.0);
             std::fill(d.study.begin(), d.study.end(), -50.0);
             std::fill_n(d.study.begin() + std::ptrdiff_t{row} * d.net.s.inputs, d.net.s.inputs, 50.0);
         }},
        {"a teach value that overflows the output steps",
         [](Stretch& d, int row) { d.teach[U(row) * U(d.net.s.outputs)] = kInf; }},
        {"teach values so large that the errors overflow",
         [](Stretch& d, int row) {
             std::fill_n(d.teach.begin() + std::ptrdiff_t{row} * d.net.s.outputs, d.net.s.outputs, 1e308);
         }},
    };
    for (const Sizes s : {Sizes{4, 8, 4}, Sizes{1, 1, 1}, Sizes{9, 3, 8}}) {
        for (const auto& fault : faults) {
            for (const bool pending : {false, true}) {
                SCOPED_TRACE(::testing::Message() << s << ", " << fault.what << (pending ? ", after a row" : ""));
                Stretch data(s, 4, rng);
                fault.inject(data, 3);
                Stretch before = data;
                before.rows = 3;
                std::vector<double> outputs;
                EXPECT_TRUE(before.RunKernel(Table(), pending, outputs));
                EXPECT_FALSE(data.RunKernel(Table(), pending, outputs));
            }
        }
    }
}

KALIMORA_ON_EVERY_PATH(TrainRowTest);

}  // namespace
}  // namespace kalimora
