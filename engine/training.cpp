#include "engine/training.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <functional>
#include <memory>
#include <thread>

#include "engine/activation.h"
#include "engine/row_tallies.h"
#include "engine/weights.h"
#include "engine/worker_pool.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace kalimora {

// The training run's own matrices and vectors, kept between passes only so
// that they need not be allocated again. Nothing in them outlives a pass: each
// pass copies the weights in, and gives them back only when it ran clean.
class TrainingWorkspace {
public:
    // Each member's own columns of the weights, in a block of memory of its
    // own: where members' columns shared the rows of one matrix, the
    // processor's prefetching of the lines next to a member's would keep
    // pulling lines that a neighbour writes. Every block is laid out so that
    // the kernels walk down columns with one neuron per lane: the
    // input-hidden weights [input][hidden], the hidden-output weights both
    // [hidden][output] (for the output sums) and [output][hidden] (for the
    // back-propagated errors).
    struct Blocks {
        std::vector<double, CacheLineAllocator<double>> storage;
        double* inputHidden = nullptr;   // inputs rows of the member's hidden columns
        double* byHidden = nullptr;      // hidden rows of its output columns
        double* hiddenOutput = nullptr;  // outputs rows of its hidden columns

        void Allocate(std::size_t inputHiddenSize, std::size_t byHiddenSize, std::size_t hiddenOutputSize) {
            // A gap of two lines before, between and after the blocks.
            constexpr std::size_t kGap = 2 * kernels::kMaxLanes;
            storage.resize(inputHiddenSize + byHiddenSize + hiddenOutputSize + 4 * kGap);
            inputHidden = storage.data() + kGap;
            byHidden = inputHidden + inputHiddenSize + kGap;
            hiddenOutput = byHidden + byHiddenSize + kGap;
        }
    };
    std::vector<Blocks> members;

    alignas(64) LayerVector hiddenSum{};
    alignas(64) LayerVector hiddenLayer{};
    alignas(64) LayerVector hiddenSlope{};
    alignas(64) LayerVector hiddenScale{};  // eta * e * f'(u), the pending step of each W1 column
    alignas(64) LayerVector error{};
    alignas(64) LayerVector outputSum{};
    alignas(64) LayerVector outputLayer{};
    alignas(64) LayerVector outputDelta{};  // (t - y) * f'(s)
    alignas(64) LayerVector outputScale{};  // eta * (t - y) * f'(s)
    RowTallies tallies;                     // the pass's error when the outputs are shared out

    WorkerPool* Pool(int threads) {
        if (threads <= 1) return nullptr;
        if (!pool_ || pool_->Size() != threads) {
            pool_.reset();
            pool_ = std::make_unique<WorkerPool>(threads);
        }
        return pool_.get();
    }

private:
    std::unique_ptr<WorkerPool> pool_;
};

EngineState::EngineState() : kernels_(&kernels::Best()) {}
EngineState::~EngineState() = default;
EngineState::EngineState(const EngineState& other)
    : kernels_(other.kernels_),
      threads_(other.threads_),
      besideWindowWeights_(other.besideWindowWeights_),
      memo_(other.memo_) {}
EngineState& EngineState::operator=(const EngineState& other) {
    kernels_ = other.kernels_;
    threads_ = other.threads_;
    besideWindowWeights_ = other.besideWindowWeights_;
    memo_ = other.memo_;
    return *this;
}
TrainingWorkspace& EngineState::Workspace() {
    if (!workspace_) workspace_ = std::make_unique<TrainingWorkspace>();
    return *workspace_;
}

void InstallDataSet(MainModule& m, DataSet set, DataMatrix matrix) {
    const bool study = set == DataSet::Study;
    DataMatrix& target = study ? m.MatrixStudyData : m.MatrixTeachData;
    target = std::move(matrix);
    (study ? m.StudyColumnUpper : m.TeachColumnUpper) = target.ColumnUpper;
    (study ? m.StudyDataLoaded : m.TeachDataLoaded) = true;
    (study ? m.MatrixInputUpper : m.MatrixOutputUpper) = target.ColumnUpper;
    ++m.DataGeneration;
}

bool AutoStudyMustStop(const MainModule& m) {
    const AutoStudyState& run = m.AutoStudy;
    if (!run.Running) return false;
    return run.StopRequested || run.Abandoned || !m.StudyDataLoaded || !m.TeachDataLoaded ||
           m.DataGeneration != run.DataGeneration || m.MatrixInputUpper != run.InputUpper ||
           m.MatrixOutputUpper != run.OutputUpper;
}

bool TrainPattern(MainModule& m, std::size_t row, PassTally* tally) {
    const auto study = m.MatrixStudyData.Row(row);
    for (std::size_t c = 0; c <= static_cast<std::size_t>(m.StudyColumnUpper); ++c) m.MatrixInputLayer[c] = study[c];
    const auto teach = m.MatrixTeachData.Row(row);
    for (std::size_t c = 0; c <= static_cast<std::size_t>(m.TeachColumnUpper); ++c) m.MatrixTeachLayer[c] = teach[c];
    for (bool (*routine)(MainModule&) :
         {CalculateInputHidden, CalculateHiddenOutput, UpdateOutputHiddenWeight, UpdateHiddenInputWeight}) {
        const bool ran = routine(m);
        if (tally) {
            if (!ran) tally->finite = false;
            if (ran && routine == CalculateHiddenOutput) TallyCurrentRow(m, *tally);
        }
        if (AutoStudyMustStop(m)) return false;
    }
    return true;
}

bool UseKernelPath(MainModule& m, kernels::Path path) {
    if (!kernels::Supported(path)) return false;
    m.Engine.SetKernels(*kernels::Find(path));
    return true;
}

kernels::Path KernelPath(const MainModule& m) { return m.Engine.Kernels().path; }

// More members than cache lines in a layer of 200 would have nothing to do.
void SetTrainingThreads(MainModule& m, int threads) {
    m.Engine.SetRequestedThreads(std::clamp(threads, 0, static_cast<int>(kCapacity) / kernels::kMaxLanes));
}

namespace {

int UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace

int ChooseTrainingThreads(int inputs, int hidden, int outputs, int cores) {
    // Weights swept per pattern. Measured on an AMD EPYC virtual machine
    // (bench/engine_bench, pass cases), where a cache line takes about 0.5 us
    // from core to core: the two barriers of a pattern and the vectors handed
    // between members cost a few microseconds, so threads pay from about
    // 30,000 weights (100 wide) on, and only four or more of them; then about
    // one per 15,000 (eight at 200 wide).
    const long work = static_cast<long>(hidden) * (inputs + 2L * outputs);
    constexpr long kWorkBeforeThreads = 25000, kWorkPerThread = 15000, kFewestThreads = 4;
    // On two cores the other one is the window system's and everything else's.
    if (cores <= 2 || work < kWorkBeforeThreads) return 1;
    return static_cast<int>(std::min({std::max(work / kWorkPerThread, kFewestThreads), static_cast<long>(cores), 8L}));
}

int UsableTrainingCores() {
    // Asking the system costs more than a pass over a small set; the cores a
    // process may use seldom change, so the answer holds for a second.
    using Clock = std::chrono::steady_clock;
    static std::atomic<int> cores{0};
    static std::atomic<Clock::rep> askedAt{0};
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const auto second = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    if (cores.load(std::memory_order_relaxed) == 0 || now - askedAt.load(std::memory_order_relaxed) > second) {
        cores.store(UsableCores(), std::memory_order_relaxed);
        askedAt.store(now, std::memory_order_relaxed);
    }
    return cores.load(std::memory_order_relaxed);
}

int IdleTrainingCores() {
    const int cores = UsableTrainingCores();
#if defined(__linux__)
    // "procs_running N" counts the threads ready to run, this one included.
    if (std::FILE* stat = std::fopen("/proc/stat", "r")) {
        char line[256];
        int running = 0;
        while (std::fgets(line, sizeof line, stat) != nullptr) {
            const std::string_view text(line);
            constexpr std::string_view kKey = "procs_running ";
            if (!text.starts_with(kKey)) continue;
            const auto digits = text.substr(kKey.size());
            std::from_chars(digits.data(), digits.data() + digits.size(), running);
            break;
        }
        std::fclose(stat);
        if (running > 0) return std::clamp(cores - (running - 1), 1, cores);
    }
#endif
    return cores;
}

int TrainingThreads(const MainModule& m) {
    if (m.Engine.RequestedThreads() > 0) return m.Engine.RequestedThreads();
    // As the run starts it: one core left for the window.
    return ChooseTrainingThreads(m.MatrixInputUpper + 1, m.MatrixHiddenUpper + 1, m.MatrixOutputUpper + 1,
                                 UsableTrainingCores() - 1);
}

namespace {

constexpr int kLine = kernels::kMaxLanes;  // doubles per cache line

int RoundUp(int n) { return (n + kLine - 1) / kLine * kLine; }

struct Range {
    int begin, end;
};

// Member t's share of count neurons, in whole cache lines, so that no two
// members ever write the same line.
Range Share(int count, int member, int members) {
    const int lines = RoundUp(count) / kLine;
    return {lines * member / members * kLine, lines * (member + 1) / members * kLine};
}

// The sigmoid of a weighted sum as Sigmoid gives it, or false where Sigmoid
// or the sum before it would have raised an overflow.
inline bool TakeSigmoid(double sum, double& activation) {
    if (!std::isfinite(sum)) return false;
    const double e = std::exp(-sum);
    if (!std::isfinite(e)) return false;
    activation = 1.0 / (1.0 + e);
    return true;
}

}  // namespace

bool PassRunsBesideWindow(const MainModule& m, int threads) {
    const double perPattern = (m.MatrixHiddenUpper + 1.0) * ((m.MatrixInputUpper + 1.0) + 2.0 * (m.MatrixOutputUpper + 1.0));
    const double perThread = perPattern * static_cast<double>(m.MatrixStudyData.RowCount()) / std::max(threads, 1);
    return perThread >= m.Engine.BesideWindowWeights();
}

namespace {

// Output columns the output sums and then the output update take at a time,
// so that the update finds them still in the first-level cache.
constexpr int kOutputChunk = 16;

// One pass on the working copies. Per pattern and member: (1) its hidden
// columns of W1, the last pattern's pending update and this pattern's sums in
// one sweep; (2) after the first barrier, its output columns: output sums,
// sigmoids, and the update of W2 by hidden; (3) after the second, its hidden
// columns of W2 by output: the same update and the back-propagated errors,
// which give the pending step of its W1 columns. Every sum keeps its order;
// only whole neurons are shared out.
bool FusedPass(MainModule& m, int threads, PassTally* tally) {
    TrainingWorkspace& w = m.Engine.Workspace();
    const kernels::Table& k = m.Engine.Kernels();
    const int inputs = m.MatrixInputUpper + 1, hidden = m.MatrixHiddenUpper + 1, outputs = m.MatrixOutputUpper + 1;
    const int rows = static_cast<int>(m.MatrixStudyData.RowCount());
    const double eta = m.WeightCoefficient;
    // Zeros in the lanes the kernels reach past the layer sizes, up to a
    // whole line; no lane beyond that is read.
    for (LayerVector* v : {&w.hiddenSum, &w.hiddenLayer, &w.hiddenSlope, &w.hiddenScale, &w.error})
        std::fill_n(v->begin(), RoundUp(hidden), 0.0);
    for (LayerVector* v : {&w.outputSum, &w.outputLayer, &w.outputDelta, &w.outputScale})
        std::fill_n(v->begin(), RoundUp(outputs), 0.0);

    const double* study = m.MatrixStudyData.Values.data();
    const double* teach = m.MatrixTeachData.Values.data();
    WorkerPool* pool = w.Pool(threads);
    const int members = pool ? pool->Size() : 1;
    w.members.resize(static_cast<std::size_t>(members));
    bool clean = false;
    // Written by member 0 alone; the single member sums each row as it goes.
    PassTally passTally;
    const bool record = tally != nullptr, shared = record && members > 1;
    const double threshold = m.Threshold;
    if (shared) w.tallies.Prepare(outputs, members);

    // A long pass runs beside the window, which goes on painting and
    // answering meanwhile; it may read the module then, so the weights go
    // back only once the pass is over, from this thread.
    const bool besideWindow = PassRunsBesideWindow(m, members);
    // Out, member's own weights.
    const auto copyOut = [&](int member) {
        const auto W = [](int n) { return static_cast<std::size_t>(n); };
        const Range mine = Share(hidden, member, members);
        const int hiddenEnd = std::min(mine.end, hidden), width = mine.end - mine.begin;
        const TrainingWorkspace::Blocks& b = w.members[W(member)];
        for (int h = mine.begin; h < hiddenEnd; ++h)
            for (int i = 0; i < inputs; ++i)
                m.MatrixInputHiddenWeight[W(h)][W(i)] = b.inputHidden[W(i * width + h - mine.begin)];
        for (int o = 0; o < outputs; ++o)
            for (int h = mine.begin; h < hiddenEnd; ++h)
                m.MatrixHiddenOutputWeight[W(o)][W(h)] = b.hiddenOutput[W(o * width + h - mine.begin)];
    };

    const std::function<void(int)> job = [&](int member) {
        const auto meet = [pool, member](bool failed) { return pool ? pool->Barrier(member, failed) : failed; };
        const Range mine = Share(hidden, member, members), outs = Share(outputs, member, members);
        const int hiddenEnd = std::min(mine.end, hidden);
        const int width = mine.end - mine.begin, outWidth = outs.end - outs.begin;
        const auto W = [](int n) { return static_cast<std::size_t>(n); };

        // In, by each member for its own columns, with zeros in the lanes
        // past the layer sizes: they then stay finite whatever a pass adds to
        // them, and never fail a check.
        TrainingWorkspace::Blocks& b = w.members[W(member)];
        b.Allocate(W(inputs) * W(width), W(hidden) * W(outWidth), W(outputs) * W(width));
        for (int i = 0; i < inputs; ++i)
            for (int h = mine.begin; h < mine.end; ++h)
                b.inputHidden[W(i * width + h - mine.begin)] = h < hidden ? m.MatrixInputHiddenWeight[W(h)][W(i)] : 0.0;
        for (int h = 0; h < hidden; ++h)
            for (int o = outs.begin; o < outs.end; ++o)
                b.byHidden[W(h * outWidth + o - outs.begin)] =
                    o < outputs ? m.MatrixHiddenOutputWeight[W(o)][W(h)] : 0.0;
        for (int o = 0; o < outputs; ++o)
            for (int h = mine.begin; h < mine.end; ++h)
                b.hiddenOutput[W(o * width + h - mine.begin)] =
                    h < hidden ? m.MatrixHiddenOutputWeight[W(o)][W(h)] : 0.0;

        // Copies of what the other members wrote, taken in one go right after
        // the barrier: a bulk copy has every cache line in flight at once,
        // where the kernels would wait for each line in turn.
        alignas(64) LayerVector hiddenLayer, outputScale, outputDelta;
        double* const hiddenSum = w.hiddenSum.data() + mine.begin;
        double* const hiddenScale = w.hiddenScale.data() + mine.begin;
        bool failed = false;
        const double* previous = nullptr;
        for (int p = 0; p < rows; ++p) {
            const double* x = study + static_cast<std::ptrdiff_t>(p) * inputs;
            const double* t = teach + static_cast<std::ptrdiff_t>(p) * outputs;
            if (previous == nullptr)
                k.SumColumns(b.inputHidden, width, inputs, 0, width, x, hiddenSum);
            else
                k.UpdateSumColumns(b.inputHidden, width, inputs, 0, width, previous, hiddenScale, x, hiddenSum);
            for (int h = mine.begin; h < hiddenEnd; ++h) {
                if (!TakeSigmoid(w.hiddenSum[W(h)], w.hiddenLayer[W(h)])) failed = true;
                w.hiddenSlope[W(h)] = w.hiddenLayer[W(h)] * (1.0 - w.hiddenLayer[W(h)]);
            }
            if (shared && member == 0) w.tallies.Prefetch(p);
            if (meet(failed)) return;

            // The next rows of data, on their way while this pattern finishes.
            if (p + 1 < rows) {
                for (int i = 0; i < inputs; i += kLine) __builtin_prefetch(x + inputs + i);
                for (int o = 0; o < outputs; o += kLine) __builtin_prefetch(t + outputs + o);
            }
            const double* z = w.hiddenLayer.data();
            if (pool) z = std::copy_n(w.hiddenLayer.begin(), RoundUp(hidden), hiddenLayer.begin()) - RoundUp(hidden);
            double rowSquares = 0.0;
            bool wrong = false;
            double* const squares = shared ? w.tallies.Squares(p) : nullptr;
            for (int c = outs.begin; c < outs.end; c += kOutputChunk) {
                const int end = std::min(c + kOutputChunk, outs.end);
                k.SumColumns(b.byHidden, outWidth, hidden, c - outs.begin, end - outs.begin, z,
                             w.outputSum.data() + outs.begin);
                for (int o = c; o < std::min(end, outputs); ++o) {
                    if (!TakeSigmoid(w.outputSum[W(o)], w.outputLayer[W(o)])) failed = true;
                    const double y = w.outputLayer[W(o)];
                    const double slope = y * (1.0 - y), miss = t[o] - y;
                    w.outputDelta[W(o)] = miss * slope;
                    w.outputScale[W(o)] = eta * miss * slope;
                    if (shared) {
                        squares[o] = miss * miss;  // MissSquare(t[o], y)
                        wrong |= !RightResult(t[o], y, threshold);
                    }
                }
                // The same values go into W2 by output below, where the errors
                // summed from them show any that is not finite.
                k.AddColumns(b.byHidden, outWidth, hidden, c - outs.begin, end - outs.begin, z,
                             w.outputScale.data() + outs.begin);
            }
            if (shared) {
                w.tallies.SetWrong(member, p, wrong);
            } else if (record) {
                // Apart from the loop above, which it would slow down more.
                for (int o = 0; o < outputs; ++o) {
                    rowSquares += MissSquare(t[o], w.outputLayer[W(o)]);
                    wrong |= !RightResult(t[o], w.outputLayer[W(o)], threshold);
                }
                passTally.AddRow(rowSquares, !wrong);
            }
            if (meet(failed)) return;
            if (shared && member == 0) w.tallies.AfterRow(p, passTally);

            const double *scale = w.outputScale.data(), *delta = w.outputDelta.data();
            if (pool) {
                scale = std::copy_n(w.outputScale.begin(), outputs, outputScale.begin()) - outputs;
                delta = std::copy_n(w.outputDelta.begin(), outputs, outputDelta.begin()) - outputs;
            }
            k.UpdateSumColumns(b.hiddenOutput, width, outputs, 0, width, scale, w.hiddenLayer.data() + mine.begin,
                               delta, w.error.data() + mine.begin);
            for (int h = mine.begin; h < hiddenEnd; ++h) {
                if (!std::isfinite(w.error[W(h)])) failed = true;
                w.hiddenScale[W(h)] = eta * w.error[W(h)] * w.hiddenSlope[W(h)];
            }
            previous = x;
        }
        failed |= !k.UpdateColumns(b.inputHidden, width, inputs, 0, width, previous, hiddenScale);
        const bool anyFailed = meet(failed);
        if (member == 0) {
            clean = !anyFailed;
            if (shared && clean) w.tallies.Finish(rows, passTally);
        }
        if (!anyFailed && !besideWindow) copyOut(member);
    };
    const auto run = [&] {
        if (pool)
            pool->Run(job);
        else
            job(0);
    };
    if (besideWindow)
        m.Ui().RunBesideWindow(run);
    else
        run();
    if (!clean) return false;
    if (tally) *tally = passTally;
    if (besideWindow)
        for (int member = 0; member < members; ++member) copyOut(member);

    // The vectors as the last row's step left them.
    const auto last = static_cast<std::size_t>(rows - 1);
    const auto lastStudy = m.MatrixStudyData.Row(last), lastTeach = m.MatrixTeachData.Row(last);
    std::copy(lastStudy.begin(), lastStudy.end(), m.MatrixInputLayer.begin());
    std::copy(lastTeach.begin(), lastTeach.end(), m.MatrixTeachLayer.begin());
    std::copy_n(w.hiddenSum.begin(), hidden, m.MatrixHiddenSum.begin());
    std::copy_n(w.hiddenLayer.begin(), hidden, m.MatrixHiddenLayer.begin());
    std::copy_n(w.outputSum.begin(), outputs, m.MatrixOutputSum.begin());
    std::copy_n(w.outputLayer.begin(), outputs, m.MatrixOutputLayer.begin());
    for (std::size_t o = 0; o < static_cast<std::size_t>(outputs); ++o)
        m.MatrixResultLayer[o] = m.Threshold > m.MatrixOutputLayer[o] ? 0.0 : 1.0;
    return true;
}

bool FusedPassApplies(const MainModule& m) {
    return m.StudyDataLoaded && m.TeachDataLoaded && m.MatrixStudyData.RowUpper >= 0 &&
           m.MatrixStudyData.RowUpper == m.MatrixTeachData.RowUpper && m.StudyColumnUpper == m.MatrixInputUpper &&
           m.MatrixStudyData.ColumnUpper == m.StudyColumnUpper && m.TeachColumnUpper == m.MatrixOutputUpper &&
           m.MatrixTeachData.ColumnUpper == m.TeachColumnUpper && kernels::Fits(m.MatrixInputUpper + 1) &&
           kernels::Fits(m.MatrixHiddenUpper + 1) && kernels::Fits(m.MatrixOutputUpper + 1);
}

}  // namespace

bool TrainPass(MainModule& m, PassTally* tally) {
    // A clean fused pass shows nothing, so nothing can have changed the module
    // meanwhile; one that was not clean left the module as it was.
    if (FusedPassApplies(m)) {
        const bool tuned = m.Engine.RequestedThreads() == 0;
        const int threads = tuned ? m.Engine.Tuner().Next(m.MatrixInputUpper + 1, m.MatrixHiddenUpper + 1,
                                                          m.MatrixOutputUpper + 1)
                                  : m.Engine.RequestedThreads();
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = tuned ? Clock::now() : Clock::time_point{};
        if (FusedPass(m, threads, tally)) {
            if (tuned) {
                const std::chrono::duration<double> took = Clock::now() - start;
                m.Engine.Tuner().Took(threads, took.count() / static_cast<double>(m.MatrixStudyData.RowCount()));
            }
            return true;
        }
    }
    for (std::size_t r = 0; r < m.MatrixStudyData.RowCount(); ++r)
        if (!TrainPattern(m, r, tally)) return false;
    return true;
}

}  // namespace kalimora
