// The engine's routines against the plain scalar loops they reproduce, in the
// same run. Every benchmark comes as "<case>/reference" (kalimora::reference)
// and "<case>/fast-<path>" (the public routines with the kernel path forced),
// and a table of reference-to-fast time ratios follows the usual output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/activation.h"
#include "engine/main_module.h"
#include "engine/reference_kernels.h"
#include "engine/train_step.h"
#include "engine/vector_kernels.h"
#include "engine/weights.h"

namespace kalimora {
namespace {

std::unique_ptr<MainModule> MakeNetwork(int inputs, int hidden, int outputs) {
    auto m = std::make_unique<MainModule>();
    m->MatrixInputUpper = static_cast<Index16>(inputs - 1);
    m->MatrixHiddenUpper = static_cast<Index16>(hidden - 1);
    m->MatrixOutputUpper = static_cast<Index16>(outputs - 1);
    m->Random.Seed(2024);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    for (std::size_t i = 0; i < kCapacity; ++i) {
        m->MatrixInputLayer[i] = static_cast<double>(i % 2);
        m->MatrixTeachLayer[i] = static_cast<double>((i / 2) % 2);
    }
    return m;
}

// One implementation of the four routines.
struct Routines {
    void (*InputHidden)(MainModule&);
    void (*HiddenOutput)(MainModule&);
    void (*OutputHiddenUpdate)(MainModule&);
    void (*HiddenInputUpdate)(MainModule&);
};

constexpr Routines kReference{reference::CalculateInputHidden, reference::CalculateHiddenOutput,
                              reference::UpdateOutputHiddenWeight, reference::UpdateHiddenInputWeight};
constexpr Routines kFast{CalculateInputHidden, CalculateHiddenOutput, UpdateOutputHiddenWeight,
                         UpdateHiddenInputWeight};

// As the training run takes a step: the fast updates hand the
// back-propagated errors from one to the other.
void TrainStep(const Routines& r, MainModule& m) {
    r.InputHidden(m);
    r.HiddenOutput(m);
    if (r.OutputHiddenUpdate == kFast.OutputHiddenUpdate) {
        BackPropagatedError error;
        UpdateOutputHiddenWeight(m, error);
        UpdateHiddenInputWeight(m, error);
        return;
    }
    r.OutputHiddenUpdate(m);
    r.HiddenInputUpdate(m);
}

struct Size {
    int inputs, hidden, outputs;
    std::string Label() const {
        return std::to_string(inputs) + "-" + std::to_string(hidden) + "-" + std::to_string(outputs);
    }
};

// One training step: both forward passes and both weight updates.
void TrainingStep(benchmark::State& state, Routines r, Size size) {
    auto m = MakeNetwork(size.inputs, size.hidden, size.outputs);
    for (auto _ : state) {
        TrainStep(r, *m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());  // patterns
}

// One pass over 1,000 different patterns at 200-200-200, as the training run
// presents them.
void PassOf1000Patterns(benchmark::State& state, Routines r) {
    auto m = MakeNetwork(200, 200, 200);
    std::vector<double> patterns(1000 * kCapacity);
    RandomGenerator random;
    random.Seed(9);
    for (double& x : patterns) x = random.Next() < 0.5 ? 0.0 : 1.0;
    for (auto _ : state) {
        for (std::size_t p = 0; p < 1000; ++p) {
            std::copy_n(patterns.begin() + static_cast<std::ptrdiff_t>(p * kCapacity), kCapacity,
                        m->MatrixInputLayer.begin());
            TrainStep(r, *m);
        }
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// One routine alone at 200-200-200, after one full step so that the vectors
// hold what the routine normally finds: where the time of a step goes. A
// forward pass repeated alone meets the same sums every time, so its sigmoids
// come from the cache; only the step and pass cases include its calls to exp.
void OneRoutine(benchmark::State& state, Routines r, int which) {
    auto m = MakeNetwork(200, 200, 200);
    TrainStep(r, *m);
    void (*routine)(MainModule&) = which == 0   ? r.InputHidden
                                   : which == 1 ? r.HiddenOutput
                                   : which == 2 ? r.OutputHiddenUpdate
                                                : r.HiddenInputUpdate;
    for (auto _ : state) {
        routine(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Every benchmark name, in the order registered: the order of the summary.
std::vector<std::string>& Registered() {
    static std::vector<std::string> names;
    return names;
}

// Registers one case for the reference and for every kernel path this
// machine can run; the path is forced only while the fast case runs.
void RegisterCase(const std::string& name, const std::function<void(benchmark::State&, Routines)>& body,
                  bool milliseconds = false) {
    const auto add = [&](const std::string& kind, std::function<void(benchmark::State&)> run) {
        Registered().push_back(name + "/" + kind);
        auto* b = benchmark::RegisterBenchmark(Registered().back().c_str(), std::move(run));
        if (milliseconds) b->Unit(benchmark::kMillisecond);
    };
    add("reference", [body](benchmark::State& s) { body(s, kReference); });
    for (kernels::Path path : {kernels::Path::Avx2, kernels::Path::Baseline}) {
        if (!kernels::Supported(path)) continue;
        add(std::string("fast-") + kernels::Name(path), [body, path](benchmark::State& s) {
            kernels::Use(path);
            body(s, kFast);
            kernels::UseBest();
        });
    }
}

// The console output, then for every case the reference time over each fast
// time. Of the repetitions of a benchmark the fastest counts: on a shared
// machine the others mostly measure the neighbours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [entry, added] = fastest_.try_emplace(run.benchmark_name(), seconds);
            if (!added) entry->second = std::min(entry->second, seconds);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %-14s %14s %14s %9s\n", "case (fastest repetition)", "kind", "time", "per second",
                    "speed-up");
        for (const std::string& name : Registered()) {
            const auto found = fastest_.find(name);
            if (found == fastest_.end()) continue;  // filtered out
            const std::string group = name.substr(0, name.rfind('/')), kind = name.substr(name.rfind('/') + 1);
            const double seconds = found->second;
            // A pass is 1,000 patterns; every other case is one step or call.
            const double perSecond = (group.starts_with("pass-1000") ? 1000.0 : 1.0) / seconds;
            std::printf("%-34s %-14s %11.3f us %14.0f", group.c_str(), kind.c_str(), seconds * 1e6, perSecond);
            const auto reference = fastest_.find(group + "/reference");
            if (kind != "reference" && reference != fastest_.end()) std::printf(" %8.1fx", reference->second / seconds);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> fastest_;
};

void RegisterAll() {
    for (Size size : {Size{4, 8, 4}, Size{200, 200, 200}})
        RegisterCase("step/" + size.Label(), [size](benchmark::State& s, Routines r) { TrainingStep(s, r, size); });
    RegisterCase(
        "pass-1000/200-200-200", [](benchmark::State& s, Routines r) { PassOf1000Patterns(s, r); }, true);
    const char* names[] = {"CalculateInputHidden", "CalculateHiddenOutput", "UpdateOutputHiddenWeight",
                           "UpdateHiddenInputWeight"};
    for (int which = 0; which < 4; ++which)
        RegisterCase(std::string("routine/") + names[which],
                     [which](benchmark::State& s, Routines r) { OneRoutine(s, r, which); });
}

}  // namespace
}  // namespace kalimora

// Unless told otherwise, every benchmark runs five times with the runs of all
// of them shuffled together, so that a reference and a fast case see the same
// share of whatever else the machine is doing before their ratio is taken.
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
    kalimora::RegisterAll();
    kalimora::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
