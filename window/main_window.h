#pragma once

#include <QAction>
#include <QMainWindow>

#include <filesystem>
#include <optional>

#include "engine/main_module.h"
#include "engine/routine_result.h"
#include "engine/window_port.h"
#include "window/command_gate.h"
#include "window/controls/dialogs.h"
#include "window/controls/status_line.h"
#include "window/controls/tab_view.h"
#include "window/controls/toolbar.h"
#include "window/file_commands.h"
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

    // WindowPort. The messages' words are those of texts::MessageText.
    void ShowError(Message message) override;
    void SetStatus(Message message, int number) override;
    void YieldToEvents() override;
    void SelectPage(Page page) override;  // also FileCommandHost's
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
    void SetStatusText(std::string_view text) override;
    void ShowErrorMessage(std::string_view text) override;

    QString StatusText() const { return statusBar_->StatusText(); }

    // The controls, named by their role.
    Toolbar* ToolbarButtons() const { return toolbarButtons_; }
    TabView* SSTab() const { return ssTab_; }
    StatusLine* StatusBar() const { return statusBar_; }
    LayerPage* LayerValuesPage() const { return layerValuesPage_; }
    WeightPage* WeightMatricesPage() const { return weightMatricesPage_; }
    DataPage* DataFilesPage() const { return dataFilesPage_; }
    SettingsPage* SettingsValuesPage() const { return settingsValuesPage_; }
    QWidget* VersionPage() const { return versionPage_; }
    LearningPage* LearningProgressPage() const { return learningProgressPage_; }
    QAction* MenuOpenStudyData() const { return menuOpenStudyData_; }
    QAction* MenuOpenTeachData() const { return menuOpenTeachData_; }
    QAction* MenuCloseFiles() const { return menuCloseFiles_; }
    QAction* MenuEnd() const { return menuEnd_; }
    QAction* MenuMatrixWeightReset() const { return menuMatrixWeightReset_; }
    QAction* MenuMatrixWeightInputHiddenReset() const { return menuMatrixWeightInputHiddenReset_; }
    QAction* MenuMatrixWeightHiddenOutputReset() const { return menuMatrixWeightHiddenOutputReset_; }
    QAction* MenuForwardCalculation() const { return menuForwardCalculation_; }
    QAction* MenuForwardCalculationInputHidden() const { return menuForwardCalculationInputHidden_; }
    QAction* MenuForwardCalculationHiddenOutput() const { return menuForwardCalculationHiddenOutput_; }
    QAction* MenuBackwardCalculatioin() const { return menuBackwardCalculatioin_; }
    QAction* MenuBackwardCalculatioinOutputHidden() const { return menuBackwardCalculatioinOutputHidden_; }
    QAction* MenuBackwardCalculatioinHiddenInput() const { return menuBackwardCalculatioinHiddenInput_; }
    QAction* MenuAutoStudyStart() const { return menuAutoStudyStart_; }
    QAction* MenuAutoStudyStop() const { return menuAutoStudyStop_; }  // also Esc; offered only while a run is going
    QAction* MenuVersion() const { return menuVersion_; }

    // No menu to hide the toolbar: a right click on the menu bar or the
    // toolbar offers nothing.
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class PageRule { ShowLayers, ShowWeights };
    using Routine = RoutineResult (*)(MainModule&);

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
    // the error of the last routine that failed) and applies the page rule.
    void RunCommand(std::initializer_list<Routine> routines, const char* successText, PageRule rule);
    // The error box of ShowError and ShowErrorMessage; during a training run
    // it offers to stop the run.
    void ShowErrorBox(const QString& text);

    // The controls.
    Toolbar* toolbarButtons_ = nullptr;
    TabView* ssTab_ = nullptr;
    StatusLine* statusBar_ = nullptr;
    LayerPage* layerValuesPage_ = nullptr;
    WeightPage* weightMatricesPage_ = nullptr;
    DataPage* dataFilesPage_ = nullptr;
    SettingsPage* settingsValuesPage_ = nullptr;
    QWidget* versionPage_ = nullptr;
    LearningPage* learningProgressPage_ = nullptr;
    QAction* menuOpenStudyData_ = nullptr;
    QAction* menuOpenTeachData_ = nullptr;
    QAction* menuCloseFiles_ = nullptr;
    QAction* menuEnd_ = nullptr;
    QAction* menuMatrixWeightReset_ = nullptr;
    QAction* menuMatrixWeightInputHiddenReset_ = nullptr;
    QAction* menuMatrixWeightHiddenOutputReset_ = nullptr;
    QAction* menuForwardCalculation_ = nullptr;
    QAction* menuForwardCalculationInputHidden_ = nullptr;
    QAction* menuForwardCalculationHiddenOutput_ = nullptr;
    QAction* menuBackwardCalculatioin_ = nullptr;
    QAction* menuBackwardCalculatioinOutputHidden_ = nullptr;
    QAction* menuBackwardCalculatioinHiddenInput_ = nullptr;
    QAction* menuAutoStudyStart_ = nullptr;
    QAction* menuAutoStudyStop_ = nullptr;
    QAction* menuVersion_ = nullptr;

    MainModule& module_;
    Dialogs& dialogs_;
    CommandGate commands_;
};

}  // namespace kalimora
