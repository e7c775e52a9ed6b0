#include "window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

#include <new>

#include "engine/activation.h"
#include "engine/auto_study.h"
#include "engine/weights.h"
#include "window/controls/svg_icon.h"
#include "window/page_layout.h"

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

constexpr const char* kPageCaptions[] = {"入力層 中間層 出力層の値", "ニューロン間の重み行列", "学習データと教師信号データ",
                                         "動作の設定", "バージョン情報"};

}  // namespace

MainWindow::MainWindow(MainModule& module, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), module_(module), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Kalimora"));
    module_.Window = this;

    CreateActions();
    CreateMenus();
    CreateToolbar();
    CreatePages();
    StatusBar = new StatusLine(this);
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
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    MenuOpenStudyData = action("MenuOpenStudyData", "学習データファイルを開く(&S)",
                               [this] { OpenDataFile(module_, *this, DataSet::Study); });
    MenuOpenTeachData = action("MenuOpenTeachData", "教師信号データファイルを開く(&T)",
                               [this] { OpenDataFile(module_, *this, DataSet::Teach); });
    MenuCloseFiles = action("MenuCloseFiles", "読み込んだファイルを破棄(&C)", [this] { DiscardDataFiles(module_, *this); });
    MenuEnd = action("MenuEnd", "終了(&X)", [this] { close(); });

    MenuMatrixWeightReset = action("MenuMatrixWeightReset", "重み行列をリセット(&R)", [this] {
        RunCommand({Succeeds<ResetInputHiddenWeight>, Succeeds<ResetHiddenOutputWeight>}, "重み行列をリセットしました。", PageRule::ShowWeights);
    });
    MenuMatrixWeightInputHiddenReset =
        action("MenuMatrixWeightInputHiddenReset", "入力層-中間層の重み行列をリセット(&J)", [this] {
            RunCommand({Succeeds<ResetInputHiddenWeight>}, "入層層-中間層の重み行列をリセットしました。", PageRule::ShowWeights);
        });
    MenuMatrixWeightHiddenOutputReset =
        action("MenuMatrixWeightHiddenOutputReset", "中間層-出力層の重み行列をリセット(&K)", [this] {
            RunCommand({Succeeds<ResetHiddenOutputWeight>}, "中間層-出力層の重み行列をリセットしました。", PageRule::ShowWeights);
        });

    MenuForwardCalculation = action("MenuForwardCalculation", "順方向に計算(&F)", [this] {
        RunCommand({CalculateInputHidden, CalculateHiddenOutput}, "計算を終了しました。", PageRule::ShowLayers);
    });
    MenuForwardCalculationInputHidden = action("MenuForwardCalculationInputHidden", "入力層から中間層を計算(&J)", [this] {
        RunCommand({CalculateInputHidden}, "入力層から中間層を計算しました。", PageRule::ShowLayers);
    });
    MenuForwardCalculationHiddenOutput = action("MenuForwardCalculationHiddenOutput", "中間層から出力層を計算(&K)", [this] {
        RunCommand({CalculateHiddenOutput}, "中間層から出力層を計算しました。", PageRule::ShowLayers);
    });

    MenuBackwardCalculatioin = action("MenuBackwardCalculatioin", "逆方向に計算(&B)", [this] {
        RunCommand({UpdateOutputHiddenWeight, UpdateHiddenInputWeight}, nullptr, PageRule::ShowWeights);
    });
    MenuBackwardCalculatioinOutputHidden =
        action("MenuBackwardCalculatioinOutputHidden", "出力層と中間層の重みを更新(&J)", [this] {
            RunCommand({UpdateOutputHiddenWeight}, "出力層と中間層の重み行列を更新しました。", PageRule::ShowWeights);
        });
    MenuBackwardCalculatioinHiddenInput =
        action("MenuBackwardCalculatioinHiddenInput", "中間層と入力層の重みを更新(&I)", [this] {
            RunCommand({UpdateHiddenInputWeight}, "中間層と入力層の重み行列を更新しました。", PageRule::ShowWeights);
        });

    MenuAutoStudyStart = action("MenuAutoStudyStart", "自動学習を開始する(&S)", [this] { AutoStudyStart(module_); });
    MenuVersion = action("MenuVersion", "バージョン情報(&A)", [this] { SelectPage(Page::Version); });
}

void MainWindow::CreateMenus() {
    const auto menu = [this](const char* name, const char* caption) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromUtf8(name));
        return m;
    };
    const auto separator = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(QString::fromUtf8(name)); };

    menuBar()->setAccessibleName(QStringLiteral("メニューバー"));
    QMenu* file = menu("MenuFile", "ファイル(&F)");
    file->addAction(MenuOpenStudyData);
    file->addAction(MenuOpenTeachData);
    separator(file, "MenuSeparator0");
    file->addAction(MenuCloseFiles);
    separator(file, "MenuSeparator1");
    file->addAction(MenuEnd);

    QMenu* weights = menu("MenuMatrixWeight", "重み行列(&M)");
    weights->addAction(MenuMatrixWeightReset);
    separator(weights, "MenuSeparator2");
    weights->addAction(MenuMatrixWeightInputHiddenReset);
    weights->addAction(MenuMatrixWeightHiddenOutputReset);

    QMenu* forward = menu("MenuForward", "順方向の計算(&F)");
    forward->addAction(MenuForwardCalculation);
    separator(forward, "MenuSeparator3");
    forward->addAction(MenuForwardCalculationInputHidden);
    forward->addAction(MenuForwardCalculationHiddenOutput);

    QMenu* backward = menu("MenuBackward", "逆方向の計算(&B)");
    backward->addAction(MenuBackwardCalculatioin);
    separator(backward, "MenuSeparator4");
    backward->addAction(MenuBackwardCalculatioinOutputHidden);
    backward->addAction(MenuBackwardCalculatioinHiddenInput);

    QMenu* autoStudy = menu("MenuAutoStudy", "自動学習(&A)");
    autoStudy->addAction(MenuAutoStudyStart);

    QMenu* help = menu("MenuHelp", "ヘルプ(&H)");
    help->addAction(MenuVersion);
}

void MainWindow::CreateToolbar() {
    ToolbarButtons = new Toolbar(this);
    ToolbarButtons->setObjectName(QStringLiteral("Toolbar"));
    ToolbarButtons->setAccessibleName(QStringLiteral("ツールバー"));
    addToolBar(Qt::TopToolBarArea, ToolbarButtons);
    // Buttons 1 to 9; 3, 5 and 8 are separators. Each is its menu command.
    ToolbarButtons->AddButton(MenuOpenStudyData, ToolbarIcon("open-study"), QStringLiteral("学習データを開く"));
    ToolbarButtons->AddButton(MenuOpenTeachData, ToolbarIcon("open-teach"), QStringLiteral("教師信号データを開く"));
    ToolbarButtons->AddSeparator();
    ToolbarButtons->AddButton(MenuMatrixWeightReset, ToolbarIcon("reset-weights"), QStringLiteral("重み行列をリセット"));
    ToolbarButtons->AddSeparator();
    ToolbarButtons->AddButton(MenuForwardCalculation, ToolbarIcon("forward"), QStringLiteral("順方向に計算"));
    ToolbarButtons->AddButton(MenuBackwardCalculatioin, ToolbarIcon("backward"), QStringLiteral("逆方向に計算"));
    ToolbarButtons->AddSeparator();
    ToolbarButtons->AddButton(MenuAutoStudyStart, ToolbarIcon("auto-study"), QStringLiteral("自動学習を開始"));
}

void MainWindow::CreatePages() {
    SSTab = new TabView(this);
    SSTab->setObjectName(QStringLiteral("SSTab"));
    SSTab->setFixedSize(TwipsToPixels(12015), TwipsToPixels(7935));
    LayerValuesPage = new LayerPage(module_);
    WeightMatricesPage = new WeightPage(module_);
    DataFilesPage = new DataPage(module_);
    SettingsValuesPage = new SettingsPage(module_);
    VersionPage = new QWidget;
    CreateVersionPage();
    QWidget* pages[] = {LayerValuesPage, WeightMatricesPage, DataFilesPage, SettingsValuesPage, VersionPage};
    for (int page = 0; page < kPageCount; ++page) {
        // A screen reader names the page after its tab.
        pages[page]->setAccessibleName(QString::fromUtf8(kPageCaptions[page]));
        SSTab->addTab(pages[page], QString::fromUtf8(kPageCaptions[page]));
    }
    connect(SSTab, &TabView::Click, this, [this] { RunPageChangeHandling(CurrentPage()); });
    setCentralWidget(SSTab);
}

void MainWindow::CreateVersionPage() {
    QGroupBox* frame = AddFrame(VersionPage, "Frame10", "バージョン情報", 360, 600, 11295, 7095);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (QLabel* label :
         {AddPageLabel(frame, "Label14", "Kalimora Version 1.0", TwipsRect(3240, 2760, 4335, 255), right),
          AddPageLabel(frame, "Label15", "Copyright (C) 2026 The Kalimora developers", TwipsRect(2880, 3000, 4695, 255), right),
          AddPageLabel(frame, "Label16", "ホームページ : https://kalimora.example.org/", TwipsRect(4560, 3480, 3015, 255), right)}) {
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
    for (Routine routine : routines) failed = !routine(module_) || failed;
    // A routine that failed has shown its error; its text stays in the status
    // line rather than a success text.
    if (failed) {
        StatusBar->SetStatusText(lastError_);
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
            SetStatusText("学習データファイルを読み込むには、「ファイル」から「学習データファイルを開く」を選択してください。");
        } else if (module_.TeachDataLoaded) {
            SetStatusText("準備ができました。");
        } else {
            SetStatusText(
                "教師信号データファイルを読み込むには、「ファイル」から「教師信号データファイルを開く」を選択してください。");
        }
        break;
    case Page::Weights:
        WeightMatricesPage->ShowWeightMatrices();
        SetStatusText("重み行列を表示しています。");
        break;
    case Page::Data:
        if (module_.StudyDataLoaded && module_.TeachDataLoaded) {
            SetStatusText(module_.MatrixStudyData.RowUpper == module_.MatrixTeachData.RowUpper
                              ? "学習データと教師信号データを表示しています。"
                              : "学習データと教師信号データの登録個数が異なります。");
        }
        break;
    case Page::Settings:
        SettingsValuesPage->ShowSettings();
        SetStatusText(
            "Kalimoraの動作設定を行うことができます。設定を終了したら、「設定を保存する」ボタンをクックしてください。");
        break;
    case Page::Version: SetStatusText(""); break;
    }
}

void MainWindow::ShowErrorMessage(std::string_view text) {
    lastError_ = FromUtf8(text);
    const bool running = module_.AutoStudy.Running;
    if (dialogs_.ShowErrorBox(this, lastError_, running) == ErrorBoxChoice::StopRun) RequestAutoStudyStop(module_);
}

void MainWindow::SetStatusText(std::string_view text) { StatusBar->SetStatusText(FromUtf8(text)); }

void MainWindow::YieldToEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void MainWindow::SelectPage(Page page) { SSTab->SetTab(static_cast<int>(page)); }

void MainWindow::ShowLayerValues() { LayerValuesPage->ShowLayerValues(); }

std::optional<std::filesystem::path> MainWindow::ShowOpenDialog(std::string_view filter) {
    const std::optional<QString> chosen = dialogs_.ShowOpen(this, FromUtf8(filter));
    openedFile_.reset();
    if (!chosen) return std::nullopt;
    openedFile_ = QFileInfo(*chosen).fileName().toStdString();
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

bool MainWindow::ShowData(DataSet set) {
    const bool study = set == DataSet::Study;
    if (openedFile_ && (study ? module_.StudyDataLoaded : module_.TeachDataLoaded)) {
        DataFilesPage->SetFileName(study, *openedFile_);
    }
    openedFile_.reset();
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
