// Refill and repaint costs of the weight and data pages, on the offscreen
// platform with the program's fonts.
//
//   build/bench/window_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/main_module.h"
#include "window/fonts.h"
#include "window/layer_page.h"
#include "window/weight_data_pages.h"

namespace kalimora {
namespace {

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS"), or -1.
long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::stol(line.substr(length + 1));
        }
    }
    return -1;
}

// Lets VmHWM start again from the current resident size, so that each
// measurement sees its own peak (Linux 4.0 and later).
bool ResetPeakResidentSize() {
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (file == nullptr) return false;
    const bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

void ProcessEvents() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

// A page as the program shows it: inside a visible top-level window.
template <typename Page>
struct ShownPage {
    explicit ShownPage(MainModule& module) {
        window.resize(780, 560);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        if constexpr (std::is_constructible_v<Page, MainModule&, CommandGate&, QWidget*>) {
            page = new Page(module, commands, &window);
        } else {
            page = new Page(module, &window);
        }
        layout->addWidget(page);
        page->SetUpGrids();
        window.show();
        ProcessEvents();
    }

    CommandGate commands;
    QWidget window;
    Page* page;
};

// Weights in [-1, 1) from the module's generator, so that every shade occurs.
std::unique_ptr<MainModule> FullSizeNetwork() {
    auto m = std::make_unique<MainModule>();
    m->MatrixInputUpper = m->MatrixHiddenUpper = m->MatrixOutputUpper = kMatrixMaxUpper;
    m->Random.Seed(7);
    for (WeightMatrix* w : {&m->MatrixInputHiddenWeight, &m->MatrixHiddenOutputWeight})
        for (std::size_t k = 0; k < kCapacity * kCapacity; ++k) w->data()[k] = 2.0 * m->Random.Next() - 1.0;
    return m;
}

// The largest study data set: 32,767 rows of 200 values 0, 1 and 0.25.
std::unique_ptr<MainModule> LargestStudyData() {
    auto m = std::make_unique<MainModule>();
    DataMatrix& data = m->MatrixStudyData;
    data.RowUpper = static_cast<Index16>(kMaxDataRows - 1);
    data.ColumnUpper = kMatrixMaxUpper;
    data.Values.assign(data.RowCount() * data.ColumnCount(), 0.0);
    constexpr double kPattern[] = {0.0, 1.0, 0.25, 1.0, 0.0, 0.0, 0.25};
    for (std::size_t k = 0; k < data.Values.size(); ++k) data.Values[k] = kPattern[k % 7];
    m->StudyColumnUpper = kMatrixMaxUpper;
    m->MatrixInputUpper = kMatrixMaxUpper;
    m->StudyDataLoaded = true;
    return m;
}

// (a) Both weight grids at 200-200-200: 201 x 201 cells each.
void BM_ShowWeightMatrices_200(benchmark::State& state) {
    const auto m = FullSizeNetwork();
    ShownPage<WeightPage> shown(*m);
    for (auto _ : state) {
        shown.page->ShowWeightMatrices();
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = 2.0 * 201 * 201;
}
BENCHMARK(BM_ShowWeightMatrices_200)->Unit(benchmark::kMillisecond);

// The same, with the event processing that follows (layout and the repaint
// of both grids): what the user waits for after a weight command.
void BM_ShowWeightMatricesAndRepaint_200(benchmark::State& state) {
    const auto m = FullSizeNetwork();
    ShownPage<WeightPage> shown(*m);
    for (auto _ : state) {
        shown.page->ShowWeightMatrices();
        ProcessEvents();
    }
}
BENCHMARK(BM_ShowWeightMatricesAndRepaint_200)->Unit(benchmark::kMillisecond);

// The layer page at 200-200-200 after a training run: the refresh, and the
// layout and repaint that follow. Every refresh shows new values in all four
// layers, as after a run (two sets of them, in turn).
void BM_ShowLayerValuesAndRepaint_200(benchmark::State& state) {
    const auto m = FullSizeNetwork();
    LayerVector* const layers[] = {&m->MatrixInputLayer, &m->MatrixHiddenLayer, &m->MatrixOutputLayer,
                                   &m->MatrixResultLayer};
    LayerVector sets[2][4];
    for (auto& set : sets)
        for (LayerVector& v : set)
            for (double& x : v) x = m->Random.Next();
    ShownPage<LayerPage> shown(*m);
    double refreshMs = 0;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) *layers[k] = sets[turn][k];
        turn = 1 - turn;
        const auto start = std::chrono::steady_clock::now();
        shown.page->ShowLayerValues();
        refreshMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ProcessEvents();
    }
    state.counters["refresh_ms"] = refreshMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShowLayerValuesAndRepaint_200)->Unit(benchmark::kMillisecond);

// (b) Loading the largest study data set into an emptied grid, as a file
// command does, with the peak memory it takes beyond the data matrix.
void BM_ShowStudyData_32767x200(benchmark::State& state) {
    const auto m = LargestStudyData();
    ShownPage<DataPage> shown(*m);
    const bool peakResets = ResetPeakResidentSize();
    double peakGrowthKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.page->SetUpGrids();  // a file load starts from the emptied grid
        ProcessEvents();
        const long before = StatusKilobytes("VmRSS");
        if (peakResets) ResetPeakResidentSize();
        state.ResumeTiming();

        shown.page->ShowStudyData();

        state.PauseTiming();
        const long peak = StatusKilobytes("VmHWM");
        if (peakResets) peakGrowthKb = std::max(peakGrowthKb, static_cast<double>(peak - before));
        state.ResumeTiming();
    }
    if (!peakResets) peakGrowthKb = static_cast<double>(StatusKilobytes("VmHWM") - StatusKilobytes("VmRSS"));
    state.counters["peak_growth_MB"] = peakGrowthKb / 1024.0;
    state.counters["data_MB"] =
        static_cast<double>(m->MatrixStudyData.Values.size() * sizeof(double)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ShowStudyData_32767x200)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading the largest set again over a full grid: the storage is reused.
void BM_ReShowStudyData_32767x200(benchmark::State& state) {
    const auto m = LargestStudyData();
    ShownPage<DataPage> shown(*m);
    shown.page->ShowStudyData();
    ProcessEvents();
    for (auto _ : state) shown.page->ShowStudyData();
}
BENCHMARK(BM_ReShowStudyData_32767x200)->Unit(benchmark::kMillisecond)->Iterations(3);

// (d) Copying a whole 200 x 200 weight grid (Ctrl+A, Ctrl+C): the
// tab-separated text at full precision, and the same put on the clipboard.
void BM_SelectionText_200x200Weights(benchmark::State& state) {
    const auto m = FullSizeNetwork();
    ShownPage<WeightPage> shown(*m);
    shown.page->ShowWeightMatrices();
    ProcessEvents();
    FlexGrid& grid = *shown.page->MatrixInputHiddenWeightFlexGrid;
    grid.selectAll();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = grid.SelectionText();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SelectionText_200x200Weights)->Unit(benchmark::kMillisecond);

void BM_CopySelection_200x200Weights(benchmark::State& state) {
    const auto m = FullSizeNetwork();
    ShownPage<WeightPage> shown(*m);
    shown.page->ShowWeightMatrices();
    ProcessEvents();
    FlexGrid& grid = *shown.page->MatrixInputHiddenWeightFlexGrid;
    grid.selectAll();
    for (auto _ : state) {
        grid.CopyAction->trigger();
        benchmark::DoNotOptimize(QGuiApplication::clipboard());
    }
}
BENCHMARK(BM_CopySelection_200x200Weights)->Unit(benchmark::kMillisecond);

// (c) A repaint of what a full grid shows, headers included, into an image
// of the grid's size.
void RenderGrid(benchmark::State& state, FlexGrid& grid) {
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width"] = grid.width();
    state.counters["height"] = grid.height();
}

void BM_RepaintWeightGrid_201x201(benchmark::State& state) {
    const auto m = FullSizeNetwork();
    ShownPage<WeightPage> shown(*m);
    shown.page->ShowWeightMatrices();
    ProcessEvents();
    RenderGrid(state, *shown.page->MatrixInputHiddenWeightFlexGrid);
}
BENCHMARK(BM_RepaintWeightGrid_201x201)->Unit(benchmark::kMillisecond);

void BM_RepaintDataGrid_32768x201(benchmark::State& state) {
    const auto m = LargestStudyData();
    ShownPage<DataPage> shown(*m);
    shown.page->ShowStudyData();
    ProcessEvents();
    RenderGrid(state, *shown.page->MatrixStudyDataFlexGrid);
}
BENCHMARK(BM_RepaintDataGrid_32768x201)->Unit(benchmark::kMillisecond);

// The view's own repaint through the backing store, scrolled to the middle.
void BM_ViewportRepaintDataGrid_32768x201(benchmark::State& state) {
    const auto m = LargestStudyData();
    ShownPage<DataPage> shown(*m);
    shown.page->ShowStudyData();
    ProcessEvents();
    FlexGrid& grid = *shown.page->MatrixStudyDataFlexGrid;
    grid.scrollTo(grid.model()->index(16000, 100));
    ProcessEvents();
    for (auto _ : state) grid.viewport()->repaint();
}
BENCHMARK(BM_ViewportRepaintDataGrid_32768x201)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalimora

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kalimora::InstallFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
