// The engine against the natural port (bench/natural_port.h: the plain scalar
// loops built with -O2) in the same run. Every pass case comes as
// "<case>/natural" and "<case>/<path>-t<threads>" (the real training run,
// AutoStudyStart over one pass, with the kernel path and thread count set);
// the routine cases compare the menu's routines with the reference loops of
// kalimora::reference. A table of ratios follows the usual output: the
// natural port's time (or the reference loops') over each case's.
//
// Single-core figures: taskset -c 3 build/release/bench/engine_bench --benchmark_filter='natural|-t1'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/activation.h"
#include "engine/training/auto_study.h"
#include "engine/decision_map.h"
#include "engine/learning_history.h"
#include "engine/main_module.h"
#include "engine/reference_kernels.h"
#include "engine/training/training.h"
#include "engine/training/training_setup.h"
#include "engine/kernels/vector_kernels.h"
#include "engine/weights.h"
#include "natural_port.h"
#include "random_data.h"

namespace kalimora {
namespace {

struct Size {
    int inputs, hidden, outputs;
    std::string Label() const {
        return std::to_string(inputs) + "-" + std::to_string(hidden) + "-" + std::to_string(outputs);
    }
};

// Random weights and rows random 0/1 rows of study and teach data, set for a
// run of one pass.
std::unique_ptr<MainModule> MakeRun(Size size, int rows) {
    auto m = std::make_unique<MainModule>();
    m->Random.Seed(2024);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    InstallDataSet(*m, DataSet::Study, RandomBinaryData(rows, size.inputs, m->Random));
    InstallDataSet(*m, DataSet::Teach, RandomBinaryData(rows, size.outputs, m->Random));
    m->MatrixHiddenUpper = static_cast<Index16>(size.hidden - 1);
    m->AutoStudyLoopUpper = 0;
    return m;
}

void NaturalPass(benchmark::State& state, Size size, int rows) {
    auto m = MakeRun(size, rows);
    for (auto _ : state) {
        for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) bench::NaturalTrainPattern(*m, r);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void RunPass(benchmark::State& state, Size size, int rows, kernels::Path path, int threads) {
    auto m = MakeRun(size, rows);
    UseKernelPath(*m, path);
    SetTrainingThreads(*m, threads);
    for (auto _ : state) {
        AutoStudyStart(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// One pass as the run takes it, with the pass's error and right rows recorded
// into the history or not: the cost of the recording is the ratio of the two
// in the same run.
void RecordPass(benchmark::State& state, Size size, int rows, int threads, bool record) {
    auto m = MakeRun(size, rows);
    SetTrainingThreads(*m, threads);
    for (auto _ : state) {
        if (record) {
            const SeriesKey key = CurrentSeriesKey(*m);
            PassTally tally;
            TrainPass(*m, &tally);
            m->History.Record(key, rows, tally);
        } else {
            TrainPass(*m);
        }
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The decision map of the page at its size, on the best path.
void Map(benchmark::State& state, Size size, int points) {
    auto m = MakeRun(size, 4);
    for (auto _ : state) {
        const DecisionMap map = ComputeDecisionMap(*m, 0, points);
        benchmark::DoNotOptimize(map.values.data());
    }
    state.SetItemsProcessed(state.iterations() * points * points);
}

// One menu routine alone at 200-200-200, after one step so that the vectors
// hold what the routine normally finds. A forward pass repeated alone meets
// the same sums every time, so its sigmoids come from the memo.
using Routine = RoutineResult (*)(MainModule&);
void OneRoutine(benchmark::State& state, Routine routine, kernels::Path path) {
    auto m = MakeRun({200, 200, 200}, 1);
    UseKernelPath(*m, path);
    TrainPattern(*m, 0);
    for (auto _ : state) {
        routine(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The two kernels that sweep W2 in a one-thread pass, alone, over a 200 x 200
// matrix in the pass's layout (panels of 32 columns, each row of a panel 32
// doubles): the output sums across its rows, and the update of its columns
// with the hidden errors' sums. The rate counts a multiply and an add as two
// operations, four per weight for the update and sum.
enum class W2Sweep { RowSums, UpdateSumColumns };
void KernelSweep(benchmark::State& state, W2Sweep sweep, kernels::Path path) {
    constexpr int kSize = 200, kPanel = 32;
    const kernels::Table& table = *kernels::Find(path);
    std::vector<double, CacheLineAllocator<double>> w(std::size_t{kSize} * kSize);
    std::vector<double, CacheLineAllocator<double>> x(kCapacity), a(kCapacity), b(kCapacity), out(kCapacity);
    RandomGenerator random;
    random.Seed(7);
    for (double& v : w) v = 2.0 * random.Next() - 1.0;
    for (std::size_t i = 0; i < kSize; ++i) {
        x[i] = random.Next();
        a[i] = (2.0 * random.Next() - 1.0) * 1e-9;  // small steps: the weights stay near where they are
        b[i] = random.Next();
    }
    for (auto _ : state) {
        if (sweep == W2Sweep::RowSums) std::fill_n(out.begin(), kSize, 0.0);
        for (int first = 0; first < kSize; first += kPanel) {
            const int width = std::min(kPanel, kSize - first);
            double* panel = w.data() + std::ptrdiff_t{kSize} * first;
            if (sweep == W2Sweep::RowSums)
                table.RowSums({panel, width, kSize}, width, x.data() + first, out.data());
            else
                table.UpdateSumColumns({panel, width, kSize}, {0, width}, a.data(), b.data() + first, x.data(),
                                       out.data() + first);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double operations = (sweep == W2Sweep::RowSums ? 2.0 : 4.0) * kSize * kSize;
    state.counters["GFLOP/s"] =
        benchmark::Counter(operations * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// The rows of a small pass in one call of the kernel the one-thread pass
// takes for a network that fits one line (TrainLineRows), at 4-8-4 over 16
// rows, with none of the pass around it: the pass case of the same size less
// this is what a pass costs besides its rows. The rate counts rows.
void LineRows(benchmark::State& state, kernels::Path path) {
    constexpr int kInputs = 4, kHidden = 8, kOutputs = 4, kRows = 16;
    const kernels::Table& table = *kernels::Find(path);
    std::vector<double, CacheLineAllocator<double>> w1(std::size_t{kInputs} * kernels::kMaxLanes),
        w2(std::size_t{kernels::kMaxLanes} * kernels::kMaxLanes), vectors(9 * std::size_t{kCapacity});
    std::vector<double> study(std::size_t{kRows} * kInputs), teach(std::size_t{kRows} * kOutputs),
        outputs(std::size_t{kRows} * kOutputs);
    RandomGenerator random;
    random.Seed(11);
    for (double& w : w1) w = 2.0 * random.Next() - 1.0;
    for (int o = 0; o < kOutputs; ++o)
        for (int h = 0; h < kHidden; ++h) w2[std::size_t(o * kernels::kMaxLanes + h)] = 2.0 * random.Next() - 1.0;
    for (double& x : study) x = random.Next() < 0.5 ? 0.0 : 1.0;
    for (double& t : teach) t = random.Next() < 0.5 ? 0.0 : 1.0;
    const auto vector = [&](int k) { return vectors.data() + std::size_t(k) * kCapacity; };
    const kernels::PassLayout m{w1.data(), w2.data(), kInputs, kHidden, kernels::kMaxLanes,
                                kOutputs,  kernels::kMaxLanes, kernels::kMaxLanes};
    const kernels::PassVectors v{vector(0), vector(1), vector(2), vector(3), vector(4),
                                 vector(5), vector(6), vector(7), vector(8)};
    // A small rate, so that the weights stay near where they are however
    // many passes the benchmark takes.
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            table.TrainLineRows(m, v, 1e-6, study.data(), nullptr, teach.data(), kRows, outputs.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Every benchmark name, in the order registered, with the patterns one
// iteration trains (1 for a routine): the order and the rates of the summary.
struct Registered {
    std::string name;
    int patterns;
};
std::vector<Registered>& AllRegistered() {
    static std::vector<Registered> names;
    return names;
}

benchmark::internal::Benchmark* Add(const std::string& name, int patterns, std::function<void(benchmark::State&)> run) {
    AllRegistered().push_back({name, patterns});
    return benchmark::RegisterBenchmark(AllRegistered().back().name.c_str(), std::move(run));
}

std::vector<kernels::Path> Paths() {
    std::vector<kernels::Path> paths;
    for (const kernels::Table* table : kernels::AllPaths())
        if (table->supported()) paths.push_back(table->path);
    return paths;
}

void RegisterPassCase(Size size, int rows, bool longPass) {
    const std::string group = (longPass ? "pass-32767/" : "pass-" + std::to_string(rows) + "/") + size.Label();
    const auto tune = [longPass](benchmark::internal::Benchmark* b) {
        b->Unit(longPass ? benchmark::kMillisecond : benchmark::kMicrosecond);
        if (longPass) b->Iterations(1);
    };
    tune(Add(group + "/natural", rows, [=](benchmark::State& s) { NaturalPass(s, size, rows); }));
    for (kernels::Path path : Paths())
        for (int threads : {1, 2, 4, 6, 8})
            tune(Add(group + "/" + kernels::Name(path) + "-t" + std::to_string(threads), rows,
                     [=](benchmark::State& s) { RunPass(s, size, rows, path, threads); }));
}

void RegisterAll() {
    for (int width : {25, 50, 100, 200}) RegisterPassCase({width, width, width}, 256, false);
    RegisterPassCase({4, 8, 4}, 256, false);
    RegisterPassCase({4, 8, 4}, 16, false);  // a small set: the fixed cost of a pass shows
    RegisterPassCase({200, 200, 200}, kMaxDataRows, true);
    // Threads 0: the program's own choice for the size.
    for (const auto& [size, rows, threads] : {std::tuple{Size{200, 200, 200}, 256, 0}, std::tuple{Size{200, 200, 200}, 256, 1},
                                              std::tuple{Size{200, 200, 200}, 256, 8}, std::tuple{Size{4, 8, 4}, 16, 0}}) {
        const std::string group = "record-" + std::to_string(rows) + "/" + size.Label() + "-t" + std::to_string(threads);
        Add(group + "/unrecorded", rows, [=](benchmark::State& s) { RecordPass(s, size, rows, threads, false); })
            ->Unit(benchmark::kMicrosecond);
        Add(group + "/recorded", rows, [=](benchmark::State& s) { RecordPass(s, size, rows, threads, true); })
            ->Unit(benchmark::kMicrosecond);
    }
    for (kernels::Path path : Paths()) {
        Add(std::string("kernel/w2-200x200/row-sums/") + kernels::Name(path), 1,
            [path](benchmark::State& s) { KernelSweep(s, W2Sweep::RowSums, path); })
            ->Unit(benchmark::kMicrosecond);
        Add(std::string("kernel/w2-200x200/update-sum-columns/") + kernels::Name(path), 1,
            [path](benchmark::State& s) { KernelSweep(s, W2Sweep::UpdateSumColumns, path); })
            ->Unit(benchmark::kMicrosecond);
        Add(std::string("kernel/line-4-8-4/16-rows/") + kernels::Name(path), 16,
            [path](benchmark::State& s) { LineRows(s, path); })
            ->Unit(benchmark::kMicrosecond);
    }
    Add("map/2-200-1/64x64", 64 * 64, [](benchmark::State& s) { Map(s, {2, 200, 1}, 64); })
        ->Unit(benchmark::kMillisecond);
    const struct {
        const char* name;
        Routine fast, reference;
    } routines[] = {{"CalculateInputHidden", CalculateInputHidden, reference::CalculateInputHidden},
                    {"CalculateHiddenOutput", CalculateHiddenOutput, reference::CalculateHiddenOutput},
                    {"UpdateOutputHiddenWeight", UpdateOutputHiddenWeight, reference::UpdateOutputHiddenWeight},
                    {"UpdateHiddenInputWeight", UpdateHiddenInputWeight, reference::UpdateHiddenInputWeight}};
    for (const auto& r : routines) {
        const std::string group = std::string("routine/") + r.name;
        Add(group + "/reference", 1, [r](benchmark::State& s) { OneRoutine(s, r.reference, kernels::Path::Portable); });
        for (kernels::Path path : Paths())
            Add(group + "/" + kernels::Name(path), 1, [r, path](benchmark::State& s) { OneRoutine(s, r.fast, path); });
    }
}

// The yardstick is only fair if it does the engine's work: one pass of the
// natural port must leave the engine's weights, to the last bit, on every
// path and thread count.
bool NaturalPortGivesTheEnginesBits() {
    for (const Size size : {Size{4, 8, 4}, Size{25, 25, 25}, Size{200, 200, 200}}) {
        const auto natural = MakeRun(size, 64);
        for (std::size_t r = 0; r < 64; ++r)
            if (!bench::NaturalTrainPattern(*natural, r)) return false;
        for (kernels::Path path : Paths()) {
            for (int threads : {1, 4}) {
                auto engine = MakeRun(size, 64);
                UseKernelPath(*engine, path);
                SetTrainingThreads(*engine, threads);
                AutoStudyStart(*engine);
                if (engine->MatrixInputHiddenWeight != natural->MatrixInputHiddenWeight ||
                    engine->MatrixHiddenOutputWeight != natural->MatrixHiddenOutputWeight) {
                    std::fprintf(stderr, "the natural port's weights differ from the engine's: %s, %s, %d threads\n",
                                 size.Label().c_str(), kernels::Name(path), threads);
                    return false;
                }
            }
        }
    }
    return true;
}

// The console output, then for every case the peer's time over the case's.
// Of the repetitions of a benchmark the fastest counts: on a shared machine
// the others mostly measure the neighbours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Without the "/iterations:1" that a fixed count adds to a name.
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/iterations:"));
            auto [entry, added] = fastest_.try_emplace(name, seconds);
            if (!added) entry->second = std::min(entry->second, seconds);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %-12s %14s %16s %9s\n", "case (fastest repetition)", "kind", "time", "patterns/s",
                    "ratio");
        for (const Registered& r : AllRegistered()) {
            const auto found = fastest_.find(r.name);
            if (found == fastest_.end()) continue;  // filtered out
            const std::string group = r.name.substr(0, r.name.rfind('/')), kind = r.name.substr(r.name.rfind('/') + 1);
            const double seconds = found->second;
            std::printf("%-40s %-12s %11.3f ms %16.0f", group.c_str(), kind.c_str(), seconds * 1e3,
                        r.patterns / seconds);
            auto peer = fastest_.find(group + "/natural");
            if (peer == fastest_.end()) peer = fastest_.find(group + "/reference");
            if (peer == fastest_.end()) peer = fastest_.find(group + "/unrecorded");
            if (peer != fastest_.end() && peer->first != r.name) std::printf(" %8.2fx", peer->second / seconds);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> fastest_;
};

}  // namespace
}  // namespace kalimora

// Unless told otherwise, every benchmark runs five times with the runs of all
// of them shuffled together, so that a peer and a case see the same share of
// whatever else the machine is doing before their ratio is taken.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    const auto given = [&](std::string_view flag) {
        return std::any_of(args.begin(), args.end(),
                           [&](const char* a) { return std::string_view(a).starts_with(flag); });
    };
    std::string repetitions = "--benchmark_repetitions=5", interleaving = "--benchmark_enable_random_interleaving=true",
                minTime = "--benchmark_min_time=0.2";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
    if (!given("--benchmark_min_time")) args.push_back(minTime.data());
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!kalimora::NaturalPortGivesTheEnginesBits()) return 1;
    kalimora::RegisterAll();
    kalimora::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
