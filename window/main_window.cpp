#include "window/main_window.h"

namespace kalimora {

MainWindow::MainWindow(MainModule& module, QWidget* parent) : QMainWindow(parent), module_(module) {
    setWindowTitle("Kalimora");
}

}  // namespace kalimora
