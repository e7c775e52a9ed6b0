// What the learning page costs a training run: 1,000 passes over 16 rows at
// 4-8-4 with the learning page showing (its curve redrawn from the yields)
// against the same run with the settings page showing, in the same run of
// this program; one redraw of a curve of 1,000 passes; the decision map of a
// 2-200-1 network computed and painted at 300 x 300 px; and going back to a
// pass of a run of 1,000 passes on the page (4-8-4 over 16 rows, 200-200-200
// over 1,000 rows): from the pick to the views painted again. Offscreen.
//
//   build/release/bench/learning_bench
//   build/release/bench/learning_bench --benchmark_filter=ShowPass
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "engine/training/auto_study.h"
#include "engine/training/pass_archive.h"
#include "engine/training/training_setup.h"
#include "engine/main_module.h"
#include "engine/weights.h"
#include "random_data.h"
#include "window/decision_map_view.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/network_picture.h"

namespace kalimora {
struct Session;
struct PickSession;
std::map<int, std::unique_ptr<Session>> shared;  // by row count
std::map<int, std::unique_ptr<PickSession>> picking;  // by layer width
namespace {

class NoDialogs final : public Dialogs {
public:
    ErrorBoxChoice ShowErrorBox(QWidget*, const QString&, ErrorBoxButtons) override { return ErrorBoxChoice::Ok; }
    std::optional<QString> ShowOpen(QWidget*, const QString&) override { return std::nullopt; }
};

}  // namespace

struct Session {
    std::unique_ptr<MainModule> module = std::make_unique<MainModule>();
    NoDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    WeightMatrix inputHidden, hiddenOutput;

    explicit Session(int rows) {
        window = std::make_unique<MainWindow>(*module, dialogs);
        window->show();
        QApplication::processEvents();
        module->Random.Seed(99);
        InstallDataSet(*module, DataSet::Study, RandomBinaryData(rows, 4, module->Random));
        InstallDataSet(*module, DataSet::Teach, RandomBinaryData(rows, 4, module->Random));
        module->MatrixHiddenUpper = 7;
        module->AutoStudyLoopUpper = 999;
        inputHidden = module->MatrixInputHiddenWeight;
        hiddenOutput = module->MatrixHiddenOutputWeight;
    }
};

namespace {

// Made on first use, gone before the application is.
Session& Shared(int rows = 16) {
    std::unique_ptr<Session>& session = shared[rows];
    if (!session) session = std::make_unique<Session>(rows);
    return *session;
}

void Settle() {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 40) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Each run from the same weights; a new series each time, as after a reset.
void Run(benchmark::State& state, Page page, int rows) {
    Session& s = Shared(rows);
    int redraws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.module->MatrixInputHiddenWeight = s.inputHidden;
        s.module->MatrixHiddenOutputWeight = s.hiddenOutput;
        ++s.module->NetworkGeneration;
        s.window->SelectPage(page);
        // The page's deferred layout and paint, as when it was selected a
        // moment before the run started.
        Settle();
        const std::uint64_t shown = s.window->LearningProgressPage()->Curve->ShownVersion();
        state.ResumeTiming();
        AutoStudyStart(*s.module);
        state.PauseTiming();
        if (s.window->LearningProgressPage()->Curve->ShownVersion() != shown) ++redraws;
        state.ResumeTiming();
    }
    state.counters["runs_with_a_live_redraw"] = redraws;
    state.counters["runs"] = static_cast<double>(state.iterations());
}

// 16 rows: the run ends before the first redraw is due; 512 rows: long
// enough for the curve to grow live several times.
void BM_Run1000_4_8_4_SettingsPage(benchmark::State& state) { Run(state, Page::Settings, int(state.range(0))); }
void BM_Run1000_4_8_4_LearningPage(benchmark::State& state) { Run(state, Page::Learning, int(state.range(0))); }
BENCHMARK(BM_Run1000_4_8_4_SettingsPage)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Run1000_4_8_4_LearningPage)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Run1000_4_8_4_SettingsPage)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Run1000_4_8_4_LearningPage)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// One redraw of the curve of 1,000 passes, with its repaint.
void BM_CurveRedraw_1000Passes(benchmark::State& state) {
    Session& s = Shared(8);  // its own window, whose axes it switches
    if (s.module->History.Series().empty()) {
        for (int run = 0; run < 9; ++run) {  // the current series and eight earlier ones
            ++s.module->NetworkGeneration;
            AutoStudyStart(*s.module);
        }
    }
    s.window->SelectPage(Page::Learning);
    QApplication::processEvents();
    LearningCurve* curve = s.window->LearningProgressPage()->Curve;
    bool log = true;
    for (auto _ : state) {
        log = !log;  // a switch of the axis draws everything anew
        curve->SetLogScale(log);
        curve->repaint();
    }
}
BENCHMARK(BM_CurveRedraw_1000Passes)->Unit(benchmark::kMillisecond);

// The map as the page makes it when it is shown: its points, rows, ticks and
// description, then its paint at 300 x 300 px, over 64 study rows.
void BM_DecisionMap_2_200_1_300px(benchmark::State& state) {
    auto module = std::make_unique<MainModule>();
    module->Random.Seed(7);
    InstallDataSet(*module, DataSet::Study, RandomBinaryData(64, 2, module->Random));
    InstallDataSet(*module, DataSet::Teach, RandomBinaryData(64, 1, module->Random));
    module->MatrixHiddenUpper = 199;
    ResetInputHiddenWeight(*module);
    ResetHiddenOutputWeight(*module);
    DecisionMapView view(*module);
    view.Refresh(0);
    // The widget just large enough for a plot of 300 px with its axes and legend.
    view.resize(300, 3000);
    const int across = 300 - static_cast<int>(view.PlotRect().width());
    view.resize(3000, 300);
    const int down = 300 - static_cast<int>(view.PlotRect().height());
    view.resize(300 + across, 300 + down);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.Refresh(0);
        view.repaint();
    }
    state.counters["plot_px"] = view.PlotRect().width();
}
BENCHMARK(BM_DecisionMap_2_200_1_300px)->Unit(benchmark::kMillisecond);

// The network picture at 2-30-1 as the page makes it: every hidden and output
// neuron's own map, then its paint.
void BM_NeuronMaps_2_30_1(benchmark::State& state) {
    auto module = std::make_unique<MainModule>();
    module->Random.Seed(7);
    InstallDataSet(*module, DataSet::Study, RandomBinaryData(64, 2, module->Random));
    InstallDataSet(*module, DataSet::Teach, RandomBinaryData(64, 1, module->Random));
    module->MatrixHiddenUpper = 29;
    ResetInputHiddenWeight(*module);
    ResetHiddenOutputWeight(*module);
    WeightPage weights(*module);
    NetworkPicture picture(*module, weights);
    picture.resize(320, 240);
    picture.show();
    QApplication::processEvents();
    for (auto _ : state) {
        picture.Refresh();
        picture.repaint();
    }
    state.counters["maps"] = picture.NeuronMapCount();
}
BENCHMARK(BM_NeuronMaps_2_30_1)->Unit(benchmark::kMillisecond);

}  // namespace

// A run of 1,000 passes from the weights of seed 1, made once, and the
// learning page showing it.
struct PickSession {
    std::unique_ptr<MainModule> module = std::make_unique<MainModule>();
    NoDialogs dialogs;
    std::unique_ptr<MainWindow> window;

    PickSession(int width, int rows) {
        window = std::make_unique<MainWindow>(*module, dialogs);
        window->show();
        module->Random.Seed(41);
        InstallDataSet(*module, DataSet::Study, RandomBinaryData(rows, width, module->Random));
        InstallDataSet(*module, DataSet::Teach, RandomBinaryData(rows, width, module->Random));
        module->MatrixHiddenUpper = static_cast<Index16>(width == 4 ? 7 : width - 1);
        module->AutoStudyLoopUpper = 999;
        module->Random.Seed(1);
        ResetInputHiddenWeight(*module);
        ResetHiddenOutputWeight(*module);
        AutoStudyStart(*module);
        window->SelectPage(Page::Learning);
        Settle();
    }
};

// Each pick, then the page's three views painted at once: the curve with its
// marker, the picture and the map (hidden without two inputs) of the network
// after that pass. Arg 0: passes all over the run (397 apart), each rebuilt
// from its key pass; 1: each the one after the last, as the keys and a drag
// take them.
void ShowPass(benchmark::State& state, int width, int rows) {
    std::unique_ptr<PickSession>& session = picking[width];
    if (!session) session = std::make_unique<PickSession>(width, rows);
    LearningPage* page = session->window->LearningProgressPage();
    const PassArchive& archive = session->module->Engine.Archive();
    const int last = archive.LastPass();
    const int stride = state.range(0) == 0 ? 397 : 1;
    int besides = 0;
    const auto inner = page->runBeside;
    page->runBeside = [&](const std::function<void()>& work) {
        ++besides;
        inner(work);
    };
    int pass = 1;
    page->PickPass(pass);
    double slowest = 0;
    for (auto _ : state) {
        pass = (pass - 1 + stride) % last + 1;
        const auto start = std::chrono::steady_clock::now();
        page->PickPass(pass);
        page->Curve->viewport()->repaint();
        page->Picture->repaint();
        page->Map->repaint();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        slowest = std::max(slowest, took.count());
        if (page->ShownPass() != pass) state.SkipWithError("the pass picked is not shown");
    }
    page->runBeside = inner;
    page->ShowNow();
    state.counters["slowest_ms"] = slowest * 1e3;
    state.counters["beside_window"] = besides;
    state.counters["spacing"] = archive.Spacing();
    state.counters["threads"] = TrainingThreads(*session->module);
}

void BM_ShowPass_4_8_4_16Rows_1000Passes(benchmark::State& s) { ShowPass(s, 4, 16); }
void BM_ShowPass_200_1000Rows_1000Passes(benchmark::State& s) { ShowPass(s, 200, 1000); }
BENCHMARK(BM_ShowPass_4_8_4_16Rows_1000Passes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowPass_200_1000Rows_1000Passes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace kalimora

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kalimora::InstallFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kalimora::shared.clear();
    kalimora::picking.clear();
    return 0;
}
