#pragma once

#include <QAction>
#include <QMainWindow>

#include <filesystem>
#include <optional>

#include "datafiles/file_commands.h"
#include "engine/main_module.h"
#include "engine/window_port.h"
#include "window/command_gate.h"
#include "window/controls/dialogs.h"
#include "window/controls/status_line.h"
#include "window/controls/tab_view.h"
#include "window/controls/toolbar.h"
#include "window/layer_page.h"
#include "window/learning_page.h"
#include "window/settings_page.h"
#include "window/weight_data_pages.h"

namespace kalimora {

// The one window: menus, toolbar, five pages and the status line. It routes
// every command to the engine and the file commands, refreshes the page that
// shows the result, and is the engine's way to the user (WindowPort).
class MainWindow : public QMainWindow, public WindowPort, public FileCommandHost {
    Q_OBJECT
public:
    MainWindow(MainModule& module, Dialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // WindowPort.
    void ShowErrorMessage(std::string_view text) override;
    void SetStatusText(std::string_view text) override;
    void YieldToEvents() override;
    void SelectPage(Page page) override;
    void ShowLayerValues() override;
    void RunBesideWindow(const std::function<void()>& work) override;
    void ShowRunGoing(bool going) override;

    // FileCommandHost.
    std::optional<std::filesystem::path> ShowOpenDialog(std::string_view filter) override;
    void SetSizeBoxEnabled(DataSet set, bool enabled) override;
    Page CurrentPage() const override;
    void RunPageChangeHandling(Page page) override;
    bool ShowData(DataSet set, const std::filesystem::path* loadedFile) override;
    void SetBusy(bool busy) override;

    QString StatusText() const { return StatusBar->StatusText(); }

    // The controls, named by their role.
    Toolbar* ToolbarButtons;
    TabView* SSTab;
    StatusLine* StatusBar;
    LayerPage* LayerValuesPage;
    WeightPage* WeightMatricesPage;
    DataPage* DataFilesPage;
    SettingsPage* SettingsValuesPage;
    QWidget* VersionPage;
    LearningPage* LearningProgressPage;

    QAction* MenuOpenStudyData;
    QAction* MenuOpenTeachData;
    QAction* MenuCloseFiles;
    QAction* MenuEnd;
    QAction* MenuMatrixWeightReset;
    QAction* MenuMatrixWeightInputHiddenReset;
    QAction* MenuMatrixWeightHiddenOutputReset;
    QAction* MenuForwardCalculation;
    QAction* MenuForwardCalculationInputHidden;
    QAction* MenuForwardCalculationHiddenOutput;
    QAction* MenuBackwardCalculatioin;
    QAction* MenuBackwardCalculatioinOutputHidden;
    QAction* MenuBackwardCalculatioinHiddenInput;
    QAction* MenuAutoStudyStart;
    QAction* MenuAutoStudyStop;  // also Esc; offered only while a run is going
    QAction* MenuVersion;

    // No menu to hide the toolbar: a right click on the menu bar or the
    // toolbar offers nothing.
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class PageRule { ShowLayers, ShowWeights };
    using Routine = bool (*)(MainModule&);  // false: it failed and said so

    void CreateActions();
    void CreateMenus();
    void CreateToolbar();
    void CreatePages();
    void CreateVersionPage();
    void RunLoadSequence();
    // The learning page follows every change while it shows.
    void RefreshLearningPage();
    // The weights and vectors after pass `pass` of the current series, the
    // record going on from there; the learning page then shows them as now.
    void RestoreLearningPass(int pass);
    // Lets the window handle every event that waits now.
    void DeliverPendingEvents();
    // Lets commands run again; those that waited are queued for the next
    // round of events, in the order they came.
    void OpenCommandGate();

    // Runs the routines in order, sets the status text (the success text, or
    // the error a routine reported) and applies the page rule.
    void RunCommand(std::initializer_list<Routine> routines, const char* successText, PageRule rule);

    MainModule& module_;
    Dialogs& dialogs_;
    CommandGate commands_;
    // While RunCommand runs its routines, where ShowErrorMessage leaves the
    // text of the box it showed; null at any other time.
    QString* commandError_ = nullptr;
};

}  // namespace kalimora
