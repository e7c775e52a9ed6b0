#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <memory>

#include "engine/main_module.h"
#include "scripted_dialogs.h"
#include "window/main_window.h"

namespace kalimora::testing {

// What every suite of the main window's tests holds: a fresh module, the
// scripted dialogs and the real window on them, opened before a test (or a
// suite) and closed after it. The window goes before the module it shows.
class WindowTest : public QObject {
protected:
    std::unique_ptr<MainModule> module;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;

    // The random generator seeded first, so that the start-up weights are
    // the same every time; shown unless told otherwise.
    void OpenWindow(std::uint64_t seed, bool show = true) {
        module = std::make_unique<MainModule>();
        module->Random.Seed(seed);
        dialogs = std::make_unique<ScriptedDialogs>();
        window = std::make_unique<MainWindow>(*module, *dialogs);
        if (show) window->show();
    }
    void CloseWindow() {
        window.reset();
        module.reset();
        dialogs.reset();
    }
};

// Writes text into a file of dir and opens it as set's data through the
// menu, the file dialog answering with its path.
inline void OpenDataText(MainWindow& window, ScriptedDialogs& dialogs, const QTemporaryDir& dir, DataSet set,
                         const QByteArray& text) {
    const QString path = dir.filePath(set == DataSet::Study ? "study.csv" : "teach.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write a test file");
    file.write(text);
    file.close();
    dialogs.openAnswers.push_back(path);
    (set == DataSet::Study ? window.MenuOpenStudyData() : window.MenuOpenTeachData())->trigger();
}

}  // namespace kalimora::testing
