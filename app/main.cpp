#include <QApplication>

#include "engine/main_module.h"
#include "window/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    auto module = std::make_unique<kalimora::MainModule>();
    kalimora::SeedRandomFromClock(*module);
    kalimora::MainWindow window(*module);
    window.show();
    return app.exec();
}
