#include <QApplication>

#include <cstdio>
#include <memory>

#include "app/command_line.h"
#include "engine/main_module.h"
#include "window/controls/dialogs.h"
#include "window/controls/svg_icon.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/run_environment.h"
#include "window/texts.h"

// Start-up: the command line is read first, with no application object, so
// that --help, --version and a refused option are answered without a window
// system. Otherwise the random generator is seeded from the clock, the state
// takes its defaults, and the window's load sequence fills the weights and
// opens on the layer page. Qt's own texts are Japanese too, and Qt keeps no
// settings beyond the run.
int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    const kalimora::CommandLineRequest request = kalimora::ReadCommandLine(arguments, kalimora::SystemAnswerLanguage());
    if (request.action != kalimora::CommandLineRequest::Action::OpenWindow) {
        const QByteArray text = request.text.toUtf8();
        std::FILE* stream = request.action == kalimora::CommandLineRequest::Action::Refuse ? stderr : stdout;
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stream);
        return std::fflush(stream) == 0 ? request.exitCode : 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalimora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kalimora.kalimora"));
    QApplication::setWindowIcon(kalimora::SvgIcon(QStringLiteral(":/kalimora.svg")));
    const kalimora::RunScopedSettings settings;
    kalimora::InstallQtTranslations(app);
    kalimora::InstallFonts();

    auto module = std::make_unique<kalimora::MainModule>();
    kalimora::SeedRandomFromClock(*module);
    kalimora::QtDialogs dialogs(QString::fromUtf8(kalimora::texts::kStopRunButtonText));
    kalimora::MainWindow window(*module, dialogs);
    window.show();
    return QApplication::exec();
}
