// A walk-through of the real window in a real X server, driven by Qt's own
// input events: open the XOR files through the real open dialog, set the
// training up on the settings page, start training from the toolbar, wait for
// the end, then try a pattern by clicking inputs and running the forward
// command. Pictures of each step stay in the build folder.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "support/whole_cells.h"
#include "window/cell_presentation.h"
#include "window/explanations.h"
#include "window/controls/dialogs.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/run_environment.h"
#include "window/texts.h"

using namespace kalimora;

class WalkthroughTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RunScopedSettings> qtSettings;
    std::unique_ptr<MainModule> module;
    QtDialogs dialogs{QString::fromUtf8(texts::kStopRunButtonText)};
    std::unique_ptr<MainWindow> window;
    int step = 0;

    void Snapshot(const char* name) {
        QApplication::processEvents();
        const QString path =
            QStringLiteral(KALIMORA_SCREENSHOT_DIR "/%1-%2.png").arg(++step, 2, 10, QChar(u'0')).arg(name);
        QVERIFY(window->grab().save(path));
    }

    // Enters path in the open dialog as soon as it shows, then presses Enter.
    // The path is put in the name box in one go, as a paste would: typed key
    // by key, the box's completer pops up over it and takes the keys.
    void AnswerOpenDialogWith(const QString& path) {
        auto* poll = new QTimer(this);
        auto* waited = new QElapsedTimer;
        waited->start();
        connect(poll, &QTimer::timeout, this, [poll, waited, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                if (waited->elapsed() < 20000) return;
                qWarning("the open dialog never showed");
            } else if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setFocus();
                name->setText(path);
                QTest::keyClick(name, Qt::Key_Return);
                if (dialog->isVisible()) {  // never leave a test hanging on a modal dialog
                    qWarning("the open dialog did not take the path");
                    dialog->reject();
                }
            } else {
                qWarning("the open dialog has no file name box");
                dialog->reject();
            }
            poll->stop();
            poll->deleteLater();
            delete waited;
        });
        poll->start(50);
    }

    // Opens the File menu with a click on its title and picks an item by its
    // access key. (Alt+F is shared with the forward menu, so the keyboard
    // alone would alternate between the two.)
    void PickFileMenuItem(Qt::Key itemKey) {
        window->activateWindow();  // back from a dialog, the window takes the input again
        QTRY_VERIFY(window->isActiveWindow() && QApplication::activeModalWidget() == nullptr);
        QMenuBar* bar = window->menuBar();
        const QAction* file = bar->actions().front();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(const_cast<QAction*>(file)).center());
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QTest::keyClick(QApplication::activePopupWidget(), itemKey);
    }

    void ClickTab(int page) {
        QTabBar* tabs = window->SSTab()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
    }

    void ClickToolbarButton(int index) {
        QWidget* button = window->ToolbarButtons()->widgetForAction(window->ToolbarButtons()->Button(index));
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void TypeInto(QLineEdit* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }

    void ClickInputRow(int row) {
        FlexGrid* grid = window->LayerValuesPage()->MatrixInputLayerFlexGrid;
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // A new module and its window, shown and active, as the program starts.
    void ShowFreshWindow() {
        module = std::make_unique<MainModule>();
        module->Random.Seed(7);
        window = std::make_unique<MainWindow>(*module, dialogs);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // One step of a walk-through by keyboard: while ready holds, keys go to
    // whatever has the keyboard focus in the X server, again every 300 ms,
    // until done holds (a key can be lost while a window is still mapping).
    struct KeyStep {
        const char* what;
        std::function<bool()> ready;
        QStringList keys;  // arguments of xdotool: key ..., type ...
        std::function<bool()> done;
    };

    // Runs the steps in order from a timer, so that they go on inside the
    // open dialog's and the training run's own event loops. True when all
    // were done within the time.
    bool RunKeySteps(std::vector<KeyStep> steps, int timeoutMs) {
        std::size_t next = 0;
        QElapsedTimer sinceKeys, total;
        total.start();
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [&] {
            while (next < steps.size() && steps[next].done()) {
                ++next;
                sinceKeys.invalidate();
            }
            if (next == steps.size() || !steps[next].ready()) return;
            if (sinceKeys.isValid() && sinceKeys.elapsed() < 300) return;
            QProcess::execute(QStringLiteral("xdotool"), steps[next].keys);
            sinceKeys.start();
        });
        timer->start(20);
        while (next < steps.size() && total.elapsed() < timeoutMs) QTest::qWait(20);
        timer->stop();
        delete timer;
        if (next < steps.size()) qWarning("the keyboard walk-through stopped at: %s", steps[next].what);
        return next == steps.size();
    }

    static QFileDialog* OpenDialog() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->isVisible() && dialog->isActiveWindow() ? dialog : nullptr;
    }
    QMenu* OpenMenu(int title) const {
        QMenu* menu = window->menuBar()->actions().at(title)->menu();
        return QApplication::activePopupWidget() == menu ? menu : nullptr;
    }
    // Keys that reach the main window itself, not a dialog or a menu.
    bool WindowHasKeys() const {
        return window->isActiveWindow() && QApplication::activeModalWidget() == nullptr &&
               QApplication::activePopupWidget() == nullptr;
    }
    // The steps that open a data file: Alt+F, the item's key, the path typed
    // into the dialog's name box, Enter.
    std::vector<KeyStep> OpenFileByKeys(const char* itemKey, const QString& path, const QString& loadedText) {
        auto pathTyped = std::make_shared<bool>(false);
        return {
            {"Alt+F opens the file menu", [this] { return WindowHasKeys(); }, {"key", "alt+f"},
             [this] { return OpenMenu(0) != nullptr || OpenDialog() != nullptr; }},
            {"the item's key opens the dialog", [this] { return OpenMenu(0) != nullptr; }, {"key", itemKey},
             [] { return OpenDialog() != nullptr; }},
            {"the path is typed", [] { return OpenDialog() != nullptr; }, {"type", "--delay", "2", path},
             [pathTyped, path] {
                 QFileDialog* dialog = OpenDialog();
                 auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
                 return *pathTyped = *pathTyped || (name != nullptr && name->text() == path);
             }},
            {"Enter opens the file", [] { return OpenDialog() != nullptr; }, {"key", "Return"},
             [this, loadedText] { return OpenDialog() == nullptr && window->StatusText() == loadedText; }},
        };
    }
    // Tab until focus is on target.
    KeyStep TabTo(const char* what, QWidget* target) {
        return {what, [this] { return WindowHasKeys(); }, {"key", "Tab"},
                [target] { return QApplication::focusWidget() == target; }};
    }

private slots:
    void initTestCase() {
        // As the program starts: Qt's texts in Japanese, its settings kept
        // inside the run.
        qtSettings = std::make_unique<RunScopedSettings>();
        InstallQtTranslations(*qApp);
        InstallFonts();
        ShowFreshWindow();
    }

    void walkThrough() {
        Snapshot("start");

        AnswerOpenDialogWith(QStringLiteral(KALIMORA_EXAMPLES_DIR "/xor-study.csv"));
        PickFileMenuItem(Qt::Key_S);
        QTRY_COMPARE(window->StatusText(), QStringLiteral("学習データファイルを読み込みました。"));
        AnswerOpenDialogWith(QStringLiteral(KALIMORA_EXAMPLES_DIR "/xor-teach.csv"));
        PickFileMenuItem(Qt::Key_T);
        QTRY_COMPARE(window->StatusText(), QString::fromUtf8(texts::kBothDataShownText));
        QCOMPARE(window->CurrentPage(), Page::Data);
        Snapshot("data-loaded");

        ClickTab(3);
        QCOMPARE(window->CurrentPage(), Page::Settings);
        SettingsPage* settings = window->SettingsValuesPage();
        QVERIFY(!settings->MatrixInputSizeTextBox->isEnabled());
        TypeInto(settings->AutoStudyLoopTextBox, QStringLiteral("1000"));
        TypeInto(settings->WeightCoefficientTextBox, QStringLiteral("1"));
        QTest::mouseClick(settings->SettingCompleteCommandButton, Qt::LeftButton);
        QCOMPARE(module->AutoStudyLoopUpper, 999);
        Snapshot("settings");

        ClickToolbarButton(9);
        QTRY_COMPARE_WITH_TIMEOUT(window->StatusText(), QStringLiteral("自動学習を終了しました。"), 60000);
        QCOMPARE(window->CurrentPage(), Page::Layers);
        Snapshot("trained");

        // The last pattern was 1,1 with teacher signal 0: the trained network says 0.
        const LayerPage* layers = window->LayerValuesPage();
        QCOMPARE(layers->MatrixResultLayerFlexGrid->TextAt(1, 1), QStringLiteral("0.0000000"));
        QCOMPARE(layers->MatrixTeachLayerFlexGrid->TextAt(1, 1), QStringLiteral("0.0000000"));

        // The trained weights reach past ±10: each shows whole, in the real
        // font on a real screen, on the weight page as on the layer page.
        const WeightPage* weights = window->WeightMatricesPage();
        ClickTab(1);
        QCOMPARE(window->CurrentPage(), Page::Weights);
        double largest = 0;
        for (int r = 0; r <= module->MatrixOutputUpper; ++r)
            for (int s = 0; s <= module->MatrixHiddenUpper; ++s)
                largest = std::max(
                    largest,
                    std::abs(
                        module->MatrixHiddenOutputWeight[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)]));
        qInfo("largest hidden-output weight %s", FormatValue(largest).c_str());
        // This start trains to smaller weights than the README's did: a
        // weight past -10 stands in for a while, shown as the page shows any.
        const double trained = module->MatrixHiddenOutputWeight[0][3];
        if (largest < 10) {
            ClickTab(0);
            module->MatrixHiddenOutputWeight[0][3] = -11.855312345;
            ClickTab(1);
            QCOMPARE(weights->MatrixHiddenOutputWeightFlexGrid->TextAt(1, 4), QStringLiteral("-11.8553123"));
        }
        Snapshot("trained-weights");
        for (FlexGrid* grid : {weights->MatrixInputHiddenWeightFlexGrid, weights->MatrixHiddenOutputWeightFlexGrid,
                               layers->MatrixHiddenLayerFlexGrid, layers->MatrixOutputLayerFlexGrid}) {
            const QString cut = testing::FirstCutValue(grid);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }
        module->MatrixHiddenOutputWeight[0][3] = trained;
        ClickTab(0);

        // Try 1,0: click input 2 to switch it off, run the forward command.
        ClickInputRow(2);
        QCOMPARE(layers->MatrixInputLayerFlexGrid->TextAt(2, 1), QStringLiteral("0.0000000"));
        QCOMPARE(layers->MatrixTeachLayerFlexGrid->TextAt(1, 1), QStringLiteral("1.0000000"));  // found row 3
        ClickToolbarButton(6);
        QCOMPARE(window->StatusText(), QString::fromUtf8(texts::kCalculatedText));
        QCOMPARE(layers->MatrixResultLayerFlexGrid->TextAt(1, 1), QStringLiteral("1.0000000"));
        Snapshot("tried-1-0");
    }

    // After the walk-through's run: the learning page shows the error of each
    // of its 1000 passes falling tenfold and more while the right rows reach
    // all four; its copy reads back to the recorded values; a click on an
    // input neuron of the picture switches that input as the grid does.
    void learningPage() {
        ClickTab(5);
        QCOMPARE(window->CurrentPage(), Page::Learning);
        QCOMPARE(window->StatusText(), QStringLiteral("学習の経過を表示しています。"));
        LearningPage* page = window->LearningProgressPage();
        const LearningSeries* series = module->History.Current(CurrentSeriesKey(*module));
        QVERIFY(series != nullptr);
        QCOMPARE(series->Passes(), 1000);
        const auto& points = series->Points();
        qInfo("error: pass 1 %g, pass 1000 %g; right rows %d", points.front().error, points.back().error,
              points.back().rightRows);
        QVERIFY(points.back().error * 10 <= points.front().error);
        QCOMPARE(points.back().rightRows, 4);
        // Drawn from at most a few points per pixel, every one a real pass.
        QVERIFY(page->Curve->ErrorPointCount() > 100 && page->Curve->ErrorPointCount() <= 1000);
        QVERIFY(page->Curve->accessibleDescription().startsWith(QStringLiteral("学習ループ 1000 回目: 誤差 ")));
        QVERIFY(page->Map->isVisible());
        QVERIFY(page->Map->ContourSegments() > 0);
        Snapshot("learning");

        // Ctrl+C on the curve: one line a pass, the text of each error the
        // shortest that reads back to its very bits.
        QApplication::clipboard()->clear();
        page->Curve->setFocus();
        QTest::keyClick(page->Curve, Qt::Key_C, Qt::ControlModifier);
        const QByteArray copied = QApplication::clipboard()->text().toUtf8();
        const QList<QByteArray> lines = copied.split('\n');
        QCOMPARE(lines.size(), 1001);  // and the empty rest after the last line end
        QVERIFY(lines.back().isEmpty());
        for (int k = 0; k < 1000; ++k) {
            const QList<QByteArray> fields = lines[k].split('\t');
            QCOMPARE(fields.size(), 3);
            QCOMPARE(fields[0], QByteArray::number(k + 1));
            double error = 0;
            const auto read = std::from_chars(fields[1].constData(), fields[1].constData() + fields[1].size(), error);
            QVERIFY(read.ec == std::errc() && read.ptr == fields[1].constData() + fields[1].size());
            QVERIFY(std::memcmp(&error, &points[static_cast<std::size_t>(k)].error, sizeof error) == 0);
            QCOMPARE(fields[2], QByteArray::number(points[static_cast<std::size_t>(k)].rightRows));
        }
        // Shortest: one digit less would not read back.
        QCOMPARE(lines[0], QByteArray("1\t") + QByteArray::fromStdString([&] {
                               char text[32];
                               return std::string(text, std::to_chars(text, text + 32, points[0].error).ptr);
                           }()) + "\t" + QByteArray::number(points[0].rightRows));

        // Input 2 was switched off above; a click on it in the picture
        // switches it back on, on the input grid too.
        NetworkPicture* picture = page->Picture;
        QCOMPARE(picture->TipAt(picture->NeuronRect(0, 1).center()), QString::fromStdString(ExplainInput(*module, 1)));
        QTest::mouseClick(picture, Qt::LeftButton, {}, picture->NeuronRect(0, 1).center().toPoint());
        QCOMPARE(module->MatrixInputLayer[1], 1.0);
        QCOMPARE(window->LayerValuesPage()->MatrixInputLayerFlexGrid->TextAt(2, 1), QStringLiteral("1.0000000"));
        QCOMPARE(window->CurrentPage(), Page::Learning);
        Snapshot("learning-input-switched");
    }

    // The same walk-through with the keyboard alone, as the README tells it:
    // every key goes through the X server to whatever has the focus, under a
    // window manager or none.
    void keyboardAlone() {
        window.reset();
        ShowFreshWindow();

        const LayerPage* layers = window->LayerValuesPage();
        SettingsPage* settings = window->SettingsValuesPage();
        FlexGrid* inputs = layers->MatrixInputLayerFlexGrid;
        std::vector<KeyStep> steps =
            OpenFileByKeys("s", QStringLiteral(KALIMORA_EXAMPLES_DIR "/xor-study.csv"),
                           QStringLiteral("学習データファイルを読み込みました。"));
        for (KeyStep& teach : OpenFileByKeys("t", QStringLiteral(KALIMORA_EXAMPLES_DIR "/xor-teach.csv"),
                                            QString::fromUtf8(texts::kBothDataShownText)))
            steps.push_back(std::move(teach));
        const std::vector<KeyStep> rest = {
            {"Ctrl+Tab goes to the settings page", [this] { return WindowHasKeys(); }, {"key", "ctrl+Tab"},
             [this] { return window->CurrentPage() == Page::Settings; }},
            TabTo("Tab reaches the pass count", settings->AutoStudyLoopTextBox),
            {"the pass count is typed", [this] { return WindowHasKeys(); }, {"type", "--delay", "2", "1000"},
             [settings] { return settings->AutoStudyLoopTextBox->text().endsWith(QStringLiteral("1000")); }},
            {"the old count goes", [this] { return WindowHasKeys(); }, {"key", "Home", "shift+End", "BackSpace"},
             [settings] { return settings->AutoStudyLoopTextBox->text().isEmpty(); }},
            {"the pass count is typed alone", [this] { return WindowHasKeys(); }, {"type", "--delay", "2", "1000"},
             [settings] { return settings->AutoStudyLoopTextBox->text() == QStringLiteral("1000"); }},
            TabTo("Tab reaches the coefficient", settings->WeightCoefficientTextBox),
            {"the coefficient is replaced", [this] { return WindowHasKeys(); },
             {"key", "Home", "shift+End", "BackSpace", "1"},
             [settings] { return settings->WeightCoefficientTextBox->text() == QStringLiteral("1"); }},
            TabTo("Tab reaches the save button", settings->SettingCompleteCommandButton),
            {"Space saves", [this] { return WindowHasKeys(); }, {"key", "space"},
             [this] { return module->AutoStudyLoopUpper == 999 && module->WeightCoefficient == 1.0; }},
            {"Alt+A opens the training menu", [this] { return WindowHasKeys(); }, {"key", "alt+a"},
             [this] { return OpenMenu(4) != nullptr || module->AutoStudy.Running; }},
            {"S starts training", [this] { return OpenMenu(4) != nullptr; }, {"key", "s"},
             [this] { return window->StatusText() == QStringLiteral("自動学習を終了しました。"); }},
            TabTo("Tab reaches the input neurons", inputs),
            {"Down goes to input 2", [this] { return WindowHasKeys(); }, {"key", "Down"},
             [inputs] { return inputs->currentIndex().row() == 1; }},  // the model has no header row
            {"Space switches input 2 off", [this] { return WindowHasKeys(); }, {"key", "space"},
             [this] { return module->MatrixInputLayer[1] == 0.0; }},
            {"Alt+F opens the file menu", [this] { return WindowHasKeys(); }, {"key", "alt+f"},
             [this] { return OpenMenu(0) != nullptr || OpenMenu(2) != nullptr; }},
            {"Alt+F again goes on to the forward menu", [this] { return OpenMenu(0) != nullptr; }, {"key", "alt+f"},
             [this] { return OpenMenu(2) != nullptr; }},
            {"F calculates forward", [this] { return OpenMenu(2) != nullptr; }, {"key", "f"},
             [this] { return window->StatusText() == QString::fromUtf8(texts::kCalculatedText); }},
        };
        steps.insert(steps.end(), rest.begin(), rest.end());
        QVERIFY(RunKeySteps(std::move(steps), 120000));
        QCOMPARE(module->AutoStudyLoopUpper, 999);
        QCOMPARE(layers->MatrixTeachLayerFlexGrid->TextAt(1, 1), QStringLiteral("1.0000000"));  // pattern 1,0
        QCOMPARE(layers->MatrixResultLayerFlexGrid->TextAt(1, 1), QStringLiteral("1.0000000"));
        Snapshot("keyboard-tried-1-0");
    }
};

QTEST_MAIN(WalkthroughTest)
#include "walkthrough_test.moc"
