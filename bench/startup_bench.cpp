// Start-up: from nothing to a shown window with its load sequence done (the
// state allocated, the grids set up, both weight matrices drawn and shown,
// the layer page refreshed). Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

#include "engine/main_module.h"
#include "window/controls/dialogs.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/texts.h"

namespace {

void BM_StartUpToShownWindow(benchmark::State& state) {
    kalimora::QtDialogs dialogs(QString::fromUtf8(kalimora::texts::kStopRunButtonText));
    for (auto _ : state) {
        auto module = std::make_unique<kalimora::MainModule>();
        kalimora::SeedRandomFromClock(*module);
        kalimora::MainWindow window(*module, dialogs);
        window.show();
        QApplication::processEvents();  // the first layout and paint
        benchmark::DoNotOptimize(window.isVisible());
    }
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kalimora::InstallFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
