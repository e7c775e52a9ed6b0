// The learning page: the error axis stays finite and above zero whatever the
// record holds, the page paints after passes whose error the record could not
// hold, the log switch moves the error onto the other axis, and the curve's
// tip stays while the pointer rests on it. The parts that need no painting:
// what the axes hold and their ticks, which connections the picture draws,
// the map's contour. What the axes and the line under the curve read, and
// what a screen reader finds on the page.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGraphicsTextItem>
#include <QHelpEvent>
#include <QLocale>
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
#include <utility>
#include <vector>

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

// A map of size x size points, row by row, input 2 going up the rows.
DecisionMap MapOf(int size, std::vector<double> values) {
    DecisionMap map;
    map.size = size;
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
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(QList<double>)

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

    // The 0.5 contour of small maps, in input coordinates: points at -0.5
    // and on in steps of 2 / size.
    void theMapsContourCrossesWhereTheOutputIsHalf_data() {
        QTest::addColumn<DecisionMap>("map");
        QTest::addColumn<QList<QLineF>>("contour");
        QTest::newRow("all below") << MapOf(2, {0.1, 0.2, 0.3, 0.4}) << QList<QLineF>{};
        QTest::newRow("all above") << MapOf(2, {0.6, 0.7, 0.8, 0.9}) << QList<QLineF>{};
        QTest::newRow("low left, high right") << MapOf(2, {0, 1, 0, 1}) << QList<QLineF>{{0, -0.5, 0, 0.5}};
        // From 0.25 to 1 the level is a third of the way.
        QTest::newRow("low bottom, high top")
            << MapOf(2, {0.25, 0.25, 1, 1}) << QList<QLineF>{{-0.5, -1.0 / 6, 0.5, -1.0 / 6}};
        QTest::newRow("a NaN corner") << MapOf(2, {0, 1, double(NAN), 1}) << QList<QLineF>{};
        // Both diagonals high: the high corners meet through a high centre,
        // and the low ones are cut off.
        QTest::newRow("a saddle, high at its centre")
            << MapOf(2, {1, 0, 0, 1}) << QList<QLineF>{{-0.5, 0, 0, 0.5}, {0, -0.5, 0.5, 0}};
        QTest::newRow("a saddle, low at its centre")
            << MapOf(2, {0.9, 0, 0, 0.9})
            << QList<QLineF>{{-0.5, -1.0 / 18, -1.0 / 18, -0.5}, {1.0 / 18, 0.5, 0.5, 1.0 / 18}};
        // Three points a side, steps of 2/3: only the squares the level crosses.
        QTest::newRow("one square of four")
            << MapOf(3, {0, 0, 0, 0, 0, 0, 0, 0, 1}) << QList<QLineF>{{5.0 / 6, 0.5, 0.5, 5.0 / 6}};
    }
    void theMapsContourCrossesWhereTheOutputIsHalf() {
        QFETCH(DecisionMap, map);
        QFETCH(QList<QLineF>, contour);
        std::vector<std::pair<QPointF, QPointF>> got, expected;
        for (const QLineF& line : HalfContour(map)) got.push_back(Ends(line));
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

    // One pixel a point, input 2 upwards; grey where the forward pass overflowed.
    void theMapsImageHasAPixelAPointInput2Upwards() {
        QVERIFY(MapImage(DecisionMap{}).isNull());
        const QImage image = MapImage(MapOf(2, {0, 1, double(NAN), 0}));
        QCOMPARE(image.size(), QSize(2, 2));
        QCOMPARE(image.pixelColor(0, 1), image.pixelColor(1, 0));   // both 0
        QVERIFY(image.pixelColor(1, 1) != image.pixelColor(0, 1));  // 1, bottom right
        QCOMPARE(image.pixelColor(0, 0), QColor(128, 128, 128));    // the NaN, top left
    }

    // Log labels read as numbers do, with a power of ten only far from 1,
    // and never a zero-padded exponent; past 8 decades every second, fifth,
    // tenth... decade.
    void logAxisLabelsReadAsNumbers_data() {
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("decadeStep");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("one decade") << 0.1 << 1.0 << 1 << QStringList{"0.1", "1"};
        QTest::newRow("five decades") << 1e-5 << 1.0 << 1 << QStringList{"1e-5", "0.0001", "0.001", "0.01", "0.1", "1"};
        QTest::newRow("above 1") << 1.0 << 1e6 << 1 << QStringList{"1", "10", "100", "1000", "10000", "100000", "1e+6"};
        QTest::newRow("around 1") << 0.01 << 100.0 << 1 << QStringList{"0.01", "0.1", "1", "10", "100"};
        QTest::newRow("ten decades") << 1e-10 << 1.0 << 2
                                     << QStringList{"1e-10", "1e-8", "1e-6", "0.0001", "0.01", "1"};
        QTest::newRow("from a subnormal error")
            << 1e-307 << 1.0 << 50 << QStringList{"1e-300", "1e-250", "1e-200", "1e-150", "1e-100", "1e-50", "1"};
        QTest::newRow("near the largest double") << 1e307 << 1e308 << 1 << QStringList{"1e+307", "1e+308"};
        QTest::newRow("every finite decade")
            << 1e-307 << 1e308 << 100 << QStringList{"1e-300", "1e-200", "1e-100", "1", "1e+100", "1e+200", "1e+300"};
    }
    void logAxisLabelsReadAsNumbers() {
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, decadeStep);
        QFETCH(QStringList, labels);
        const LogAxisTicks ticks = LogAxisTicksFor(bottom, top);
        QCOMPARE(ticks.decadeStep, decadeStep);
        QStringList read;
        for (double value : ticks.values) read << AxisLabel(value);
        QCOMPARE(read, labels);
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
            window->LearningProgressPage->LogScaleBox->setChecked(log);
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
            module->History.Record(key, 4, tally);
        }
        window->SelectPage(Page::Learning);
        QApplication::processEvents();
        LearningPage* page = window->LearningProgressPage;
        QCOMPARE(page->CurveFigures->text(), line);
        QVERIFY(page->CurveFigures->isVisible());
        QCOMPARE(Curve()->accessibleDescription(), line);
        QCOMPARE(page->CurveFigures->toolTip(), QString::fromUtf8(texts::kErrorExplanation));
        QVERIFY(page->CurveFigures->geometry().top() >= Curve()->geometry().bottom());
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
        LearningPage* page = window->LearningProgressPage;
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
            {page->Map, QAccessible::Chart, QString::fromUtf8(texts::kMapDescription)},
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

        // Every widget that shows is reached, but for the chart view's own parts.
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w->isVisible() && !Curve()->isAncestorOf(w))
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
        QCOMPARE(chooser->child(0)->childCount(), module->MatrixOutputUpper + 1);
        QVERIFY(chooser->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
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
