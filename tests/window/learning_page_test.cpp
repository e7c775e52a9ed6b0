// The learning page: the error axis stays finite and above zero whatever the
// record holds, the page paints after passes whose error the record could not
// hold, the log switch moves the error onto the other axis, and the curve's
// tip stays while the pointer rests on it.
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/learning_history.h"
#include "scripted_dialogs.h"
#include "window/fonts.h"
#include "window/learning_page.h"
#include "window/main_window.h"
#include "window/texts.h"

using namespace kalimora;

namespace {

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

bool FiniteAboveZero(double x) { return std::isfinite(x) && x > 0; }

// A pass as the record keeps it.
struct Pass {
    double error;
    bool finite;
};

}  // namespace

Q_DECLARE_METATYPE(Pass)

class LearningPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainModule> module;
    std::unique_ptr<testing::ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTemporaryDir> files;

    void Open(DataSet set, const QByteArray& text) {
        const QString path = files->filePath(set == DataSet::Study ? "study.csv" : "teach.csv");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write a test file");
        file.write(text);
        file.close();
        dialogs->openAnswers.push_back(path);
        (set == DataSet::Study ? window->MenuOpenStudyData : window->MenuOpenTeachData)->trigger();
    }
    LearningCurve* Curve() const { return window->LearningProgressPage->Curve; }
    QLineSeries* ErrorSeries() const { return qobject_cast<QLineSeries*>(Curve()->chart()->series().front()); }
    // The error axis the error series hangs on, and its range.
    QAbstractAxis* ErrorAxis() const {
        const QList<QAbstractAxis*> axes = ErrorSeries()->attachedAxes();
        for (QAbstractAxis* axis : axes)
            if (axis->orientation() == Qt::Vertical) return axis;
        return nullptr;
    }
    static std::pair<double, double> RangeOf(const QAbstractAxis* axis) {
        if (const auto* log = qobject_cast<const QLogValueAxis*>(axis)) return {log->min(), log->max()};
        const auto* linear = qobject_cast<const QValueAxis*>(axis);
        return {linear->min(), linear->max()};
    }
    // Shows the learning page, on both scales, and paints it.
    void ShowAndPaint() {
        window->SelectPage(Page::Learning);
        for (bool log : {true, false, true}) {
            window->LearningProgressPage->LogScaleBox->setChecked(log);
            QVERIFY(!window->grab().isNull());
            const auto [low, high] = RangeOf(ErrorAxis());
            QVERIFY2(log ? FiniteAboveZero(low) : std::isfinite(low), qPrintable(QString::number(low)));
            QVERIFY2(FiniteAboveZero(high) && low < high, qPrintable(QString::number(high)));
        }
    }

private slots:
    void initTestCase() { InstallFonts(); }

    void init() {
        module = std::make_unique<MainModule>();
        module->Random.Seed(2027);
        dialogs = std::make_unique<testing::ScriptedDialogs>();
        window = std::make_unique<MainWindow>(*module, *dialogs);
        window->show();
        files = std::make_unique<QTemporaryDir>();
    }

    void cleanup() {
        window.reset();
        module.reset();
    }

    void errorAxisRangeIsFiniteAndAboveZero_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::newRow("one decade") << 0.2 << 0.75 << 0.1 << 1.0;
        QTest::newRow("a power of ten alone") << 1.0 << 1.0 << 1.0 << 10.0;
        QTest::newRow("several decades") << 3e-5 << 42.0 << 1e-5 << 100.0;
        QTest::newRow("no error above zero") << double(INFINITY) << 0.0 << 1e-3 << 1.0;
        QTest::newRow("near the largest double") << 5e307 << 1.6e308 << 1e307 << 1e308;
        QTest::newRow("the largest double alone") << kMax << kMax << 1e307 << 1e308;
        QTest::newRow("a subnormal error") << kTiny << 1.0 << 1e-307 << 1.0;
        QTest::newRow("an infinity") << 1.0 << double(INFINITY) << 1.0 << 10.0;
        QTest::newRow("not a number") << double(NAN) << double(NAN) << 1e-3 << 1.0;
    }
    void errorAxisRangeIsFiniteAndAboveZero() {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, bottom);
        QFETCH(double, top);
        const ErrorAxisRange range = ErrorAxisRangeFor(low, high);
        QCOMPARE(range.logBottom, bottom);
        QCOMPARE(range.logTop, top);
        QVERIFY(FiniteAboveZero(range.linearTop));
        QVERIFY(!std::isfinite(high) || !(high > 0) || range.linearTop >= high);
    }

    // Every row's error (5e307) is finite and their sum is not: the pass is
    // marked as one whose value was not finite, and the page paints.
    void aPassWhoseErrorSumOverflowsIsMarkedAndThePagePaints() {
        Open(DataSet::Study, "1,0\n0,1\n1,1\n0,0\n");
        Open(DataSet::Teach, "1e154\n1e154\n1e154\n1e154\n");
        window->MenuAutoStudyStart->trigger();
        const LearningSeries* series = module->History.Current(CurrentSeriesKey(*module));
        QVERIFY(series != nullptr);
        QCOMPARE(series->Passes(), 100);
        QCOMPARE(series->NotFinitePasses(), 100);
        ShowAndPaint();
        QCOMPARE(Curve()->ErrorPointCount(), 0);
    }

    // The record as a run can leave it, around the passes it marks.
    void thePageKeepsItsAxesFiniteWhateverThePassesHold_data() {
        QTest::addColumn<QList<Pass>>("passes");
        QTest::newRow("every pass marked") << QList<Pass>{{0, false}, {0, false}, {0, false}};
        QTest::newRow("marked first") << QList<Pass>{{0, false}, {0.5, true}, {0.25, true}};
        QTest::newRow("marked last") << QList<Pass>{{0.5, true}, {0.25, true}, {0, false}};
        QTest::newRow("marked between") << QList<Pass>{{0.5, true}, {0, false}, {0.25, true}, {0, false}};
        QTest::newRow("marked beside zero errors") << QList<Pass>{{0, true}, {0, false}, {0, true}};
        QTest::newRow("marked beside the largest double") << QList<Pass>{{kMax, true}, {0, false}, {kMax, true}};
        QTest::newRow("marked beside a subnormal") << QList<Pass>{{kTiny, true}, {0, false}, {1e300, true}};
        QTest::newRow("one marked pass") << QList<Pass>{{0, false}};
    }
    void thePageKeepsItsAxesFiniteWhateverThePassesHold() {
        QFETCH(QList<Pass>, passes);
        const SeriesKey key = CurrentSeriesKey(*module);
        for (const Pass& pass : passes) {
            PassTally tally;
            tally.error = pass.error;
            tally.finite = pass.finite;
            module->History.Record(key, 4, tally);
        }
        ShowAndPaint();
        // An earlier series behind the same ones: a size change starts a new one.
        module->MatrixHiddenUpper = 3;
        const SeriesKey next = CurrentSeriesKey(*module);
        PassTally clean;
        clean.error = 0.5;
        module->History.Record(next, 4, clean);
        ShowAndPaint();
    }

    // The switch's sense: ticked, the error and the earlier series hang on
    // the log axis; unticked, on the linear one; and back.
    void theLogSwitchMovesTheErrorOntoTheOtherAxis() {
        window->SelectPage(Page::Learning);
        QCheckBox* box = window->LearningProgressPage->LogScaleBox;
        QVERIFY(box->isChecked());
        for (bool log : {true, false, true, false}) {
            box->setChecked(log);
            QCOMPARE(Curve()->LogScale(), log);
            const QList<QAbstractSeries*> all = Curve()->chart()->series();
            for (qsizetype k = 0; k < all.size(); ++k) {
                if (k == 1) continue;  // the right rows, on an axis of their own
                QAbstractSeries* series = all[k];
                int logAxes = 0, linearAxes = 0;
                for (QAbstractAxis* axis : series->attachedAxes()) {
                    if (axis->orientation() != Qt::Vertical) continue;
                    logAxes += axis->type() == QAbstractAxis::AxisTypeLogValue;
                    linearAxes += axis->type() == QAbstractAxis::AxisTypeValue;
                }
                QCOMPARE(logAxes, log ? 1 : 0);
                QCOMPARE(linearAxes, log ? 0 : 1);
            }
        }
    }

    // The tip of a pass shows while the pointer moves and stays when the
    // pointer comes to rest, when the window asks for the tip of the place.
    void theCurvesTipStaysWhileThePointerRests() {
        const SeriesKey key = CurrentSeriesKey(*module);
        for (double error : {0.8, 0.4, 0.2, 0.1}) {
            PassTally tally;
            tally.error = error;
            tally.rightRows = 2;
            module->History.Record(key, 4, tally);
        }
        window->SelectPage(Page::Learning);
        QApplication::processEvents();
        QWidget* viewport = Curve()->viewport();
        const QPointF onCurve = Curve()->mapFromScene(
            Curve()->chart()->mapToPosition(QPointF(2, 0.4), ErrorSeries()));
        const QPoint at = onCurve.toPoint();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, {}, {});
        QApplication::sendEvent(viewport, &move);
        const QString tip = QString::fromUtf8(texts::kCurveTip).arg(2).arg(QStringLiteral("0.4")).arg(2).arg(4);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tip);
        QHelpEvent rest(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &rest);
        QTest::qWait(600);  // a tip asked to hide goes 300 ms later
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tip);
        // Off the plot there is nothing to tell.
        QHelpEvent outside(QEvent::ToolTip, QPoint(1, 1), viewport->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(viewport, &outside);
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

QTEST_MAIN(LearningPageTest)
#include "learning_page_test.moc"
