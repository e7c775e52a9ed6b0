// Going back to a pass with the user's own hands, through a real X server
// (xdotool): the marker dragged along the curve, a click on it, the keys on
// it, a number typed in the box and a click on この時点の重みに戻す. The
// picture and the map show the network each pass left, to the last bit, and
// the restore sets the weights back to it; whether the rebuilds run on the
// window's thread or beside it, when the pointer's and the keys' events come
// while they run.
#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/training/pass_archive.h"
#include "support/pass_taking_port.h"
#include "window/controls/dialogs.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/texts.h"

using namespace kalimora;

namespace {

constexpr int kPasses = 60;

void Xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    if (std::system(command.c_str()) != 0) qWarning("%s failed", command.c_str());
}

std::string Place(QPoint global) { return std::to_string(global.x()) + " " + std::to_string(global.y()); }

DataMatrix Matrix(int columns, std::initializer_list<double> values) {
    DataMatrix m;
    m.Values.assign(values);
    m.ColumnUpper = static_cast<Index16>(columns - 1);
    m.RowUpper = static_cast<Index16>(m.Values.size() / std::size_t(columns) - 1);
    return m;
}

}  // namespace

class PassPickerXTest : public QObject {
    Q_OBJECT

    QtDialogs dialogs{QString::fromUtf8(texts::kStopRunButtonText)};
    std::unique_ptr<MainModule> module;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<testing::PassTakingPort> port;

    LearningPage* Page() const { return window->LearningProgressPage(); }
    QPoint OnCurve(int pass) const {
        return Page()->Curve->viewport()->mapToGlobal(Page()->Curve->PassPosition(pass));
    }
    static QPoint Middle(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

    // The views show the network after pass, once the events have come.
    void CheckShows(int pass) {
        QTRY_COMPARE(Page()->ShownPass(), std::optional(pass));
        QCOMPARE(Page()->PickedPass(), std::optional(pass));
        const MainModule& taken = *port->after.at(pass);
        QCOMPARE(testing::PassTakingPort::Difference(Page()->Picture->Shown(), taken), std::string());
        QCOMPARE(testing::PassTakingPort::Difference(Page()->Map->Shown(), taken), std::string());
        const std::unique_ptr<MainModule> then = port->Network(pass);
        const DecisionMap& map = Page()->Map->Map();
        QVERIFY(map.values == ComputeDecisionMap(*then, map.output, map.size, map.bounds).values);
        QCOMPARE(Page()->ShownPassNote->text(), QString::fromUtf8(texts::kShownPassNote).arg(pass));
    }

private slots:
    void initTestCase() {
        InstallFonts();
        QVERIFY(QGuiApplication::platformName() == QStringLiteral("xcb"));
    }

    void init() {
        module = std::make_unique<MainModule>();
        module->Random.Seed(31);
        window = std::make_unique<MainWindow>(*module, dialogs);
        port = std::make_unique<testing::PassTakingPort>(*window, *module);
        module->Window = port.get();
        InstallDataSet(*module, DataSet::Study, Matrix(2, {0, 0, 0, 1, 1, 0, 1, 1}));
        InstallDataSet(*module, DataSet::Teach, Matrix(1, {0, 1, 1, 0}));
        module->MatrixHiddenUpper = 5;
        module->AutoStudyLoopUpper = kPasses - 1;
        module->WeightCoefficient = 2.0;
        // Key passes far apart: most passes are rebuilt from passes before them.
        module->Engine.SetArchiveBudget(4 * (2 * 6 + 6 + 2 + 2 * 6 + 4) * sizeof(double));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        port->Take();
        window->MenuAutoStudyStart()->trigger();
        window->SelectPage(kalimora::Page::Learning);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(Page()->CanPick());
    }

    void cleanup() {
        window.reset();
        port.reset();
        module.reset();
    }

    void theHandsGoBackToAPassAndItsWeights_data() {
        QTest::addColumn<bool>("beside");
        QTest::newRow("rebuilt on the window's thread") << false;
        QTest::newRow("rebuilt beside the window") << true;
    }
    void theHandsGoBackToAPassAndItsWeights() {
        QFETCH(bool, beside);
        module->Engine.SetBesideWindowWeights(beside ? 0 : INFINITY);
        int besides = 0;
        const auto inner = Page()->runBeside;
        Page()->runBeside = [&](const std::function<void()>& work) {
            ++besides;
            inner(work);
        };

        // The marker taken along the curve and let go, the views following it.
        Xdotool("mousemove --sync " + Place(OnCurve(12)) + " mousedown 1");
        CheckShows(12);
        for (int pass : {20, 31, 44}) {
            Xdotool("mousemove --sync " + Place(OnCurve(pass)));
            CheckShows(pass);
        }
        Xdotool("mouseup 1");
        // Let go, the pointer moves on without picking.
        Xdotool("mousemove --sync " + Place(OnCurve(50)));
        QTest::qWait(100);
        CheckShows(44);

        // A click, then the keys while the curve has the keyboard.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        Xdotool("mousemove --sync " + Place(OnCurve(25)) + " click 1");
        CheckShows(25);
        QTRY_VERIFY(Page()->Curve->hasFocus());
        Xdotool("key Left");
        CheckShows(24);
        Xdotool("key Right Right");
        CheckShows(26);
        Xdotool("key Page_Down");
        CheckShows(20);  // a tenth of 60 passes
        Xdotool("key Page_Up Page_Up");
        CheckShows(32);

        // A number typed in the box, whole when Enter comes.
        Xdotool("mousemove --sync " + Place(Middle(Page()->PassBox)) + " click 1");
        QTRY_VERIFY(Page()->PassBox->hasFocus());
        Xdotool("key ctrl+a type 9");
        Xdotool("key Return");
        CheckShows(9);
        if (beside) QVERIFY(besides > 0);
        else QCOMPARE(besides, 0);

        // Back to now, and again to pass 9; then its weights restored.
        Xdotool("mousemove --sync " + Place(Middle(Page()->NowButton)) + " click 1");
        QTRY_COMPARE(Page()->ShownPass(), std::nullopt);
        QVERIFY(Page()->Picture->ShowsLive());
        Page()->PassBox->setFocus();
        Xdotool("key ctrl+a type 9");
        Xdotool("key Return");
        CheckShows(9);
        const std::size_t series = module->History.Series().size();
        Xdotool("mousemove --sync " + Place(Middle(Page()->RestoreButton)) + " click 1");
        QTRY_COMPARE(testing::PassTakingPort::Difference(*module, *port->after.at(9)), std::string());
        QCOMPARE(module->History.Series().size(), series + 1);
        QTRY_COMPARE(Page()->ShownPass(), std::nullopt);
        QVERIFY(!Page()->CanPick());
        QCOMPARE(window->StatusText(), QString::fromUtf8(texts::kPassRestoredText).arg(9));

        // Training goes on from there, and its first pass is the one restored.
        const auto restored = std::make_unique<MainModule>(*port->after.at(9));
        module->AutoStudyLoopUpper = 9;
        window->MenuAutoStudyStart()->trigger();
        window->SelectPage(kalimora::Page::Learning);
        QCOMPARE(module->History.Series().back().Passes(), 19);
        QCOMPARE(Page()->Curve->PickRange(), (LearningCurve::PassRange{9, 19}));
        port->after[9] = std::make_unique<MainModule>(*restored);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        Xdotool("mousemove --sync " + Place(OnCurve(15)) + " click 1");
        CheckShows(15);
        QTRY_VERIFY(Page()->Curve->hasFocus());
        Xdotool("key Home");
        QTRY_COMPARE(Page()->ShownPass(), std::optional(9));
        QCOMPARE(testing::PassTakingPort::Difference(Page()->Picture->Shown(), *restored), std::string());
    }
};

QTEST_MAIN(PassPickerXTest)
#include "pass_picker_x_test.moc"
