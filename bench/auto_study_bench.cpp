// One pass of automatic training over the largest data set: 32,767 rows at
// 200-200-200, with the thread count the engine chooses on this machine. The window catches up once per pass, so this
// is how often the pass counter changes and how long a command waits at most during a run.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/auto_study.h"
#include "engine/main_module.h"
#include "engine/training.h"
#include "engine/weights.h"
#include "random_data.h"

namespace kalimora {
namespace {

void BM_AutoStudyPass_32767x200(benchmark::State& state) {
    auto m = std::make_unique<MainModule>();
    m->Random.Seed(31);
    ResetInputHiddenWeight(*m);
    ResetHiddenOutputWeight(*m);
    InstallDataSet(*m, DataSet::Study, RandomBinaryData(kMaxDataRows, 200, m->Random));
    InstallDataSet(*m, DataSet::Teach, RandomBinaryData(kMaxDataRows, 200, m->Random));
    m->MatrixHiddenUpper = 199;
    m->AutoStudyLoopUpper = 0;  // one pass
    m->WeightCoefficient = 0.01;
    for (auto _ : state) {
        AutoStudyStart(*m);
        benchmark::DoNotOptimize(m->MatrixInputHiddenWeight.data());
    }
    state.SetItemsProcessed(state.iterations() * kMaxDataRows);
}
BENCHMARK(BM_AutoStudyPass_32767x200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kalimora
