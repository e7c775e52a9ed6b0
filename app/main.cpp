#include <QApplication>

#include <memory>

#include "engine/main_module.h"
#include "window/controls/dialogs.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/run_environment.h"

// Start-up: the random generator is seeded from the clock, the state takes
// its defaults, and the window's load sequence fills the weights and opens on
// the layer page. Qt's own texts are Japanese too, and Qt keeps no settings
// beyond the run.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalimora"));
    const kalimora::RunScopedSettings settings;
    kalimora::InstallQtTranslations(app);
    kalimora::InstallFonts();

    auto module = std::make_unique<kalimora::MainModule>();
    kalimora::SeedRandomFromClock(*module);
    kalimora::QtDialogs dialogs;
    kalimora::MainWindow window(*module, dialogs);
    window.show();
    return QApplication::exec();
}
