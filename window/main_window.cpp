/*
 * Builds the application's window and carries the user's commands to the module's routines, then
 * shows what came of them on the tabbed pages and in the status line. Apart from the stop, the
 * menu actions pass through commands_, a gate that lets them run or keeps them waiting; tab clicks
 * and clicks on an input of the learning picture take the same way. A long training run calls back
 * in here to yield to events, to run a pass on a second thread or to show an error, and the gate
 * is shut while such a call must not be disturbed. module_.Window is the link in the other
 * direction: the constructor sets it, and closing or destroying the window clears it.
 */
#include "window/main_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

#include <array>
#include <atomic>
#include <charconv>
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
RoutineResult Succeeds(MainModule& m) {
    reset(m);
    return {};
}

// The view need not end in a null character, so its length is passed along.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString TextOf(Message message) { return QString::fromUtf8(texts::MessageText(message)); }

// n in decimal digits, whatever the locale.
QString Digits(int n) {
    // Sixteen characters hold any 32-bit int, as the longest, -2147483648, takes 11; so the
    // conversion's error code is not looked at. to_chars writes no terminating null, and the
    // length comes from the end pointer: for 120 it is 3.
    std::array<char, 16> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    return QString::fromLatin1(digits.data(), end - digits.data());
}

// "forward" becomes ":/icons/forward.svg", a path into the Qt resources, so a name passed here
// must match an icon there.
QIcon ToolbarIcon(const char* name) { return SvgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))); }

}  // namespace

// The order of the steps matters. The menus and the toolbar take the actions that CreateActions
// makes, and the load sequence writes to the pages and the status line, so it comes last. Both
// references are kept, so module and dialogs must outlive the window.
MainWindow::MainWindow(MainModule& module, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), module_(module), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Kalimora"));
    module_.Window = this;

    CreateActions();
    CreateMenus();
    CreateToolbar();
    CreatePages();
    // SetStatus and SetStatusText use this pointer unchecked, so nothing that reports a status may
    // run before this line.
    statusBar_ = new StatusLine(QString::fromUtf8(texts::kStatusLineName), this);
    setStatusBar(statusBar_);

    // A fixed single border: the size follows from the pages, and the window
    // can be neither resized nor maximised.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The centring below measures rect(), so the window must have its final size by now.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // For an available area of 1920 by 1040 at the origin and a window of 800 by 600, the
        // centres are (959, 519) and (399, 299), and the window moves to (560, 220).
        move(screen->availableGeometry().center() - rect().center());
    }
    RunLoadSequence();
}

// The module may outlive the window; it must not keep reaching for it.
MainWindow::~MainWindow() {
    // closeEvent may have cleared the pointer already, or another window may have registered
    // itself since; only this window's own entry is withdrawn.
    if (module_.Window == this) module_.Window = nullptr;
}

void MainWindow::CreateActions() {
    // The slot is captured by value at both levels: a command held at the gate runs after the
    // triggered handler has returned.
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
    menuOpenStudyData_ = action("MenuOpenStudyData", texts::kMenuOpenStudyData,
                               [this] { OpenDataFile(module_, *this, DataSet::Study); });
    menuOpenTeachData_ = action("MenuOpenTeachData", texts::kMenuOpenTeachData,
                               [this] { OpenDataFile(module_, *this, DataSet::Teach); });
    menuCloseFiles_ = action("MenuCloseFiles", texts::kMenuCloseFiles, [this] { DiscardDataFiles(module_, *this); });
    // This is a command like the others and waits while the gate is shut. A close from the
    // window's frame does not wait; it reaches closeEvent directly.
    menuEnd_ = action("MenuEnd", texts::kMenuEnd, [this] { close(); });

    menuMatrixWeightReset_ = action("MenuMatrixWeightReset", texts::kMenuMatrixWeightReset, [this] {
        RunCommand({Succeeds<ResetInputHiddenWeight>, Succeeds<ResetHiddenOutputWeight>}, texts::kWeightsResetText,
                   PageRule::ShowWeights);
    });
    menuMatrixWeightInputHiddenReset_ =
        action("MenuMatrixWeightInputHiddenReset", texts::kMenuMatrixWeightInputHiddenReset, [this] {
            RunCommand({Succeeds<ResetInputHiddenWeight>}, texts::kInputHiddenWeightsResetText, PageRule::ShowWeights);
        });
    menuMatrixWeightHiddenOutputReset_ =
        action("MenuMatrixWeightHiddenOutputReset", texts::kMenuMatrixWeightHiddenOutputReset, [this] {
            RunCommand({Succeeds<ResetHiddenOutputWeight>}, texts::kHiddenOutputWeightsResetText,
                       PageRule::ShowWeights);
        });

    menuForwardCalculation_ = action("MenuForwardCalculation", texts::kMenuForwardCalculation, [this] {
        RunCommand({CalculateInputHidden, CalculateHiddenOutput}, texts::kCalculatedText, PageRule::ShowLayers);
    });
    menuForwardCalculationInputHidden_ =
        action("MenuForwardCalculationInputHidden", texts::kMenuForwardCalculationInputHidden,
               [this] { RunCommand({CalculateInputHidden}, texts::kInputHiddenCalculatedText, PageRule::ShowLayers); });
    menuForwardCalculationHiddenOutput_ = action(
        "MenuForwardCalculationHiddenOutput", texts::kMenuForwardCalculationHiddenOutput,
        [this] { RunCommand({CalculateHiddenOutput}, texts::kHiddenOutputCalculatedText, PageRule::ShowLayers); });

    // With a null success text RunCommand itself leaves the status line alone when both updates
    // succeed; only a failure writes its text there.
    menuBackwardCalculatioin_ = action("MenuBackwardCalculatioin", texts::kMenuBackwardCalculatioin, [this] {
        RunCommand({UpdateOutputHiddenWeight, UpdateHiddenInputWeight}, nullptr, PageRule::ShowWeights);
    });
    menuBackwardCalculatioinOutputHidden_ =
        action("MenuBackwardCalculatioinOutputHidden", texts::kMenuBackwardCalculatioinOutputHidden, [this] {
            RunCommand({UpdateOutputHiddenWeight}, texts::kOutputHiddenWeightsUpdatedText, PageRule::ShowWeights);
        });
    menuBackwardCalculatioinHiddenInput_ =
        action("MenuBackwardCalculatioinHiddenInput", texts::kMenuBackwardCalculatioinHiddenInput, [this] {
            RunCommand({UpdateHiddenInputWeight}, texts::kHiddenInputWeightsUpdatedText, PageRule::ShowWeights);
        });

    menuAutoStudyStart_ = action("MenuAutoStudyStart", texts::kMenuAutoStudyStart, [this] {
        // Between the run's yields commands wait (RunBesideWindow, ShowErrorBox);
        // those still waiting when it ends run now.
        AutoStudyStart(module_);
        OpenCommandGate();
    });
    // The stop goes past the gate: it only asks the run to end, and a pass
    // beside the window then ends after the row it is on.
    menuAutoStudyStop_ = new QAction(QString::fromUtf8(texts::kMenuAutoStudyStop), this);
    menuAutoStudyStop_->setObjectName(QStringLiteral("MenuAutoStudyStop"));
    menuAutoStudyStop_->setShortcut(QKeySequence(Qt::Key_Escape));
    // ShowRunGoing enables the action for the time of a run. While it is disabled its shortcut
    // does nothing either, so Esc has no effect here outside a run.
    menuAutoStudyStop_->setEnabled(false);
    connect(menuAutoStudyStop_, &QAction::triggered, this, [this] { RequestAutoStudyStop(module_); });
    menuVersion_ = action("MenuVersion", texts::kMenuVersion, [this] { SelectPage(Page::Version); });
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
    file->addAction(menuOpenStudyData_);
    file->addAction(menuOpenTeachData_);
    separator(file, "MenuSeparator0");
    file->addAction(menuCloseFiles_);
    separator(file, "MenuSeparator1");
    file->addAction(menuEnd_);

    QMenu* weights = menu("MenuMatrixWeight", texts::kMenuMatrixWeight);
    weights->addAction(menuMatrixWeightReset_);
    separator(weights, "MenuSeparator2");
    weights->addAction(menuMatrixWeightInputHiddenReset_);
    weights->addAction(menuMatrixWeightHiddenOutputReset_);

    QMenu* forward = menu("MenuForward", texts::kMenuForward);
    forward->addAction(menuForwardCalculation_);
    separator(forward, "MenuSeparator3");
    forward->addAction(menuForwardCalculationInputHidden_);
    forward->addAction(menuForwardCalculationHiddenOutput_);

    QMenu* backward = menu("MenuBackward", texts::kMenuBackward);
    backward->addAction(menuBackwardCalculatioin_);
    separator(backward, "MenuSeparator4");
    backward->addAction(menuBackwardCalculatioinOutputHidden_);
    backward->addAction(menuBackwardCalculatioinHiddenInput_);

    QMenu* autoStudy = menu("MenuAutoStudy", texts::kMenuAutoStudy);
    autoStudy->addAction(menuAutoStudyStart_);
    autoStudy->addAction(menuAutoStudyStop_);

    QMenu* help = menu("MenuHelp", texts::kMenuHelp);
    help->addAction(menuVersion_);

    // No pointer is kept, since the menu bar is the parent and deletes the object. It filters the
    // application's key events and steps through the menus whose titles share an Alt letter. With
    // two such titles the first press opens index 0, the next closes it and opens index 1, and a
    // third comes back to (1 + 1) % 2 = 0. A letter that belongs to one title alone is left to Qt.
    new RepeatedMnemonics(menuBar());
}

void MainWindow::CreateToolbar() {
    toolbarButtons_ = new Toolbar(QString::fromUtf8(texts::kToolbarMoreButtonName), this);
    toolbarButtons_->setObjectName(QStringLiteral("Toolbar"));
    toolbarButtons_->setAccessibleName(QString::fromUtf8(texts::kToolbarName));
    addToolBar(Qt::TopToolBarArea, toolbarButtons_);
    // Buttons 1 to 9; 3, 5 and 8 are separators. Each is its menu command.
    toolbarButtons_->AddButton(menuOpenStudyData_, ToolbarIcon("open-study"),
                              QString::fromUtf8(texts::kOpenStudyDataTip));
    toolbarButtons_->AddButton(menuOpenTeachData_, ToolbarIcon("open-teach"),
                              QString::fromUtf8(texts::kOpenTeachDataTip));
    toolbarButtons_->AddSeparator();
    toolbarButtons_->AddButton(menuMatrixWeightReset_, ToolbarIcon("reset-weights"),
                              QString::fromUtf8(texts::kResetWeightsTip));
    toolbarButtons_->AddSeparator();
    toolbarButtons_->AddButton(menuForwardCalculation_, ToolbarIcon("forward"), QString::fromUtf8(texts::kForwardTip));
    toolbarButtons_->AddButton(menuBackwardCalculatioin_, ToolbarIcon("backward"),
                              QString::fromUtf8(texts::kBackwardTip));
    toolbarButtons_->AddSeparator();
    toolbarButtons_->AddButton(menuAutoStudyStart_, ToolbarIcon("auto-study"), QString::fromUtf8(texts::kAutoStudyTip));
}

void MainWindow::CreatePages() {
    ssTab_ = new TabView(QString::fromUtf8(texts::kScrollLeftName), QString::fromUtf8(texts::kScrollRightName), this);
    ssTab_->setObjectName(QStringLiteral("SSTab"));
    // A twip is 1/1440 inch; where 15 of them make a pixel, this is 801 by 529. The window's fixed
    // size follows from it.
    ssTab_->setFixedSize(TwipsToPixels(12015), TwipsToPixels(7935));
    layerValuesPage_ = new LayerPage(module_, commands_);
    weightMatricesPage_ = new WeightPage(module_);
    dataFilesPage_ = new DataPage(module_);
    settingsValuesPage_ = new SettingsPage(module_, commands_);
    versionPage_ = new QWidget;
    CreateVersionPage();
    // The learning page takes a reference to the weight page, which must therefore be made first.
    learningProgressPage_ = new LearningPage(module_, *weightMatricesPage_);
    // A long rebuild of a pass runs beside the window; commands that came
    // meanwhile run once it is done. Going back to a pass's weights is a
    // command.
    learningProgressPage_->runBeside = [this](const std::function<void()>& work) {
        RunBesideWindow(work);
        // RunBesideWindow returns with the gate still shut. During a run the next yield opens it,
        // but a rebuild has no such yield to count on.
        OpenCommandGate();
    };
    learningProgressPage_->onRestore = [this](int pass) { commands_.Run([this, pass] { RestoreLearningPass(pass); }); };
    // The click changes an input value, so it is a command too and cannot reach the module while a
    // pass is reading it.
    learningProgressPage_->Picture->onInputClick = [this](int neuron) {
        commands_.Run([this, neuron] {
            layerValuesPage_->SwitchInput(neuron);
            RefreshLearningPage();
        });
    };
    // The order must be that of the Page values and of kPageCaptions, because SelectPage and
    // CurrentPage cast directly between a Page and a tab index. A page put in the wrong place
    // would get another page's caption and handling.
    QWidget* pages[] = {layerValuesPage_,    weightMatricesPage_, dataFilesPage_,
                        settingsValuesPage_, versionPage_,        learningProgressPage_};
    for (int page = 0; page < kPageCount; ++page) {
        // A screen reader names the page after its tab.
        pages[page]->setAccessibleName(QString::fromUtf8(texts::kPageCaptions[page]));
        ssTab_->addTab(pages[page], QString::fromUtf8(texts::kPageCaptions[page]));
    }
    // Connected only after the tabs are in, so adding them starts no page handling; that would
    // need the status line, which does not exist yet. The page is read when the command runs, not
    // when the tab was clicked, so a click that had to wait handles whichever page is in front by
    // then.
    connect(ssTab_, &TabView::Click, this, [this] { commands_.Run([this] { RunPageChangeHandling(CurrentPage()); }); });
    setCentralWidget(ssTab_);
}

void MainWindow::CreateVersionPage() {
    QGroupBox* frame = AddFrame(versionPage_, "Frame10", texts::kVersionCaption, 360, 600, 11295, 7095);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (QLabel* label :
         {AddPageLabel(frame, "Label14", texts::kVersionText, TwipsRect(3240, 2760, 4335, 255), right),
          AddPageLabel(frame, "Label15", texts::kCopyrightText, TwipsRect(2880, 3000, 4695, 255), right),
          AddPageLabel(frame, "Label16", texts::kHomePageText, TwipsRect(4560, 3480, 3015, 255), right)}) {
        // The right edges line up; a text wider than planned grows to the left.
        const int extra = label->sizeHint().width() - label->width();
        // A label 289 pixels wide whose text needs 320 has an extra of 31: its left edge moves 31
        // pixels to the left and its right edge stays.
        if (extra > 0) label->setGeometry(label->geometry().adjusted(-extra, 0, 0, 0));
    }
}

// The grids are set up before the reset and the page handling below put values on the pages.
void MainWindow::RunLoadSequence() {
    const SettingsTexts current = CurrentSettingsTexts(module_);
    settingsValuesPage_->MatrixInputSizeTextBox->setText(QString::fromStdString(current.inputCount));
    settingsValuesPage_->MatrixHiddenSizeTextBox->setText(QString::fromStdString(current.hiddenCount));
    settingsValuesPage_->MatrixOutputSizeTextBox->setText(QString::fromStdString(current.outputCount));
    layerValuesPage_->SetUpGrids();
    weightMatricesPage_->SetUpGrids();
    dataFilesPage_->SetUpGrids();
    // Triggering the menu action takes the same path as a user's reset, which ends on the weights
    // page with the reset text. The two calls below then bring the layers page to the front with
    // its own text.
    menuMatrixWeightReset_->trigger();
    SelectPage(Page::Layers);
    // Called directly, so that the layer values and the prompt for the next file are in place
    // before the constructor returns.
    RunPageChangeHandling(Page::Layers);
}

void MainWindow::RunCommand(std::initializer_list<Routine> routines, const char* successText, PageRule rule) {
    std::optional<Message> error;
    // A failure does not end the loop. If the first of two routines fails and the second succeeds,
    // both have run and the first one's error is the text shown; if both fail, the second one's
    // is. The result page is brought up in either case.
    for (Routine routine : routines) {
        if (const RoutineResult result = routine(module_); !result) error = result.Error();
    }
    // A routine that failed has shown its error; its text stays in the status
    // line rather than a success text.
    if (error) {
        statusBar_->SetStatusText(TextOf(*error));
    } else if (successText != nullptr) {
        SetStatusText(successText);
    }
    const Page page = rule == PageRule::ShowLayers ? Page::Layers : Page::Weights;
    // When the page has to change, it is not filled here; that is left to the handling connected
    // to the tab view. Only a page already in front is refreshed below.
    if (CurrentPage() != page) return SelectPage(page);
    if (rule == PageRule::ShowLayers) {
        layerValuesPage_->ShowLayerValues();
    } else {
        weightMatricesPage_->ShowWeightMatrices();
    }
}

void MainWindow::RunPageChangeHandling(Page page) {
    switch (page) {
    case Page::Layers:
        layerValuesPage_->ShowLayerValues();
        // The study data is asked for first, even when the teach data is already there; the ready
        // text needs both.
        if (!module_.StudyDataLoaded) {
            SetStatusText(texts::kAskForStudyDataText);
        } else if (module_.TeachDataLoaded) {
            SetStatusText(texts::kReadyText);
        } else {
            SetStatusText(texts::kAskForTeachDataText);
        }
        break;
    case Page::Weights:
        weightMatricesPage_->ShowWeightMatrices();
        SetStatusText(texts::kWeightsShownText);
        break;
    case Page::Data:
        // The cells are not refilled here, as ShowData does that. While either set is missing, the
        // status text stays as it was. With both loaded their last row indexes must agree: 3 and 3
        // give the normal text, 3 and 2 the mismatch.
        if (module_.StudyDataLoaded && module_.TeachDataLoaded) {
            SetStatusText(module_.MatrixStudyData.RowUpper == module_.MatrixTeachData.RowUpper
                              ? texts::kBothDataShownText
                              : texts::MessageText(Message::RowCountMismatch));
        }
        break;
    case Page::Settings:
        settingsValuesPage_->ShowSettings();
        SetStatusText(texts::kSettingsPageText);
        break;
    case Page::Version: SetStatusText(""); break;
    case Page::Learning:
        learningProgressPage_->ShowLearning();
        SetStatusText(texts::kLearningShownText);
        break;
    }
}

void MainWindow::RefreshLearningPage() {
    if (CurrentPage() == Page::Learning) learningProgressPage_->ShowLearning();
}

void MainWindow::RestoreLearningPass(int pass) {
    // Never under a run: its passes read the weights.
    if (module_.AutoStudy.Running) return;
    if (RestorePass(module_, pass))
        statusBar_->SetStatusText(QString::fromUtf8(texts::kPassRestoredText).arg(pass));
    else
        SetStatusText(texts::kPassNotRestoredText);
    RefreshLearningPage();
}

void MainWindow::ShowError(Message message) { ShowErrorBox(TextOf(message)); }

void MainWindow::ShowErrorMessage(std::string_view text) { ShowErrorBox(FromUtf8(text)); }

void MainWindow::ShowErrorBox(const QString& text) {
    // Read once, because the events handled below can end the run, while the watch and the choice
    // of buttons must go by the same answer.
    const bool running = module_.AutoStudy.Running;
    if (running) {
        // The box would refuse what the user did to the window since the last
        // yield, a close among it: that is answered first. The commands it
        // gives wait for the yield, since a routine of the run is under way.
        commands_.Shut();
        // A close handled in here goes through closeEvent, which abandons the run; hence the check
        // that follows. The gate stays shut when this method returns, until the next yield or the
        // end of the start command opens it.
        DeliverPendingEvents();
        if (module_.AutoStudy.Abandoned) return;  // the window has closed: the run ends without a box
    }
    // A run can show box after box; closing the window meanwhile ends it
    // there, the box giving way, as a close at the run's yield does.
    bool closeAsked = false;
    ErrorBoxChoice choice = ErrorBoxChoice::Ok;
    {
        // The watch lives only as long as this block, so it is gone before close() is called
        // below.
        std::optional<BlockedCloseWatch> closeWatch;
        if (running) {
            closeWatch.emplace(*this, [&closeAsked] {
                closeAsked = true;
                // The box is closed through a queued call, from the event loop and not from within
                // the watch's callback. There may be no modal widget at that moment, hence the
                // test.
                if (QWidget* box = QApplication::activeModalWidget())
                    QMetaObject::invokeMethod(box, &QWidget::close, Qt::QueuedConnection);
            });
        }
        choice = dialogs_.ShowErrorBox(this, text, running ? ErrorBoxButtons::OkAndStopRun : ErrorBoxButtons::Ok);
    }
    if (closeAsked) {
        // A close outranks the box's answer. closeEvent abandons the run, so no separate stop
        // request is needed.
        close();
        return;
    }
    if (choice == ErrorBoxChoice::StopRun) RequestAutoStudyStop(module_);
}

void MainWindow::SetStatus(Message message, int number) {
    // The digits follow the text with nothing between them, so any space has to be part of the
    // message. For a message that takes no number the argument is ignored.
    statusBar_->SetStatusText(TakesNumber(message) ? TextOf(message) + Digits(number) : TextOf(message));
}

void MainWindow::SetStatusText(std::string_view text) { statusBar_->SetStatusText(FromUtf8(text)); }

// The order lets waiting commands run within this same yield: opening the gate queues them as
// events, and the delivery after it handles them. The other way round they would wait for a later
// round. A close can be handled here too, which leaves module_.Window null, so a caller must look
// at the pointer again after the yield.
void MainWindow::YieldToEvents() {
    if (CurrentPage() == Page::Learning) learningProgressPage_->OnPass();
    OpenCommandGate();
    DeliverPendingEvents();
}

void MainWindow::DeliverPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void MainWindow::OpenCommandGate() {
    commands_.Open([this](std::function<void()> command) {
        // The queued connection makes each command start from the event loop, not inside Open.
        // With the window as the context object, Qt drops the calls still pending when the window
        // is destroyed.
        QMetaObject::invokeMethod(this, std::move(command), Qt::QueuedConnection);
    });
}

void MainWindow::RunBesideWindow(const std::function<void()>& work) {
    // instance() gives the dispatcher of the calling thread, so it has to be fetched here; inside
    // the new thread it would not be the window's.
    QAbstractEventDispatcher* const events = QAbstractEventDispatcher::instance();
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread pass([&] {
        try {
            work();
        } catch (...) {
            // An exception that left the thread's function would terminate the program. It is kept
            // here and thrown again in the caller's thread after the join. It is stored before
            // done is set, so the waiting side sees it complete.
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        // The loop below sleeps until an event comes; without this call it could sleep on after
        // the work has finished.
        events->wakeUp();
    });
    // The window goes on answering: it paints, the user may switch pages,
    // scroll, type and open menus, and a stop or a close ends the pass after
    // its current row. Every command that would change the module waits at
    // the gate until the next yield: the pass reads the module, and may yet
    // be replayed row by row.
    commands_.Shut();
    // No event is handled between the thread's start and this loop, so no command can slip in
    // before the gate is shut.
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // The thread refers to the locals above, so it must have ended before they go, also when a
    // failure is thrown on. The window may have been closed during the loop; from here on only
    // locals are used.
    pass.join();
    if (failure) std::rethrow_exception(failure);
}

void MainWindow::ShowRunGoing(bool going) {
    menuAutoStudyStop_->setEnabled(going);
    learningProgressPage_->OnRunGoing(going);
}

void MainWindow::SelectPage(Page page) { ssTab_->SetTab(static_cast<int>(page)); }

void MainWindow::ShowLayerValues() { layerValuesPage_->ShowLayerValues(); }

std::optional<std::filesystem::path> MainWindow::ShowOpenDialog(std::string_view filter) {
    const std::optional<QString> chosen = dialogs_.ShowOpen(this, FromUtf8(filter));
    // An empty result means that the dialog gave no file.
    if (!chosen) return std::nullopt;
    // The file system's own encoding of the name, which need not be UTF-8.
    const QByteArray name = QFile::encodeName(*chosen);
    // The bytes go into the path unchanged, and ShowData turns them back with decodeName. Going
    // through UTF-8 instead could name a different file.
    return std::filesystem::path(std::string(name.constData(), static_cast<std::size_t>(name.size())));
}

void MainWindow::SetSizeBoxEnabled(DataSet set, bool enabled) {
    // The study set goes with the number of inputs, the teach set with the number of outputs.
    QLineEdit* box = set == DataSet::Study ? settingsValuesPage_->MatrixInputSizeTextBox
                                           : settingsValuesPage_->MatrixOutputSizeTextBox;
    box->setEnabled(enabled);
}

Page MainWindow::CurrentPage() const { return static_cast<Page>(ssTab_->Tab()); }

bool MainWindow::ShowData(DataSet set, const std::filesystem::path* loadedFile) {
    const bool study = set == DataSet::Study;
    // A null path means that only the cells are to be shown again, under the name already there.
    // The name is also kept when the set does not count as loaded.
    if (loadedFile != nullptr && (study ? module_.StudyDataLoaded : module_.TeachDataLoaded)) {
        // The name as the open dialog gave it: the path holds its encoding.
        const QString chosen = QFile::decodeName(QByteArray::fromStdString(loadedFile->native()));
        dataFilesPage_->SetFileName(study, QFileInfo(chosen).fileName().toStdString());
    }
    // Running out of memory turns into the same false that the page's own method can return, so
    // the caller has one result to check. Other exceptions pass through.
    try {
        return study ? dataFilesPage_->ShowStudyData() : dataFilesPage_->ShowTeachData();
    } catch (const std::bad_alloc&) {
        return false;  // the cells of a large set need more memory than there is
    }
}

// Qt keeps override cursors on a stack, so every call with true needs one with false. After two
// with true and one with false the wait cursor would still show.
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
    // From here on the module has no window to report to, and code that goes through the pointer
    // must test it first. The event is not refused and the pointer is not set again, so a closed
    // window stays cut off from the module even if it were shown once more.
    module_.Window = nullptr;
    QMainWindow::closeEvent(event);
}

}  // namespace kalimora
