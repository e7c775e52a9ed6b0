// The learning page: the error axis stays finite and above zero whatever the
// record holds, the page paints after passes whose error the record could not
// hold, the log switch moves the error onto the other axis, and the curve's
// tip stays while the pointer rests on it. The parts that need no painting:
// what the axes hold and their ticks, which connections the picture draws,
// the map's contour. What the axes and the line under the curve read, and
// what a screen reader finds on the page.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsTextItem>
#include <QHelpEvent>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/activation.h"
#include "engine/learning_history.h"
#include "engine/weights.h"
#include "scripted_dialogs.h"
#include "window_test.h"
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
    int rows = 4;  // fewer when the stop command ended it
};

// A weight by the int indices the picture's links hold.
double& At(WeightMatrix& matrix, int receiving, int sending) {
    return matrix[std::size_t(receiving)][std::size_t(sending)];
}

// A series of the given passes, on rows rows.
LearningSeries SeriesOf(const QList<Pass>& passes, int rows) {
    LearningSeries series(SeriesKey{}, rows);
    for (const Pass& pass : passes) {
        PassTally tally;
        tally.error = pass.error;
        tally.finite = pass.finite;
        series.Append(tally);
    }
    return series;
}

// A map of size x size points, row by row, input 2 going up the rows; its
// points at -0.5 and on in steps of 2 / size on both axes.
DecisionMap MapOf(int size, std::vector<double> values) {
    DecisionMap map;
    map.size = size;
    map.bounds = MapBounds{-0.5 - 1.0 / size, -0.5 - 1.0 / size, 2.0};
    map.values = std::move(values);
    return map;
}

// A segment with its ends in a fixed order, so that segments compare
// whichever way round they were made.
std::pair<QPointF, QPointF> Ends(const QLineF& line) {
    const auto before = [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); };
    return before(line.p1(), line.p2()) ? std::pair{line.p1(), line.p2()} : std::pair{line.p2(), line.p1()};
}

}  // namespace

Q_DECLARE_METATYPE(Pass)
Q_DECLARE_METATYPE(QList<QLineF>)
Q_DECLARE_METATYPE(DecisionMap)
Q_DECLARE_METATYPE(MapBounds)
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(QList<double>)
Q_DECLARE_METATYPE(QList<bool>)

class LearningPageTest : public testing::WindowTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;

    void Open(DataSet set, const QByteArray& text) { testing::OpenDataText(*window, *dialogs, *files, set, text); }
    LearningCurve* Curve() const { return window->LearningProgressPage()->Curve; }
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
    // The labels the chart shows beside its plot on one side, from the low
    // end of the axis to the high one: not the titles, nor the legend's names.
    QStringList LabelsShown(Qt::Alignment side) const {
        const QStringList names = {texts::kErrorSeriesName, texts::kRightRowsSeriesName, texts::kEarlierSeriesName,
                                   texts::kPassAxisTitle};
        const QRectF plot = Curve()->chart()->plotArea();
        std::vector<std::pair<qreal, QString>> found;
        for (QGraphicsItem* item : Curve()->scene()->items()) {
            const auto* label = dynamic_cast<QGraphicsTextItem*>(item);
            if (!label || !label->isVisible()) continue;
            const QString text = label->toPlainText();
            if (text.isEmpty() || names.contains(text)) continue;
            const QPointF at = label->sceneBoundingRect().center();
            const bool beside = at.y() <= plot.bottom() + 4;
            if (side == Qt::AlignLeft && beside && at.x() < plot.left()) found.emplace_back(-at.y(), text);
            if (side == Qt::AlignRight && beside && at.x() > plot.right()) found.emplace_back(-at.y(), text);
            if (side == Qt::AlignBottom && !beside) found.emplace_back(at.x(), text);
        }
        std::sort(found.begin(), found.end());
        QStringList labels;
        for (const auto& [where, text] : found) labels << text;
        return labels;
    }
    // Every widget of the page with its place and whether it shows.
    using Layout = std::vector<std::tuple<QWidget*, QRect, bool>>;
    static Layout LayoutOf(QWidget* page) {
        Layout layout;
        for (QWidget* w : page->findChildren<QWidget*>())
            layout.emplace_back(w, w->isVisible() ? w->geometry() : QRect(), w->isVisible());
        return layout;
    }
    // The learning page shown in the active window, with two inputs and two outputs.
    LearningPage* ShowPageOfTwoOutputs() {
        Open(DataSet::Study, "0,0\n0,1\n1,0\n1,1\n");
        Open(DataSet::Teach, "0,1\n1,0\n1,0\n0,1\n");
        window->SelectPage(Page::Learning);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) qWarning("the window is not active");
        QApplication::processEvents();
        return window->LearningProgressPage();
    }
    // Enlarges a view, or puts it back, one of the ways a user can.
    static void Toggle(LearningPage* page, LearningPage::View view, const QString& way) {
        QWidget* shown = page->ViewWidget(view);
        if (way == "button") {
            QTest::mouseClick(page->EnlargeButtons[std::size_t(view)], Qt::LeftButton);
        } else if (way == "key") {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page->window(),
                            Qt::Key(Qt::Key_1 + int(view)), Qt::ControlModifier);
        } else if (way == "double-click") {
            // Off the neurons: the picture's top left corner is its ground.
            QWidget* target = view == LearningPage::View::Curve ? page->Curve->viewport() : shown;
            QTest::mouseDClick(target, Qt::LeftButton, {},
                               view == LearningPage::View::Picture ? QPoint(3, 3) : target->rect().center());
        } else if (way == "enter") {
            shown->setFocus();
            QTest::keyClick(shown, Qt::Key_Return);
        } else if (way == "esc") {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown, Qt::Key_Escape);
        }
    }

    // Shows the learning page, on both scales, and paints it.
    void ShowAndPaint() {
        window->SelectPage(Page::Learning);
        for (bool log : {true, false, true}) {
            window->LearningProgressPage()->LogScaleBox->setChecked(log);
            QVERIFY(!window->grab().isNull());
            const auto [low, high] = RangeOf(ErrorAxis());
            QVERIFY2(log ? FiniteAboveZero(low) : std::isfinite(low), qPrintable(QString::number(low)));
            QVERIFY2(FiniteAboveZero(high) && low < high, qPrintable(QString::number(high)));
        }
    }

private slots:
    void initTestCase() { InstallFonts(); }

    void init() {
        OpenWindow(2027);
        files = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { CloseWindow(); }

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

    // A line of the curve: every finite pass while there are few; of many,
    // per bucket its first, lowest and highest and the latest, each once, in
    // order; and where three in a row are level, the two ends only.
    void aLineDrawsFewPointsInTheShapeOfItsPasses_data() {
        QTest::addColumn<QList<double>>("values");  // one a pass; NaN for one not finite
        QTest::addColumn<int>("most");
        QTest::addColumn<QList<QPointF>>("drawn");
        const double nan = NAN;
        QTest::newRow("few") << QList<double>{0.5, 0.25, 0.125} << 800
                             << QList<QPointF>{{1, 0.5}, {2, 0.25}, {3, 0.125}};
        QTest::newRow("not finite left out")
            << QList<double>{0.5, nan, 0.125, nan} << 800 << QList<QPointF>{{1, 0.5}, {3, 0.125}};
        QTest::newRow("level stretches by their ends")
            << QList<double>{2, 2, 2, 3, 3, 3, 3, 1, 1} << 800
            << QList<QPointF>{{1, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 1}, {9, 1}};
        QTest::newRow("level all through") << QList<double>{4, 4, 4, 4, 4} << 800 << QList<QPointF>{{1, 4}, {5, 4}};
        QTest::newRow("two of a level stay") << QList<double>{1, 1, 2} << 800 << QList<QPointF>{{1, 1}, {2, 1}, {3, 2}};
        QTest::newRow("level across a pass not finite")
            << QList<double>{2, 2, nan, 2, 5} << 800 << QList<QPointF>{{1, 2}, {4, 2}, {5, 5}};
        // Buckets of four: first, lowest and highest of each, in order, and the latest.
        QTest::newRow("buckets") << QList<double>{5, 9, 1, 3, 4, 4, 8, 2, 7, 6} << 9
                                 << QList<QPointF>{{1, 5}, {2, 9}, {3, 1}, {5, 4}, {7, 8}, {8, 2}, {9, 7}, {10, 6}};
        QTest::newRow("buckets, the latest the last of one")
            << QList<double>{3, 1, 2, 4, 0, 5, 6, 6} << 6
            << QList<QPointF>{{1, 3}, {2, 1}, {4, 4}, {5, 0}, {7, 6}, {8, 6}};
    }
    void aLineDrawsFewPointsInTheShapeOfItsPasses() {
        QFETCH(QList<double>, values);
        QFETCH(int, most);
        QFETCH(QList<QPointF>, drawn);
        std::vector<HistoryPoint> points;
        for (double v : values) points.push_back({int(points.size()) + 1, v, 0, !std::isnan(v)});
        const auto error = [](const HistoryPoint& p) { return p.error; };
        const QList<QPointF> got = LinePoints(points, error, std::size_t(most));
        QCOMPARE(got, drawn);
    }

    // A long series of 20,000 passes, at most most points: each a real pass,
    // in order, the first, the latest, the lowest and the highest among them.
    void aLongLineKeepsItsEndsAndExtremes() {
        std::vector<HistoryPoint> points;
        for (int pass = 1; pass <= 20000; ++pass)
            points.push_back({pass, 1.0 / pass + 0.05 * std::sin(pass * 0.37) + (pass == 12345 ? 3 : 0), 0, true});
        const auto error = [](const HistoryPoint& p) { return p.error; };
        for (const std::size_t most : {std::size_t(150), std::size_t(351), std::size_t(3000)}) {
            const QList<QPointF> got = LinePoints(points, error, most);
            QVERIFY2(std::size_t(got.size()) <= most + 1 && std::size_t(got.size()) >= most / 2,
                     qPrintable(QString::number(got.size())));
            QCOMPARE(got.front().x(), 1.0);
            QCOMPARE(got.back().x(), 20000.0);
            for (qsizetype k = 0; k < got.size(); ++k) {
                const HistoryPoint& p = points[std::size_t(got[k].x()) - 1];
                QCOMPARE(got[k].y(), p.error);
                if (k > 0) QVERIFY(got[k - 1].x() < got[k].x());
            }
            const auto [low, high] =
                std::minmax_element(points.begin(), points.end(), [](auto& a, auto& b) { return a.error < b.error; });
            QVERIFY(got.contains(QPointF(low->pass, low->error)));
            QVERIFY(got.contains(QPointF(high->pass, high->error)));
        }
    }

    // The time to a run's next live redraw: a hundred times what the last
    // one took, at least 100 ms and at most a second.
    void liveRedrawsTakeAHundredthOfTheRun_data() {
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("interval");
        QTest::newRow("free") << 0.0 << 100.0;
        QTest::newRow("cheap") << 0.5 << 100.0;
        QTest::newRow("at the least") << 1.0 << 100.0;
        QTest::newRow("dear") << 2.5 << 250.0;
        QTest::newRow("at the most") << 10.0 << 1000.0;
        QTest::newRow("dearer still") << 80.0 << 1000.0;
        QTest::newRow("not a time") << double(NAN) << 100.0;
        QTest::newRow("backwards") << -3.0 << 100.0;
    }
    void liveRedrawsTakeAHundredthOfTheRun() {
        QFETCH(double, cost);
        QFETCH(double, interval);
        QCOMPARE(LiveRedrawInterval(cost), interval);
    }

    // Zero errors have no place on a log axis and passes that were not
    // finite none at all: neither sets the lowest error; the rows are the
    // current series', else the newest earlier one's.
    void theCurveHoldsEverySeriesItDraws() {
        const LearningSeries current = SeriesOf({{0.5, true}, {0, true}, {1e300, false}, {0.02, true}}, 4);
        const LearningSeries older = SeriesOf({{3, true}, {0.25, true}, {0, false}, {0.1, true}, {0.05, true}}, 6);
        const LearningSeries zeros = SeriesOf({{0, true}, {0, false}}, 2);

        CurveExtent extent = CurveExtentOf(&current, {&older});
        QCOMPARE(extent.low, 0.02);
        QCOMPARE(extent.high, 3.0);
        QCOMPARE(extent.passes, 5);
        QCOMPARE(extent.rows, 4);

        extent = CurveExtentOf(nullptr, {&zeros, &older});
        QCOMPARE(extent.low, 0.05);
        QCOMPARE(extent.rows, 2);

        extent = CurveExtentOf(&zeros, {});
        QCOMPARE(extent.low, double(INFINITY));
        QCOMPARE(extent.high, 0.0);
        QCOMPARE(extent.passes, 2);

        extent = CurveExtentOf(nullptr, {});
        QCOMPARE(extent.passes, 1);
        QCOMPARE(extent.rows, 1);
    }

    // The earlier series are the newest first, never the current one, at
    // most as many as there are lines for them.
    void theEarlierSeriesAreTheNewestBeforeTheCurrentOne() {
        LearningHistory history;
        PassTally tally;
        for (int hidden = 1; hidden <= 4; ++hidden) {
            module->MatrixHiddenUpper = Index16(hidden);
            history.Record(CurrentSeriesKey(*module), 4, tally);
        }
        const auto& all = history.Series();
        QCOMPARE(all.size(), std::size_t(4));
        const LearningSeries* current = &all[2];
        QCOMPARE(EarlierSeries(history, current, 8), (std::vector<const LearningSeries*>{&all[3], &all[1], &all[0]}));
        QCOMPARE(EarlierSeries(history, current, 2), (std::vector<const LearningSeries*>{&all[3], &all[1]}));
        QCOMPARE(EarlierSeries(history, nullptr, 8).size(), std::size_t(4));
    }

    // Every connection while the layers are small, or while a thin picture's
    // neurons have no more than their strongest few, and always the weakest
    // first so that the strongest are drawn on top (the thin pictures' own
    // choice in network_picture_test).
    void thePictureDrawsTheStrongestConnectionsOnTop_data() {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<bool>("thin");
        QTest::addColumn<int>("drawn");
        QTest::newRow("small") << 2 << 3 << 1 << false << 2 * 3 + 3 * 1;
        QTest::newRow("at the limit of few") << 30 << 5 << 5 << false << 30 * 5 + 5 * 5;
        QTest::newRow("thin with few connections") << 31 << 2 << 1 << true << 31 * 2 + 2 * 1;
    }
    void thePictureDrawsTheStrongestConnectionsOnTop() {
        QFETCH(int, inputs);
        QFETCH(int, hidden);
        QFETCH(int, outputs);
        QFETCH(bool, thin);
        QFETCH(int, drawn);
        WeightMatrix inputHidden, hiddenOutput;
        std::vector<double> strengths;
        // Distinct strengths in no order, of both signs.
        const auto weight = [](int a, int b) {
            return ((a * 7919 + b * 104729) % 100003) * ((a + b) % 2 ? -1e-3 : 1e-3);
        };
        for (int h = 0; h < hidden; ++h)
            for (int i = 0; i < inputs; ++i) strengths.push_back(std::fabs(At(inputHidden, h, i) = weight(h, i)));
        for (int o = 0; o < outputs; ++o)
            for (int h = 0; h < hidden; ++h)
                strengths.push_back(std::fabs(At(hiddenOutput, o, h) = weight(o + 300, h)));
        QCOMPARE(ThinPicture(inputs, hidden, outputs), thin);
        const std::vector<PictureLink> links = LinksToDraw(inputs, hidden, outputs, inputHidden, hiddenOutput);
        QCOMPARE(int(links.size()), drawn);
        QVERIFY(std::is_sorted(links.begin(), links.end(), [](const PictureLink& a, const PictureLink& b) {
            return std::fabs(a.weight) < std::fabs(b.weight);
        }));
        // None left out is stronger than the weakest drawn.
        std::sort(strengths.begin(), strengths.end());
        QCOMPARE(std::fabs(links.front().weight), strengths[strengths.size() - links.size()]);
        for (const PictureLink& l : links) {
            const bool first = l.link == WeightLink::InputHidden;
            QVERIFY(l.receiving < (first ? hidden : outputs) && l.sending < (first ? inputs : hidden));
            QCOMPARE(l.weight, At(first ? inputHidden : hiddenOutput, l.receiving, l.sending));
        }
    }

    // Weights that are not numbers among the others (infinities are the
    // strongest): the order still holds.
    void weightsThatAreNotNumbersAreTheWeakestConnections() {
        for (const auto& [inputs, drawn] : {std::pair{4, 4 * 8 + 8 * 2}}) {
            WeightMatrix inputHidden, hiddenOutput;
            for (int h = 0; h < 8; ++h)
                for (int i = 0; i < inputs; ++i)
                    At(inputHidden, h, i) = (h * inputs + i) % 13 == 0 ? double(NAN) : (h * inputs + i) % 17 - 8.5;
            hiddenOutput[0][3] = double(INFINITY);
            hiddenOutput[1][5] = double(NAN);
            const std::vector<PictureLink> links = LinksToDraw(inputs, 8, 2, inputHidden, hiddenOutput);
            QCOMPARE(int(links.size()), drawn);
            const auto nans =
                std::find_if(links.begin(), links.end(), [](const PictureLink& l) { return !std::isnan(l.weight); });
            QVERIFY(std::none_of(nans, links.end(), [](const PictureLink& l) { return std::isnan(l.weight); }));
            QVERIFY(std::is_sorted(nans, links.end(), [](const PictureLink& a, const PictureLink& b) {
                return std::fabs(a.weight) < std::fabs(b.weight);
            }));
            QCOMPARE(links.back().weight, double(INFINITY));
            QVERIFY(nans != links.begin());
        }
    }

    // The threshold's contour of small maps, in input coordinates: points at
    // -0.5 and on in steps of 2 / size; 0.5 unless a case says otherwise.
    void theMapsContourCrossesWhereTheOutputIsAtTheThreshold_data() {
        QTest::addColumn<DecisionMap>("map");
        QTest::addColumn<QList<QLineF>>("contour");
        QTest::addColumn<double>("level");
        QTest::newRow("all below") << MapOf(2, {0.1, 0.2, 0.3, 0.4}) << QList<QLineF>{} << 0.5;
        QTest::newRow("all above") << MapOf(2, {0.6, 0.7, 0.8, 0.9}) << QList<QLineF>{} << 0.5;
        QTest::newRow("low left, high right") << MapOf(2, {0, 1, 0, 1}) << QList<QLineF>{{0, -0.5, 0, 0.5}} << 0.5;
        // From 0.25 to 1 the level is a third of the way.
        QTest::newRow("low bottom, high top")
            << MapOf(2, {0.25, 0.25, 1, 1}) << QList<QLineF>{{-0.5, -1.0 / 6, 0.5, -1.0 / 6}} << 0.5;
        QTest::newRow("a NaN corner") << MapOf(2, {0, 1, double(NAN), 1}) << QList<QLineF>{} << 0.5;
        // Both diagonals high: the high corners meet through a high centre,
        // and the low ones are cut off.
        QTest::newRow("a saddle, high at its centre")
            << MapOf(2, {1, 0, 0, 1}) << QList<QLineF>{{-0.5, 0, 0, 0.5}, {0, -0.5, 0.5, 0}} << 0.5;
        QTest::newRow("a saddle, low at its centre")
            << MapOf(2, {0.9, 0, 0, 0.9})
            << QList<QLineF>{{-0.5, -1.0 / 18, -1.0 / 18, -0.5}, {1.0 / 18, 0.5, 0.5, 1.0 / 18}} << 0.5;
        // From 0 to 1 a level of 0.25 is a quarter of the way; all of one
        // side at a level past the values.
        QTest::newRow("low left, high right, at 0.25")
            << MapOf(2, {0, 1, 0, 1}) << QList<QLineF>{{-0.25, -0.5, -0.25, 0.5}} << 0.25;
        QTest::newRow("all below a level of 0.95") << MapOf(2, {0.6, 0.7, 0.8, 0.9}) << QList<QLineF>{} << 0.95;
        QTest::newRow("a saddle at 0.8, low at its centre")
            << MapOf(2, {0.9, 0, 0, 0.9})
            << QList<QLineF>{{-0.5, -7.0 / 18, -7.0 / 18, -0.5}, {0.5, 7.0 / 18, 7.0 / 18, 0.5}} << 0.8;
        // Three points a side, steps of 2/3: only the squares the level crosses.
        QTest::newRow("one square of four")
            << MapOf(3, {0, 0, 0, 0, 0, 0, 0, 0, 1}) << QList<QLineF>{{5.0 / 6, 0.5, 0.5, 5.0 / 6}} << 0.5;
    }
    void theMapsContourCrossesWhereTheOutputIsAtTheThreshold() {
        QFETCH(DecisionMap, map);
        QFETCH(QList<QLineF>, contour);
        QFETCH(double, level);
        std::vector<std::pair<QPointF, QPointF>> got, expected;
        for (const QLineF& line : ThresholdContour(map, level)) got.push_back(Ends(line));
        for (const QLineF& line : contour) expected.push_back(Ends(line));
        QCOMPARE(got.size(), expected.size());
        for (const auto& [a, b] : expected) {
            const bool found = std::any_of(got.begin(), got.end(), [&](const auto& g) {
                return QLineF(g.first, a).length() < 1e-12 && QLineF(g.second, b).length() < 1e-12;
            });
            QVERIFY2(
                found,
                qPrintable(QStringLiteral("no segment (%1, %2)-(%3, %4)").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y())));
        }
    }

    // One pixel a point, input 2 upwards, in the scale's colours; grey where
    // the forward pass overflowed.
    void theMapsImageHasAPixelAPointInput2Upwards() {
        QVERIFY(MapImage(DecisionMap{}, 0.5).isNull());
        const QImage image = MapImage(MapOf(2, {0, 1, double(NAN), 0.5}), 0.5);
        QCOMPARE(image.size(), QSize(2, 2));
        QCOMPARE(image.pixelColor(0, 1), kMapLowHue);              // 0, bottom left
        QCOMPARE(image.pixelColor(1, 1), kMapHighHue);             // 1, bottom right
        QCOMPARE(image.pixelColor(0, 0), QColor(128, 128, 128));  // the NaN, top left
        QCOMPARE(image.pixelColor(1, 0), QColor(Qt::white));       // the threshold, top right
        QCOMPARE(MapImage(MapOf(2, {0, 1, double(NAN), 0.5}), 0.25).pixelColor(1, 0), MapColor(0.5, 0.25));
    }

    // The scale diverges from white at the threshold: to the first hue at 0,
    // to the second at 1, each channel moving one way on each side; grey for
    // NaN; a threshold at an end leaves that side all hue.
    void theMapsColoursDivergeFromWhiteAtTheThreshold_data() {
        QTest::addColumn<double>("threshold");
        QTest::newRow("0.5") << 0.5;
        QTest::newRow("0.2") << 0.2;
        QTest::newRow("0.9") << 0.9;
    }
    void theMapsColoursDivergeFromWhiteAtTheThreshold() {
        QFETCH(double, threshold);
        QCOMPARE(MapColor(0, threshold), kMapLowHue);
        QCOMPARE(MapColor(1, threshold), kMapHighHue);
        QCOMPARE(MapColor(threshold, threshold), QColor(Qt::white));
        QCOMPARE(MapColor(double(NAN), threshold), QColor(128, 128, 128));
        // Past the ends the hues stay.
        QCOMPARE(MapColor(-3, threshold), kMapLowHue);
        QCOMPARE(MapColor(7, threshold), kMapHighHue);
        // From the threshold outwards every channel moves from white towards
        // the hue and never back.
        for (const auto& [end, hue] : {std::pair{0.0, kMapLowHue}, std::pair{1.0, kMapHighHue}}) {
            QColor previous(Qt::white);
            for (int k = 1; k <= 100; ++k) {
                const double value = threshold + (end - threshold) * k / 100;
                const QColor c = MapColor(value, threshold);
                for (const auto& channel : {&QColor::red, &QColor::green, &QColor::blue}) {
                    const int toHue = (hue.*channel)() - 255;
                    QVERIFY2((c.*channel)() - (previous.*channel)() == 0 ||
                                 ((c.*channel)() - (previous.*channel)() < 0) == (toHue < 0),
                             qPrintable(QStringLiteral("at %1").arg(value)));
                }
                previous = c;
            }
            QCOMPARE(previous, hue);
        }
        // Just either side of the threshold, each side's own hue shows.
        const QColor below = MapColor(threshold - 0.05, threshold), above = MapColor(threshold + 0.05, threshold);
        QVERIFY(below.blue() > below.red() && above.red() > above.blue());
    }

    void theMapsColoursAtAThresholdAtAnEnd() {
        QCOMPARE(MapColor(0, 0), QColor(Qt::white));
        QCOMPARE(MapColor(1, 0), kMapHighHue);
        QCOMPARE(MapColor(1, 1), QColor(Qt::white));
        QCOMPARE(MapColor(0, 1), kMapLowHue);
        QCOMPARE(MapColor(0.5, double(NAN)), QColor(Qt::white));
        QCOMPARE(MapColor(1, double(INFINITY)), kMapHighHue);
    }

    // The map's square follows the study data's first two columns: centred
    // on them, a tenth of the larger span added on each side, half a unit
    // around a single point; values that are not finite are left out; -0.5
    // to 1.5 without data.
    void theMapsSquareFollowsTheStudyData_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QPointF>>("rows");
        QTest::addColumn<MapBounds>("bounds");
        const QList<QPointF> corners{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        QTest::newRow("0/1 data") << 2 << corners << MapBounds{-0.1, -0.1, 1.2};
        QTest::newRow("data in -1..1") << 2 << QList<QPointF>{{-1, 0.5}, {1, -1}, {0, 1}} << MapBounds{-1.2, -1.2, 2.4};
        QTest::newRow("a single point") << 2 << QList<QPointF>{{3, -2}, {3, -2}} << MapBounds{2.5, -2.5, 1.0};
        QTest::newRow("input 1 constant") << 2 << QList<QPointF>{{2, 0}, {2, 4}} << MapBounds{-0.4, -0.4, 4.8};
        QTest::newRow("input 2 ten times wider")
            << 2 << QList<QPointF>{{0, 0}, {1, 10}} << MapBounds{-5.5, -1.0, 12.0};
        QTest::newRow("three columns, the first two") << 3 << corners << MapBounds{-0.1, -0.1, 1.2};
        QTest::newRow("rows not finite left out")
            << 2 << QList<QPointF>{{0, 0}, {double(NAN), 5}, {1, double(INFINITY)}, {1, 1}} << MapBounds{-0.1, -0.1, 1.2};
        QTest::newRow("no finite row") << 2 << QList<QPointF>{{double(NAN), 0}} << MapBounds{};
        QTest::newRow("one column") << 1 << corners << MapBounds{};
        QTest::newRow("no data") << 0 << QList<QPointF>{} << MapBounds{};
        QTest::newRow("spans past the largest double")
            << 2 << QList<QPointF>{{-kMax, 0}, {kMax, 0}} << MapBounds{};
    }
    void theMapsSquareFollowsTheStudyData() {
        QFETCH(int, columns);
        QFETCH(QList<QPointF>, rows);
        QFETCH(MapBounds, bounds);
        DataMatrix study;
        study.ColumnUpper = Index16(std::max(columns, 1) - 1);
        study.RowUpper = Index16(std::max<qsizetype>(rows.size(), 1) - 1);
        study.Values.clear();
        for (const QPointF& row : rows) {
            study.Values.push_back(row.x());
            if (columns > 1) study.Values.push_back(row.y());
            if (columns > 2) study.Values.push_back(7);
        }
        const MapBounds got = MapBoundsFor(columns > 0 ? &study : nullptr);
        const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b)); };
        QVERIFY2(near(got.xLow, bounds.xLow) && near(got.yLow, bounds.yLow) && near(got.span, bounds.span),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(got.xLow).arg(got.yLow).arg(got.span)));
        // Whatever the data, the square holds every finite row.
        for (const QPointF& row : rows)
            if (std::isfinite(row.x()) && std::isfinite(row.y()) && columns > 1 && !(got == MapBounds{}))
                QVERIFY(got.xLow < row.x() && row.x() < got.XHigh() && got.yLow < row.y() && row.y() < got.YHigh());
    }

    // The map's axes tick at multiples of 1, 2 or 5 times a power of ten,
    // their labels round and with '.' in a locale that writes ','; none
    // where the range is empty or too narrow for its doubles.
    void theMapsAxesTickAtRoundNumbers_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("0/1 data") << -0.1 << 1.1 << QStringList{"0", "0.2", "0.4", "0.6", "0.8", "1"};
        QTest::newRow("without data") << -0.5 << 1.5 << QStringList{"-0.5", "0", "0.5", "1", "1.5"};
        QTest::newRow("data in -1..1") << -1.2 << 1.2 << QStringList{"-1", "-0.5", "0", "0.5", "1"};
        QTest::newRow("around a single point") << 2.5 << 3.5 << QStringList{"2.6", "2.8", "3", "3.2", "3.4"};
        QTest::newRow("wide") << -5.5 << 6.5 << QStringList{"-4", "-2", "0", "2", "4", "6"};
        QTest::newRow("small") << 0.00095 << 0.00205
                               << QStringList{"0.001", "0.0012", "0.0014", "0.0016", "0.0018", "0.002"};
        QTest::newRow("smaller") << -3.5e-5 << 4.5e-5 << QStringList{"-2e-5", "0", "2e-5", "4e-5"};
        QTest::newRow("large") << 0.9e6 << 2.1e6 << QStringList{"1e+6", "1.2e+6", "1.4e+6", "1.6e+6", "1.8e+6", "2e+6"};
        QTest::newRow("empty") << 1.0 << 1.0 << QStringList{};
        QTest::newRow("upside down") << 1.0 << 0.0 << QStringList{};
        QTest::newRow("not finite") << 0.0 << double(INFINITY) << QStringList{};
        QTest::newRow("a span past the largest double") << -kMax << kMax << QStringList{};
        QTest::newRow("narrower than a step's doubles") << 1e17 << 1e17 + 64 << QStringList{};
    }
    void theMapsAxesTickAtRoundNumbers() {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(QStringList, labels);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        const std::vector<double> ticks = MapAxisTicks(low, high);
        QStringList read;
        for (double tick : ticks) read << MapTickLabel(tick);
        QCOMPARE(read, labels);
        QVERIFY(std::is_sorted(ticks.begin(), ticks.end()));
        for (double tick : ticks) QVERIFY(low - 1e-9 * (high - low) <= tick && tick <= high + 1e-9 * (high - low));
    }

    // At the window's fixed size the map is a square of at least 300 px,
    // inside its frame, which has a column of the page to itself: the
    // page's whole height, the view the whole of the frame but for its
    // chooser row and the line under it. The frames lie side by side inside
    // the page.
    void theMapFillsItsPanelAsASquare() {
        module->MatrixInputUpper = 1;
        window->SelectPage(Page::Learning);
        LearningPage* page = window->LearningProgressPage();
        page->ShowLearning();
        QApplication::processEvents();
        const QRectF plot = page->Map->PlotRect();
        qInfo("map %gx%g px in a view of %dx%d", plot.width(), plot.height(), page->Map->width(), page->Map->height());
        QCOMPARE(plot.width(), plot.height());
        QVERIFY(plot.width() >= 300);
        QVERIFY(QRectF(page->Map->rect()).contains(plot));
        QWidget* frame = page->findChild<QWidget*>(QStringLiteral("FrameMap"));
        QVERIFY(frame->rect().contains(QRect(page->Map->mapTo(frame, QPoint(0, 0)), page->Map->size())));
        QVERIFY(frame->height() >= page->height() * 9 / 10);
        QVERIFY(page->Map->width() >= frame->width() - 20);
        QVERIFY(page->Map->height() >=
                frame->height() - 3 * page->MapOutputBox->height() - page->ShownPassNote->height());
        const QList<QWidget*> frames = {page->findChild<QWidget*>(QStringLiteral("FrameCurve")),
                                        page->findChild<QWidget*>(QStringLiteral("FramePicture")), frame};
        for (QWidget* one : frames) {
            QVERIFY(page->rect().contains(one->geometry()));
            for (QWidget* other : frames) QVERIFY(one == other || !one->geometry().intersects(other->geometry()));
        }
    }

    // What the map's description says: the output, the share of the map at
    // or above the threshold and the rows right of those taught, in numbers
    // that do not follow a locale that writes ','.
    void theMapsDescriptionSaysWhatItShows_data() {
        QTest::addColumn<DecisionMap>("map");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QList<bool>>("rights");  // one a taught row
        QTest::addColumn<int>("untaught");
        QTest::addColumn<QString>("description");
        DecisionMap second = MapOf(2, {0, 1, 0.5, 0.2});
        second.output = 1;
        QTest::newRow("half, 2 of 3 right") << MapOf(2, {0, 1, 0.5, 0.2}) << 0.5 << QList<bool>{true, false, true} << 0
                                            << QStringLiteral("出力 1: 地図の 50% が閾値以上、正解 2 / 3 行");
        QTest::newRow("the second output") << second << 0.2 << QList<bool>{true} << 0
                                           << QStringLiteral("出力 2: 地図の 75% が閾値以上、正解 1 / 1 行");
        QTest::newRow("a third, rounded") << MapOf(3, {1, 1, 1, 0, 0, 0, 0, 0, 0.4}) << 0.5 << QList<bool>{} << 2
                                          << QStringLiteral("出力 1: 地図の 33% が閾値以上");
        QTest::newRow("NaN below") << MapOf(2, {double(NAN), 1, 1, 1}) << 0.5 << QList<bool>{false, false} << 1
                                   << QStringLiteral("出力 1: 地図の 75% が閾値以上、正解 0 / 2 行");
        QTest::newRow("no map") << DecisionMap{} << 0.5 << QList<bool>{true} << 0 << QString();
    }
    void theMapsDescriptionSaysWhatItShows() {
        QFETCH(DecisionMap, map);
        QFETCH(double, threshold);
        QFETCH(QList<bool>, rights);
        QFETCH(int, untaught);
        QFETCH(QString, description);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        std::vector<MapRow> rows(static_cast<std::size_t>(untaught));
        for (bool right : rights) rows.push_back(MapRow{{0, 0}, true, right, right});
        QCOMPARE(MapSummary(map, threshold, rows), description);
    }

    // The page's map says the same of the network it draws.
    void thePagesMapDescribesItsNetwork() {
        Open(DataSet::Study, "0,0\n0,1\n1,0\n1,1\n");
        Open(DataSet::Teach, "0\n1\n1\n1\n");
        window->SelectPage(Page::Learning);
        LearningPage* page = window->LearningProgressPage();
        page->ShowLearning();
        const DecisionMap& map = page->Map->Map();
        QCOMPARE(map.size, 64);
        const auto above = std::count_if(map.values.begin(), map.values.end(), [](double v) { return v >= 0.5; });
        const auto right = std::count_if(page->Map->Rows().begin(), page->Map->Rows().end(),
                                         [](const MapRow& r) { return r.right; });
        const QString expected = QStringLiteral("出力 1: 地図の %1% が閾値以上、正解 %2 / 4 行")
                                     .arg(std::lround(100.0 * double(above) / (64 * 64)))
                                     .arg(right);
        QCOMPARE(page->Map->accessibleDescription(), expected);
        QCOMPARE(QAccessible::queryAccessibleInterface(page->Map)->text(QAccessible::Description), expected);
    }

    // Log labels read as numbers do, with a power of ten only far from 1,
    // and never a zero-padded exponent; past 8 decades, or past the steps a
    // short plot has room for, every second, fifth, tenth... decade.
    void logAxisLabelsReadAsNumbers_data() {
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("mostSteps");
        QTest::addColumn<int>("decadeStep");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("one decade") << 0.1 << 1.0 << 7 << 1 << QStringList{"0.1", "1"};
        QTest::newRow("five decades") << 1e-5 << 1.0 << 7 << 1
                                      << QStringList{"1e-5", "0.0001", "0.001", "0.01", "0.1", "1"};
        QTest::newRow("above 1") << 1.0 << 1e6 << 7 << 1
                                 << QStringList{"1", "10", "100", "1000", "10000", "100000", "1e+6"};
        QTest::newRow("around 1") << 0.01 << 100.0 << 7 << 1 << QStringList{"0.01", "0.1", "1", "10", "100"};
        QTest::newRow("ten decades") << 1e-10 << 1.0 << 7 << 2
                                     << QStringList{"1e-10", "1e-8", "1e-6", "0.0001", "0.01", "1"};
        QTest::newRow("from a subnormal error")
            << 1e-307 << 1.0 << 7 << 50 << QStringList{"1e-300", "1e-250", "1e-200", "1e-150", "1e-100", "1e-50", "1"};
        QTest::newRow("near the largest double") << 1e307 << 1e308 << 7 << 1 << QStringList{"1e+307", "1e+308"};
        QTest::newRow("every finite decade")
            << 1e-307 << 1e308 << 7 << 100
            << QStringList{"1e-300", "1e-200", "1e-100", "1", "1e+100", "1e+200", "1e+300"};
        QTest::newRow("eight decades, room for four steps")
            << 1e-8 << 1.0 << 4 << 2 << QStringList{"1e-8", "1e-6", "0.0001", "0.01", "1"};
        QTest::newRow("seven decades, room for three steps") << 1e-7 << 1.0 << 3 << 5 << QStringList{"1e-5", "1"};
        QTest::newRow("five decades, room for five steps")
            << 1e-5 << 1.0 << 5 << 1 << QStringList{"1e-5", "0.0001", "0.001", "0.01", "0.1", "1"};
        QTest::newRow("room for no step counts as one") << 0.001 << 10.0 << 0 << 5 << QStringList{"1"};
        QTest::newRow("room for more than seven counts as seven")
            << 1e-10 << 1.0 << 40 << 2 << QStringList{"1e-10", "1e-8", "1e-6", "0.0001", "0.01", "1"};
    }
    void logAxisLabelsReadAsNumbers() {
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, mostSteps);
        QFETCH(int, decadeStep);
        QFETCH(QStringList, labels);
        const LogAxisTicks ticks = LogAxisTicksFor(bottom, top, mostSteps);
        QCOMPARE(ticks.decadeStep, decadeStep);
        QStringList read;
        for (double value : ticks.values) read << AxisLabel(value);
        QCOMPARE(read, labels);
    }

    // A label and more than half a line between it and the next: the steps
    // a plot's height has room for, 1 to 7.
    void theStepsOfAnAxisFitItsPlotsHeight_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("line");
        QTest::addColumn<int>("steps");
        QTest::newRow("the page's curve") << 127.5 << 12.9 << 6;
        QTest::newRow("just room for seven") << 7 * 1.6 * 12.5 << 12.5 << 7;
        QTest::newRow("a hair short of seven") << 7 * 1.6 * 12.5 - 0.01 << 12.5 << 6;
        QTest::newRow("the whole page") << 400.0 << 12.9 << 7;
        QTest::newRow("shorter than a label") << 10.0 << 12.9 << 1;
        QTest::newRow("no plot yet") << 0.0 << 12.9 << 7;
        QTest::newRow("no height to read") << double(NAN) << 12.9 << 7;
    }
    void theStepsOfAnAxisFitItsPlotsHeight() {
        QFETCH(double, height);
        QFETCH(double, line);
        QFETCH(int, steps);
        QCOMPARE(MostAxisSteps(height, line), steps);
    }

    // Errors over eight decades: the page's curve is too short for a label
    // at each, and labels every second decade, each of them whole.
    void aShortCurveLabelsFewerDecadesWhole() {
        const SeriesKey key = CurrentSeriesKey(*module);
        for (double error : {0.9, 1e-3, 2e-8}) {
            PassTally tally;
            tally.error = error;
            module->History.Record(key, 4, tally);
        }
        window->SelectPage(Page::Learning);
        QApplication::processEvents();
        QVERIFY(!window->grab().isNull());
        const double plot = Curve()->chart()->plotArea().height();
        const double line =
            QFontMetricsF(Curve()->chart()->axes(Qt::Vertical, ErrorSeries()).front()->labelsFont()).height();
        QVERIFY2(MostAxisSteps(plot, line) < 7, qPrintable(QString::number(plot)));
        QCOMPARE(LabelsShown(Qt::AlignLeft), (QStringList{"1e-8", "1e-6", "0.0001", "0.01", "1"}));
    }

    // From 0 to a multiple of a step of 1, 2 or 5 times a power of ten, in
    // at most five steps, as the chart's fixed ticks say them.
    void theLinearAxisTakesRoundSteps_data() {
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("step");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("0.75") << 0.75 << 0.2 << QStringList{"0", "0.2", "0.4", "0.6", "0.8"};
        QTest::newRow("1") << 1.0 << 0.2 << QStringList{"0", "0.2", "0.4", "0.6", "0.8", "1"};
        QTest::newRow("0.6, a hair below three steps") << 0.6 << 0.2 << QStringList{"0", "0.2", "0.4", "0.6"};
        QTest::newRow("0.152") << 0.152 << 0.05 << QStringList{"0", "0.05", "0.1", "0.15", "0.2"};
        QTest::newRow("42") << 42.0 << 10.0 << QStringList{"0", "10", "20", "30", "40", "50"};
        QTest::newRow("1234") << 1234.0 << 500.0 << QStringList{"0", "500", "1000", "1500"};
        QTest::newRow("3e-5") << 3e-5 << 1e-5 << QStringList{"0", "1e-5", "2e-5", "3e-5"};
        QTest::newRow("no error above zero") << 0.0 << 0.2 << QStringList{"0", "0.2", "0.4", "0.6", "0.8", "1"};
    }
    void theLinearAxisTakesRoundSteps() {
        QFETCH(double, high);
        QFETCH(double, step);
        QFETCH(QStringList, labels);
        const ErrorAxisRange range = ErrorAxisRangeFor(high, high);
        QCOMPARE(range.linearStep, step);
        QCOMPARE(range.linearTicks, labels.size());
        QVERIFY(range.linearTop >= high);
        QStringList read;
        for (int k = 0; k < range.linearTicks; ++k) read << AxisLabel(k * range.linearTop / (range.linearTicks - 1));
        QCOMPARE(read, labels);
    }

    // Whole passes, each once, at most eight of them.
    void thePassAxisShowsWholePassesOnce_data() {
        QTest::addColumn<int>("passes");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QList<qint64>>("ticks");
        QTest::newRow("1") << 1 << qint64(2) << QList<qint64>{1, 2};
        QTest::newRow("2") << 2 << qint64(2) << QList<qint64>{1, 2};
        QTest::newRow("3") << 3 << qint64(3) << QList<qint64>{1, 2, 3};
        QTest::newRow("7") << 7 << qint64(7) << QList<qint64>{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("9") << 9 << qint64(10) << QList<qint64>{2, 4, 6, 8, 10};
        QTest::newRow("100") << 100 << qint64(100) << QList<qint64>{20, 40, 60, 80, 100};
        QTest::newRow("32767") << 32767 << qint64(35000)
                               << QList<qint64>{5000, 10000, 15000, 20000, 25000, 30000, 35000};
        QTest::newRow("the most an int holds")
            << std::numeric_limits<int>::max() << qint64(2'500'000'000)
            << QList<qint64>{500'000'000, 1'000'000'000, 1'500'000'000, 2'000'000'000, 2'500'000'000};
    }
    void thePassAxisShowsWholePassesOnce() {
        QFETCH(int, passes);
        QFETCH(qint64, last);
        QFETCH(QList<qint64>, ticks);
        const WholeAxisTicks axis = PassAxisTicksFor(passes);
        QCOMPARE(axis.last, last);
        const std::vector<std::int64_t> values = axis.Values(1);
        QCOMPARE(QList<qint64>(values.begin(), values.end()), ticks);
    }

    // What the chart itself shows on each axis, on both scales.
    void theChartLabelsItsAxesWithRoundNumbers_data() {
        QTest::addColumn<QList<double>>("errors");
        QTest::addColumn<QStringList>("logLabels");
        QTest::addColumn<QStringList>("linearLabels");
        QTest::addColumn<QStringList>("passLabels");
        QTest::newRow("one pass") << QList<double>{0.3} << QStringList{"0.1", "1"}
                                  << QStringList{"0", "0.1", "0.2", "0.3"} << QStringList{"1", "2"};
        QTest::newRow("two passes") << QList<double>{0.75, 0.5} << QStringList{"0.1", "1"}
                                    << QStringList{"0", "0.2", "0.4", "0.6", "0.8"} << QStringList{"1", "2"};
        QTest::newRow("seven passes over six decades")
            << QList<double>{0.8, 0.4, 0.2, 0.1, 0.05, 0.002, 3e-6}
            << QStringList{"1e-6", "1e-5", "0.0001", "0.001", "0.01", "0.1", "1"}
            << QStringList{"0", "0.2", "0.4", "0.6", "0.8"} << QStringList{"1", "2", "3", "4", "5", "6", "7"};
        QTest::newRow("twelve passes above 1")
            << QList<double>{420, 300, 200, 150, 100, 50, 20, 10, 5, 3, 2, 1.5} << QStringList{"1", "10", "100", "1000"}
            << QStringList{"0", "100", "200", "300", "400", "500"} << QStringList{"2", "4", "6", "8", "10", "12"};
    }
    void theChartLabelsItsAxesWithRoundNumbers() {
        QFETCH(QList<double>, errors);
        QFETCH(QStringList, logLabels);
        QFETCH(QStringList, linearLabels);
        QFETCH(QStringList, passLabels);
        // A user's locale that writes 0,1 and 1.000 is not the axes'.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        const SeriesKey key = CurrentSeriesKey(*module);
        for (double error : errors) {
            PassTally tally;
            tally.error = error;
            tally.rightRows = 1;
            module->History.Record(key, 4, tally);
        }
        window->SelectPage(Page::Learning);
        for (bool log : {true, false, true}) {
            window->LearningProgressPage()->LogScaleBox->setChecked(log);
            // The chart lays its axes out, and the axis taken off goes with
            // its labels, at the next turn of the event loop.
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!window->grab().isNull());
            QCOMPARE(LabelsShown(Qt::AlignLeft), log ? logLabels : linearLabels);
            QCOMPARE(LabelsShown(Qt::AlignBottom), passLabels);
            QCOMPARE(LabelsShown(Qt::AlignRight), (QStringList{"0", "1", "2", "3", "4"}));
        }
    }

    // Under the curve, the latest pass's figures, as the curve's description
    // says them, with '.' in a locale that writes ','; its tip says what the
    // error is.
    void theLineUnderTheCurveShowsTheLatestPass_data() {
        QTest::addColumn<QList<Pass>>("passes");
        QTest::addColumn<QString>("line");
        QTest::newRow("none yet") << QList<Pass>{} << QString::fromUtf8(texts::kCurveEmptyDescription);
        QTest::newRow("seven digits") << QList<Pass>{{0.5, true}, {0.25, true}, {0.123456789, true}}
                                      << QStringLiteral("学習ループ 3 回目: 誤差 0.1234568、正解 3 / 4 行。");
        QTest::newRow("large") << QList<Pass>{{1234567.89, true}}
                               << QStringLiteral("学習ループ 1 回目: 誤差 1234568、正解 1 / 4 行。");
        QTest::newRow("small") << QList<Pass>{{0.5, true}, {3e-9, true}}
                               << QStringLiteral("学習ループ 2 回目: 誤差 3e-09、正解 2 / 4 行。");
        QTest::newRow("the latest not finite")
            << QList<Pass>{{0.5, true}, {0, false}} << QStringLiteral("学習ループ 2 回目: 誤差 -、正解 2 / 4 行。");
        QTest::newRow("stopped after its third row")
            << QList<Pass>{{0.5, true}, {0.25, true, 3}}
            << QStringLiteral("学習ループ 2 回目(3 行目で中止): 誤差 0.25、正解 2 / 3 行。");
    }
    void theLineUnderTheCurveShowsTheLatestPass() {
        QFETCH(QList<Pass>, passes);
        QFETCH(QString, line);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        const SeriesKey key = CurrentSeriesKey(*module);
        int right = 0;
        for (const Pass& pass : passes) {
            PassTally tally;
            tally.error = pass.error;
            tally.finite = pass.finite;
            tally.rightRows = ++right;
            tally.rows = pass.rows;
            module->History.Record(key, 4, tally);
        }
        window->SelectPage(Page::Learning);
        QApplication::processEvents();
        LearningPage* page = window->LearningProgressPage();
        QCOMPARE(page->CurveFigures->text(), line);
        QVERIFY(page->CurveFigures->isVisible());
        QCOMPARE(Curve()->accessibleDescription(), line);
        QCOMPARE(page->CurveFigures->toolTip(), QString::fromUtf8(texts::kErrorExplanation));
        QVERIFY(page->CurveFigures->geometry().top() >= Curve()->geometry().bottom());
    }

    // The pass and right-rows axes, however far their ranges jump, never
    // hold more than a few ticks, not even between a new range and its new
    // interval: the chart makes an item for every tick there and then.
    void theWholeAxesNeverHoldManyTicks() {
        window->SelectPage(Page::Learning);
        QApplication::processEvents();
        LearningPage* page = window->LearningProgressPage();
        std::vector<QValueAxis*> whole;
        for (QAbstractAxis* axis : Curve()->chart()->axes())
            if (axis->alignment() != Qt::AlignLeft) whole.push_back(qobject_cast<QValueAxis*>(axis));
        QCOMPARE(whole.size(), std::size_t(2));
        double most = 0;
        for (QValueAxis* axis : whole) {
            const auto count = [&most, axis] {
                most = std::max(most, (axis->max() - axis->min()) / axis->tickInterval());
            };
            connect(axis, &QValueAxis::rangeChanged, this, count);
            connect(axis, &QValueAxis::tickIntervalChanged, this, count);
        }
        // Rows and passes up to the most there can be, and back.
        for (const int rows : {4, 32767, 3, 32767}) {
            ++module->NetworkGeneration;
            PassTally tally;
            tally.rightRows = rows / 2;
            module->History.Record(CurrentSeriesKey(*module), rows, tally);
            module->AutoStudyLoopUpper = Index16(rows - 1);
            page->ShowLearning();
            page->OnPass();  // a run's first yield: the pass axis to the run's last pass
            module->History.Record(CurrentSeriesKey(*module), rows, tally);
            Curve()->Refresh();
            QCOMPARE(qobject_cast<QValueAxis*>(Curve()->chart()->axes(Qt::Horizontal).front())->max() >= rows, true);
            QVERIFY2(most <= 10, qPrintable(QStringLiteral("%1 ticks at %2 rows").arg(most).arg(rows)));
        }
        QVERIFY(most >= 2);
    }

    // The figures under the curve take one line while they fit in it, and
    // wrap onto a second, all of them shown, only when a long run over many
    // rows says more than the column is wide.
    void theFiguresUnderTheCurveWrapOnlyWhenTheyMust_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("error");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("few rows") << 4 << 0.5 << false;
        QTest::newRow("the most rows, a small error") << 32767 << 1.234567e-5 << true;
    }
    void theFiguresUnderTheCurveWrapOnlyWhenTheyMust() {
        QFETCH(int, rows);
        QFETCH(double, error);
        QFETCH(bool, wraps);
        PassTally tally;
        tally.error = error;
        tally.rightRows = rows;
        module->History.Record(CurrentSeriesKey(*module), rows, tally);
        window->SelectPage(Page::Learning);
        QApplication::processEvents();
        QLabel* figures = window->LearningProgressPage()->CurveFigures;
        QCOMPARE(figures->wordWrap(), wraps);
        const int line = figures->fontMetrics().height();
        QVERIFY(figures->height() >= (wraps ? figures->heightForWidth(figures->width()) : line));
        QCOMPARE(figures->height() > 3 * line / 2, wraps);
        QVERIFY(figures->geometry().top() >= Curve()->geometry().bottom());
        QVERIFY(figures->parentWidget()->rect().contains(figures->geometry()));
    }

    // Each study row's class is its teach value at or above the threshold,
    // and it is right where the menu's forward routines give a result in that
    // class; a teach value between 0 and 1 counts by its class.
    void theMapsRowsAreRightWhereTheForwardRoutinesAgree() {
        Open(DataSet::Study, "0,0\n0,1\n1,0\n1,1\n0.5,2\n");
        Open(DataSet::Teach, "0,1\n1,0.7\n1,0\n0,1\n0.65,0.2\n");
        module->Threshold = 0.6;
        module->MatrixHiddenUpper = 2;
        module->Random.Seed(5);
        ResetInputHiddenWeight(*module);
        ResetHiddenOutputWeight(*module);
        int right = 0, wrong = 0;
        for (int output : {0, 1}) {
            const std::vector<MapRow> rows = MapRows(*module, output);
            QCOMPARE(rows.size(), std::size_t(5));
            for (std::size_t r = 0; r < rows.size(); ++r) {
                auto forward = std::make_unique<MainModule>(*module);
                forward->MatrixInputLayer[0] = module->MatrixStudyData(r, 0);
                forward->MatrixInputLayer[1] = module->MatrixStudyData(r, 1);
                QVERIFY(CalculateInputHidden(*forward));
                QVERIFY(CalculateHiddenOutput(*forward));
                const double teach = module->MatrixTeachData(r, std::size_t(output));
                QCOMPARE(rows[r].input, QPointF(forward->MatrixInputLayer[0], forward->MatrixInputLayer[1]));
                QVERIFY(rows[r].taught);
                QCOMPARE(rows[r].high, teach >= 0.6);
                QCOMPARE(rows[r].right, (forward->MatrixResultLayer[std::size_t(output)] == 1) == (teach >= 0.6));
                (rows[r].right ? right : wrong) += 1;
            }
        }
        QVERIFY(right > 0 && wrong > 0);
        // Without teach data for the output the rows have no class.
        module->MatrixOutputUpper = 2;
        const std::vector<MapRow> untaught = MapRows(*module, 2);
        QCOMPARE(untaught.size(), std::size_t(5));
        QVERIFY(std::none_of(untaught.begin(), untaught.end(), [](const MapRow& r) { return r.taught || r.right; }));
        module->MatrixInputUpper = 2;
        QVERIFY(MapRows(*module, 0).empty());
    }

    // Each view takes the whole page, its frame and all in it, the other two
    // hidden, and gives it back, by its corner button, its key, a
    // double-click on it or Enter on it; back the same way, or by Esc while
    // no run goes on, every widget of the page is where it was. The corner
    // button says which way it goes; the view enlarged has the keyboard.
    void eachViewTakesTheWholePageAndGivesItBack_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("there");
        QTest::addColumn<QString>("back");
        const char* names[] = {"curve", "picture", "map"};
        for (int view = 0; view < LearningPage::kViews; ++view) {
            for (const char* way : {"button", "key", "double-click", "enter"})
                QTest::addRow("%s by %s", names[view], way) << view << QString(way) << QString(way);
            QTest::addRow("%s back by Esc", names[view]) << view << QStringLiteral("button") << QStringLiteral("esc");
        }
    }
    void eachViewTakesTheWholePageAndGivesItBack() {
        QFETCH(int, view);
        QFETCH(QString, there);
        QFETCH(QString, back);
        const auto chosen = LearningPage::View(view);
        LearningPage* page = ShowPageOfTwoOutputs();
        const Layout before = LayoutOf(page);
        QRect whole;
        for (int k = 0; k < LearningPage::kViews; ++k) whole |= page->Frame(LearningPage::View(k))->geometry();
        const QSize small = page->ViewWidget(chosen)->size();
        QToolButton* button = page->EnlargeButtons[std::size_t(view)];
        const QString caption = page->Frame(chosen)->title();
        QCOMPARE(button->accessibleName(), QString::fromUtf8(texts::kEnlargeViewName).arg(caption));

        Toggle(page, chosen, there);
        QCOMPARE(page->Enlarged(), std::optional(chosen));
        for (int k = 0; k < LearningPage::kViews; ++k)
            QCOMPARE(page->Frame(LearningPage::View(k))->isVisible(), k == view);
        QCOMPARE(page->Frame(chosen)->geometry(), whole);
        QVERIFY(whole.width() >= page->width() - 20 && whole.height() >= page->height() - 20);
        const QSize large = page->ViewWidget(chosen)->size();
        QVERIFY2(large.width() > small.width() * 17 / 10 || large.height() > small.height() * 17 / 10,
                 qPrintable(QStringLiteral("%1x%2").arg(large.width()).arg(large.height())));
        QVERIFY(large.width() >= small.width() && large.height() >= small.height());
        QVERIFY(page->ViewWidget(chosen)->hasFocus());
        QVERIFY(button->isVisible());
        QCOMPARE(button->accessibleName(), QString::fromUtf8(texts::kRestoreViewName).arg(caption));
        QVERIFY(button->toolTip().contains(QStringLiteral("Ctrl+%1").arg(view + 1)));
        QVERIFY(!window->grab().isNull());

        Toggle(page, chosen, back);
        QCOMPARE(page->Enlarged(), std::nullopt);
        QApplication::processEvents();
        const Layout after = LayoutOf(page);
        QCOMPARE(after.size(), before.size());
        for (std::size_t k = 0; k < before.size(); ++k)
            QVERIFY2(after[k] == before[k], qPrintable(std::get<0>(before[k])->objectName() + " moved"));
        QCOMPARE(button->accessibleName(), QString::fromUtf8(texts::kEnlargeViewName).arg(caption));
    }

    // One view enlarged after another: the first goes back behind the
    // second, and the page comes back whole from either; a page shown again
    // keeps the view it had enlarged. The map enlarged keeps its chooser
    // and switch, and they work; the curve, hidden behind another view, is
    // drawn anew when it shows again.
    void anEnlargedViewKeepsWorking() {
        LearningPage* page = ShowPageOfTwoOutputs();
        const Layout before = LayoutOf(page);
        page->Enlarge(LearningPage::View::Curve);
        page->Enlarge(LearningPage::View::Map);
        QCOMPARE(page->Enlarged(), std::optional(LearningPage::View::Map));
        QVERIFY(!page->Frame(LearningPage::View::Curve)->isVisible());
        QCOMPARE(page->EnlargeButtons[0]->accessibleName(),
                 QString::fromUtf8(texts::kEnlargeViewName).arg(QString::fromUtf8(texts::kCurveCaption)));
        QVERIFY(page->MapOutputBox->isVisible() && page->MapOutputBox->isEnabled() && page->MapRowsBox->isVisible());
        QCOMPARE(page->MapOutputBox->count(), 2 + module->MatrixHiddenUpper + 1);
        page->MapOutputBox->setCurrentIndex(1);
        QCOMPARE(page->Map->Map().output, 1);
        QTest::mouseClick(page->MapRowsBox, Qt::LeftButton, {}, QPoint(8, page->MapRowsBox->height() / 2));
        QVERIFY(!page->Map->RowsShown());
        QCOMPARE(page->Map->PlotRect().width(), page->Map->PlotRect().height());
        QVERIFY(page->Map->PlotRect().width() >= 400);

        window->SelectPage(Page::Settings);
        window->SelectPage(Page::Learning);
        QCOMPARE(page->Enlarged(), std::optional(LearningPage::View::Map));
        const uint64_t shown = Curve()->ShownVersion();
        PassTally tally;
        tally.error = 0.25;
        module->History.Record(CurrentSeriesKey(*module), 4, tally);
        page->OnPass();
        page->OnPass();
        QCOMPARE(Curve()->ShownVersion(), shown);
        page->Restore();
        QCOMPARE(Curve()->ShownVersion(), module->History.Version());
        page->MapOutputBox->setCurrentIndex(0);
        page->MapRowsBox->setChecked(true);
        QApplication::processEvents();
        const Layout after = LayoutOf(page);
        for (std::size_t k = 0; k < before.size(); ++k)
            QVERIFY2(after[k] == before[k], qPrintable(std::get<0>(before[k])->objectName() + " moved"));
    }

    // Each view shows that it has the keyboard by a frame in the highlight
    // colour along its edge, and only then.
    void aViewWithTheKeyboardIsFramed() {
        LearningPage* page = ShowPageOfTwoOutputs();
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        for (int k = 0; k < LearningPage::kViews; ++k) {
            QWidget* view = page->ViewWidget(LearningPage::View(k));
            for (bool focused : {true, false, true}) {
                if (focused)
                    view->setFocus();
                else
                    page->LogScaleBox->setFocus();
                QCOMPARE(view->hasFocus(), focused);
                const QImage drawn = view->grab().toImage();
                for (const QPoint at : {QPoint(1, drawn.height() / 2), QPoint(drawn.width() / 2, drawn.height() - 2)})
                    QCOMPARE(drawn.pixelColor(at) == highlight, focused);
            }
        }
    }

    // During a run the curve is drawn every so often, no sooner than 100 ms
    // after the last time, and the first time only once the run has gone on
    // that long: a short run draws nothing. A run drawn live is drawn once
    // more at its last pass.
    void theCurveIsDrawnEverySoOftenDuringARun() {
        window->SelectPage(Page::Learning);
        LearningPage* page = window->LearningProgressPage();
        QApplication::processEvents();
        const SeriesKey key = CurrentSeriesKey(*module);
        // Passes as a run yields them, ms apart: how often the curve was drawn.
        const auto run = [&](int passes, int ms) {
            module->AutoStudyLoopUpper = Index16(passes - 1);
            page->ShowLearning();
            std::uint64_t shown = Curve()->ShownVersion();
            int redraws = 0;
            for (int k = 0; k < passes; ++k) {
                PassTally tally;
                tally.error = 1.0 / (k + 1);
                module->History.Record(key, 4, tally);
                if (ms > 0) QTest::qSleep(ms);
                page->OnPass();
                if (Curve()->ShownVersion() != shown) ++redraws, shown = Curve()->ShownVersion();
            }
            return redraws;
        };
        QCOMPARE(run(20, 0), 0);
        QElapsedTimer took;
        took.start();
        const int redraws = run(24, 25);
        const qint64 elapsed = took.elapsed();
        QVERIFY2(redraws >= 2 && redraws <= elapsed / 100 + 1,
                 qPrintable(QStringLiteral("%1 in %2 ms").arg(redraws).arg(elapsed)));
        QCOMPARE(Curve()->ShownVersion(), module->History.Version());
    }

    // The curve draws at most three points for every two pixels across its
    // plot, and more when it is wider: enlarged over the whole page more than
    // beside the others, and as many again when it is put back.
    void theCurveDrawsAsManyPointsAsItsWidthShows() {
        const SeriesKey key = CurrentSeriesKey(*module);
        for (int pass = 1; pass <= 5000; ++pass) {
            PassTally tally;
            tally.error = 1.0 / pass * (1.5 + std::sin(pass * 0.7));
            module->History.Record(key, 4, tally);
        }
        window->SelectPage(Page::Learning);
        LearningPage* page = window->LearningProgressPage();
        QApplication::processEvents();
        const double narrow = Curve()->chart()->plotArea().width();
        const int beside = Curve()->ErrorPointCount();
        QVERIFY2(beside <= 3 * narrow / 2 + 1 && beside >= narrow / 2, qPrintable(QString::number(beside)));
        page->Enlarge(LearningPage::View::Curve);
        QApplication::processEvents();
        const double wide = Curve()->chart()->plotArea().width();
        QVERIFY(wide > 1.8 * narrow);
        const int enlarged = Curve()->ErrorPointCount();
        QVERIFY2(enlarged > 1.5 * beside && enlarged <= 3 * wide / 2 + 1, qPrintable(QString::number(enlarged)));
        page->Restore();
        QApplication::processEvents();
        QCOMPARE(Curve()->ErrorPointCount(), beside);
    }

    // While a run goes on Esc stops it, not ours: it passes the page by to
    // the window, and the view stays enlarged. A double-click on an input
    // neuron is two clicks on it, switching it twice, and leaves the page
    // as it is.
    void escDuringARunAndDoubleClicksOnNeuronsAreNotOurs() {
        LearningPage* page = ShowPageOfTwoOutputs();
        page->Enlarge(LearningPage::View::Picture);
        for (bool running : {true, false}) {
            module->AutoStudy.Running = running;
            QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
            over.ignore();
            QApplication::sendEvent(page->Picture, &over);
            QCOMPARE(over.isAccepted(), !running);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(page->Picture, &press);
            QCOMPARE(press.isAccepted(), !running);
            QCOMPARE(page->Enlarged().has_value(), running);
        }
        module->AutoStudy.Running = false;
        const QPoint neuron = page->Picture->NeuronRect(0, 0).center().toPoint();
        const double input = module->MatrixInputLayer[0];
        QTest::mouseClick(page->Picture, Qt::LeftButton, {}, neuron);
        QApplication::processEvents();
        QCOMPARE(module->MatrixInputLayer[0], 1 - input);
        const Layout before = LayoutOf(page);
        QTest::mouseDClick(page->Picture, Qt::LeftButton, {}, neuron);
        QApplication::processEvents();
        QCOMPARE(page->Enlarged(), std::nullopt);
        QCOMPARE(module->MatrixInputLayer[0], 1 - input);
        QVERIFY(LayoutOf(page) == before);
    }

    // The rows show as small dots in their class's hue, and the switch
    // hides them, leaving the map's own colour; it is on at first, and its
    // mnemonic is its own among the page's and the menus'.
    void theSwitchHidesTheMapsRows() {
        Open(DataSet::Study, "0,0\n1,1\n");
        Open(DataSet::Teach, "0\n1\n");
        window->SelectPage(Page::Learning);
        LearningPage* page = window->LearningProgressPage();
        page->ShowLearning();
        QApplication::processEvents();
        QCheckBox* box = page->MapRowsBox;
        QVERIFY(box->isChecked());
        QVERIFY(box->isEnabled());
        const std::vector<MapRow> rows = page->Map->Rows();
        QCOMPARE(rows.size(), std::size_t(2));
        QImage drawn[2];
        for (bool shown : {false, true, false, true}) {
            box->setChecked(shown);
            QCOMPARE(page->Map->RowsShown(), shown);
            drawn[shown] = page->Map->grab().toImage();
            QCOMPARE(drawn[shown].size(), page->Map->size());
            for (const MapRow& row : rows) {
                const QPointF at = page->Map->ToWidget(row.input);
                const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
                QCOMPARE(drawn[shown].pixelColor(pixel) == (row.high ? kMapHighHue : kMapLowHue), shown);
            }
        }
        // The dots change nothing 3 px or more from their centres: at most 5 px across.
        for (int y = 0; y < drawn[0].height(); ++y)
            for (int x = 0; x < drawn[0].width(); ++x) {
                if (drawn[0].pixel(x, y) == drawn[1].pixel(x, y)) continue;
                const QPointF centre(x + 0.5, y + 0.5);
                QVERIFY2(std::any_of(rows.begin(), rows.end(),
                                     [&](const MapRow& row) {
                                         return QLineF(centre, page->Map->ToWidget(row.input)).length() < 3;
                                     }),
                         qPrintable(QStringLiteral("a dot reaches (%1, %2)").arg(x).arg(y)));
            }
        QStringList mnemonics;
        const auto collect = [&](const QString& text) {
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            if (at >= 0 && at + 1 < text.size()) mnemonics << text.mid(at + 1, 1).toUpper();
        };
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) collect(button->text());
        for (QLabel* label : page->findChildren<QLabel*>()) collect(label->text());
        QCOMPARE(mnemonics.count(QStringLiteral("P")), 1);
        QCOMPARE(mnemonics.removeDuplicates(), 0);
        for (QAction* menu : window->menuBar()->actions())
            QVERIFY2(!menu->text().contains(QStringLiteral("&P"), Qt::CaseInsensitive), qPrintable(menu->text()));
    }

    // What a screen reader finds on the page, with the map shown (two
    // inputs) and with its note instead: every element it reaches named and
    // none a bare client area but the page; the curve and the map charts and
    // the network a picture, each one whole, with no parts to enter; the
    // output chooser named by its label, its value the output chosen.
    void aReaderFindsEveryElementOfThePageNamed_data() {
        QTest::addColumn<int>("inputs");
        QTest::newRow("the map shown") << 2;
        QTest::newRow("the map's note instead") << 4;
    }
    void aReaderFindsEveryElementOfThePageNamed() {
        QFETCH(int, inputs);
        module->MatrixInputUpper = Index16(inputs - 1);
        window->SelectPage(Page::Learning);
        LearningPage* page = window->LearningProgressPage();
        page->ShowLearning();
        QApplication::processEvents();

        QList<QObject*> reached;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
            if (a->state().invisible) return;
            QObject* object = a->object();
            const QString what =
                object ? QString::fromLatin1(object->metaObject()->className()) + " " + object->objectName()
                       : a->text(QAccessible::Name);
            QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(what + " has no name"));
            QVERIFY2(a->role() != QAccessible::Client || object == page, qPrintable(what + " is a bare client area"));
            reached << object;
            for (int i = 0; i < a->childCount(); ++i) {
                QAccessibleInterface* child = a->child(i);
                QVERIFY(child != nullptr);
                QCOMPARE(a->indexOfChild(child), i);
                walk(child);
                if (QTest::currentTestFailed()) return;
            }
        };
        walk(QAccessible::queryAccessibleInterface(page));
        if (QTest::currentTestFailed()) return;

        const struct {
            QWidget* widget;
            QAccessible::Role role;
            QString description;
        } drawings[] = {
            {Curve(), QAccessible::Chart, page->CurveFigures->text()},
            {page->Picture, QAccessible::Graphic, QString::fromUtf8(texts::kPictureDescription)},
            {page->Map, QAccessible::Chart, MapSummary(page->Map->Map(), module->Threshold, page->Map->Rows())},
        };
        for (const auto& d : drawings) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d.widget);
            QCOMPARE(a->role(), d.role);
            QCOMPARE(a->childCount(), 0);
            QCOMPARE(a->text(QAccessible::Description), d.description);
            QCOMPARE(reached.contains(d.widget), d.widget->isVisible());
        }
        QCOMPARE(page->Map->isVisible(), inputs == 2);
        QCOMPARE(reached.contains(page->MapNote), inputs != 2);

        // Every widget that shows is reached, but for the chart view's own
        // parts and the pass box's line, which a reader reads as the box.
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w->isVisible() && !Curve()->isAncestorOf(w) && !page->PassBox->isAncestorOf(w))
                QVERIFY2(reached.contains(w), qPrintable(QString::fromLatin1(w->metaObject()->className()) + " " +
                                                         w->objectName() + " is out of a reader's reach"));
        }

        QComboBox* box = page->MapOutputBox;
        QAccessibleInterface* chooser = QAccessible::queryAccessibleInterface(box);
        const auto labels = page->findChildren<QLabel*>();
        const auto label = std::find_if(labels.begin(), labels.end(), [box](QLabel* l) { return l->buddy() == box; });
        QVERIFY(label != labels.end());
        QCOMPARE(chooser->role(), QAccessible::ComboBox);
        QCOMPARE(chooser->text(QAccessible::Name), (*label)->text());
        QCOMPARE(chooser->text(QAccessible::Value), QStringLiteral("1"));
        box->setCurrentIndex(2);
        QCOMPARE(chooser->text(QAccessible::Value), QStringLiteral("3"));
        QCOMPARE(chooser->text(QAccessible::Name), (*label)->text());
        // Labelled by its label (and by its frame, as everything in a frame is).
        const auto named = chooser->relations(QAccessible::Label);
        QVERIFY(std::any_of(named.begin(), named.end(), [&](const auto& r) { return r.first->object() == *label; }));
        QCOMPARE(chooser->childCount(), 1);
        QCOMPARE(chooser->child(0)->role(), QAccessible::List);
        // The outputs, then the hidden neurons, whose maps it offers too.
        const int hiddenEntries = module->MatrixInputUpper == 1 ? module->MatrixHiddenUpper + 1 : 0;
        QCOMPARE(chooser->child(0)->childCount(), module->MatrixOutputUpper + 1 + hiddenEntries);
        QVERIFY(chooser->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    }

    // With two inputs and a small hidden layer the chooser offers each hidden
    // neuron after the outputs, the picture holds every hidden and output
    // neuron's own map, and a click on a neuron there shows its map large:
    // the neuron's own value at every point.
    void eachHiddenNeuronsMapShowsLargeAtAClick() {
        Open(DataSet::Study, "1,0\n0,1\n1,1\n0,0\n");
        Open(DataSet::Teach, "1\n1\n0\n0\n");
        window->SelectPage(Page::Learning);
        LearningPage* page = window->LearningProgressPage();
        QApplication::processEvents();
        const int outputs = module->MatrixOutputUpper + 1, hidden = module->MatrixHiddenUpper + 1;
        QCOMPARE(page->MapOutputBox->count(), outputs + hidden);
        QCOMPARE(page->MapOutputBox->itemText(outputs + 2), QStringLiteral("中間層 3"));
        QCOMPARE(page->Picture->NeuronMapCount(), outputs + hidden);
        for (const auto& [layer, k] : std::initializer_list<std::pair<int, int>>{{1, 2}, {2, 0}, {1, hidden - 1}}) {
            const QPointF at = page->Picture->NeuronRect(layer, k).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, page->Picture->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(page->Picture, &press);
            const DecisionMap& shown = page->Map->Map();
            QCOMPARE(shown.hidden, layer == 1);
            QCOMPARE(shown.output, k);
            const DecisionMap expected = layer == 1 ? ComputeHiddenMap(*module, k, shown.size, shown.bounds)
                                                    : ComputeDecisionMap(*module, k, shown.size, shown.bounds);
            QVERIFY(shown.values == expected.values);
            QVERIFY(page->Map->accessibleDescription().startsWith(
                layer == 1 ? QStringLiteral("中間層のニューロン %1").arg(k + 1) : QStringLiteral("出力 %1").arg(k + 1)));
        }
        // Three inputs: no map at all; a hidden layer too wide to draw maps in: outputs only.
        module->MatrixHiddenUpper = 40;
        page->ShowLearning();
        QCOMPARE(page->MapOutputBox->count(), outputs);
        QCOMPARE(page->Picture->NeuronMapCount(), 0);
    }

    // Every row's error (5e307) is finite and their sum is not: the pass is
    // marked as one whose value was not finite, and the page paints.
    void aPassWhoseErrorSumOverflowsIsMarkedAndThePagePaints() {
        Open(DataSet::Study, "1,0\n0,1\n1,1\n0,0\n");
        Open(DataSet::Teach, "1e154\n1e154\n1e154\n1e154\n");
        window->MenuAutoStudyStart()->trigger();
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
    // the log axis; unticked, on the linear one, the other axis hidden; and
    // back. Switched back and forth, the chart holds what it held before,
    // no more: each thing left behind would be drawn with every redraw.
    void theLogSwitchMovesTheErrorOntoTheOtherAxis() {
        window->SelectPage(Page::Learning);
        QApplication::processEvents();
        QCheckBox* box = window->LearningProgressPage()->LogScaleBox;
        QVERIFY(box->isChecked());
        const auto items = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return Curve()->scene()->items().size();
        };
        const qsizetype before = items();
        for (int twice = 0; twice < 10; ++twice) {
            box->setChecked(false);
            box->setChecked(true);
            QApplication::processEvents();
        }
        QCOMPARE(items(), before);
        for (bool log : {true, false, true, false}) {
            box->setChecked(log);
            QCOMPARE(Curve()->LogScale(), log);
            for (QAbstractAxis* axis : Curve()->chart()->axes(Qt::Vertical)) {
                if (axis->alignment() != Qt::AlignLeft) continue;
                QCOMPARE(axis->isVisible(), (axis->type() == QAbstractAxis::AxisTypeLogValue) == log);
            }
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
        const QPointF onCurve = Curve()->mapFromScene(Curve()->chart()->mapToPosition(QPointF(2, 0.4), ErrorSeries()));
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
