// What the learning page costs a training run: a run with the learning page
// showing (its curve redrawn live from the yields) against the same run with
// the settings page showing, in the same run of this program, at 4-8-4 and
// at 200-200-200; one redraw of a curve of 1,000 passes, anew and as a run
// makes it; the decision map of a 2-200-1 network computed and painted at
// 300 x 300 px; the network picture's maps at 2-30-1. Offscreen.
//
//   build/release/bench/learning_bench --benchmark_filter='Run1000'
//
// The runs count the curve's repaints ("redraws", per run): the long runs
// are long enough for 20 and more, so that what the redraws cost shows over
// the run, not only the first one's.
//
// Going back to a pass of a run of 1,000 passes on the page (4-8-4 over 16
// rows, 200-200-200 over 1,000 rows): from the pick to the views painted
// again.
//
//   build/release/bench/learning_bench --benchmark_filter=ShowPass
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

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
// By network and data: inputs, hidden, outputs, rows, passes.
using Shape = std::tuple<int, int, int, int, int>;
std::map<Shape, std::unique_ptr<Session>> shared;
struct PickSession;
std::map<int, std::unique_ptr<PickSession>> picking;  // by layer width
namespace {

class NoDialogs final : public Dialogs {
public:
    ErrorBoxChoice ShowErrorBox(QWidget*, const QString&, ErrorBoxButtons) override { return ErrorBoxChoice::Ok; }
    std::optional<QString> ShowOpen(QWidget*, const QString&) override { return std::nullopt; }
};

// Counts the paints of a widget.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QObject* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

struct Session {
    std::unique_ptr<MainModule> module = std::make_unique<MainModule>();
    NoDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    WeightMatrix inputHidden, hiddenOutput;

    explicit Session(const Shape& shape) {
        const auto [inputs, hidden, outputs, rows, passes] = shape;
        window = std::make_unique<MainWindow>(*module, dialogs);
        window->show();
        QApplication::processEvents();
        module->Random.Seed(99);
        InstallDataSet(*module, DataSet::Study, RandomBinaryData(rows, inputs, module->Random));
        InstallDataSet(*module, DataSet::Teach, RandomBinaryData(rows, outputs, module->Random));
        module->MatrixHiddenUpper = static_cast<Index16>(hidden - 1);
        module->AutoStudyLoopUpper = static_cast<Index16>(passes - 1);
        ResetInputHiddenWeight(*module);
        ResetHiddenOutputWeight(*module);
        inputHidden = module->MatrixInputHiddenWeight;
        hiddenOutput = module->MatrixHiddenOutputWeight;
    }
};

namespace {

// Made on first use, gone before the application is.
Session& Shared(const Shape& shape) {
    std::unique_ptr<Session>& session = shared[shape];
    if (!session) session = std::make_unique<Session>(shape);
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

// One run from the same weights as every other, with page showing; a new
// series each time, as after a reset: its time in ms and the curve's redraws.
struct RunTimes {
    double ms = 0;
    int redraws = 0;
};
RunTimes RunOnce(Session& s, Page page, PaintCount& curve) {
    s.module->MatrixInputHiddenWeight = s.inputHidden;
    s.module->MatrixHiddenOutputWeight = s.hiddenOutput;
    ++s.module->NetworkGeneration;
    s.window->SelectPage(page);
    // The page's deferred layout and paint, as when it was selected a moment
    // before the run started.
    Settle();
    curve.paints = 0;
    QElapsedTimer run;
    run.start();
    AutoStudyStart(*s.module);
    return {double(run.nsecsElapsed()) / 1e6, curve.paints};
}

void Run(benchmark::State& state, Page page, const Shape& shape) {
    Session& s = Shared(shape);
    PaintCount curve(s.window->LearningProgressPage()->Curve->viewport());
    int redraws = 0, runsWithARedraw = 0;
    for (auto _ : state) {
        const RunTimes run = RunOnce(s, page, curve);
        state.SetIterationTime(run.ms / 1e3);
        redraws += run.redraws;
        runsWithARedraw += run.redraws > 0;
    }
    state.counters["redraws"] = redraws / double(state.iterations());
    state.counters["runs_with_a_redraw"] = runsWithARedraw;
}

// The same run with the learning page showing and with the settings page
// showing, in turn on one window and one engine, each first in every other
// pair, so that a busy machine's load falls on both alike: an iteration is a
// pair; each page's mean time, how much slower the learning page's is, and
// the curve's redraws in a run.
void RunBoth(benchmark::State& state, const Shape& shape) {
    Session& s = Shared(shape);
    PaintCount curve(s.window->LearningProgressPage()->Curve->viewport());
    double settings = 0, learning = 0;
    int pairs = 0, redraws = 0;
    for (auto _ : state) {
        const bool learningFirst = pairs++ % 2 == 1;
        double pair = 0;
        for (const bool showLearning : {learningFirst, !learningFirst}) {
            const RunTimes run = RunOnce(s, showLearning ? Page::Learning : Page::Settings, curve);
            (showLearning ? learning : settings) += run.ms;
            if (showLearning) redraws += run.redraws;
            pair += run.ms;
        }
        state.SetIterationTime(pair / 1e3);
    }
    state.counters["settings_ms"] = settings / pairs;
    state.counters["learning_ms"] = learning / pairs;
    state.counters["slower_pct"] = 100 * (learning / settings - 1);
    state.counters["redraws"] = double(redraws) / pairs;
}

// 1,000 passes at 4-8-4. 16 rows: the run ends before the first redraw is
// due; 512 rows: about 50 ms, a redraw at most.
void BM_Run1000_4_8_4_SettingsPage(benchmark::State& state) {
    Run(state, Page::Settings, {4, 8, 4, int(state.range(0)), 1000});
}
void BM_Run1000_4_8_4_LearningPage(benchmark::State& state) {
    Run(state, Page::Learning, {4, 8, 4, int(state.range(0)), 1000});
}
BENCHMARK(BM_Run1000_4_8_4_SettingsPage)->Arg(16)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Run1000_4_8_4_LearningPage)->Arg(16)->Arg(512)->Unit(benchmark::kMillisecond)->UseManualTime();

// Long runs, with 20 redraws and more: 1,000 passes at 4-8-4 over 24,576
// rows and at 200-200-200 over 256 rows, two and a half seconds each; an
// iteration is one pair.
void BM_Run1000_4_8_4_LearningVsSettingsPage(benchmark::State& state) {
    RunBoth(state, {4, 8, 4, int(state.range(0)), 1000});
}
// On one thread: on a shared machine the thread tuner's tries, which follow
// its load, and a team's members that wait for one another would weigh more
// than the page. What the redraws cost a run is their share of its time,
// whatever the pass takes, so long as a pass is shorter than the time
// between two redraws.
void BM_Run1000_200_200_200_LearningVsSettingsPage(benchmark::State& state) {
    const Shape shape{200, 200, 200, int(state.range(0)), 1000};
    Shared(shape).module->Engine.SetRequestedThreads(1);
    RunBoth(state, shape);
}
BENCHMARK(BM_Run1000_4_8_4_LearningVsSettingsPage)
    ->Arg(24576)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_Run1000_200_200_200_LearningVsSettingsPage)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// The curve's own window: a current series of 1,000 passes and more, with
// eight earlier ones behind it.
LearningCurve* CurveOf1000Passes() {
    Session& s = Shared({4, 8, 4, 8, 1000});
    if (s.module->History.Series().empty()) {
        for (int run = 0; run < 9; ++run) {
            ++s.module->NetworkGeneration;
            AutoStudyStart(*s.module);
        }
    }
    s.window->SelectPage(Page::Learning);
    QApplication::processEvents();
    return s.window->LearningProgressPage()->Curve;
}

// One redraw of the curve of 1,000 passes anew, with its repaint.
void BM_CurveRedraw_1000Passes(benchmark::State& state) {
    LearningCurve* curve = CurveOf1000Passes();
    bool log = curve->LogScale();
    for (auto _ : state) {
        log = !log;  // a switch of the axis draws everything anew
        curve->SetLogScale(log);
        curve->repaint();
    }
}
BENCHMARK(BM_CurveRedraw_1000Passes)->Unit(benchmark::kMillisecond);

// One live redraw as a run makes it: a pass more, and the paint; after
// state.range(0) switches of the scale and back, which should cost nothing
// later on.
void BM_CurveLiveRedraw_1000Passes(benchmark::State& state) {
    LearningCurve* curve = CurveOf1000Passes();
    for (std::int64_t k = 0; k < 2 * state.range(0); ++k) curve->SetLogScale(!curve->LogScale());
    curve->SetLogScale(true);
    Session& s = Shared({4, 8, 4, 8, 1000});
    const SeriesKey key = CurrentSeriesKey(*s.module);
    PassTally tally;
    tally.error = 0.3;
    tally.rightRows = 3;
    for (auto _ : state) {
        tally.error *= 0.999;
        s.module->History.Record(key, 8, tally);
        curve->Refresh();
        // Painted as a run's yield paints it: what changed.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CurveLiveRedraw_1000Passes)->ArgName("switches")->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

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
