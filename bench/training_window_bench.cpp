// What a training run costs in the window, against the engine alone in the
// same run, and how long the window goes without answering during a long pass.
//
//   build/release/bench/training_window_bench                       (offscreen)
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/release/bench/training_window_bench
//
// Window cases: XOR (2-4-1, 4 rows) for 32,767 passes set on the module, so
// that the one refresh of the layer page at the end is spread thin; 1,000
// passes started from the menu as a user starts them; 200-200-200 over 1,000
// rows for 5 passes on 8 threads. Each has an "/engine" twin without a window.
//
// Busy cases: 16 passes over 1,000 rows at 200-200-200 started from the menu,
// on the engine's own thread count (threads 0) or one thread, while other
// processes spin on none, 4 or 8 of the processors this process may use, or
// on every processor outside its set (busy -1, a cpuset on a shared host):
// what a user waits for.
//
//   taskset -c 0-8 build/release/bench/training_window_bench --benchmark_filter=Busy
//
// Gap cases: the longest gap between the ticks of a 1 ms timer while one
// pass over 3,000 rows at 200-200-200 trains (the refresh of the layer page
// after it aside), with the pass beside the window (the program's way) and on
// the window's own thread (as it was).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/training/auto_study.h"
#include "engine/training/training_setup.h"
#include "engine/weights.h"
#include "busy_processes.h"
#include "random_data.h"
#include "window/fonts.h"
#include "window/main_window.h"

namespace kalimora {
namespace {

class NoDialogs final : public Dialogs {
public:
    ErrorBoxChoice ShowErrorBox(QWidget*, const QString&, ErrorBoxButtons) override { return ErrorBoxChoice::Ok; }
    std::optional<QString> ShowOpen(QWidget*, const QString&) override { return std::nullopt; }
};


void LongestGapDuringAPass(benchmark::State& state, bool beside) {
    constexpr int kRows = 3000, kWidth = 200;
    MainModule module;
    module.Random.Seed(3);
    NoDialogs dialogs;
    MainWindow window(module, dialogs);
    window.show();
    QApplication::processEvents();
    InstallDataSet(module, DataSet::Study, RandomBinaryData(kRows, kWidth, module.Random));
    InstallDataSet(module, DataSet::Teach, RandomBinaryData(kRows, kWidth, module.Random));
    module.MatrixHiddenUpper = kWidth - 1;
    module.AutoStudyLoopUpper = 0;
    if (!beside) module.Engine.SetBesideWindowWeights(1e300);

    // A first run outside the measurement: the training threads start then.
    AutoStudyStart(module);
    std::vector<double> gaps;
    double pass = 0;
    for (auto _ : state) {
        module.MatrixInputHiddenWeight = WeightMatrix();  // the same pass every time
        module.MatrixHiddenOutputWeight = WeightMatrix();
        QElapsedTimer sinceTick, run;
        double gap = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // While the run trains; the layer page's refresh after it is the
            // window's own work.
            if (module.AutoStudy.Running) gap = std::max(gap, static_cast<double>(sinceTick.nsecsElapsed()) * 1e-6);
            sinceTick.start();
        });
        timer.start(1);
        run.start();
        sinceTick.start();
        AutoStudyStart(module);
        pass = static_cast<double>(run.nsecsElapsed()) * 1e-6;
        timer.stop();
        gaps.push_back(gap);
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["median_gap_ms"] = gaps[gaps.size() / 2];
    state.counters["longest_gap_ms"] = gaps.back();
    state.counters["run_ms"] = pass;  // the last run: one pass, then the layer page's refresh
    state.counters["threads"] = TrainingThreads(module);
}

// XOR, or random 0/1 rows of the given width, loaded into module.
void LoadRun(MainModule& module, int rows, int width, int passes) {
    if (width == 0) {
        DataMatrix study, teach;
        study.RowUpper = teach.RowUpper = 3;
        study.ColumnUpper = 1;
        teach.ColumnUpper = 0;
        study.Values = {0, 0, 0, 1, 1, 0, 1, 1};
        teach.Values = {0, 1, 1, 0};
        InstallDataSet(module, DataSet::Study, study);
        InstallDataSet(module, DataSet::Teach, teach);
        module.MatrixHiddenUpper = 3;
    } else {
        InstallDataSet(module, DataSet::Study, RandomBinaryData(rows, width, module.Random));
        InstallDataSet(module, DataSet::Teach, RandomBinaryData(rows, width, module.Random));
        module.MatrixHiddenUpper = static_cast<Index16>(width - 1);
    }
    module.AutoStudyLoopUpper = static_cast<Index16>(passes - 1);
    module.WeightCoefficient = 1.0;
    // The same random weights with a window or without.
    module.Random.Seed(11);
    ResetInputHiddenWeight(module);
    ResetHiddenOutputWeight(module);
}

enum class Start { Engine, Module, Menu };

void Run(benchmark::State& state, int rows, int width, int passes, int threads, Start start) {
    MainModule module;
    module.Random.Seed(5);
    NoDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    if (start != Start::Engine) {
        window = std::make_unique<MainWindow>(module, dialogs);
        window->show();
        QApplication::processEvents();
    }
    LoadRun(module, rows, width, passes);
    SetTrainingThreads(module, threads);
    // The run, then the layout and paint of what it left on the window.
    double runMs = 0, paintMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (start == Start::Menu) {
            window->MenuAutoStudyStart()->trigger();
        } else {
            AutoStudyStart(module);
        }
        runMs += static_cast<double>(clock.nsecsElapsed()) * 1e-6;
        clock.start();
        QApplication::processEvents();
        paintMs += static_cast<double>(clock.nsecsElapsed()) * 1e-6;
    }
    state.counters["run_ms"] = runMs / static_cast<double>(state.iterations());
    state.counters["paint_ms"] = paintMs / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * passes);
}

// From the stop (Esc, as the user presses it) to the end of the run, while
// a pass over 32,767 rows at 200-200-200 runs beside the window: the pass
// ends after its current row, then the run ends as a finished run does, the
// layer page's refresh included. The key comes 50 ms into the pass.
void StopDuringAPass(benchmark::State& state, int threads) {
    constexpr int kRows = 32767, kWidth = 200;
    MainModule module;
    module.Random.Seed(5);
    NoDialogs dialogs;
    MainWindow window(module, dialogs);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    LoadRun(module, kRows, kWidth, 1000);
    SetTrainingThreads(module, threads);
    double rows = 0;
    for (auto _ : state) {
        QElapsedTimer sinceKey;
        QTimer::singleShot(50, &window, [&] {
            sinceKey.start();
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        window.MenuAutoStudyStart()->trigger();
        state.SetIterationTime(static_cast<double>(sinceKey.nsecsElapsed()) * 1e-9);
        rows += module.History.Series().back().Points().back().rows;
        QApplication::processEvents();
    }
    state.counters["rows_taken"] = rows / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
}

void BusyMachineInTheWindow(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int load = static_cast<int>(state.range(1));
    const std::vector<int> spinners = ProcessorsToKeepBusy(load);
    constexpr int kRows = 1000, kWidth = 200, kPasses = 16;
    MainModule module;
    module.Random.Seed(5);
    NoDialogs dialogs;
    MainWindow window(module, dialogs);
    window.show();
    QApplication::processEvents();
    LoadRun(module, kRows, kWidth, kPasses);
    module.WeightCoefficient = 0.01;
    SetTrainingThreads(module, threads);
    BusyProcesses others(spinners);
    LetTheIdleCountSeeTheLoad();
    for (auto _ : state) {
        window.MenuAutoStudyStart()->trigger();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kPasses);
    state.counters["spinners"] = static_cast<double>(spinners.size());
    state.counters["threads_at_end"] = threads == 0 ? module.Engine.Tuner().Current() : threads;
}

void BM_Stop_200_32767Rows(benchmark::State& s) { StopDuringAPass(s, static_cast<int>(s.range(0))); }

void BM_Xor_32767Passes_Engine(benchmark::State& s) { Run(s, 4, 0, 32767, 1, Start::Engine); }
void BM_Xor_32767Passes_Window(benchmark::State& s) { Run(s, 4, 0, 32767, 1, Start::Module); }
void BM_Xor_1000Passes_Engine(benchmark::State& s) { Run(s, 4, 0, 1000, 1, Start::Engine); }
void BM_Xor_1000Passes_WindowMenu(benchmark::State& s) { Run(s, 4, 0, 1000, 1, Start::Menu); }
void BM_200_1000Rows_5Passes_8Threads_Engine(benchmark::State& s) { Run(s, 1000, 200, 5, 8, Start::Engine); }
void BM_200_1000Rows_5Passes_8Threads_Window(benchmark::State& s) { Run(s, 1000, 200, 5, 8, Start::Module); }
BENCHMARK(BusyMachineInTheWindow)
    ->Name("BM_Busy_200_1000Rows_16Passes_Menu")
    ->ArgNames({"threads", "busy"})
    ->ArgsProduct({{0, 1}, {0, 4, 8, -1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_Stop_200_32767Rows)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xor_32767Passes_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xor_32767Passes_Window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xor_1000Passes_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xor_1000Passes_WindowMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_200_1000Rows_5Passes_8Threads_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_200_1000Rows_5Passes_8Threads_Window)->Unit(benchmark::kMillisecond);

void BM_LongestGap_200_3000Rows_BesideWindow(benchmark::State& state) { LongestGapDuringAPass(state, true); }
void BM_LongestGap_200_3000Rows_OnWindowThread(benchmark::State& state) { LongestGapDuringAPass(state, false); }
BENCHMARK(BM_LongestGap_200_3000Rows_BesideWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LongestGap_200_3000Rows_OnWindowThread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kalimora

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kalimora::InstallFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
