#include "window/main_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>

#include <atomic>
#include <exception>
#include <new>
#include <thread>

#include "engine/activation.h"
#include "engine/training/auto_study.h"
#include "engine/training/pass_archive.h"
#include "engine/weights.h"
#include "window/blocked_close_watch.h"
#include "window/controls/svg_icon.h"
#include "window/menu_mnemonics.h"
#include "window/page_layout.h"
#include "window/texts.h"

namespace kalimora {

namespace {

// The resets cannot fail; as a command's routines they always succeed.
template <void (*reset)(MainModule&)>
bool Succeeds(MainModule& m) {
    reset(m);
    return true;
}

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QIcon ToolbarIcon(const char* name) { return SvgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))); }

}  // namespace

MainWindow::MainWindow(MainModule& module, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), module_(module), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Kalimora"));
    module_.Window = this;

    CreateActions();
    CreateMenus();
    CreateToolbar();
    CreatePages();
    StatusBar = new StatusLine(QString::fromUtf8(texts::kStatusLineName), this);
    setStatusBar(StatusBar);

    // A fixed single border: the size follows from the pages, and the window
    // can be neither resized nor maximised.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    RunLoadSequence();
}

// The module may outlive the window; it must not keep reaching for it.
MainWindow::~MainWindow() {
    if (module_.Window == this) module_.Window = nullptr;
}

void MainWindow::CreateActions() {
    const auto action = [this](const char* name, const char* caption, auto slot) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, [this, slot] {
            commands_.Run([this, slot] {
                slot();
                RefreshLearningPage();
            });
        });
        return a;
    };
    MenuOpenStudyData = action("MenuOpenStudyData", texts::kMenuOpenStudyData,
                               [this] { OpenDataFile(module_, *this, DataSet::Study); });
    MenuOpenTeachData = action("MenuOpenTeachData", texts::kMenuOpenTeachData,
                               [this] { OpenDataFile(module_, *this, DataSet::Teach); });
    MenuCloseFiles = action("MenuCloseFiles", texts::kMenuCloseFiles, [this] { DiscardDataFiles(module_, *this); });
    MenuEnd = action("MenuEnd", texts::kMenuEnd, [this] { close(); });

    MenuMatrixWeightReset = action("MenuMatrixWeightReset", texts::kMenuMatrixWeightReset, [this] {
        RunCommand({Succeeds<ResetInputHiddenWeight>, Succeeds<ResetHiddenOutputWeight>}, texts::kWeightsResetText,
                   PageRule::ShowWeights);
    });
    MenuMatrixWeightInputHiddenReset =
        action("MenuMatrixWeightInputHiddenReset", texts::kMenuMatrixWeightInputHiddenReset, [this] {
            RunCommand({Succeeds<ResetInputHiddenWeight>}, texts::kInputHiddenWeightsResetText, PageRule::ShowWeights);
        });
    MenuMatrixWeightHiddenOutputReset =
        action("MenuMatrixWeightHiddenOutputReset", texts::kMenuMatrixWeightHiddenOutputReset, [this] {
            RunCommand({Succeeds<ResetHiddenOutputWeight>}, texts::kHiddenOutputWeightsResetText,
                       PageRule::ShowWeights);
        });

    MenuForwardCalculation = action("MenuForwardCalculation", texts::kMenuForwardCalculation, [this] {
        RunCommand({CalculateInputHidden, CalculateHiddenOutput}, texts::kCalculatedText, PageRule::ShowLayers);
    });
    MenuForwardCalculationInputHidden =
        action("MenuForwardCalculationInputHidden", texts::kMenuForwardCalculationInputHidden,
               [this] { RunCommand({CalculateInputHidden}, texts::kInputHiddenCalculatedText, PageRule::ShowLayers); });
    MenuForwardCalculationHiddenOutput = action(
        "MenuForwardCalculationHiddenOutput", texts::kMenuForwardCalculationHiddenOutput,
        [this] { RunCommand({CalculateHiddenOutput}, texts::kHiddenOutputCalculatedText, PageRule::ShowLayers); });

    MenuBackwardCalculatioin = action("MenuBackwardCalculatioin", texts::kMenuBackwardCalculatioin, [this] {
        RunCommand({UpdateOutputHiddenWeight, UpdateHiddenInputWeight}, nullptr, PageRule::ShowWeights);
    });
    MenuBackwardCalculatioinOutputHidden =
        action("MenuBackwardCalculatioinOutputHidden", texts::kMenuBackwardCalculatioinOutputHidden, [this] {
            RunCommand({UpdateOutputHiddenWeight}, texts::kOutputHiddenWeightsUpdatedText, PageRule::ShowWeights);
        });
    MenuBackwardCalculatioinHiddenInput =
        action("MenuBackwardCalculatioinHiddenInput", texts::kMenuBackwardCalculatioinHiddenInput, [this] {
            RunCommand({UpdateHiddenInputWeight}, texts::kHiddenInputWeightsUpdatedText, PageRule::ShowWeights);
        });

    MenuAutoStudyStart = action("MenuAutoStudyStart", texts::kMenuAutoStudyStart, [this] {
        // Between the run's yields commands wait (RunBesideWindow, ShowErrorMessage);
        // those still waiting when it ends run now.
        AutoStudyStart(module_);
        OpenCommandGate();
    });
    // The stop goes past the gate: it only asks the run to end, and a pass
    // beside the window then ends after the row it is on.
    MenuAutoStudyStop = new QAction(QString::fromUtf8(texts::kMenuAutoStudyStop), this);
    MenuAutoStudyStop->setObjectName(QStringLiteral("MenuAutoStudyStop"));
    MenuAutoStudyStop->setShortcut(QKeySequence(Qt::Key_Escape));
    MenuAutoStudyStop->setEnabled(false);
    connect(MenuAutoStudyStop, &QAction::triggered, this, [this] { RequestAutoStudyStop(module_); });
    MenuVersion = action("MenuVersion", texts::kMenuVersion, [this] { SelectPage(Page::Version); });
}

void MainWindow::CreateMenus() {
    const auto menu = [this](const char* name, const char* caption) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromUtf8(name));
        return m;
    };
    const auto separator = [](QMenu* m, const char* name) {
        m->addSeparator()->setObjectName(QString::fromUtf8(name));
    };

    menuBar()->setAccessibleName(QString::fromUtf8(texts::kMenuBarName));
    QMenu* file = menu("MenuFile", texts::kMenuFile);
    file->addAction(MenuOpenStudyData);
    file->addAction(MenuOpenTeachData);
    separator(file, "MenuSeparator0");
    file->addAction(MenuCloseFiles);
    separator(file, "MenuSeparator1");
    file->addAction(MenuEnd);

    QMenu* weights = menu("MenuMatrixWeight", texts::kMenuMatrixWeight);
    weights->addAction(MenuMatrixWeightReset);
    separator(weights, "MenuSeparator2");
    weights->addAction(MenuMatrixWeightInputHiddenReset);
    weights->addAction(MenuMatrixWeightHiddenOutputReset);

    QMenu* forward = menu("MenuForward", texts::kMenuForward);
    forward->addAction(MenuForwardCalculation);
    separator(forward, "MenuSeparator3");
    forward->addAction(MenuForwardCalculationInputHidden);
    forward->addAction(MenuForwardCalculationHiddenOutput);

    QMenu* backward = menu("MenuBackward", texts::kMenuBackward);
    backward->addAction(MenuBackwardCalculatioin);
    separator(backward, "MenuSeparator4");
    backward->addAction(MenuBackwardCalculatioinOutputHidden);
    backward->addAction(MenuBackwardCalculatioinHiddenInput);

    QMenu* autoStudy = menu("MenuAutoStudy", texts::kMenuAutoStudy);
    autoStudy->addAction(MenuAutoStudyStart);
    autoStudy->addAction(MenuAutoStudyStop);

    QMenu* help = menu("MenuHelp", texts::kMenuHelp);
    help->addAction(MenuVersion);

    new RepeatedMnemonics(menuBar());
}

void MainWindow::CreateToolbar() {
    ToolbarButtons = new Toolbar(QString::fromUtf8(texts::kToolbarMoreButtonName), this);
    ToolbarButtons->setObjectName(QStringLiteral("Toolbar"));
    ToolbarButtons->setAccessibleName(QString::fromUtf8(texts::kToolbarName));
    addToolBar(Qt::TopToolBarArea, ToolbarButtons);
    // Buttons 1 to 9; 3, 5 and 8 are separators. Each is its menu command.
    ToolbarButtons->AddButton(MenuOpenStudyData, ToolbarIcon("open-study"),
                              QString::fromUtf8(texts::kOpenStudyDataTip));
    ToolbarButtons->AddButton(MenuOpenTeachData, ToolbarIcon("open-teach"),
                              QString::fromUtf8(texts::kOpenTeachDataTip));
    ToolbarButtons->AddSeparator();
    ToolbarButtons->AddButton(MenuMatrixWeightReset, ToolbarIcon("reset-weights"),
                              QString::fromUtf8(texts::kResetWeightsTip));
    ToolbarButtons->AddSeparator();
    ToolbarButtons->AddButton(MenuForwardCalculation, ToolbarIcon("forward"), QString::fromUtf8(texts::kForwardTip));
    ToolbarButtons->AddButton(MenuBackwardCalculatioin, ToolbarIcon("backward"),
                              QString::fromUtf8(texts::kBackwardTip));
    ToolbarButtons->AddSeparator();
    ToolbarButtons->AddButton(MenuAutoStudyStart, ToolbarIcon("auto-study"), QString::fromUtf8(texts::kAutoStudyTip));
}

void MainWindow::CreatePages() {
    SSTab = new TabView(QString::fromUtf8(texts::kScrollLeftName), QString::fromUtf8(texts::kScrollRightName), this);
    SSTab->setObjectName(QStringLiteral("SSTab"));
    SSTab->setFixedSize(TwipsToPixels(12015), TwipsToPixels(7935));
    LayerValuesPage = new LayerPage(module_, commands_);
    WeightMatricesPage = new WeightPage(module_);
    DataFilesPage = new DataPage(module_);
    SettingsValuesPage = new SettingsPage(module_, commands_);
    VersionPage = new QWidget;
    CreateVersionPage();
    LearningProgressPage = new LearningPage(module_, *WeightMatricesPage);
    // A long rebuild of a pass runs beside the window; commands that came
    // meanwhile run once it is done. Going back to a pass's weights is a
    // command.
    LearningProgressPage->runBeside = [this](const std::function<void()>& work) {
        RunBesideWindow(work);
        OpenCommandGate();
    };
    LearningProgressPage->onRestore = [this](int pass) { commands_.Run([this, pass] { RestoreLearningPass(pass); }); };
    LearningProgressPage->Picture->onInputClick = [this](int neuron) {
        commands_.Run([this, neuron] {
            LayerValuesPage->SwitchInput(neuron);
            RefreshLearningPage();
        });
    };
    QWidget* pages[] = {LayerValuesPage,    WeightMatricesPage, DataFilesPage,
                        SettingsValuesPage, VersionPage,        LearningProgressPage};
    for (int page = 0; page < kPageCount; ++page) {
        // A screen reader names the page after its tab.
        pages[page]->setAccessibleName(QString::fromUtf8(texts::kPageCaptions[page]));
        SSTab->addTab(pages[page], QString::fromUtf8(texts::kPageCaptions[page]));
    }
    connect(SSTab, &TabView::Click, this, [this] { commands_.Run([this] { RunPageChangeHandling(CurrentPage()); }); });
    setCentralWidget(SSTab);
}

void MainWindow::CreateVersionPage() {
    QGroupBox* frame = AddFrame(VersionPage, "Frame10", texts::kVersionCaption, 360, 600, 11295, 7095);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (QLabel* label :
         {AddPageLabel(frame, "Label14", texts::kVersionText, TwipsRect(3240, 2760, 4335, 255), right),
          AddPageLabel(frame, "Label15", texts::kCopyrightText, TwipsRect(2880, 3000, 4695, 255), right),
          AddPageLabel(frame, "Label16", texts::kHomePageText, TwipsRect(4560, 3480, 3015, 255), right)}) {
        // The right edges line up; a text wider than planned grows to the left.
        const int extra = label->sizeHint().width() - label->width();
        if (extra > 0) label->setGeometry(label->geometry().adjusted(-extra, 0, 0, 0));
    }
}

void MainWindow::RunLoadSequence() {
    const SettingsTexts current = CurrentSettingsTexts(module_);
    SettingsValuesPage->MatrixInputSizeTextBox->setText(QString::fromStdString(current.inputCount));
    SettingsValuesPage->MatrixHiddenSizeTextBox->setText(QString::fromStdString(current.hiddenCount));
    SettingsValuesPage->MatrixOutputSizeTextBox->setText(QString::fromStdString(current.outputCount));
    LayerValuesPage->SetUpGrids();
    WeightMatricesPage->SetUpGrids();
    DataFilesPage->SetUpGrids();
    MenuMatrixWeightReset->trigger();
    SelectPage(Page::Layers);
    RunPageChangeHandling(Page::Layers);
}

void MainWindow::RunCommand(std::initializer_list<Routine> routines, const char* successText, PageRule rule) {
    bool failed = false;
    QString error;
    {
        commandError_ = &error;
        const auto stopRecording = qScopeGuard([this] { commandError_ = nullptr; });
        for (Routine routine : routines) failed = !routine(module_) || failed;
    }
    // A routine that failed has shown its error; its text stays in the status
    // line rather than a success text.
    if (failed) {
        StatusBar->SetStatusText(error);
    } else if (successText != nullptr) {
        SetStatusText(successText);
    }
    const Page page = rule == PageRule::ShowLayers ? Page::Layers : Page::Weights;
    if (CurrentPage() != page) return SelectPage(page);
    if (rule == PageRule::ShowLayers) {
        LayerValuesPage->ShowLayerValues();
    } else {
        WeightMatricesPage->ShowWeightMatrices();
    }
}

void MainWindow::RunPageChangeHandling(Page page) {
    switch (page) {
    case Page::Layers:
        LayerValuesPage->ShowLayerValues();
        if (!module_.StudyDataLoaded) {
            SetStatusText(texts::kAskForStudyDataText);
        } else if (module_.TeachDataLoaded) {
            SetStatusText(texts::kReadyText);
        } else {
            SetStatusText(texts::kAskForTeachDataText);
        }
        break;
    case Page::Weights:
        WeightMatricesPage->ShowWeightMatrices();
        SetStatusText(texts::kWeightsShownText);
        break;
    case Page::Data:
        if (module_.StudyDataLoaded && module_.TeachDataLoaded) {
            SetStatusText(module_.MatrixStudyData.RowUpper == module_.MatrixTeachData.RowUpper
                              ? texts::kBothDataShownText
                              : kRowCountMismatchText);
        }
        break;
    case Page::Settings:
        SettingsValuesPage->ShowSettings();
        SetStatusText(texts::kSettingsPageText);
        break;
    case Page::Version: SetStatusText(""); break;
    case Page::Learning:
        LearningProgressPage->ShowLearning();
        SetStatusText(texts::kLearningShownText);
        break;
    }
}

void MainWindow::RefreshLearningPage() {
    if (CurrentPage() == Page::Learning) LearningProgressPage->ShowLearning();
}

void MainWindow::RestoreLearningPass(int pass) {
    // Never under a run: its passes read the weights.
    if (module_.AutoStudy.Running) return;
    if (RestorePass(module_, pass))
        StatusBar->SetStatusText(QString::fromUtf8(texts::kPassRestoredText).arg(pass));
    else
        SetStatusText(texts::kPassNotRestoredText);
    RefreshLearningPage();
}

void MainWindow::ShowErrorMessage(std::string_view text) {
    const QString shown = FromUtf8(text);
    if (commandError_ != nullptr) *commandError_ = shown;
    const bool running = module_.AutoStudy.Running;
    if (running) {
        // The box would refuse what the user did to the window since the last
        // yield, a close among it: that is answered first. The commands it
        // gives wait for the yield, since a routine of the run is under way.
        commands_.Shut();
        DeliverPendingEvents();
        if (module_.AutoStudy.Abandoned) return;  // the window has closed: the run ends without a box
    }
    // A run can show box after box; closing the window meanwhile ends it
    // there, the box giving way, as a close at the run's yield does.
    bool closeAsked = false;
    ErrorBoxChoice choice = ErrorBoxChoice::Ok;
    {
        std::optional<BlockedCloseWatch> closeWatch;
        if (running) {
            closeWatch.emplace(*this, [&closeAsked] {
                closeAsked = true;
                if (QWidget* box = QApplication::activeModalWidget())
                    QMetaObject::invokeMethod(box, &QWidget::close, Qt::QueuedConnection);
            });
        }
        choice = dialogs_.ShowErrorBox(this, shown, running);
    }
    if (closeAsked) {
        close();
        return;
    }
    if (choice == ErrorBoxChoice::StopRun) RequestAutoStudyStop(module_);
}

void MainWindow::SetStatusText(std::string_view text) { StatusBar->SetStatusText(FromUtf8(text)); }

void MainWindow::YieldToEvents() {
    if (CurrentPage() == Page::Learning) LearningProgressPage->OnPass();
    OpenCommandGate();
    DeliverPendingEvents();
}

void MainWindow::DeliverPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void MainWindow::OpenCommandGate() {
    commands_.Open([this](std::function<void()> command) {
        QMetaObject::invokeMethod(this, std::move(command), Qt::QueuedConnection);
    });
}

void MainWindow::RunBesideWindow(const std::function<void()>& work) {
    QAbstractEventDispatcher* const events = QAbstractEventDispatcher::instance();
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread pass([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        events->wakeUp();
    });
    // The window goes on answering: it paints, the user may switch pages,
    // scroll, type and open menus, and a stop or a close ends the pass after
    // its current row. Every command that would change the module waits at
    // the gate until the next yield: the pass reads the module, and may yet
    // be replayed row by row.
    commands_.Shut();
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    pass.join();
    if (failure) std::rethrow_exception(failure);
}

void MainWindow::ShowRunGoing(bool going) {
    MenuAutoStudyStop->setEnabled(going);
    LearningProgressPage->OnRunGoing(going);
}

void MainWindow::SelectPage(Page page) { SSTab->SetTab(static_cast<int>(page)); }

void MainWindow::ShowLayerValues() { LayerValuesPage->ShowLayerValues(); }

std::optional<std::filesystem::path> MainWindow::ShowOpenDialog(std::string_view filter) {
    const std::optional<QString> chosen = dialogs_.ShowOpen(this, FromUtf8(filter));
    if (!chosen) return std::nullopt;
    // The file system's own encoding of the name, which need not be UTF-8.
    const QByteArray name = QFile::encodeName(*chosen);
    return std::filesystem::path(std::string(name.constData(), static_cast<std::size_t>(name.size())));
}

void MainWindow::SetSizeBoxEnabled(DataSet set, bool enabled) {
    QLineEdit* box = set == DataSet::Study ? SettingsValuesPage->MatrixInputSizeTextBox
                                           : SettingsValuesPage->MatrixOutputSizeTextBox;
    box->setEnabled(enabled);
}

Page MainWindow::CurrentPage() const { return static_cast<Page>(SSTab->Tab()); }

bool MainWindow::ShowData(DataSet set, const std::filesystem::path* loadedFile) {
    const bool study = set == DataSet::Study;
    if (loadedFile != nullptr && (study ? module_.StudyDataLoaded : module_.TeachDataLoaded)) {
        // The name as the open dialog gave it: the path holds its encoding.
        const QString chosen = QFile::decodeName(QByteArray::fromStdString(loadedFile->native()));
        DataFilesPage->SetFileName(study, QFileInfo(chosen).fileName().toStdString());
    }
    try {
        return study ? DataFilesPage->ShowStudyData() : DataFilesPage->ShowTeachData();
    } catch (const std::bad_alloc&) {
        return false;  // the cells of a large set need more memory than there is
    }
}

void MainWindow::SetBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A training run waiting in its yield must end without touching the window.
    AbandonAutoStudy(module_);
    module_.Window = nullptr;
    QMainWindow::closeEvent(event);
}

}  // namespace kalimora
