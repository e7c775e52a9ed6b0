// Going back to a pass on the learning page: after a run on XOR, a pass
// picked by the box, a click or a drag on the curve, or its keys shows the
// network that pass left, to the last bit, in the picture and the map; 今
// returns to the network as it is now; この時点の重みに戻す sets the weights
// back to that pass and the record goes on from there. The picker is offered
// only while there are passes to show and no run goes on, and a long rebuild
// runs beside the window, the latest pick shown when it is done.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <cmath>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "engine/training/pass_archive.h"
#include "scripted_dialogs.h"
#include "support/pass_taking_port.h"
#include "window/cell_presentation.h"
#include "window/fonts.h"
#include "window/learning_page.h"
#include "window/main_window.h"
#include "window/texts.h"
#include "window_test.h"

using namespace kalimora;

namespace {

constexpr int kPasses = 40;
constexpr int kNow = -1;  // in a table: the network as it is now, no pass picked

QString Text(const char* text) { return QString::fromUtf8(text); }

// What a widget draws, in one format whatever it was drawn into.
QImage Pixels(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

class PassPickerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainModule> module;
    std::unique_ptr<testing::ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<testing::PassTakingPort> port;
    std::unique_ptr<QTemporaryDir> files;

    LearningPage* Page() const { return window->LearningProgressPage(); }
    LearningCurve* Curve() const { return Page()->Curve; }
    QWidget* Plot() const { return Curve()->viewport(); }

    void Open(DataSet set, const QByteArray& text) { testing::OpenDataText(*window, *dialogs, *files, set, text); }
    // A run of passes passes from the network as it is, each pass's network
    // taken, then the learning page shown.
    void Run(int passes) {
        module->AutoStudyLoopUpper = Index16(passes - 1);
        port->Take();
        window->MenuAutoStudyStart()->trigger();
        window->SelectPage(kalimora::Page::Learning);
        QApplication::processEvents();
    }
    // The picture of network, drawn alone at the page's picture's size.
    QImage PictureOf(const MainModule& network) const {
        NetworkPicture alone(network, *window->WeightMatricesPage());
        alone.resize(Page()->Picture->size());
        alone.Refresh();
        return Pixels(alone);
    }

    // The views show the network pass left, and the picker says so.
    void CheckShows(int pass) {
        LearningPage* page = Page();
        QCOMPARE(page->PickedPass(), std::optional(pass));
        QCOMPARE(page->ShownPass(), std::optional(pass));
        QVERIFY(!page->Picture->ShowsLive() && !page->Map->ShowsLive());
        const MainModule& taken = *port->after.at(pass);
        QCOMPARE(testing::PassTakingPort::Difference(page->Picture->Shown(), taken), std::string());
        QCOMPARE(testing::PassTakingPort::Difference(page->Map->Shown(), taken), std::string());
        // What they draw is that network's, as a picture and a map of it alone would.
        const std::unique_ptr<MainModule> then = port->Network(pass);
        const DecisionMap& map = page->Map->Map();
        QVERIFY(map.values == ComputeDecisionMap(*then, map.output, map.size, map.bounds).values);
        QVERIFY(Pixels(*page->Picture) == PictureOf(*then));
        QCOMPARE(page->PassBox->value(), pass);
        QCOMPARE(Curve()->Marker(), std::optional(pass));
        QCOMPARE(page->ShownPassNote->text(),
                 pass == 0 ? Text(texts::kShownStartNote) : Text(texts::kShownPassNote).arg(pass));
        QVERIFY(page->NowButton->isEnabled() && page->RestoreButton->isEnabled());
    }
    void CheckShowsNow() {
        LearningPage* page = Page();
        QCOMPARE(page->PickedPass(), std::nullopt);
        QCOMPARE(page->ShownPass(), std::nullopt);
        QVERIFY(page->Picture->ShowsLive() && page->Map->ShowsLive());
        QCOMPARE(Curve()->Marker(), std::nullopt);
        QCOMPARE(page->ShownPassNote->text(), Text(texts::kShownNowNote));
        QVERIFY(!page->NowButton->isEnabled() && !page->RestoreButton->isEnabled());
        QVERIFY(Pixels(*page->Picture) == PictureOf(*module));
    }
    // In the middle of the plot's height, where pass lies along it.
    QPoint At(int pass) const { return Curve()->PassPosition(pass); }

private slots:
    void initTestCase() { InstallFonts(); }

    void init() {
        module = std::make_unique<MainModule>();
        module->Random.Seed(2027);
        dialogs = std::make_unique<testing::ScriptedDialogs>();
        window = std::make_unique<MainWindow>(*module, *dialogs);
        port = std::make_unique<testing::PassTakingPort>(*window, *module);
        module->Window = port.get();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        files = std::make_unique<QTemporaryDir>();
        Open(DataSet::Study, "0,0\n0,1\n1,0\n1,1\n");
        Open(DataSet::Teach, "0\n1\n1\n0\n");
        module->WeightCoefficient = 2.0;
    }

    void cleanup() {
        window.reset();
        port.reset();
        module.reset();
    }

    // From a pass picked first (or from now), each way of picking reaches
    // the pass it should; the curve has the keyboard for the keys. A tenth
    // of the 40 passes is 4.
    void eachWayOfPickingShowsTheNetworkAfterThatPass_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("reached");
        QTest::newRow("box") << "box 17" << kNow << 17;
        QTest::newRow("box, the start") << "box 0" << 23 << 0;
        QTest::newRow("box, the last") << "box 40" << 3 << 40;
        QTest::newRow("click") << "click 25" << kNow << 25;
        QTest::newRow("click near the end") << "click 40" << 10 << 40;
        QTest::newRow("drag") << "drag 10 20 30" << kNow << 30;
        QTest::newRow("drag back") << "drag 30 12 5" << 36 << 5;
        QTest::newRow("drag beyond the right end") << "drag 35 38 beyond" << kNow << 40;
        QTest::newRow("Left from now") << "Left" << kNow << 39;
        QTest::newRow("Right from now stays now") << "Right" << kNow << kNow;
        QTest::newRow("Left") << "Left" << 17 << 16;
        QTest::newRow("Right") << "Right" << 17 << 18;
        QTest::newRow("Right at the last") << "Right" << 40 << 40;
        QTest::newRow("Left at the start") << "Left" << 0 << 0;
        QTest::newRow("Page Down") << "PageDown" << 20 << 16;
        QTest::newRow("Page Up") << "PageUp" << 20 << 24;
        QTest::newRow("Page Up to the last") << "PageUp" << 38 << 40;
        QTest::newRow("Page Down to the start") << "PageDown" << 2 << 0;
        QTest::newRow("Page Down from now") << "PageDown" << kNow << 36;
        QTest::newRow("Home") << "Home" << 20 << 0;
        QTest::newRow("End") << "End" << 20 << 40;
        QTest::newRow("End from now stays now") << "End" << kNow << kNow;
    }
    void eachWayOfPickingShowsTheNetworkAfterThatPass() {
        QFETCH(QString, way);
        QFETCH(int, from);
        QFETCH(int, reached);
        Run(kPasses);
        LearningPage* page = Page();
        QVERIFY(page->CanPick());
        QCOMPARE(Curve()->PickRange(), (LearningCurve::PassRange{0, kPasses}));
        QCOMPARE(page->PassBox->minimum(), 0);
        QCOMPARE(page->PassBox->maximum(), kPasses);
        CheckShowsNow();
        if (from != kNow) page->PickPass(from);
        const QStringList words = way.split(' ');
        if (words[0] == "box") {
            page->PassBox->setFocus();
            page->PassBox->selectAll();
            QTest::keyClicks(page->PassBox, words[1]);
            // Nothing is picked until the number is whole.
            QCOMPARE(page->PickedPass(), from == kNow ? std::nullopt : std::optional(from));
            QTest::keyClick(page->PassBox, Qt::Key_Return);
        } else if (words[0] == "click") {
            QTest::mouseClick(Plot(), Qt::LeftButton, {}, At(words[1].toInt()));
        } else if (words[0] == "drag") {
            QTest::mousePress(Plot(), Qt::LeftButton, {}, At(words[1].toInt()));
            CheckShows(words[1].toInt());
            // Along the way the views follow the marker.
            QTest::mouseMove(Plot(), At(words[2].toInt()));
            CheckShows(words[2].toInt());
            const QPoint end = words[3] == "beyond" ? QPoint(Plot()->width() - 1, At(0).y()) : At(words[3].toInt());
            QTest::mouseMove(Plot(), end);
            QTest::mouseRelease(Plot(), Qt::LeftButton, {}, end);
            // Released, a move picks nothing.
            QTest::mouseMove(Plot(), At(words[2].toInt()));
        } else {
            Curve()->setFocus();
            const Qt::Key key = way == "Left"       ? Qt::Key_Left
                                : way == "Right"    ? Qt::Key_Right
                                : way == "PageUp"   ? Qt::Key_PageUp
                                : way == "PageDown" ? Qt::Key_PageDown
                                : way == "Home"     ? Qt::Key_Home
                                                    : Qt::Key_End;
            QTest::keyClick(Curve(), key);
        }
        if (reached == kNow) {
            CheckShowsNow();
            QCOMPARE(page->PassBox->value(), kPasses);
        } else {
            CheckShows(reached);
        }
    }

    // The marker is drawn where the pass lies, over the lines; a press off
    // the plot (on the legend below it) picks nothing.
    void theMarkerStandsAtThePassPicked() {
        Run(kPasses);
        LearningPage* page = Page();
        page->PickPass(12);
        const QImage drawn = Pixels(*Plot());
        const QPoint at = At(12);
        QCOMPARE(drawn.pixelColor(at), QColor(20, 120, 60));
        QVERIFY(drawn.pixelColor(At(30)) != QColor(20, 120, 60));
        const QPoint legend(At(20).x(), Plot()->height() - 4);
        QCOMPARE(Curve()->PassAt(legend), std::nullopt);
        QTest::mouseClick(Plot(), Qt::LeftButton, {}, legend);
        CheckShows(12);
    }

    // 今 gives the network as it is now back to every view, and picking
    // goes on from there.
    void nowReturnsToTheNetworkAsItIs() {
        Run(kPasses);
        LearningPage* page = Page();
        page->PickPass(12);
        CheckShows(12);
        QCOMPARE(page->NowButton->accessibleName(), Text(texts::kNowButtonName));
        QCOMPARE(page->NowButton->toolTip(), Text(texts::kNowButtonName));
        QTest::mouseClick(page->NowButton, Qt::LeftButton);
        CheckShowsNow();
        QCOMPARE(page->PassBox->value(), kPasses);
        QTest::mouseClick(Plot(), Qt::LeftButton, {}, At(33));
        CheckShows(33);
        // Showing the page again shows it as it is now.
        window->SelectPage(kalimora::Page::Weights);
        window->SelectPage(kalimora::Page::Learning);
        CheckShowsNow();
    }

    // The weights and vectors become those after the pass; the layer and
    // weight pages show them; the record goes on from that pass as a new
    // series, the old one faint behind it, and nothing is offered to pick
    // until a pass of the new one has run. Then its passes go from that
    // pass on, the first of them the network restored.
    void restoringAPassSetsTheWeightsBackAndTrainingGoesOnFromIt() {
        Run(kPasses);
        LearningPage* page = Page();
        const std::size_t series = module->History.Series().size();
        page->PassBox->setValue(15);
        CheckShows(15);
        QTest::mouseClick(page->RestoreButton, Qt::LeftButton);
        QCOMPARE(testing::PassTakingPort::Difference(*module, *port->after.at(15)), std::string());
        QCOMPARE(window->StatusText(), Text(texts::kPassRestoredText).arg(15));
        QCOMPARE(module->History.Series().size(), series + 1);
        const LearningSeries* current = module->History.Current(CurrentSeriesKey(*module));
        QVERIFY(current != nullptr);
        QVERIFY(current->Points().empty());
        QCOMPARE(current->Passes(), 15);
        QCOMPARE(module->History.Series()[series - 1].Passes(), kPasses);
        CheckShowsNow();
        QVERIFY(!page->CanPick());
        QVERIFY(!page->PassBox->isEnabled());
        QCOMPARE(Curve()->ErrorPointCount(), 0);
        const auto* faint = qobject_cast<QLineSeries*>(Curve()->chart()->series().at(2));
        QVERIFY(faint != nullptr && faint->count() > 0);

        window->SelectPage(kalimora::Page::Weights);
        FlexGrid* weights = window->WeightMatricesPage()->MatrixInputHiddenWeightFlexGrid;
        const MainModule& then = *port->after.at(15);
        for (int h = 0; h <= module->MatrixHiddenUpper; ++h)
            for (int i = 0; i <= module->MatrixInputUpper; ++i)
                QCOMPARE(weights->TextAt(h + 1, i + 1),
                         QString::fromStdString(FormatValue(then.MatrixInputHiddenWeight[std::size_t(h)][std::size_t(i)])));
        window->SelectPage(kalimora::Page::Layers);
        FlexGrid* hidden = window->LayerValuesPage()->MatrixHiddenLayerFlexGrid;
        for (int h = 0; h <= module->MatrixHiddenUpper; ++h)
            QCOMPARE(hidden->TextAt(h + 1, 1),
                     QString::fromStdString(FormatValue(then.MatrixHiddenLayer[std::size_t(h)])));

        const auto restored = std::make_unique<MainModule>(*port->after.at(15));
        Run(5);
        current = module->History.Current(CurrentSeriesKey(*module));
        QCOMPARE(current->Points().front().pass, 16);
        QCOMPARE(current->Passes(), 20);
        QVERIFY(page->CanPick());
        QCOMPARE(Curve()->PickRange(), (LearningCurve::PassRange{15, 20}));
        port->after[15] = std::make_unique<MainModule>(*restored);
        for (int pass : {15, 18, 20}) {
            page->PickPass(pass);
            CheckShows(pass);
        }
        QCOMPARE(page->ShownPassNote->text(), Text(texts::kShownPassNote).arg(20));
    }

    // The picker is offered only where there are passes of the current
    // series to show: a pass picked before a run goes back to now when the
    // run starts, and no pass is picked meanwhile.
    void thePickerIsOfferedOnlyWhilePassesCanBeShown_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("offered");
        QTest::newRow("no run yet") << "nothing" << false;
        QTest::newRow("a run") << "run" << true;
        QTest::newRow("a run, then new weights") << "reset" << false;
        QTest::newRow("a run, then the files discarded") << "discard" << false;
        QTest::newRow("a run, then a new hidden size") << "size" << false;
        QTest::newRow("a run, then a backward step") << "step" << true;
        QTest::newRow("a run, then a pass restored") << "restore" << false;
        QTest::newRow("a run, during the next") << "during" << false;
    }
    void thePickerIsOfferedOnlyWhilePassesCanBeShown() {
        QFETCH(QString, after);
        QFETCH(bool, offered);
        LearningPage* page = Page();
        if (after != "nothing") Run(kPasses);
        page->PickPass(9);
        bool checkedInRun = false;
        if (after == "reset") window->MenuMatrixWeightReset()->trigger();
        if (after == "discard") window->MenuCloseFiles()->trigger();
        if (after == "size") {
            module->MatrixHiddenUpper = 3;
            ++module->NetworkGeneration;
        }
        if (after == "step") window->MenuBackwardCalculatioin()->trigger();
        if (after == "restore") QTest::mouseClick(page->RestoreButton, Qt::LeftButton);
        if (after == "during") {
            window->SelectPage(kalimora::Page::Learning);
            port->onYield = [&] {
                if (checkedInRun) return;
                checkedInRun = true;
                QCOMPARE(page->CanPick(), offered);
                QCOMPARE(page->PassBox->isEnabled(), offered);
                QCOMPARE(Curve()->PickRange().Empty(), !offered);
                QVERIFY(page->Picture->ShowsLive() && page->Map->ShowsLive());
                QCOMPARE(page->PickedPass(), std::nullopt);
                page->PickPass(3);
                QTest::mouseClick(Plot(), Qt::LeftButton, {}, At(3));
                QCOMPARE(page->PickedPass(), std::nullopt);
            };
            module->AutoStudyLoopUpper = 2;
            window->MenuAutoStudyStart()->trigger();
            QVERIFY(checkedInRun);
            if (QTest::currentTestFailed()) return;
            QCOMPARE(page->PickedPass(), std::nullopt);
            window->SelectPage(kalimora::Page::Weights);
            // After the run, there are passes to show again.
            offered = true;
        }
        // Shown again, whatever page shows now.
        window->SelectPage(kalimora::Page::Weights);
        window->SelectPage(kalimora::Page::Learning);
        QCOMPARE(page->CanPick(), offered);
        QCOMPARE(page->PassBox->isEnabled(), offered);
        QCOMPARE(Curve()->PickRange().Empty(), !offered);
        CheckShowsNow();
        page->PickPass(9);
        QCOMPARE(page->PickedPass(), offered ? std::optional(9) : std::nullopt);
        if (offered) CheckShows(9);
    }

    // Past the size of a pass that runs beside the window, a rebuild runs
    // there too, off the window's thread; picks and 今 that come meanwhile
    // only note what to show, and the latest is shown once it is done; a
    // restore given meanwhile waits for it and sets back the pass it was
    // given for. Short, it runs here.
    void aLongRebuildRunsBesideTheWindow_data() {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("besides");
        QTest::newRow("short") << false << "" << 20 << 0;
        QTest::newRow("long") << true << "" << 20 << 1;
        QTest::newRow("long, two more picks meanwhile") << true << "pick" << 33 << 2;
        QTest::newRow("long, now meanwhile") << true << "now" << kNow << 1;
        QTest::newRow("long, a restore meanwhile") << true << "restore" << kNow << 1;
    }
    void aLongRebuildRunsBesideTheWindow() {
        QFETCH(bool, slow);
        QFETCH(QString, meanwhile);
        QFETCH(int, shown);
        QFETCH(int, besides);
        // Room for a few key passes: pass 20 lies passes after the one before it.
        module->Engine.SetArchiveBudget(4 * (2 * 8 + 8 + 2 + 2 * 8 + 4) * sizeof(double));
        Run(kPasses);
        LearningPage* page = Page();
        QVERIFY(module->Engine.Archive().ReplayedPasses(20) > 0);
        module->Engine.SetBesideWindowWeights(slow ? 0 : INFINITY);
        const auto inner = page->runBeside;
        int calls = 0;
        bool offThread = true, restoreWaited = true;
        page->runBeside = [&](const std::function<void()>& work) {
            const bool first = calls++ == 0;
            if (first && meanwhile == "pick") {
                QTimer::singleShot(0, page, [&] {
                    page->PickPass(31);
                    QCOMPARE(page->ShownPass(), std::nullopt);
                    page->PickPass(33);
                });
            }
            if (first && meanwhile == "now") QTimer::singleShot(0, page->NowButton, &QToolButton::click);
            if (first && meanwhile == "restore") {
                QTimer::singleShot(0, page, [&] {
                    page->RestoreButton->click();
                    restoreWaited = !testing::PassTakingPort::Difference(*module, *port->after.at(20)).empty();
                });
            }
            const std::thread::id here = std::this_thread::get_id();
            inner([&] {
                offThread = offThread && std::this_thread::get_id() != here;
                work();
                // Long enough for the events above to come.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            });
        };
        page->PickPass(20);
        QCOMPARE(calls, besides);
        QVERIFY(offThread);
        QVERIFY(!page->Rebuilding());
        if (meanwhile == "restore") {
            QVERIFY(restoreWaited);
            QTRY_COMPARE(testing::PassTakingPort::Difference(*module, *port->after.at(20)), std::string());
            QCOMPARE(window->StatusText(), Text(texts::kPassRestoredText).arg(20));
        }
        if (shown == kNow)
            CheckShowsNow();
        else
            CheckShows(shown);
    }

    // Without two inputs there are no maps, and the network shown keeps no
    // copy of the data, which may be large; with two, the map's rows are the
    // data's, as on the network as it is now.
    void theNetworkShownHoldsTheDataOnlyForTheMaps() {
        Run(10);
        LearningPage* page = Page();
        page->PickPass(4);
        CheckShows(4);
        const std::vector<MapRow> rows = MapRows(*port->Network(4), 0), shown = page->Map->Rows();
        QCOMPARE(shown.size(), std::size_t(4));
        QVERIFY(std::equal(rows.begin(), rows.end(), shown.begin(), shown.end(), [](const MapRow& a, const MapRow& b) {
            return a.input == b.input && a.taught == b.taught && a.high == b.high && a.right == b.right;
        }));
        QCOMPARE(page->Picture->Shown().MatrixStudyData.Values, module->MatrixStudyData.Values);
        Open(DataSet::Study, "0,0,1\n0,1,1\n1,0,0\n1,1,0\n");
        Run(10);
        page->PickPass(4);
        CheckShows(4);
        const MainModule& shownThen = page->Picture->Shown();
        QVERIFY(!shownThen.StudyDataLoaded && !shownThen.TeachDataLoaded);
        QVERIFY(shownThen.MatrixStudyData.Values.size() <= 1 && shownThen.MatrixTeachData.Values.size() <= 1);
        QVERIFY(!page->Map->isVisible());
    }

    // Over the whole page the picture says which pass it shows in its own
    // notes, and the map in its chooser's row, its square as large as before.
    void anEnlargedViewSaysWhichPassItShows() {
        Run(kPasses);
        LearningPage* page = Page();
        page->PickPass(7);
        const QString line = Text(texts::kShownPassNote).arg(7);
        QVERIFY(!page->PictureNote->text().contains(line));
        page->Enlarge(LearningPage::View::Picture);
        QVERIFY(page->PictureNote->text().startsWith(line));
        page->Enlarge(LearningPage::View::Map);
        QVERIFY(!page->PictureNote->text().contains(line));
        QVERIFY(page->ShownPassNote->isVisible());
        QCOMPARE(page->ShownPassNote->text(), line);
        QCOMPARE(page->ShownPassNote->geometry().center().y(), page->MapOutputBox->geometry().center().y());
        QVERIFY(page->Map->PlotRect().width() >= 400);
        page->Restore();
        QVERIFY(page->ShownPassNote->geometry().top() > page->Map->geometry().bottom());
        CheckShows(7);
    }
};

QTEST_MAIN(PassPickerTest)
#include "pass_picker_test.moc"
