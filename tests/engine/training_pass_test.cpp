// The training run, fused and on several threads, against the scalar loops
// in kalimora::reference run one routine at a time: every path this machine
// runs, with 1, 2, 3, 4 and 8 threads, over several passes, must leave the
// same bits in every vector and matrix and show the same messages and status
// texts in the same order, faults or no faults; and record the same learning
// history, every pass's error and right rows to the last bit.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <optional>
#include <utility>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/activation.h"
#include "engine/training/auto_study.h"
#include "engine/training/fused_pass.h"
#include "engine/reference_kernels.h"
#include "engine/training/training_setup.h"
#include "engine/kernels/vector_kernels.h"
#include "engine/weights.h"
#include "same_state.h"
#include "support/recording_window_port.h"
#include "test_support.h"

namespace kalimora {
namespace {

using kernels::Path;
using testing::kInf;
using testing::kMax;
using testing::kNaN;
using testing::Pick;
using testing::RecordingWindowPort;
using testing::SameHistory;
using testing::SameState;
using testing::Sizes;
using testing::U;

DataMatrix RandomData(std::mt19937_64& rng, int rows, int columns, bool binary) {
    DataMatrix d;
    d.RowUpper = static_cast<Index16>(rows - 1);
    d.ColumnUpper = static_cast<Index16>(columns - 1);
    d.Values.resize(U(rows) * U(columns));
    for (double& v : d.Values) v = binary ? Pick(rng, 0, 1) : std::uniform_real_distribution<double>(-1.5, 1.5)(rng);
    return d;
}

// Loaded data, random weights (NaN outside the sizes: a kernel that let an
// unused lane into a result or stored one would show it) and a few passes.
std::unique_ptr<MainModule> RandomRun(std::mt19937_64& rng, Sizes s, int rows, int passes) {
    auto m = std::make_unique<MainModule>();
    InstallDataSet(*m, DataSet::Study, RandomData(rng, rows, s.inputs, Pick(rng, 0, 1) == 0));
    InstallDataSet(*m, DataSet::Teach, RandomData(rng, rows, s.outputs, true));
    m->MatrixHiddenUpper = static_cast<Index16>(s.hidden - 1);
    m->AutoStudyLoopUpper = static_cast<Index16>(passes - 1);
    m->WeightCoefficient = std::array{0.2, 1.0, 7.5}[U(Pick(rng, 0, 2))];
    testing::RandomWeights(rng, *m, s);
    return m;
}

// Whether the weights the layer sizes use are those of w1 and w2, bit for bit.
bool SameUsedWeights(const MainModule& m, const WeightMatrix& w1, const WeightMatrix& w2) {
    for (int h = 0; h <= m.MatrixHiddenUpper; ++h)
        for (int i = 0; i <= m.MatrixInputUpper; ++i)
            if (std::bit_cast<std::uint64_t>(m.MatrixInputHiddenWeight[U(h)][U(i)]) !=
                std::bit_cast<std::uint64_t>(w1[U(h)][U(i)]))
                return false;
    for (int o = 0; o <= m.MatrixOutputUpper; ++o)
        for (int h = 0; h <= m.MatrixHiddenUpper; ++h)
            if (std::bit_cast<std::uint64_t>(m.MatrixHiddenOutputWeight[U(o)][U(h)]) !=
                std::bit_cast<std::uint64_t>(w2[U(o)][U(h)]))
                return false;
    return true;
}

// Where a run asked to stop while a pass ran beside the window ended: after
// rows whole rows of pass pass (from 1); rows 0 ends it before that pass.
struct StopAt {
    int pass = 0, rows = 0;
};

// What AutoStudyStart does, with the scalar loops, written out as the run is
// defined: the oracle. Each pass's error is summed here as it is defined, row
// after row, each row's over its outputs in index order; a routine that
// overflows marks the pass, and a pass cut short counts only then, or when
// it was stopped after a whole row.
void ReferenceRun(MainModule& m, StopAt stopAt = {}) {
    m.AutoStudy = AutoStudyState{.Running = true};
    const auto stopped = [&m] { return m.AutoStudy.StopRequested; };
    m.Ui().SetStatus(Message::AutoStudyStart);
    int passNumber = 0;
    // Weights changed outside a pass, at a yield, start a new series, unless
    // something else already started one.
    std::optional<std::pair<WeightMatrix, WeightMatrix>> left;
    SeriesKey leftKey;
    for (int n = m.AutoStudyLoopUpper; n >= 0 && !stopped(); --n) {
        m.Ui().SetStatus(Message::AutoStudyCounter, n + 1);
        if (left && CurrentSeriesKey(m) == leftKey && !SameUsedWeights(m, left->first, left->second))
            ++m.NetworkGeneration;
        const SeriesKey key = CurrentSeriesKey(m);
        PassTally pass;
        if (++passNumber == stopAt.pass && stopAt.rows == 0) break;
        bool stoppedAfterRow = false;
        for (std::size_t r = 0; r < m.MatrixStudyData.RowCount() && !stopped() && !stoppedAfterRow; ++r) {
            for (int c = 0; c <= m.StudyColumnUpper; ++c) m.MatrixInputLayer[U(c)] = m.MatrixStudyData(r, U(c));
            for (int c = 0; c <= m.TeachColumnUpper; ++c) m.MatrixTeachLayer[U(c)] = m.MatrixTeachData(r, U(c));
            for (RoutineResult (*routine)(MainModule&) :
                 {reference::CalculateInputHidden, reference::CalculateHiddenOutput,
                  reference::UpdateOutputHiddenWeight, reference::UpdateHiddenInputWeight}) {
                const bool ran = static_cast<bool>(routine(m));
                if (!ran) pass.finite = false;
                if (ran && routine == reference::CalculateHiddenOutput) {
                    double squares = 0.0;
                    bool right = true;
                    for (int o = 0; o <= m.MatrixOutputUpper; ++o) {
                        const double t = m.MatrixTeachLayer[U(o)], y = m.MatrixOutputLayer[U(o)];
                        squares = squares + (t - y) * (t - y);
                        if ((y >= m.Threshold ? 1.0 : 0.0) != t) right = false;
                    }
                    const double rowError = 0.5 * squares;
                    if (std::isfinite(rowError))
                        pass.error = pass.error + rowError;
                    else
                        pass.finite = false;
                    pass.rightRows += right ? 1 : 0;
                }
                if (stopped()) break;
            }
            if (!stopped()) pass.rows = static_cast<int>(r) + 1;
            stoppedAfterRow = passNumber == stopAt.pass && pass.rows == stopAt.rows;
        }
        if (!stopped() || !pass.finite) {
            m.History.Record(key, static_cast<int>(m.MatrixStudyData.RowCount()), pass);
            left.emplace(m.MatrixInputHiddenWeight, m.MatrixHiddenOutputWeight);
            leftKey = key;
        }
        if (stopped()) break;
        // A stop that came with the last row is seen at the yield.
        if (stoppedAfterRow && pass.rows < static_cast<int>(m.MatrixStudyData.RowCount())) break;
        m.Ui().YieldToEvents();
        if (stoppedAfterRow) break;
    }
    m.AutoStudy = AutoStudyState{};
    m.Ui().SelectPage(Page::Layers);
    m.Ui().ShowLayerValues();
    m.Ui().SetStatus(Message::AutoStudyEnd);
}

// A window that runs each pass handed to it on a thread of its own and,
// until the pass ends, reads everything its pages and tool tips read, as
// repaints and an assistive tool would: ThreadSanitizer reports any write of
// the pass to the module meanwhile.
class ReadingWindowPort final : public RecordingWindowPort {
public:
    const MainModule* module = nullptr;
    int passesBeside = 0;
    // Runs on this thread while pass passesBeside runs, before each round of
    // reads, as the window's handling of a key or a click would.
    std::function<void(int pass, int reads)> duringPass;

    void RunBesideWindow(const std::function<void()>& work) override {
        ++passesBeside;
        std::atomic<bool> done{false};
        if (duringPass) duringPass(passesBeside, 0);
        std::thread pass([&] {
            work();
            done.store(true, std::memory_order_release);
        });
        for (int reads = 1; !done.load(std::memory_order_acquire); ++reads) {
            if (duringPass) duringPass(passesBeside, reads);
            ReadWhatTheWindowShows();
        }
        pass.join();
    }

private:
    void ReadWhatTheWindowShows() {
        const MainModule& m = *module;
        double sum = 0;
        for (const LayerVector* v : {&m.MatrixInputLayer, &m.MatrixHiddenSum, &m.MatrixHiddenLayer, &m.MatrixOutputSum,
                                     &m.MatrixOutputLayer, &m.MatrixResultLayer, &m.MatrixTeachLayer})
            for (double x : *v) sum += x;
        for (const WeightMatrix* w : {&m.MatrixInputHiddenWeight, &m.MatrixHiddenOutputWeight})
            for (std::size_t k = 0; k < kCapacity * kCapacity; ++k) sum += w->data()[k];
        for (const DataMatrix* d : {&m.MatrixStudyData, &m.MatrixTeachData})
            for (double x : d->Values) sum += x;
        for (const LearningSeries& series : m.History.Series())  // as the curve is drawn
            for (const HistoryPoint& p : series.Points()) sum += p.error + p.rightRows;
        sink_ = sink_ + sum;
    }
    volatile double sink_ = 0;
};

// The run on one path and thread count beside the oracle, from one start;
// with beside, every pass of the run goes to ReadingWindowPort's thread.
struct RunPair {
    ReadingWindowPort fastWindow;
    RecordingWindowPort refWindow;
    std::unique_ptr<MainModule> fast, ref;

    RunPair(const MainModule& start, Path path, int threads, bool beside = false)
        : fast(std::make_unique<MainModule>(start)), ref(std::make_unique<MainModule>(start)) {
        fast->Window = &fastWindow;
        ref->Window = &refWindow;
        fastWindow.module = fast.get();
        EXPECT_TRUE(UseKernelPath(*fast, path));
        SetTrainingThreads(*fast, threads);
        if (beside) fast->Engine.SetBesideWindowWeights(0);
    }
    // The same hook on both windows, given the module it belongs to.
    void OnYield(const std::function<void(MainModule&)>& edit) {
        fastWindow.onYield = [this, edit] { edit(*fast); };
        refWindow.onYield = [this, edit] { edit(*ref); };
    }
    void OnError(const std::function<void(MainModule&)>& edit) {
        fastWindow.onError = [this, edit](Message) { edit(*fast); };
        refWindow.onError = [this, edit](Message) { edit(*ref); };
    }
    // Where the oracle stops, told once the run has ended.
    std::function<StopAt()> stopAt;

    ::testing::AssertionResult Run() {
        AutoStudyStart(*fast);
        ReferenceRun(*ref, stopAt ? stopAt() : StopAt{});
        if (fastWindow.events != refWindow.events) {
            auto failure = ::testing::AssertionFailure() << "window events differ:";
            for (std::size_t k = 0; k < std::max(fastWindow.events.size(), refWindow.events.size()); ++k) {
                const std::string a = k < fastWindow.events.size() ? fastWindow.events[k] : "-";
                const std::string b = k < refWindow.events.size() ? refWindow.events[k] : "-";
                if (a != b) return failure << " #" << k << " run [" << a << "], scalar loops [" << b << "]";
            }
        }
        if (auto same = SameState(*fast, *ref); !same) return same;
        return SameHistory(*fast, *ref);
    }
    std::size_t Errors() const { return refWindow.Errors().size(); }
};

const int kThreadCounts[] = {1, 2, 3, 4, 8};

class TrainingPassTest : public testing::PathTest {
protected:
    std::mt19937_64 rng{77};
};

TEST_P(TrainingPassTest, RunsGiveTheScalarLoopsBitsForEveryThreadCount) {
    const struct {
        Sizes sizes;
        int rows, passes;
    } cases[] = {{{1, 1, 1}, 3, 3},   {{4, 8, 4}, 8, 4},    {{3, 5, 7}, 5, 3},       {{13, 29, 6}, 7, 3},
                 {{9, 1, 17}, 4, 2},  {{33, 31, 9}, 6, 2},  {{200, 200, 200}, 5, 2}, {{199, 17, 57}, 4, 2},
                 {{1, 200, 1}, 4, 2}, {{200, 7, 200}, 3, 2},
                 // Rows enough for the shared outputs' squares to be summed a block at a time.
                 {{16, 40, 24}, 70, 2},
                 // A network that fits one line, over more rows than one
                 // thread's pass takes in one call, and not a whole number of
                 // such calls.
                 {{5, 6, 3}, 75, 2}};
    for (const auto& c : cases) {
        const auto start = RandomRun(rng, c.sizes, c.rows, c.passes);
        for (int threads : kThreadCounts) {
            for (bool beside : {false, true}) {
                SCOPED_TRACE(::testing::Message() << c.sizes.inputs << "-" << c.sizes.hidden << "-" << c.sizes.outputs
                                                  << ", " << threads << " threads" << (beside ? ", beside" : ""));
                RunPair pair(*start, GetParam(), threads, beside);
                ASSERT_TRUE(pair.Run());
                EXPECT_EQ(pair.Errors(), 0u);
                EXPECT_EQ(pair.fastWindow.passesBeside, beside ? c.passes : 0);
                // The replay gives the same bits, so only the count tells
                // that no pass left the fused way.
                EXPECT_EQ(pair.fast->Engine.Passes(PassRoute::Fused), std::uint64_t(c.passes));
                EXPECT_EQ(pair.fast->Engine.Passes(PassRoute::Replayed) + pair.fast->Engine.Passes(PassRoute::Plain), 0u);
            }
        }
    }
}

// What the window may do during the once-per-pass yield: write weights by
// hand, grow or shrink the hidden layer. The next pass starts from that.
TEST_P(TrainingPassTest, ChangesMadeDuringTheYieldAreWhatTheNextPassSees) {
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        const auto start = RandomRun(rng, {21, 40, 11}, 6, 4);
        RunPair pair(*start, GetParam(), threads);
        std::map<const MainModule*, int> yields;
        pair.OnYield([&yields](MainModule& m) {
            const int n = yields[&m]++;
            m.MatrixHiddenUpper = static_cast<Index16>(std::array{13, 39, 2, 39}[U(n % 4)]);
            m.MatrixInputHiddenWeight[1][2] = 0.75;
            m.MatrixHiddenOutputWeight[3][1] = -0.5;
            for (int h = 0; h <= m.MatrixHiddenUpper; ++h)  // entries that come into use
                for (int i = 0; i <= m.MatrixInputUpper; ++i)
                    if (std::isnan(m.MatrixInputHiddenWeight[U(h)][U(i)]))
                        m.MatrixInputHiddenWeight[U(h)][U(i)] = 0.125;
            for (int o = 0; o <= m.MatrixOutputUpper; ++o)
                for (int h = 0; h <= m.MatrixHiddenUpper; ++h)
                    if (std::isnan(m.MatrixHiddenOutputWeight[U(o)][U(h)]))
                        m.MatrixHiddenOutputWeight[U(o)][U(h)] = -0.25;
        });
        ASSERT_TRUE(pair.Run());
    }
}

// A fault put into the data or the weights at a random row, neuron or
// weight: each makes some routine of some step stop with its message.
struct Fault {
    const char* what;
    void (*inject)(MainModule&, std::mt19937_64&);
};

int Rows(const MainModule& m) { return m.MatrixStudyData.RowUpper + 1; }

const Fault kFaults[] = {
    {"a huge input overflows a hidden sum",
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixStudyData(U(Pick(rng, 0, Rows(m) - 1)), U(Pick(rng, 0, m.MatrixInputUpper))) = 0.9 * kMax;
     }},
    {"a large input overflows a hidden sigmoid",
     [](MainModule& m, std::mt19937_64& rng) {
         const int i = Pick(rng, 0, m.MatrixInputUpper);
         m.MatrixStudyData(U(Pick(rng, 0, Rows(m) - 1)), U(i)) = 1e6;
         m.MatrixInputHiddenWeight[U(Pick(rng, 0, m.MatrixHiddenUpper))][U(i)] = -1.0;
     }},
    {"an input is NaN",
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixStudyData(U(Pick(rng, 0, Rows(m) - 1)), U(Pick(rng, 0, m.MatrixInputUpper))) = kNaN;
     }},
    {"an input is infinite",
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixStudyData(U(Pick(rng, 0, Rows(m) - 1)), U(Pick(rng, 0, m.MatrixInputUpper))) = -kInf;
     }},
    {"two hidden-output weights overflow an output sum",
     [](MainModule& m, std::mt19937_64& rng) {
         const int o = Pick(rng, 0, m.MatrixOutputUpper);
         for (int h = 0; h <= m.MatrixHiddenUpper; ++h) m.MatrixHiddenOutputWeight[U(o)][U(h)] = 0.9 * kMax;
     }},
    {"a hidden-output weight overflows an output sigmoid",
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixHiddenOutputWeight[U(Pick(rng, 0, m.MatrixOutputUpper))][U(Pick(rng, 0, m.MatrixHiddenUpper))] = -1e7;
     }},
    {"a teacher signal is NaN",
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixTeachData(U(Pick(rng, 0, Rows(m) - 1)), U(Pick(rng, 0, m.MatrixOutputUpper))) = kNaN;
     }},
    {"a teacher signal is infinite, so is a hidden-output step",
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixTeachData(U(Pick(rng, 0, Rows(m) - 1)), U(Pick(rng, 0, m.MatrixOutputUpper))) = kInf;
     }},
    {"a huge teacher signal overflows the back-propagated errors",
     [](MainModule& m, std::mt19937_64& rng) {
         m.MatrixTeachData(U(Pick(rng, 0, Rows(m) - 1)), U(Pick(rng, 0, m.MatrixOutputUpper))) = 1e300;
     }},
    {"a large teacher signal and input overflow an input-hidden step",
     [](MainModule& m, std::mt19937_64& rng) {
         const auto row = U(Pick(rng, 0, Rows(m) - 1));
         m.MatrixTeachData(row, U(Pick(rng, 0, m.MatrixOutputUpper))) = 1e150;
         m.MatrixStudyData(row, U(Pick(rng, 0, m.MatrixInputUpper))) = 1e160;
     }},
    {"a huge learning coefficient makes the weights run away",
     [](MainModule& m, std::mt19937_64&) { m.WeightCoefficient = 1e300; }},
};

// The fused pass meets the fault, is thrown away and taken again with the
// checked routines: every message, partial write and skipped step as the
// scalar loops give them, on every later pass too.
TEST_P(TrainingPassTest, OverflowsGiveTheScalarLoopsMessagesAndBits) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.what);
        for (int trial = 0; trial < 3; ++trial) {
            const Sizes sizes = std::array{Sizes{5, 9, 3}, Sizes{200, 200, 200},
                                           Sizes{Pick(rng, 1, 60), Pick(rng, 1, 60), Pick(rng, 1, 60)}}[U(trial)];
            auto start = RandomRun(rng, sizes, trial == 1 ? 3 : 6, 2);
            fault.inject(*start, rng);
            const bool beside = trial != 1;  // the pass beside the window is thrown away as well
            for (int threads : kThreadCounts) {
                SCOPED_TRACE(::testing::Message() << sizes.inputs << "-" << sizes.hidden << "-" << sizes.outputs << ", "
                                                  << threads << " threads" << (beside ? ", beside" : ""));
                RunPair pair(*start, GetParam(), threads, beside);
                ASSERT_TRUE(pair.Run());
                EXPECT_GE(pair.Errors(), 1u) << "the fault made no routine stop";
                EXPECT_GE(pair.fast->History.Series().back().NotFinitePasses(), 1);
                EXPECT_GE(pair.fast->Engine.Passes(PassRoute::Replayed), 1u);
                EXPECT_EQ(pair.fast->Engine.Passes(PassRoute::Plain), 0u);
            }
        }
    }
}

// A network that fits one line, with a value that is not finite far into
// its rows: the one-thread pass that met it, in any call of its rows, is
// thrown away and taken again as the scalar loops take it.
TEST_P(TrainingPassTest, AFaultInALateRowOfALineSizedNetworkGivesTheScalarLoopsBits) {
    for (const int row : {33, 69}) {
        for (const bool beside : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "row " << row << (beside ? ", beside" : ""));
            auto start = RandomRun(rng, {4, 8, 4}, 70, 2);
            start->MatrixTeachData(U(row), 1) = kNaN;
            RunPair pair(*start, GetParam(), 1, beside);
            ASSERT_TRUE(pair.Run());
            EXPECT_GE(pair.Errors(), 1u);
            EXPECT_EQ(pair.fast->Engine.Passes(PassRoute::Replayed), 2u);
        }
    }
}

// The stop button of the first error box ends the run right after the
// routine that showed it, as the scalar loops would have been stopped.
TEST_P(TrainingPassTest, AStopFromAnErrorBoxEndsTheReplayWhereTheLoopsEnd) {
    for (int threads : {1, 4}) {
        auto start = RandomRun(rng, {6, 10, 4}, 5, 3);
        start->MatrixTeachData(3, 2) = kNaN;
        RunPair pair(*start, GetParam(), threads);
        pair.OnError([](MainModule& m) { RequestAutoStudyStop(m); });
        ASSERT_TRUE(pair.Run());
        EXPECT_EQ(pair.Errors(), 1u);
    }
}

// The stop command, given while a pass runs beside the window: the pass ends
// after the row it is on, and the run as a finished run does, with every
// weight, vector and point of the record those of the scalar loops stopped
// after that row; nothing of the next row is left. Given before the pass
// starts, it ends after the first row; given later, after whichever row was
// running, the last one included (the run then ends at its yield).
TEST_P(TrainingPassTest, AStopDuringAPassBesideTheWindowEndsItAfterARow) {
    const struct {
        Sizes sizes;
        int rows;
    } cases[] = {{{4, 8, 4}, 400}, {{33, 31, 9}, 150}, {{16, 40, 24}, 70}, {{200, 200, 200}, 12}};
    for (const auto& c : cases) {
        const auto start = RandomRun(rng, c.sizes, c.rows, 3);
        for (int threads : kThreadCounts) {
            for (const auto& [stopPass, stopReads] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{2, 3}, std::pair{3, 40}}) {
                SCOPED_TRACE(::testing::Message() << c.sizes << ", " << threads << " threads, stop in pass "
                                                  << stopPass << " after " << stopReads << " reads");
                RunPair pair(*start, GetParam(), threads, true);
                bool asked = false;  // a pass may end before as many reads
                pair.fastWindow.duringPass = [&pair, &asked, stopPass, stopReads](int pass, int reads) {
                    if (pass != stopPass || reads != stopReads) return;
                    RequestAutoStudyStop(*pair.fast);
                    asked = true;
                };
                pair.stopAt = [&pair] {
                    const HistoryPoint& last = pair.fast->History.Series().back().Points().back();
                    return StopAt{last.pass, last.rows};
                };
                ASSERT_TRUE(pair.Run());
                const LearningSeries& series = pair.fast->History.Series().back();
                EXPECT_EQ(series.Passes(), asked ? stopPass : 3);
                if (stopReads == 0) {
                    EXPECT_EQ(series.Points().back().rows, 1);
                }
                EXPECT_FALSE(pair.fast->AutoStudy.Running);
                EXPECT_FALSE(pair.fast->Engine.PassStopAsked());
            }
        }
    }
}

// A stop given during a pass that then meets a value that is not finite:
// the pass is thrown away and the run ends before taking it again, with the
// weights and record of the last whole pass and no message.
TEST_P(TrainingPassTest, AStopDuringAPassThatIsThrownAwayEndsBeforeItsReplay) {
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        auto start = RandomRun(rng, {6, 10, 4}, 30, 3);
        start->MatrixTeachData(0, 1) = kNaN;  // every pass fails in its first row
        RunPair pair(*start, GetParam(), threads, true);
        pair.fastWindow.duringPass = [&pair](int pass, int reads) {
            if (pass == 2 && reads == 0) RequestAutoStudyStop(*pair.fast);
        };
        pair.stopAt = [] { return StopAt{2, 0}; };
        ASSERT_TRUE(pair.Run());
        EXPECT_EQ(pair.fast->History.Series().back().Passes(), 1);
    }
}

// Memory for the members' working copies is taken before any of them starts;
// where some of it cannot be had, that pass runs row by row with the same
// bits, and the next one is fused again on the same team.
TEST_P(TrainingPassTest, APassWithoutMemoryForItsCopiesRunsRowByRow) {
    for (int threads : {1, 4, 8}) {
        for (int failing : {0, threads - 1}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, allocation " << failing << " fails");
            const auto start = RandomRun(rng, {30, 64, 20}, 6, 3);
            RunPair pair(*start, GetParam(), threads);
            int allocations = 0;
            pair.fast->Engine.SetBeforeWorkspaceAllocation([&allocations, failing](std::size_t) {
                if (allocations++ == failing) throw std::bad_alloc();
            });
            ASSERT_TRUE(pair.Run());
            EXPECT_EQ(pair.Errors(), 0u);
            EXPECT_EQ(pair.fast->Engine.Passes(PassRoute::Plain), 1u);
            EXPECT_EQ(pair.fast->Engine.Passes(PassRoute::Fused), 2u);
        }
    }
}

KALIMORA_ON_EVERY_PATH(TrainingPassTest);

// The sizes students use and the widest, as the program runs them: the
// automatic thread count, one thread and eight, every pass fused.
TEST(TrainingRouteTest, ThePassesOfARunTakeTheFusedWay) {
    const struct {
        Sizes sizes;
        int rows;
    } cases[] = {{{4, 8, 4}, 16}, {{200, 200, 200}, 40}};
    std::mt19937_64 rng{5};
    for (const auto& c : cases) {
        for (int threads : {0, 1, 8}) {
            SCOPED_TRACE(::testing::Message() << c.sizes << ", threads " << threads);
            const auto m = RandomRun(rng, c.sizes, c.rows, 4);
            SetTrainingThreads(*m, threads);
            AutoStudyStart(*m);
            EXPECT_EQ(m->Engine.Passes(PassRoute::Fused), 4u);
        }
    }
}

// Only a pass long enough to keep the window from painting for a while goes
// beside it: a few milliseconds of sweeps for each thread.
TEST(TrainingThreadsTest, LongPassesRunBesideTheWindow) {
    const struct {
        Sizes sizes;
        int rows, threads;
        bool beside;
    } cases[] = {
        {{2, 4, 1}, 4, 1, false},          {{2, 4, 1}, 32767, 1, false},        // XOR: 12 weights a pattern
        {{200, 200, 200}, 133, 1, false},  {{200, 200, 200}, 134, 1, true},     // 120,000 weights a pattern
        {{200, 200, 200}, 1066, 8, false}, {{200, 200, 200}, 1067, 8, true},
    };
    for (const auto& c : cases) {
        MainModule m;
        testing::SetSizes(m, c.sizes);
        m.MatrixStudyData.RowUpper = static_cast<Index16>(c.rows - 1);
        EXPECT_EQ(PassRunsBesideWindow(m, c.threads), c.beside) << c.sizes.hidden << " wide, " << c.rows << " rows, "
                                                                 << c.threads << " threads";
    }
}

TEST(TrainingThreadsTest, OneThreadBelowTheWidthThatPaysAndOnTwoCores) {
    EXPECT_EQ(ChooseTrainingThreads(4, 8, 4, 15), 1);
    EXPECT_EQ(ChooseTrainingThreads(200, 200, 200, 2), 1);
    EXPECT_EQ(ChooseTrainingThreads(200, 200, 200, 1), 1);
    EXPECT_GT(ChooseTrainingThreads(200, 200, 200, 15), 1);
    EXPECT_LE(ChooseTrainingThreads(200, 200, 200, 4), 4);
    auto m = std::make_unique<MainModule>();
    SetTrainingThreads(*m, 3);
    EXPECT_EQ(TrainingThreads(*m), 3);
    SetTrainingThreads(*m, 0);
    EXPECT_EQ(TrainingThreads(*m), 1);  // 4-8-4
}

}  // namespace
}  // namespace kalimora
