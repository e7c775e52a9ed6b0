/*
 * Drives the main window through its menus, toolbar, grids and keyboard and compares what it shows
 * with the module, the state behind it. Before each test init opens a new window and a new
 * temporary folder, so a test may change weights, sizes and settings freely. A typical test sets
 * module fields or opens small CSV files, triggers an action or a click, and then checks the
 * status line, the current page, the cells and the error boxes that the scripted dialogs recorded.
 * A dialog's answer must be queued before the command that asks for it. A training run returns
 * from its trigger only when it is over, so tests that act during a run do it from timers started
 * beforehand.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <memory>

#include "engine/training/auto_study.h"
#include "engine/training/training.h"
#include "engine/weights.h"
#include "scripted_dialogs.h"
#include "window_test.h"
#include "support/whole_cells.h"
#include "window/cell_presentation.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/texts.h"

using namespace kalimora;

namespace {

// These constants come from the same source as the window's own texts, so a test that uses them
// checks which text is chosen, not how it is worded. The wording is checked against literals in
// statusTextsAreExactlyTheWindowsOwn.
const QString kAskForStudyText = QString::fromUtf8(texts::kAskForStudyDataText);
const QString kAskForTeachText = QString::fromUtf8(texts::kAskForTeachDataText);
const QString kReadyText = QString::fromUtf8(texts::kReadyText);
const QString kWeightsShownText = QString::fromUtf8(texts::kWeightsShownText);
const QString kBothShownText = QString::fromUtf8(texts::kBothDataShownText);
const QString kSettingsText = QString::fromUtf8(texts::kSettingsPageText);
// Put into the status line before an action. If it is still there afterwards the action wrote no
// text of its own, which an empty string could not show because the version page sets an empty
// text.
const QString kMarker = QStringLiteral("(marker)");

}  // namespace

// Calls back whenever the watched widget or one of its children is painted.
class PaintRecorder : public QObject {
public:
    // The children are collected once, here, so a widget added to the watched one later is not
    // followed. A child gets paint events of its own, so a filter on the parent alone would miss a
    // label inside it. No parent is given: the recorder lives on a test's stack, and Qt drops the
    // filter when it is destroyed.
    PaintRecorder(QWidget* watched, std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {
        watched->installEventFilter(this);
        for (QWidget* child : watched->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    // The filter runs before the widget handles the event, so the callback sees the state that is
    // about to be painted. Returning false passes the event on; true would swallow it and the
    // widget would not be painted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) onPaint_();
        return false;
    }

private:
    // The tests pass lambdas that capture their locals by reference, so the recorder has to be
    // declared after those locals and is then destroyed before them.
    std::function<void()> onPaint_;
};

// Each private slot is a test that Qt Test finds through the meta-object. A slot whose name ends
// in _data fills the table for the slot of the same name without the ending, which then runs once
// per row, with init and cleanup around each row.
class MainWindowTest : public testing::WindowTest {
    Q_OBJECT

private:
    // Assigning a new folder in init destroys the one before it, and QTemporaryDir then deletes
    // that folder and its files. The same file name can therefore be used in many tests.
    std::unique_ptr<QTemporaryDir> files;

    // Returns the full path, ready to be given as a dialog answer. The file is flushed and closed
    // when the local QFile goes out of scope, so the window can read it as soon as the call
    // returns. A second call with the same name in one test replaces the contents.
    QString WriteFile(const QString& name, const QByteArray& text) {
        const QString path = files->filePath(name);
        QFile file(path);
        // qFatal ends the whole test program, because no later check would mean anything without
        // the file.
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write a test file");
        file.write(text);
        return path;
    }
    // Opens a file through the menu, answering the dialog with path.
    void Open(DataSet set, const std::optional<QString>& path) {
        // The answer goes into the queue first because trigger runs the command, dialog included,
        // before it returns. An empty optional stands for a cancelled dialog.
        dialogs->openAnswers.push_back(path);
        (set == DataSet::Study ? window->MenuOpenStudyData() : window->MenuOpenTeachData())->trigger();
    }
    // Loads four rows of two inputs with one teach value each: 0,0 gives 0, then 0,1 and 1,0 give
    // 1, and 1,1 gives 0. The input count becomes 2 and the output count 1. Tests that look at the
    // state after a run rely on 1,1 with teach value 0 being the last row.
    void OpenXor() {
        Open(DataSet::Study, WriteFile("xor-study.csv", "0,0\n0,1\n1,0\n1,1\n"));
        Open(DataSet::Teach, WriteFile("xor-teach.csv", "0\n1\n1\n0\n"));
    }
    QString Status() const { return window->StatusText(); }
    // Clicks whatever stands at that place on the toolbar, separators too.
    void ClickToolbarButton(int index) {
        // The index counts from 1 as the toolbar's own functions do, while actions() counts from
        // 0: button 9 is actions().at(8). Separators take up a number too.
        QWidget* widget = window->ToolbarButtons()->widgetForAction(window->ToolbarButtons()->actions().at(index - 1));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Writes the status line directly, without a page change or a command, mostly to place the
    // marker.
    void SetStatus(const QString& text) { window->SetStatusText(text.toStdString()); }
    // Row 0 and column 0 are the headers, so element n of a layer vector stands in row n + 1, and
    // its value in column 1.
    static QString Cell(const FlexGrid* grid, int row, int col) { return grid->TextAt(row, col); }
    // The five value columns of the layer page, for checks that must hold in each of them.
    QList<FlexGrid*> LayerGrids() const {
        const LayerPage* p = window->LayerValuesPage();
        return {p->MatrixInputLayerFlexGrid, p->MatrixHiddenLayerFlexGrid, p->MatrixOutputLayerFlexGrid,
                p->MatrixResultLayerFlexGrid, p->MatrixTeachLayerFlexGrid};
    }
private slots:
    // Qt Test calls this once, before the first init, so the fonts are in place when the first
    // window is built.
    void initTestCase() { InstallFonts(); }

    // The window is opened anew for each test and for each row of a data table, so nothing a test
    // changed in the module reaches the next one.
    void init() {
        OpenWindow(12345);
        files = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { CloseWindow(); }

    // Checks the state straight after opening, before any command. The weight grid is read
    // although its page was not selected, so it must be filled at the start and not only on the
    // first visit.
    void startsOnTheLayerPageWithRandomWeightsShown() {
        QCOMPARE(window->CurrentPage(), Page::Layers);
        QCOMPARE(Status(), kAskForStudyText);
        const FlexGrid* weights = window->WeightMatricesPage()->MatrixInputHiddenWeightFlexGrid;
        QCOMPARE(weights->Rows(), 9);  // 8 hidden neurons + header
        QCOMPARE(weights->Cols(), 5);  // 4 inputs + header
        QCOMPARE(Cell(weights, 1, 1), QString::fromStdString(FormatValue(module->MatrixInputHiddenWeight[0][0])));
        QVERIFY(module->MatrixHiddenOutputWeight[150][150] != 0.0);  // the whole matrix was filled

        const FlexGrid* input = window->LayerValuesPage()->MatrixInputLayerFlexGrid;
        // Four inputs and the header row make five rows.
        QCOMPARE(input->Rows(), 5);
        QCOMPARE(input->Cols(), 3);
        QCOMPARE(Cell(input, 0, 1), QString::fromUtf8(texts::kActivationHeader));
        QCOMPARE(Cell(input, 4, 0), QStringLiteral("4"));
        QCOMPARE(Cell(input, 1, 1), QStringLiteral("0.0000000"));
        const FlexGrid* teach = window->LayerValuesPage()->MatrixTeachLayerFlexGrid;
        // With no data loaded there is no teach value to look up, so the cell is blank and
        // uncoloured, whereas the input cell above shows a zero as 0.0000000.
        QCOMPARE(Cell(teach, 1, 1), QString());
        QCOMPARE(teach->BackColorAt(1, 1), kNoCellColor);

        const SettingsPage* settings = window->SettingsValuesPage();
        // The boxes show counts, while the module keeps the highest index: a box showing 3 goes
        // with a MatrixInputUpper of 2.
        QCOMPARE(settings->MatrixInputSizeTextBox->text(), QStringLiteral("4"));
        QCOMPARE(settings->MatrixHiddenSizeTextBox->text(), QStringLiteral("8"));
        QCOMPARE(settings->MatrixOutputSizeTextBox->text(), QStringLiteral("4"));

        const DataPage* data = window->DataFilesPage();
        QVERIFY(data->MatrixStudyDataFlexGrid->isHidden());
        // Not even a header row exists until a file has been opened.
        QCOMPARE(data->MatrixStudyDataFlexGrid->Rows(), 0);
        QVERIFY(data->MatrixTeachDataFlexGrid->isHidden());
    }

    // Equal minimum and maximum sizes are what makes the window fixed, so a widget that does not
    // fit cannot be brought into view by resizing. That is why the rest of the test measures each
    // page's widgets and labels.
    void windowIsFixedCentredAndPagesFit() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Kalimora"));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        for (int page = 0; page < kPageCount; ++page) {
            QWidget* content = window->SSTab()->widget(page);
            // The size is taken from the current page for all pages, because a stacked page that
            // has not been shown may not have been given its final size yet.
            const QRect area(QPoint(0, 0), window->SSTab()->currentWidget()->size());
            // geometry() is relative to the parent, so the check goes level by level: direct
            // children against the page, and their direct children against each child's own
            // rectangle.
            for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                QVERIFY2(area.contains(child->geometry()), qPrintable(child->objectName() + " is clipped"));
                for (QWidget* inner : child->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                    // A child that is a window, such as a popup, has its position in screen
                    // coordinates, so comparing it with its parent's rectangle would mean nothing.
                    if (inner->isWindow()) continue;
                    QVERIFY2(QRect(QPoint(0, 0), child->size()).contains(inner->geometry()),
                             qPrintable(inner->objectName() + " is clipped"));
                }
            }
            for (QLabel* label : content->findChildren<QLabel*>()) {
                // A wrapping label is asked how high its text becomes at the width it has, so only
                // its height can fail. A label on one line must have room for its whole size hint.
                const QSize needed = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                                       : label->sizeHint();
                QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                         qPrintable(label->objectName() + " cuts its text"));
            }
        }
        QCOMPARE(window->SSTab()->count(), 6);
        QCOMPARE(window->SSTab()->tabText(3), QStringLiteral("動作の設定"));
        QCOMPARE(window->SSTab()->tabText(5), QStringLiteral("学習の経過"));
    }

    // The marker as the expected status means that the page change leaves the line alone; that is
    // so for the data page with nothing loaded. The version page does write a text, an empty one.
    void pageChangeRefreshesThePageAndSetsItsText_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("status");
        QTest::newRow("weights") << 1 << kWeightsShownText;
        QTest::newRow("data, nothing loaded") << 2 << kMarker;
        QTest::newRow("settings") << 3 << kSettingsText;
        QTest::newRow("version") << 4 << QString();
        QTest::newRow("learning") << 5 << QStringLiteral("学習の経過を表示しています。");
    }
    void pageChangeRefreshesThePageAndSetsItsText() {
        QFETCH(int, page);
        QFETCH(QString, status);
        // The marker goes in before the page change, so an expected text can only come from that
        // change.
        SetStatus(kMarker);
        window->SSTab()->SetTab(page);
        QCOMPARE(Status(), status);
        // Going back to the layer page must bring its own text again, whichever page came before.
        window->SSTab()->SetTab(0);
        QCOMPARE(Status(), kAskForStudyText);
    }

    // The module's fields are changed behind the window's back, so each new value can only appear
    // if selecting a page reads the module again. The upper values are highest indexes: a
    // MatrixInputUpper of 1 means two inputs and, with the header, three columns.
    void pageChangeRefreshesFromTheCurrentState() {
        module->MatrixInputUpper = 1;
        module->MatrixHiddenUpper = 2;
        module->Threshold = 0.75;
        window->SelectPage(Page::Weights);
        QCOMPARE(window->WeightMatricesPage()->MatrixInputHiddenWeightFlexGrid->Cols(), 3);
        QCOMPARE(window->WeightMatricesPage()->MatrixHiddenOutputWeightFlexGrid->Cols(), 4);
        window->SelectPage(Page::Settings);
        QCOMPARE(window->SettingsValuesPage()->ThresholdTextBox->text(), QStringLiteral("0.75"));
        // The test began on the layer page and has to leave it before this, as selecting the
        // current page refreshes nothing. A MatrixHiddenUpper of 2 gives three neurons and a
        // header, so four rows.
        window->SelectPage(Page::Layers);
        QCOMPARE(window->LayerValuesPage()->MatrixHiddenLayerFlexGrid->Rows(), 4);
    }

    // Only a change of page refreshes and writes a text. Other tests depend on this and first move
    // to another page when they need a page's text.
    void selectingTheSelectedPageRaisesNothing() {
        window->SelectPage(Page::Weights);
        SetStatus(kMarker);
        window->SelectPage(Page::Weights);
        QCOMPARE(Status(), kMarker);
    }

    // The status texts as the window must say them, written out here rather
    // than taken from the texts the code uses, so that a slip in one of those
    // shows: each page's text, and each command's on its own page.
    void statusTextsAreExactlyTheWindowsOwn_data() {
        QTest::addColumn<QString>("action");  // empty: only select the page
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("status");
        // The literals are UTF-8, hence fromUtf8 for the status. The action is an object name in
        // plain Latin letters and is looked up with findChild.
        const auto row = [](const char* name, const char* action, int page, const char* status) {
            QTest::newRow(name) << QString::fromLatin1(action) << page << QString::fromUtf8(status);
        };
        row("page 0 before the study data", "", 0,
            "学習データファイルを読み込むには、「ファイル」から「学習データファイルを開く」を選択してください。");
        row("page 1", "", 1, "重み行列を表示しています。");
        row("page 3", "", 3,
            "Kalimoraの動作設定を行うことができます。設定を終了したら、「設定を保存する」ボタンをクックしてください。");
        row("page 4", "", 4, "");
        // From here on the page is the one the command itself shows. Started there, the command's
        // own text stays; started elsewhere, the page's text would take its place, as
        // commandsSetTheirTextAndApplyTheirPageRule checks.
        row("reset", "MenuMatrixWeightReset", 1, "重み行列をリセットしました。");
        row("input-hidden reset", "MenuMatrixWeightInputHiddenReset", 1, "入層層-中間層の重み行列をリセットしました。");
        row("hidden-output reset", "MenuMatrixWeightHiddenOutputReset", 1,
            "中間層-出力層の重み行列をリセットしました。");
        row("forward", "MenuForwardCalculation", 0, "計算を終了しました。");
        row("input-hidden pass", "MenuForwardCalculationInputHidden", 0, "入力層から中間層を計算しました。");
        row("hidden-output pass", "MenuForwardCalculationHiddenOutput", 0, "中間層から出力層を計算しました。");
        row("output-hidden update", "MenuBackwardCalculatioinOutputHidden", 1,
            "出力層と中間層の重み行列を更新しました。");
        row("hidden-input update", "MenuBackwardCalculatioinHiddenInput", 1, "中間層と入力層の重み行列を更新しました。");
    }
    void statusTextsAreExactlyTheWindowsOwn() {
        QFETCH(QString, action);
        QFETCH(int, page);
        QFETCH(QString, status);
        // Moves away first, because the window opens on page 0 and selecting the selected page
        // writes nothing. For page 0 the detour is page 1, for the others page 0.
        window->SelectPage(static_cast<Page>(page == 0 ? 1 : 0));
        window->SelectPage(static_cast<Page>(page));
        if (!action.isEmpty()) window->findChild<QAction*>(action)->trigger();
        QCOMPARE(Status(), status);
    }

    // The texts with both files loaded, after a run.
    void statusTextsWithBothFilesAreExactlyTheWindowsOwn() {
        OpenXor();
        QCOMPARE(Status(), QString::fromUtf8("学習データと教師信号データを表示しています。"));
        window->SelectPage(Page::Layers);
        QCOMPARE(Status(), QString::fromUtf8("準備ができました。"));
        // The highest pass index, so 0 means a run of one pass.
        module->AutoStudyLoopUpper = 0;
        window->MenuAutoStudyStart()->trigger();
        QCOMPARE(Status(), QString::fromUtf8("自動学習を終了しました。"));
    }

    // The rows show one rule from several sides. A command started on the page it belongs to
    // leaves its own text; started on another page it switches to its page, and that page's text
    // is what remains. So the reset gives kWeightsResetText on page 1 but kWeightsShownText from
    // page 0.
    void commandsSetTheirTextAndApplyTheirPageRule_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("endPage");
        QTest::newRow("forward on page 0") << "MenuForwardCalculation" << 0 << texts::kCalculatedText << 0;
        QTest::newRow("forward from page 3") << "MenuForwardCalculation" << 3 << kAskForStudyText << 0;
        QTest::newRow("input-hidden pass")
            << "MenuForwardCalculationInputHidden" << 0 << texts::kInputHiddenCalculatedText << 0;
        QTest::newRow("hidden-output pass")
            << "MenuForwardCalculationHiddenOutput" << 0 << texts::kHiddenOutputCalculatedText << 0;
        QTest::newRow("reset on page 1") << "MenuMatrixWeightReset" << 1 << texts::kWeightsResetText << 1;
        QTest::newRow("reset from page 0") << "MenuMatrixWeightReset" << 0 << kWeightsShownText << 1;
        QTest::newRow("input-hidden reset")
            << "MenuMatrixWeightInputHiddenReset" << 1 << texts::kInputHiddenWeightsResetText << 1;
        QTest::newRow("hidden-output reset")
            << "MenuMatrixWeightHiddenOutputReset" << 1 << texts::kHiddenOutputWeightsResetText << 1;
        // The complete backward command has no closing text of its own, unlike its two halves
        // below, so on its own page the marker survives.
        QTest::newRow("backward on page 1 keeps the text") << "MenuBackwardCalculatioin" << 1 << kMarker << 1;
        QTest::newRow("backward from page 4") << "MenuBackwardCalculatioin" << 4 << kWeightsShownText << 1;
        QTest::newRow("forward from page 5") << "MenuForwardCalculation" << 5 << kAskForStudyText << 0;
        QTest::newRow("reset from page 5") << "MenuMatrixWeightReset" << 5 << kWeightsShownText << 1;
        QTest::newRow("output-hidden update")
            << "MenuBackwardCalculatioinOutputHidden" << 1 << texts::kOutputHiddenWeightsUpdatedText << 1;
        QTest::newRow("hidden-input update")
            << "MenuBackwardCalculatioinHiddenInput" << 1 << texts::kHiddenInputWeightsUpdatedText << 1;
        QTest::newRow("version") << "MenuVersion" << 0 << QString() << 4;
    }
    void commandsSetTheirTextAndApplyTheirPageRule() {
        QFETCH(QString, action);
        QFETCH(int, startPage);
        QFETCH(QString, status);
        QFETCH(int, endPage);
        window->SelectPage(static_cast<Page>(startPage));
        // Set after the page is selected, since the selection writes a text that would overwrite
        // it.
        SetStatus(kMarker);
        auto* command = window->findChild<QAction*>(action);
        // findChild returns null for a name that no action has, so a misspelt row fails here
        // instead of crashing on the trigger.
        QVERIFY(command != nullptr);
        command->trigger();
        QCOMPARE(Status(), status);
        QCOMPARE(window->SSTab()->Tab(), endPage);
        QVERIFY(dialogs->errorBoxes.isEmpty());
    }

    void commandsRefreshThePageTheyShow() {
        // With all inputs at 0 the weights would make no difference to the hidden layer; one input
        // at 1 lets them count.
        module->MatrixInputLayer[0] = 1.0;
        window->MenuForwardCalculation()->trigger();  // on page 0: refreshed in place
        QCOMPARE(Cell(window->LayerValuesPage()->MatrixHiddenLayerFlexGrid, 1, 1),
                 QString::fromStdString(FormatValue(module->MatrixHiddenLayer[0])));
        // The page is selected before the reset, so the new weights can only reach the grid if the
        // command refreshes the page it is already on.
        window->SelectPage(Page::Weights);
        window->MenuMatrixWeightReset()->trigger();
        QCOMPARE(Cell(window->WeightMatricesPage()->MatrixHiddenOutputWeightFlexGrid, 1, 1),
                 QString::fromStdString(FormatValue(module->MatrixHiddenOutputWeight[0][0])));
    }

    // A pass that reported an error leaves its error text, not a success text.
    void failedPassLeavesItsErrorInTheStatusLine() {
        module->MatrixInputLayer[0] = 1.0;
        // Input 0 is 1, so hidden neuron 0 gets the sum -800. Its sigmoid needs exp(800), about 10
        // to the power 347, while the largest double is about 1.8 times 10 to the power 308.
        module->MatrixInputHiddenWeight[0][0] = -800.0;
        SetStatus(kMarker);
        window->MenuForwardCalculationInputHidden()->trigger();
        const QString error = QStringLiteral("入力層から中間層を計算するときにエラーが起きました。");
        QCOMPARE(dialogs->errorBoxes, QStringList{error});
        // The box offers to stop only inside a training run; a single command has nothing to stop.
        // anErrorBoxDuringARunCanStopIt checks the other case.
        QCOMPARE(dialogs->stopOffered, QList<bool>{false});
        QCOMPARE(Status(), error);
        QCOMPARE(window->CurrentPage(), Page::Layers);
    }

    // A command of two routines runs both; the status line keeps the error
    // of the last one that failed, after every box was shown.
    void aCommandKeepsTheLastFailedRoutinesError_data() {
        QTest::addColumn<bool>("firstFails");
        QTest::addColumn<bool>("secondFails");
        QTest::addColumn<QStringList>("boxes");
        const QString inputHidden = QStringLiteral("入力層から中間層を計算するときにエラーが起きました。");
        const QString hiddenOutput = QStringLiteral("中間層から出力層を計算するときにエラーが起きました。");
        // The lists hold the boxes in the order in which the routines run: input to hidden first,
        // then hidden to output.
        QTest::newRow("first") << true << false << QStringList{inputHidden};
        QTest::newRow("second") << false << true << QStringList{hiddenOutput};
        QTest::newRow("both") << true << true << QStringList{inputHidden, hiddenOutput};
    }
    void aCommandKeepsTheLastFailedRoutinesError() {
        QFETCH(bool, firstFails);
        QFETCH(bool, secondFails);
        QFETCH(QStringList, boxes);
        // Clears the whole vector, so the sum of hidden neuron 0 is the one weight set below times
        // 1.
        module->MatrixInputLayer = {};
        module->MatrixInputLayer[0] = 1.0;
        // Hidden neuron 0: a sum of -800 overflows its sigmoid and leaves the
        // neuron's old value of 1, which an output weight of -800 then
        // overflows in turn; hidden neuron 0 alone counts.
        module->MatrixHiddenUpper = 0;
        module->MatrixHiddenLayer[0] = 1.0;
        // Both values leave hidden neuron 0 at 1: a sum of 800 gives a sigmoid of 1 in double
        // precision, and -800 fails and keeps the old 1. The second routine therefore gets the
        // same input in each row of the table, and whether it fails depends on the output weights
        // alone.
        module->MatrixInputHiddenWeight[0][0] = firstFails ? -800.0 : 800.0;
        // All four output neurons get the weight. When it is -800 each of them overflows, yet the
        // expected list has one box for the routine, not four.
        for (std::size_t o = 0; o < 4; ++o) module->MatrixHiddenOutputWeight[o][0] = secondFails ? -800.0 : 0.5;
        SetStatus(kMarker);
        window->MenuForwardCalculation()->trigger();
        QCOMPARE(dialogs->errorBoxes, boxes);
        // The last box is the one whose text must remain. With both routines failing that is the
        // hidden to output error, although the other one came first.
        QCOMPARE(Status(), boxes.back());
        QCOMPARE(window->CurrentPage(), Page::Layers);
    }

    void toolbarButtonsRunTheirMenuCommands_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("action");
        QTest::newRow("1") << 1 << "MenuOpenStudyData";
        QTest::newRow("2") << 2 << "MenuOpenTeachData";
        QTest::newRow("4") << 4 << "MenuMatrixWeightReset";
        QTest::newRow("6") << 6 << "MenuForwardCalculation";
        QTest::newRow("7") << 7 << "MenuBackwardCalculatioin";
        QTest::newRow("9") << 9 << "MenuAutoStudyStart";
        // An empty action name stands for a separator, whose click must trigger no command at all.
        QTest::newRow("separator 3") << 3 << QString();
        QTest::newRow("separator 5") << 5 << QString();
        QTest::newRow("separator 8") << 8 << QString();
    }
    void toolbarButtonsRunTheirMenuCommands() {
        QFETCH(int, index);
        QFETCH(QString, action);
        QCOMPARE(window->ToolbarButtons()->ButtonCount(), 9);
        // names and spies are filled side by side, so index k means the same action in both. The
        // spies are held by pointer because a QSignalSpy can be neither copied nor moved into a
        // vector.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        QStringList names;
        for (QAction* a : window->findChildren<QAction*>()) {
            // Qt makes actions of its own inside some widgets; the name prefix keeps the watch to
            // the window's commands.
            if (!a->objectName().startsWith(QStringLiteral("Menu"))) continue;
            names << a->objectName();
            spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::triggered));
        }
        ClickToolbarButton(index);
        // Checks every command, not just the expected one: that one must have fired exactly once
        // and the others not at all. For a separator no name equals the empty string, so all
        // counts must be 0.
        for (int k = 0; k < names.size(); ++k) {
            QCOMPARE(spies[static_cast<std::size_t>(k)]->count(), names[k] == action ? 1 : 0);
        }
        QCOMPARE(window->ToolbarButtons()->IsSeparator(index), action.isEmpty());
        if (!action.isEmpty()) {
            QVERIFY(!window->ToolbarButtons()->Button(index)->toolTip().isEmpty());
            QVERIFY(!window->ToolbarButtons()->Button(index)->icon().pixmap(32, 32).isNull());
            // The button is the menu item's own action; the menu shows no image.
            QCOMPARE(window->ToolbarButtons()->Button(index)->objectName(), action);
            QVERIFY(!window->ToolbarButtons()->Button(index)->isIconVisibleInMenu());
        }
    }

    // The menus are flattened into one list, each title followed by its items and a dash for a
    // separator. One comparison then covers the order, the grouping and any item added or lost.
    void menusHoldTheirItemsInOrder() {
        QStringList seen;
        for (QAction* menuAction : window->menuBar()->actions()) {
            seen << menuAction->text();
            for (QAction* item : menuAction->menu()->actions()) seen << (item->isSeparator() ? "-" : item->text());
        }
        const QStringList expected{texts::kMenuFile,
                                   texts::kMenuOpenStudyData,
                                   texts::kMenuOpenTeachData,
                                   "-",
                                   texts::kMenuCloseFiles,
                                   "-",
                                   texts::kMenuEnd,
                                   texts::kMenuMatrixWeight,
                                   texts::kMenuMatrixWeightReset,
                                   "-",
                                   texts::kMenuMatrixWeightInputHiddenReset,
                                   texts::kMenuMatrixWeightHiddenOutputReset,
                                   texts::kMenuForward,
                                   texts::kMenuForwardCalculation,
                                   "-",
                                   texts::kMenuForwardCalculationInputHidden,
                                   texts::kMenuForwardCalculationHiddenOutput,
                                   texts::kMenuBackward,
                                   texts::kMenuBackwardCalculatioin,
                                   "-",
                                   texts::kMenuBackwardCalculatioinOutputHidden,
                                   texts::kMenuBackwardCalculatioinHiddenInput,
                                   texts::kMenuAutoStudy,
                                   texts::kMenuAutoStudyStart,
                                   texts::kMenuAutoStudyStop,
                                   texts::kMenuHelp,
                                   texts::kMenuVersion};
        QCOMPARE(seen, expected);
    }

    // A right click anywhere on the menu bar or the toolbar offers no menu, so
    // the toolbar cannot be hidden.
    void rightClicksOnTheBarsOfferNoMenu_data() {
        QTest::addColumn<QString>("bar");
        QTest::newRow("menu bar") << "menu bar";
        QTest::newRow("toolbar") << "toolbar";
        QTest::newRow("toolbar button") << "toolbar button";
    }
    void rightClicksOnTheBarsOfferNoMenu() {
        QFETCH(QString, bar);
        // The casts give the branches of the conditional one common type, as the menu bar and the
        // toolbar are different classes.
        QWidget* target = bar == "menu bar" ? static_cast<QWidget*>(window->menuBar())
                          : bar == "toolbar"
                              ? static_cast<QWidget*>(window->ToolbarButtons())
                              : window->ToolbarButtons()->widgetForAction(window->ToolbarButtons()->Button(1));
        QVERIFY(target != nullptr);
        const QSize before = window->size();
        // Three pixels in from the right edge, at half the height. The event also needs the same
        // point in screen coordinates.
        const QPoint inside(target->width() - 3, target->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, target->mapToGlobal(inside));
        // The request is sent straight to the widget, so the test does not depend on how a
        // platform turns a right click into one.
        QApplication::sendEvent(target, &event);
        // Gives a menu that was merely queued the chance to open before the check that none is
        // there.
        QApplication::processEvents();
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QVERIFY(window->ToolbarButtons()->isVisible());
        // Hiding the toolbar would change the layout, so an unchanged size is a second sign that
        // nothing was toggled.
        QCOMPARE(window->size(), before);
    }

    void menuEndClosesTheWindow() {
        window->MenuEnd()->trigger();
        QVERIFY(!window->isVisible());
    }

    // Layer page.

    void teachColumnShowsTheFirstMatchingStudyRow() {
        // Rows 0 and 2 have the same inputs but different teach values, 0.25 and 0.75, so the
        // value shown tells which of the two the lookup took.
        Open(DataSet::Study, WriteFile("s.csv", "1,0\n0,1\n1,0\n"));
        Open(DataSet::Teach, WriteFile("t.csv", "0.25\n0.5\n0.75\n"));
        window->SelectPage(Page::Layers);
        const FlexGrid* teach = window->LayerValuesPage()->MatrixTeachLayerFlexGrid;
        QCOMPARE(Cell(teach, 1, 1), QString());  // inputs 0,0 match no row

        // The click works on the grid's current row, so SetRow must come before the signal. Row 0
        // is the header and row 1 is input 0.
        window->LayerValuesPage()->MatrixInputLayerFlexGrid->SetRow(0);
        emit window->LayerValuesPage()->MatrixInputLayerFlexGrid->Click();  // the header row: a refresh only
        QCOMPARE(module->MatrixInputLayer[0], 0.0);
        QCOMPARE(module->MatrixInputLayer[1], 0.0);

        window->LayerValuesPage()->MatrixInputLayerFlexGrid->SetRow(1);
        emit window->LayerValuesPage()->MatrixInputLayerFlexGrid->Click();  // inputs 1,0: rows 0 and 2 match
        QCOMPARE(module->MatrixInputLayer[0], 1.0);
        QCOMPARE(Cell(teach, 1, 1), QStringLiteral("0.2500000"));
        // A pale red between the white of 0 and the (255, 153, 153) of 1, the two shades that
        // dataGridShowsAFiveByThreeFile checks.
        QCOMPARE(teach->BackColorAt(1, 1), MakeCellColor(255, 221, 221));
        QCOMPARE(module->MatrixTeachLayer[0], 0.25);

        // A click on the teach column is undone by the lookup of its own refresh.
        window->LayerValuesPage()->MatrixTeachLayerFlexGrid->SetRow(1);
        emit window->LayerValuesPage()->MatrixTeachLayerFlexGrid->Click();
        QCOMPARE(module->MatrixTeachLayer[0], 0.25);
    }

    // Only a value of exactly 1 goes to 0; everything else goes to 1, so a fraction or a negative
    // value needs one click to become a clean input.
    void clicksToggleInputsAndTeachValues_data() {
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::newRow("one becomes zero") << 1.0 << 0.0;
        QTest::newRow("zero becomes one") << 0.0 << 1.0;
        QTest::newRow("a fraction becomes one") << 0.5 << 1.0;
        QTest::newRow("minus one becomes one") << -1.0 << 1.0;
    }
    void clicksToggleInputsAndTeachValues() {
        QFETCH(double, before);
        QFETCH(double, after);
        module->MatrixInputLayer[2] = before;
        module->MatrixTeachLayer[3] = before;
        // Row 3 is element 2 of the input vector, and row 4 below is element 3 of the teach
        // vector, as the header takes row 0.
        window->LayerValuesPage()->MatrixInputLayerFlexGrid->SetRow(3);
        emit window->LayerValuesPage()->MatrixInputLayerFlexGrid->Click();
        window->LayerValuesPage()->MatrixTeachLayerFlexGrid->SetRow(4);
        emit window->LayerValuesPage()->MatrixTeachLayerFlexGrid->Click();
        QCOMPARE(module->MatrixInputLayer[2], after);
        QCOMPARE(module->MatrixTeachLayer[3], after);  // no data: changed, yet the column stays blank
        QCOMPARE(Cell(window->LayerValuesPage()->MatrixTeachLayerFlexGrid, 4, 1), QString());
        QCOMPARE(Cell(window->LayerValuesPage()->MatrixInputLayerFlexGrid, 3, 1),
                 QString::fromStdString(FormatValue(after)));
    }

    // Every value whole in view, at any row count, with negative values and a
    // vertical scroll bar, after clicks and key presses; never a sideways scroll.
    void layerValuesStayWholeInView_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("1 row") << 1;
        QTest::newRow("23 rows") << 23;
        QTest::newRow("200 rows") << 200;
    }
    void layerValuesStayWholeInView() {
        QFETCH(int, count);
        // Study row: 0, -0.25, ..., -0.25, 1; the inputs differ from it in the first.
        const QByteArray study = count == 1 ? "0" : "0," + QByteArray("-0.25,").repeated(count - 2) + "1";
        Open(DataSet::Study, WriteFile("s.csv", study + "\n"));
        Open(DataSet::Teach, WriteFile("t.csv", QByteArray("-0.75,").repeated(count - 1) + "-1\n"));
        // The two files set the input and output counts from their columns, but no file sets the
        // hidden count, so it is set here as a highest index.
        module->MatrixHiddenUpper = static_cast<Index16>(count - 1);
        for (int k = 0; k < count; ++k) {
            module->MatrixInputLayer[static_cast<std::size_t>(k)] = k + 1 == count ? 1.0 : -0.25;
            // Two digits before the point and a minus sign make this the widest value on the page,
            // so the hidden column is the one most likely to be cut.
            module->MatrixHiddenLayer[static_cast<std::size_t>(k)] = -12.3456789;
            module->MatrixOutputLayer[static_cast<std::size_t>(k)] = -0.5;
            module->MatrixResultLayer[static_cast<std::size_t>(k)] = 1.0;
        }
        module->MatrixInputLayer[0] = 1.0;  // the first click below makes the inputs a study row again
        window->SelectPage(Page::Layers);
        // A widget gets the keyboard focus only in an active window, and the hasFocus check and
        // the key presses below depend on it.
        QApplication::setActiveWindow(window.get());
        FlexGrid* input = window->LayerValuesPage()->MatrixInputLayerFlexGrid;
        QCOMPARE(input->Rows(), count + 1);
        QCOMPARE(window->LayerValuesPage()->MatrixTeachLayerFlexGrid->Rows(), count + 1);
        for (const FlexGrid* grid : LayerGrids())
            QVERIFY2(testing::ValuesHiddenIn(grid).isEmpty(), qPrintable(testing::ValuesHiddenIn(grid)));
        if (count == 200) {
            for (const FlexGrid* grid : LayerGrids()) QVERIFY(grid->verticalScrollBar()->isVisible());
        }

        // The model holds the values without the headers, so index (0, 0) is the cell that the
        // grid calls row 1, column 1.
        const QPoint valueCell = input->visualRect(input->model()->index(0, 0)).center();
        const double first = module->MatrixInputLayer[0];
        // A scroll area receives its mouse events on the viewport, so the click goes there and not
        // to the grid itself. Input 0 goes from 1 to 0, which makes the inputs equal to the study
        // row and fills the teach column.
        QTest::mouseClick(input->viewport(), Qt::LeftButton, {}, valueCell);
        QCOMPARE(module->MatrixInputLayer[0], ToggledValue(first));
        QCOMPARE(Cell(window->LayerValuesPage()->MatrixTeachLayerFlexGrid, 1, 1),
                 count == 1 ? QString("-1.0000000") : QString("-0.7500000"));  // the study row now
        for (const FlexGrid* grid : LayerGrids())
            QVERIFY2(testing::ValuesHiddenIn(grid).isEmpty(), qPrintable(testing::ValuesHiddenIn(grid)));

        // The current cell stays on the values whatever keys are pressed.
        QVERIFY(input->hasFocus());
        for (const Qt::Key key :
             {Qt::Key_Right, Qt::Key_Right, Qt::Key_End, Qt::Key_Tab, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Left}) {
            // Focus is taken back before each key because a key such as Tab may move it to another
            // widget, and the next key would then test nothing here.
            input->setFocus();
            QTest::keyClick(input, key);
            QVERIFY2(testing::ValuesHiddenIn(input).isEmpty(), qPrintable(testing::ValuesHiddenIn(input)));
        }
        FlexGrid* teach = window->LayerValuesPage()->MatrixTeachLayerFlexGrid;
        QTest::mouseClick(teach->viewport(), Qt::LeftButton, {},
                          teach->visualRect(teach->model()->index(0, 0)).center());
        // Scrolled to the end, the last rows come into view, which the earlier checks of a long
        // column could not see.
        input->verticalScrollBar()->setValue(input->verticalScrollBar()->maximum());
        for (const FlexGrid* grid : LayerGrids())
            QVERIFY2(testing::ValuesHiddenIn(grid).isEmpty(), qPrintable(testing::ValuesHiddenIn(grid)));
    }

    void spaceOnAnInputRowDoesWhatAClickDoes() {
        Open(DataSet::Study, WriteFile("s.csv", "1,0,0,0\n"));
        Open(DataSet::Teach, WriteFile("t.csv", "0.5,0.5,0.5,0.5\n"));
        window->SelectPage(Page::Layers);
        QApplication::setActiveWindow(window.get());
        FlexGrid* input = window->LayerValuesPage()->MatrixInputLayerFlexGrid;
        input->setFocus();
        input->setCurrentIndex(input->model()->index(0, 0));
        // All inputs start at 0, so switching the first one gives 1,0,0,0, the one study row, and
        // the teach column fills.
        QTest::keyClick(input, Qt::Key_Space);
        QCOMPARE(module->MatrixInputLayer[0], 1.0);
        QCOMPARE(Cell(input, 1, 1), QStringLiteral("1.0000000"));
        QCOMPARE(Cell(window->LayerValuesPage()->MatrixTeachLayerFlexGrid, 1, 1),
                 QStringLiteral("0.5000000"));  // row 1 now
        // The keyboard carries on from the row it switched.
        QVERIFY(input->hasFocus());
        // The refresh after the first switch must leave focus and current row alone, or this key
        // would start from somewhere else. The inputs become 1,1,0,0, which match no study row, so
        // the teach column goes blank again.
        QTest::keyClick(input, Qt::Key_Down);
        QTest::keyClick(input, Qt::Key_Space);
        QCOMPARE(module->MatrixInputLayer[1], 1.0);
        QCOMPARE(module->MatrixInputLayer[0], 1.0);
        QCOMPARE(Cell(window->LayerValuesPage()->MatrixTeachLayerFlexGrid, 1, 1), QString());
    }

    // The tool tips read the module when asked for; a few through the window.
    void toolTipsExplainTheCellsWithTheCurrentState() {
        // Takes the grid's own row and column numbers. The model keeps the headers apart, so row 0
        // and column 0 are asked for through headerData and the rest at one row and one column
        // less.
        const auto tip = [](const FlexGrid* grid, int row, int col) {
            if (row == 0) return grid->model()->headerData(col - 1, Qt::Horizontal, Qt::ToolTipRole).toString();
            if (col == 0) return grid->model()->headerData(row - 1, Qt::Vertical, Qt::ToolTipRole).toString();
            return grid->model()->data(grid->model()->index(row - 1, col - 1), Qt::ToolTipRole).toString();
        };
        const LayerPage* layers = window->LayerValuesPage();
        QVERIFY(tip(layers->MatrixInputLayerFlexGrid, 2, 1)
                    .startsWith(QStringLiteral("入力層のニューロン 2\n値 0.0000000\n")));
        QVERIFY(tip(layers->MatrixHiddenLayerFlexGrid, 0, 1).startsWith(QStringLiteral("セルの色は値を表します。")));
        QVERIFY(tip(layers->MatrixTeachLayerFlexGrid, 3, 0).startsWith(QStringLiteral("セルの色は値を表します。")));
        // The terms of a sum are explained only while the hidden layer fits the current inputs, so
        // a forward pass has to come first.
        window->MenuForwardCalculation()->trigger();
        QVERIFY2(tip(layers->MatrixHiddenLayerFlexGrid, 1, 1).contains(QStringLiteral("大きい項")),
                 qPrintable(tip(layers->MatrixHiddenLayerFlexGrid, 1, 1)));
        QVERIFY(tip(layers->MatrixResultLayerFlexGrid, 1, 1).contains(QStringLiteral("閾値 0.5 なので")));
        QVERIFY(tip(layers->MatrixTeachLayerFlexGrid, 1, 1)
                    .contains(QStringLiteral("学習データが読み込まれていないので空欄です。")));
        // A click switches an input without a forward pass: the sums are stale.
        layers->MatrixInputLayerFlexGrid->SetRow(1);
        emit layers->MatrixInputLayerFlexGrid->Click();
        QVERIFY2(tip(layers->MatrixHiddenLayerFlexGrid, 1, 1).contains(QStringLiteral("項は示しません")),
                 qPrintable(tip(layers->MatrixHiddenLayerFlexGrid, 1, 1)));
        window->MenuForwardCalculation()->trigger();
        QVERIFY(tip(layers->MatrixHiddenLayerFlexGrid, 1, 1).contains(QStringLiteral("大きい項")));

        // A weight's change since the page was shown the time before.
        window->SelectPage(Page::Weights);
        // Cell (2, 3) of the grid is element [1][2] of the matrix: the first index is the output
        // neuron, the second the hidden one, both from 0.
        const FlexGrid* weights = window->WeightMatricesPage()->MatrixHiddenOutputWeightFlexGrid;
        const double before = module->MatrixHiddenOutputWeight[1][2];
        QVERIFY(tip(weights, 2, 3).endsWith(QStringLiteral("前回の表示から変わっていません。")));
        module->MatrixHiddenOutputWeight[1][2] = before + 0.25;
        QVERIFY(tip(weights, 2, 3).endsWith(QStringLiteral("前回の表示から変わっていません。")));  // not shown yet
        // Leaving and coming back refreshes the weight page, and the value shown until then
        // becomes the previous one. The tip must give a change of +0.25 from the old weight to the
        // new.
        window->SelectPage(Page::Layers);
        window->SelectPage(Page::Weights);
        QCOMPARE(tip(weights, 2, 3), QStringLiteral("中間層のニューロン 3 から出力層のニューロン 2 への重み\n値 %1\n"
                                                    "前回の表示からの変化 +0.2500000（前回 %2）")
                                         .arg(QString::fromStdString(FormatValue(before + 0.25)),
                                              QString::fromStdString(FormatValue(before))));

        // A data cell names the file it came from.
        Open(DataSet::Study, WriteFile("five.csv", "1,0\n0,1\n"));
        QCOMPARE(tip(window->DataFilesPage()->MatrixStudyDataFlexGrid, 2, 1),
                 QStringLiteral("学習データ（ファイル five.csv）\n2 行目、1 列目"));
        Open(DataSet::Study, std::nullopt);  // a cancel keeps the name of the file shown
        QVERIFY(tip(window->DataFilesPage()->MatrixStudyDataFlexGrid, 1, 1).contains(QStringLiteral("five.csv")));
    }

    void copiesWeightsAtFullPrecision() {
        window->SelectPage(Page::Weights);
        FlexGrid* grid = window->WeightMatricesPage()->MatrixInputHiddenWeightFlexGrid;
        // This sum is stored as 0.30000000000000004, which the grid shows as 0.3000000. The copied
        // text must carry all the digits.
        module->MatrixInputHiddenWeight[0][0] = 0.1 + 0.2;
        module->MatrixInputHiddenWeight[0][1] = -1.0 / 3.0;
        // Refreshes the grid directly, as selecting the page it is already on would do nothing.
        window->WeightMatricesPage()->ShowWeightMatrices();
        module->MatrixInputHiddenWeight[0][0] = 5.0;  // changed after the refresh: the copy is of what is shown
        grid->selectAll();
        const std::string text = grid->SelectionText();
        const QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
        QCOMPARE(lines.size(), 8 + 1);  // 8 hidden neurons, each line ends in a newline
        QVERIFY(lines.last().isEmpty());
        QVERIFY(lines[0].startsWith("0.30000000000000004\t-0.3333333333333333\t"));
        for (int h = 0; h < 8; ++h) {
            const QList<QByteArray> fields = lines[h].split('\t');
            QCOMPARE(fields.size(), 4);
            for (int i = 1; i < 4; ++i) {
                QCOMPARE(fields[i].toDouble(),
                         module->MatrixInputHiddenWeight[static_cast<std::size_t>(h)][static_cast<std::size_t>(i)]);
            }
        }
    }

    // Every menu opens by Alt and its access key (two menus sharing F take
    // turns), and every item has an access key of its own within its menu.
    void everyCommandIsReachableByAccessKeys() {
        QApplication::setActiveWindow(window.get());
        const auto accessKey = [](const QString& caption) {
            // The letter after the ampersand is the access key. A caption without one, or with the
            // ampersand at its end, gives a null QChar, which the checks below reject. Upper case
            // makes letters comparable and matches the values of Qt::Key.
            const qsizetype at = caption.indexOf(u'&');
            return at >= 0 && at + 1 < caption.size() ? caption.at(at + 1).toUpper() : QChar();
        };
        for (QAction* menuAction : window->menuBar()->actions()) {
            QMenu* menu = menuAction->menu();
            const QChar key = accessKey(menuAction->text());
            QVERIFY2(!key.isNull(), qPrintable(menuAction->text()));
            // A key that several titles share opens them in bar order, press
            // by press, while one of them stays open.
            bool opened = false;
            QWidget* focus = window.get();
            for (int press = 0; press < 3 && !opened; ++press) {
                // Each press goes to whatever has the keyboard: the window at first, then the
                // popup that the previous press opened. For the forward menu the first Alt+F opens
                // the file menu and the second goes on to the right one.
                QTest::keyClick(focus, static_cast<Qt::Key>(key.unicode()), Qt::AltModifier);
                focus = QApplication::activePopupWidget();
                opened = focus == menu;
                // No popup means that the key opened nothing, so there is no widget to send
                // another press to.
                if (focus == nullptr) break;
            }
            // Closed before the check, so that the next menu in the loop does not start with this
            // one still open.
            if (QApplication::activePopupWidget() != nullptr) QApplication::activePopupWidget()->close();
            QVERIFY2(opened, qPrintable(menu->objectName()));

            // Collected per menu, because the same letter may serve in two different menus but not
            // twice in one.
            QSet<QChar> keys;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator()) continue;
                const QChar itemKey = accessKey(item->text());
                QVERIFY2(!itemKey.isNull() && !keys.contains(itemKey), qPrintable(item->text()));
                keys.insert(itemKey);
            }
        }
    }

    // Alt+F is the file menu's and the forward menu's: from a closed menu bar
    // it opens the file menu every time, so that Alt+F, S and then Alt+F, T
    // open the two files; pressed again while the file menu is open, it goes
    // on to the forward menu, and from there back.
    void aSharedAccessKeyOpensTheFirstMenuFromAClosedBar() {
        QApplication::setActiveWindow(window.get());
        QMenu* file = window->menuBar()->actions().at(0)->menu();
        // The bar holds file, weights and forward in that order, so index 2 is the forward menu.
        QMenu* forward = window->menuBar()->actions().at(2)->menu();
        // Several rounds show that the turn taking starts afresh each time the bar has been
        // closed; if it were remembered, the second round would open the forward menu.
        for (int round = 0; round < 3; ++round) {
            QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
            QCOMPARE(QApplication::activePopupWidget(), file);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTest::keyClick(window.get(), Qt::Key_Escape);  // the bar, still active, lets go too
            QVERIFY(QApplication::activePopupWidget() == nullptr);
        }
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
        // Sent to the open popup and not to the window, since a popup takes the keyboard while it
        // is open.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F, Qt::AltModifier);
        QCOMPARE(QApplication::activePopupWidget(), forward);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F, Qt::AltModifier);
        QCOMPARE(QApplication::activePopupWidget(), file);
        QApplication::activePopupWidget()->close();
    }

    // Compares two orders: the boxes must lie one below the other, and Tab must visit them in that
    // same order.
    void settingsBoxesAreInVisualTabOrder() {
        window->SelectPage(Page::Settings);
        const SettingsPage* page = window->SettingsValuesPage();
        const QList<QWidget*> order = {page->MatrixInputSizeTextBox,      page->MatrixHiddenSizeTextBox,
                                       page->MatrixOutputSizeTextBox,     page->ThresholdTextBox,
                                       page->AutoStudyLoopTextBox,        page->WeightCoefficientTextBox,
                                       page->SettingCompleteCommandButton};
        for (int k = 0; k + 1 < order.size(); ++k) {
            QVERIFY(order[k]->y() < order[k + 1]->y());
            // The focus chain also holds widgets that cannot take focus, such as labels, so those
            // are passed over to reach the one that Tab would stop at. The chain is a ring, so the
            // walk ends at the latest on the widget it began with.
            QWidget* next = order[k]->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
            QCOMPARE(next, order[k + 1]);
        }
    }

    // Weight and data pages.

    void weightGridFollowsTheLayerSizesAndKeepsHiddenWeights() {
        // Weight [0][2] belongs to input 3, which disappears from the grid when the count is cut
        // to 2. It is noted now to see whether it comes back unchanged.
        const double third = module->MatrixInputHiddenWeight[0][2];
        window->SelectPage(Page::Settings);
        window->SettingsValuesPage()->MatrixInputSizeTextBox->setText("2");
        // Typing in the box does not change the module; the button takes the values over.
        window->SettingsValuesPage()->SettingCompleteCommandButton->click();
        window->SelectPage(Page::Weights);
        const FlexGrid* grid = window->WeightMatricesPage()->MatrixInputHiddenWeightFlexGrid;
        // Two inputs and the header column. The hidden count was not touched, so the rows stay at
        // 9.
        QCOMPARE(grid->Cols(), 3);
        QCOMPARE(grid->Rows(), 9);
        QCOMPARE(Cell(grid, 0, 2), QStringLiteral("2"));
        QCOMPARE(grid->ColAlignment(2), Qt::AlignCenter);

        window->SelectPage(Page::Settings);
        window->SettingsValuesPage()->MatrixInputSizeTextBox->setText("4");
        window->SettingsValuesPage()->SettingCompleteCommandButton->click();
        window->SelectPage(Page::Weights);
        QCOMPARE(grid->Cols(), 5);
        // With four inputs again, input 3 is back in column 3 with its old weight: a smaller count
        // hides weights and does not clear them.
        QCOMPARE(Cell(grid, 1, 3), QString::fromStdString(FormatValue(third)));
        QVERIFY(dialogs->errorBoxes.isEmpty());
    }

    void dataGridShowsAFiveByThreeFile() {
        Open(DataSet::Study, WriteFile("five.csv", "1,0,0.5\n0,1,0\n-1,0,1\n1,1,1\n0,0,0\n"));
        const FlexGrid* grid = window->DataFilesPage()->MatrixStudyDataFlexGrid;
        QVERIFY(!grid->isHidden());
        QCOMPARE(grid->Rows(), 6);
        QCOMPARE(grid->Cols(), 4);
        QCOMPARE(grid->FixedRows(), 1);
        QCOMPARE(grid->FixedCols(), 1);
        QCOMPARE(Cell(grid, 0, 3), QStringLiteral("3"));
        QCOMPARE(Cell(grid, 5, 0), QStringLiteral("5"));
        QCOMPARE(Cell(grid, 1, 1), QStringLiteral("1.0000000"));
        // The three colours are the ends and the middle of the scale: red for 1, white for 0 and
        // blue for -1.
        QCOMPARE(grid->BackColorAt(1, 1), MakeCellColor(255, 153, 153));
        QCOMPARE(grid->BackColorAt(1, 2), MakeCellColor(255, 255, 255));
        QCOMPARE(grid->BackColorAt(3, 1), MakeCellColor(170, 170, 255));
    }

    // Opening and discarding data files.

    void openingAStudyFileSetsAndLocksTheInputCount() {
        window->SelectPage(Page::Layers);
        Open(DataSet::Study, WriteFile("three.csv", "1,0,1\n0,1,1\n"));
        QCOMPARE(dialogs->openFilters, QStringList{"学習データファイル(*.csv)|*.csv"});
        QVERIFY(module->StudyDataLoaded);
        // Three columns in the file give a highest index of 2. The file now decides the input
        // count, so the box for it is locked.
        QCOMPARE(module->MatrixInputUpper, 2);
        QCOMPARE(module->StudyColumnUpper, 2);
        QVERIFY(!window->SettingsValuesPage()->MatrixInputSizeTextBox->isEnabled());
        QCOMPARE(window->CurrentPage(), Page::Data);
        QCOMPARE(window->DataFilesPage()->MatrixStudyDataFlexGrid->Cols(), 4);
        QCOMPARE(Status(), QStringLiteral("学習データファイルを読み込みました。"));
        QVERIFY(dialogs->errorBoxes.isEmpty());
        // The box's text is brought up to date when its page is selected, so the page is visited
        // before it is read.
        window->SelectPage(Page::Settings);
        QCOMPARE(window->SettingsValuesPage()->MatrixInputSizeTextBox->text(), QStringLiteral("3"));
    }

    // A cancel still moves to the data page but writes nothing, and with no data loaded the page
    // change itself leaves the status alone too, so the marker must survive both.
    void cancellingTheDialogSwitchesToTheDataPageSilently() {
        window->SelectPage(Page::Layers);
        SetStatus(kMarker);
        Open(DataSet::Teach, std::nullopt);
        QCOMPARE(dialogs->openFilters, QStringList{"教師信号データファイル(*.csv)|*.csv"});
        QCOMPARE(window->CurrentPage(), Page::Data);
        QCOMPARE(Status(), kMarker);
        QVERIFY(dialogs->errorBoxes.isEmpty());
        QVERIFY(!module->TeachDataLoaded);
    }

    // A single field that is not a number rejects the whole file. The data loaded before goes as
    // well, and so the input box is unlocked again.
    void aBadFileAfterAGoodOneLeavesNothingLoaded() {
        Open(DataSet::Study, WriteFile("good.csv", "1,0\n"));
        Open(DataSet::Study, WriteFile("bad.csv", "1,x\n"));
        const QString failed = QStringLiteral("学習データファイルの読み込みに失敗しました。");
        QVERIFY(!module->StudyDataLoaded);
        QVERIFY(window->SettingsValuesPage()->MatrixInputSizeTextBox->isEnabled());
        QCOMPARE(Status(), failed);
        QCOMPARE(dialogs->errorBoxes, QStringList{failed});
        QVERIFY(window->DataFilesPage()->MatrixStudyDataFlexGrid->isHidden());
        QVERIFY(window->DataFilesPage()->Label17->isVisible());
        QCOMPARE(window->CurrentPage(), Page::Data);
    }

    void bothFilesWithEqualRowsReportTheDataShown() {
        OpenXor();
        QCOMPARE(Status(), kBothShownText);
        // One column in the teach file means one output, a highest index of 0, and the output box
        // is locked as the input box is by the study file.
        QCOMPARE(module->MatrixOutputUpper, 0);
        QVERIFY(!window->SettingsValuesPage()->MatrixOutputSizeTextBox->isEnabled());
        window->SelectPage(Page::Layers);
        QCOMPARE(Status(), kReadyText);

        // Three teach rows against four study rows: the line must report the different counts in
        // place of the text for both files shown.
        Open(DataSet::Teach, WriteFile("three-rows.csv", "0\n1\n1\n"));
        QCOMPARE(Status(), QStringLiteral("学習データと教師信号データの登録個数が異なります。"));
    }

    void discardUnloadsBothAndUnlocksTheBoxes() {
        OpenXor();
        window->SelectPage(Page::Weights);
        SetStatus(kMarker);
        window->MenuCloseFiles()->trigger();
        QVERIFY(!module->StudyDataLoaded);
        QVERIFY(!module->TeachDataLoaded);
        QVERIFY(window->SettingsValuesPage()->MatrixInputSizeTextBox->isEnabled());
        QVERIFY(window->SettingsValuesPage()->MatrixOutputSizeTextBox->isEnabled());
        QCOMPARE(window->CurrentPage(), Page::Weights);  // no page change, no text
        QCOMPARE(Status(), kMarker);
        QVERIFY(!window->DataFilesPage()->MatrixStudyDataFlexGrid->isHidden());  // still shows the old data

        // Starting without data ends in an error box and no run, which proves that the data is
        // gone although the grid still shows it.
        window->MenuAutoStudyStart()->trigger();
        QCOMPARE(dialogs->errorBoxes, QStringList{"学習データが読み込まれていません。"});
    }

    // Automatic training through the window.

    void trainingEndsOnTheLayerPageWithTheLastRow() {
        OpenXor();
        window->SelectPage(Page::Settings);
        window->SettingsValuesPage()->AutoStudyLoopTextBox->setText("3");
        window->SettingsValuesPage()->SettingCompleteCommandButton->click();
        // Button 9 starts the training. The click returns only after the run has ended, so the
        // results can be checked at once.
        ClickToolbarButton(9);
        QCOMPARE(window->CurrentPage(), Page::Layers);
        QCOMPARE(Status(), QStringLiteral("自動学習を終了しました。"));
        QCOMPARE(module->MatrixInputLayer[0], 1.0);  // the last row, 1,1
        QCOMPARE(module->MatrixInputLayer[1], 1.0);
        // The teach value for 1,1 is 0, so the column agrees with the inputs of the last row
        // trained.
        QCOMPARE(Cell(window->LayerValuesPage()->MatrixTeachLayerFlexGrid, 1, 1), QStringLiteral("0.0000000"));
        QCOMPARE(Cell(window->LayerValuesPage()->MatrixOutputLayerFlexGrid, 1, 1),
                 QString::fromStdString(FormatValue(module->MatrixOutputLayer[0])));
    }

    void anErrorBoxDuringARunCanStopIt() {
        OpenXor();
        module->WeightCoefficient = 1e308;  // every update overflows
        // A box is on the list before its answer is asked for, so a size of 2 means that the
        // second box is open now. Two boxes in total then show that the run stopped there and
        // raised no third.
        dialogs->answerErrorBox = [this](const QString&) {
            return dialogs->errorBoxes.size() == 2 ? ErrorBoxChoice::StopRun : ErrorBoxChoice::Ok;
        };
        window->MenuAutoStudyStart()->trigger();
        QCOMPARE(dialogs->errorBoxes.size(), 2);
        QCOMPARE(dialogs->stopOffered, (QList<bool>{true, true}));
        QCOMPARE(window->CurrentPage(), Page::Layers);
        QCOMPARE(Status(), QStringLiteral("自動学習を終了しました。"));
        QVERIFY(!module->AutoStudy.Running);
    }

    void discardingDuringARunEndsItAfterThatPass() {
        OpenXor();
        // A timer of 0 ms fires when events are next handled. The trigger below keeps control
        // until the run is over, so that moment lies inside the run.
        QTimer::singleShot(0, window.get(), [this] { window->MenuCloseFiles()->trigger(); });
        window->MenuAutoStudyStart()->trigger();
        QCOMPARE(Status(), QStringLiteral("自動学習を終了しました。"));
        QCOMPARE(window->CurrentPage(), Page::Layers);
        QVERIFY(!module->AutoStudy.Running);
    }

    // Each pass lets the window catch up: the status line holds that pass's
    // counter (the text a screen reader reads), commands given meanwhile run,
    // and the label paints the newest text at most 30 times a second,
    // always the last one in the end.
    void everyPassSetsTheCounterAndRunsCommands() {
        OpenXor();
        // The highest index, so there are five passes and the counter goes from 5 down to 1.
        module->AutoStudyLoopUpper = 4;
        QStringList painted;
        PaintRecorder recorder(window->StatusBar(), [&] { painted << window->StatusBar()->ShownText(); });
        QStringList seenAtYields;
        auto* timer = new QTimer(window.get());
        connect(timer, &QTimer::timeout, window.get(), [&] { seenAtYields << Status(); });
        // With an interval of 0 the timer fires whenever events are handled, so it notes the
        // status at each yield of the run.
        timer->start(0);
        QElapsedTimer run;
        run.start();
        window->MenuAutoStudyStart()->trigger();
        // Read before the waiting below, so the limit on paints counts only the time of the run.
        const qint64 runMs = run.elapsed();
        timer->stop();
        for (int left = 5; left >= 1; --left) {
            QVERIFY2(seenAtYields.contains(
                         QStringLiteral("自動学習を行っています。しばらくお待ちください...  学習ループカウンター: %1")
                             .arg(left)),
                     qPrintable(seenAtYields.join(u'\n')));
        }
        // The accessible name must already hold the last text, with no waiting, while the painted
        // label may lag behind it.
        QCOMPARE(window->StatusBar()->findChild<QLabel*>()->accessibleName(), Status());
        // The label's last update may still be due, so this waits and handles events until it
        // comes.
        QTRY_COMPARE(window->StatusBar()->ShownText(), QStringLiteral("自動学習を終了しました。"));
        QTRY_VERIFY(painted.contains(QStringLiteral("自動学習を終了しました。")));
        painted.removeDuplicates();
        // Counts different texts, since the same one may be painted again for other reasons. At 30
        // a second, a run of 500 ms may show 4 + 500 * 30 / 1000 = 19 of them; the 4 is an
        // allowance on top of the rate.
        QVERIFY2(painted.size() <= 4 + runMs * StatusLine::kShowsPerSecond / 1000, qPrintable(painted.join(u'\n')));
    }

    // A run of many short passes paints the status line a few times, not
    // once a pass.
    void aFastRunPaintsTheStatusLineAtMostThirtyTimesASecond() {
        OpenXor();
        // A thousand passes, far more than the label may show in a short run.
        module->AutoStudyLoopUpper = 999;
        int shows = 0;
        QString shown;
        PaintRecorder recorder(window->StatusBar(), [&] {
            // Counts changes of the text from one paint to the next, so a repaint of the same text
            // adds nothing.
            if (window->StatusBar()->ShownText() != shown) ++shows, shown = window->StatusBar()->ShownText();
        });
        QElapsedTimer run;
        run.start();
        window->MenuAutoStudyStart()->trigger();
        const qint64 runMs = run.elapsed();
        QTRY_COMPARE(window->StatusBar()->ShownText(), QStringLiteral("自動学習を終了しました。"));
        QVERIFY2(shows <= 3 + runMs * StatusLine::kShowsPerSecond / 1000, qPrintable(QString::number(shows)));
    }

    // Work handed to another thread: meanwhile the window paints and runs its
    // timers, and a command that reaches it then (as an assistive tool's
    // press would) waits until the run yields.
    void workBesideTheWindowLeavesItAnsweringAndCommandsWaiting() {
        // Both are written on the window's thread and read by the work on the other one, so they
        // have to be atomic.
        std::atomic<int> ticks{0};
        std::atomic<bool> painted{false};
        const QString marker = QStringLiteral("(beside)");
        PaintRecorder recorder(window->StatusBar(), [&] {
            if (Status() == marker) painted = true;
        });
        auto* timer = new QTimer(window.get());
        connect(timer, &QTimer::timeout, window.get(), [&] {
            // The reset comes one tick before the marker. Had it run at once, it would have
            // changed the weights and moved to the weight page; the checks after the work show
            // that it did neither.
            if (ticks == 0) window->MenuMatrixWeightReset()->trigger();
            if (ticks == 1) SetStatus(marker);
            ++ticks;
        });
        const WeightMatrix before = module->MatrixInputHiddenWeight;
        // Starts as true, so the test fails if the work did not run at all.
        bool changedDuringWork = true;
        timer->start(1);
        window->RunBesideWindow([&] {
            // Work ends when three ticks and one paint of the marker have been seen. The limit of
            // ten seconds turns a window that does not answer into a failed check rather than an
            // endless loop.
            QElapsedTimer clock;
            clock.start();
            while ((ticks < 3 || !painted) && clock.elapsed() < 10'000) std::this_thread::yield();
            changedDuringWork = module->MatrixInputHiddenWeight != before;
        });
        timer->stop();
        QVERIFY(ticks >= 3);
        QVERIFY2(painted, "the status line was not painted while the work ran");
        QVERIFY(!changedDuringWork);
        QVERIFY(module->MatrixInputHiddenWeight == before);  // the reset waits for events to run
        QCOMPARE(Status(), marker);
        QCOMPARE(window->CurrentPage(), Page::Layers);
        // A pass may yet be replayed row by row after its work: the command
        // waits on for the run's yield.
        QCoreApplication::processEvents();
        QVERIFY(module->MatrixInputHiddenWeight == before);
        // Handling events was not enough to let the reset through; the run's own yield is, and
        // only then do the weights and the page change.
        window->YieldToEvents();
        QVERIFY(module->MatrixInputHiddenWeight != before);
        QCOMPARE(window->CurrentPage(), Page::Weights);
    }

    // A run whose passes go beside the window ends as any run does.
    void passesBesideTheWindowGiveTheRunsResults() {
        OpenXor();
        module->AutoStudyLoopUpper = 9;
        // Copied before the run, so both start from the same weights and data. Without a window
        // the copy trains alone and supplies the expected result.
        MainModule alone(*module);
        alone.Window = nullptr;
        AutoStudyStart(alone);
        // With 0 even the passes of this small network go beside the window, which is the path
        // under test.
        module->Engine.SetBesideWindowWeights(0);
        window->MenuAutoStudyStart()->trigger();
        QCOMPARE(Status(), QStringLiteral("自動学習を終了しました。"));
        QCOMPARE(window->CurrentPage(), Page::Layers);
        // The matrices are compared with == and no tolerance, so both ways must arrive at
        // identical values.
        QVERIFY(module->MatrixInputHiddenWeight == alone.MatrixInputHiddenWeight);
        QVERIFY(module->MatrixHiddenOutputWeight == alone.MatrixHiddenOutputWeight);
        QVERIFY(module->MatrixOutputLayer == alone.MatrixOutputLayer);
    }

    // The stop is offered only while a run is going: before and after it the
    // item is greyed and Esc does nothing.
    void theStopIsOfferedOnlyWhileARunIsGoing() {
        QApplication::setActiveWindow(window.get());
        QCOMPARE(window->MenuAutoStudyStop()->shortcut(), QKeySequence(Qt::Key_Escape));
        QVERIFY(!window->MenuAutoStudyStop()->isEnabled());
        // Before a run the shortcut's action is disabled, so the key must leave no stop request
        // behind that would end the next run early.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(!module->AutoStudy.StopRequested);
        OpenXor();
        module->AutoStudyLoopUpper = 2;
        QList<bool> offered;
        auto* timer = new QTimer(window.get());
        connect(timer, &QTimer::timeout, window.get(), [&] { offered << window->MenuAutoStudyStop()->isEnabled(); });
        timer->start(0);
        window->MenuAutoStudyStart()->trigger();
        timer->stop();
        QVERIFY(!offered.isEmpty());
        QVERIFY(!offered.contains(false));
        QVERIFY(!window->MenuAutoStudyStop()->isEnabled());
        // A highest index of 2 gives three passes. The newest series holds them all, so offering
        // the stop did not cut the run short.
        QCOMPARE(module->History.Series().back().Passes(), 3);
    }

    // Esc or the menu item in the middle of a long pass beside the window:
    // the pass ends after the row it was on and the run as a finished run
    // does, with the weights and vectors of those rows trained one by one.
    void aStopInTheMiddleOfAPassEndsItAfterARow_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Esc") << true;
        QTest::newRow("menu item") << false;
    }
    void aStopInTheMiddleOfAPassEndsItAfterARow() {
        QFETCH(bool, byKey);
        // Large enough that the first pass is still under way when the stop arrives; a small data
        // set could be finished before it.
        constexpr int kRows = 8000, kWidth = 50;
        DataMatrix study, teach;
        for (DataMatrix* d : {&study, &teach}) {
            d->RowUpper = kRows - 1;
            d->ColumnUpper = kWidth - 1;
            d->Values.resize(std::size_t{kRows} * kWidth);
            // Fixed zeros and ones, so each run trains the same data. k * 7 alone would alternate
            // and, as the width is even, make all rows alike; k / 13 shifts the pattern every 13
            // values. At k = 13 the value is (91 + 1) % 2 = 0, where 91 alone would give 1.
            for (std::size_t k = 0; k < d->Values.size(); ++k) d->Values[k] = double((k * 7 + k / 13) % 2);
        }
        InstallDataSet(*module, DataSet::Study, std::move(study));
        InstallDataSet(*module, DataSet::Teach, std::move(teach));
        module->MatrixHiddenUpper = kWidth - 1;
        module->AutoStudyLoopUpper = 9;
        module->Engine.SetBesideWindowWeights(0);
        // The state before the first pass, taken after the data and sizes are in place and before
        // the run starts. The expected result is trained from it further down.
        const auto start = std::make_unique<MainModule>(*module);
        start->Window = nullptr;
        QApplication::setActiveWindow(window.get());
        // The first events to be handled are those during the first pass.
        QTimer::singleShot(0, window.get(), [this, byKey] {
            if (byKey)
                QTest::keyClick(window.get(), Qt::Key_Escape);
            else
                window->MenuAutoStudyStop()->trigger();
        });
        window->MenuAutoStudyStart()->trigger();

        QCOMPARE(Status(), QStringLiteral("自動学習を終了しました。"));
        QCOMPARE(window->CurrentPage(), Page::Layers);
        QVERIFY(!module->AutoStudy.Running);
        QVERIFY(!window->MenuAutoStudyStop()->isEnabled());
        const LearningSeries& series = module->History.Series().back();
        // The pass that was cut short is recorded as a pass, and it is the only one although ten
        // were set.
        QCOMPARE(series.Passes(), 1);
        // The number of rows it got through depends on timing, so it is read from the history and
        // not fixed. Being below kRows proves that the stop took effect inside the pass.
        const int rows = series.Points().back().rows;
        QVERIFY2(rows >= 1 && rows < kRows, qPrintable(QString::number(rows)));
        // Trains the same rows one by one on the copy. If the stopped pass had left a row half
        // done, or had counted one too many or too few, the weights below would differ.
        for (int r = 0; r < rows; ++r) TrainPattern(*start, std::size_t(r));
        QVERIFY(module->MatrixInputHiddenWeight == start->MatrixInputHiddenWeight);
        QVERIFY(module->MatrixHiddenOutputWeight == start->MatrixHiddenOutputWeight);
        // Pointers to members let one loop compare the five layer vectors, which must hold the
        // last row trained in both modules.
        for (const LayerVector MainModule::*layer :
             {&MainModule::MatrixInputLayer, &MainModule::MatrixHiddenLayer, &MainModule::MatrixOutputLayer,
              &MainModule::MatrixResultLayer, &MainModule::MatrixTeachLayer})
            QVERIFY((*module).*layer == (*start).*layer);
    }

    void closingDuringARunEndsItAtOnce() {
        OpenXor();
        window->SelectPage(Page::Weights);
        // The close is handled at the run's first yield, in the middle of the training.
        QTimer::singleShot(0, window.get(), [this] { window->close(); });
        window->MenuAutoStudyStart()->trigger();
        QVERIFY(!window->isVisible());
        QVERIFY(!module->AutoStudy.Running);
        // A run that ends in the usual way goes to the layer page and writes its closing text.
        // Here neither may happen, so the page is still the weight page and the status still has
        // the text of the running training.
        QCOMPARE(window->CurrentPage(), Page::Weights);  // the run did not go on to the layer page
        QVERIFY(Status().startsWith(QStringLiteral("自動学習を行っています。")));
    }

    // Fonts.

    void everyJapaneseTextHasGlyphs() {
        // QFontInfo names the font really in use after matching, not the one asked for, so a
        // silent fallback to another family is noticed.
        const QFontInfo info(window->LayerValuesPage()->MatrixInputLayerFlexGrid->font());
        QVERIFY2(info.family().contains(QStringLiteral("IPA")) || info.family().contains(QStringLiteral("Noto")),
                 qPrintable(info.family()));
        QStringList texts{kAskForStudyText,
                          kAskForTeachText,
                          kReadyText,
                          kWeightsShownText,
                          kBothShownText,
                          kSettingsText,
                          "自動学習を行っています。しばらくお待ちください...  学習ループカウンター: 100"};
        // findChildren goes through all levels, so texts inside group boxes and pages that are not
        // shown are collected as well.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
            if (auto* box = qobject_cast<QGroupBox*>(w)) texts << box->title();
            if (auto* button = qobject_cast<QPushButton*>(w)) texts << button->text();
        }
        for (QAction* a : window->findChildren<QAction*>()) texts << a->text() << a->toolTip();
        for (int page = 0; page < 5; ++page) texts << window->SSTab()->tabText(page);
        // The window and the grids may use different fonts, so every text is checked against both.
        for (const QFont& font : {window->font(), window->LayerValuesPage()->MatrixInputLayerFlexGrid->font()}) {
            const QFontMetrics metrics(font);
            for (const QString& text : texts) {
                // Goes by whole code points, as a character outside the basic plane takes two
                // QChars and neither half has a glyph.
                for (const char32_t c : text.toUcs4()) {
                    QVERIFY2(metrics.inFontUcs4(c), qPrintable(QStringLiteral("no glyph for U+%1 in %2")
                                                                   .arg(static_cast<uint>(c), 4, 16, QChar(u'0'))
                                                                   .arg(text)));
                }
            }
        }
    }
};

// Makes the QApplication and runs the slots in the order they are declared. The include below is
// needed because a class with Q_OBJECT is defined in a source file, so its generated code has to
// be compiled here.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
