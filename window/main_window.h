#pragma once

#include <QMainWindow>

#include "engine/main_module.h"

namespace kalimora {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainModule& module, QWidget* parent = nullptr);

private:
    MainModule& module_;
};

}  // namespace kalimora
