#pragma once

#include <QList>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QtCharts/QChartView>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/learning_history.h"
#include "engine/main_module.h"

QT_BEGIN_NAMESPACE
class QChart;
class QLineSeries;
class QLogValueAxis;
class QValueAxis;
QT_END_NAMESPACE

namespace kalimora {

// Numbers on the curve's axes, the same whatever the user's locale: the C
// locale's six significant digits with no group separator and no leading
// zero in an exponent ("0.001", "1e-5", "1e+6"). The chart labels its axes
// in this locale.
QLocale AxisLocale();
QString AxisLabel(double value);

// The smallest step of 1, 2 or 5 times a power of ten (from 1e-307 to 1e308)
// that spans span in at most most steps; 1 when span is not finite and above 0.
double NiceStep(double span, int most);

// The error axis for errors from low (the smallest above 0; anything not
// above 0 when there is none) to high (the largest): on the log scale whole
// decades from low's to high's, at least one apart; on the linear scale 0 to
// the first multiple of a nice step at or above high, in at most 5 steps
// (linearTicks ticks, 0 and the top among them). Every bound is finite and
// above 0 whatever it is given; near the largest double, where no multiple
// is, the top is high and its ticks are not round.
struct ErrorAxisRange {
    double logBottom = 0.1, logTop = 1.0, linearTop = 1.0;
    double linearStep = 0.2;
    int linearTicks = 6;
};
ErrorAxisRange ErrorAxisRangeFor(double low, double high);

// The log axis' ticks from bottom to top (powers of ten): every decadeStep-th
// decade, decadeStep 1, 2 or 5 times a power of ten, so that at most
// mostSteps + 1 show (8 unless the plot is too short for their labels).
// The chart is given the range a hair outside bottom and top: it finds its
// ticks from logarithms, and log10(0.1) a hair above -1 would lose the tick
// at the bottom.
struct LogAxisTicks {
    int decadeStep = 1;
    std::vector<double> values;
    double shownBottom = 0.1, shownTop = 1.0;
};
LogAxisTicks LogAxisTicksFor(double bottom, double top, int mostSteps = 7);
// The most steps between an axis' ticks for which a plot of this height
// keeps every label whole, for labels of this line height: 1 to 7. (The
// chart cuts a label to "..." where the next is too close.)
int MostAxisSteps(double plotHeight, double labelHeight);

// An axis of whole numbers from its start to last, with ticks at the
// multiples of a whole step of 1, 2 or 5 times a power of ten.
struct WholeAxisTicks {
    std::int64_t last = 2, step = 1;
    // The ticks from first on: the multiples of step, and first itself when step is 1.
    std::vector<std::int64_t> Values(std::int64_t first) const;
};
// The pass axis from pass 1 to the first multiple of its step at or above
// passes (at least 2), with at most 8 ticks: never the same pass twice.
WholeAxisTicks PassAxisTicksFor(int passes);

// What the curve's axes must hold of the series it draws: the smallest error
// above 0 (infinity when there is none) and the largest, of finite passes;
// the most passes of any; the current series' rows, else the newest earlier
// one's (at least 1 each).
struct CurveExtent {
    double low = INFINITY, high = 0.0;
    int passes = 1, rows = 1;
};
CurveExtent CurveExtentOf(const LearningSeries* current, const std::vector<const LearningSeries*>& earlier);

// The series drawn faintly behind the current one, the newest first, at most
// most of them: all of them when the current one has not started yet.
std::vector<const LearningSeries*> EarlierSeries(const LearningHistory& history, const LearningSeries* current,
                                                 std::size_t most);

// The latest pass of series as the line under the curve and the curve's
// description say it: its pass, error (seven significant digits, '.'
// whatever the locale; "-" when it was not finite) and right rows of all;
// that there is none yet when there is no series or it has no pass.
QString LatestPassText(const LearningSeries* series);

// The points a line of the curve draws of a series' points, value(p) for
// each finite one: all of them while there are at most most, else per bucket
// of passes its first, lowest and highest, and the latest, so that a long
// series draws as fast as a short one and keeps its shape. Of three in a row
// at the same value the middle one goes: the line is the same without it.
QList<QPointF> LinePoints(const std::vector<HistoryPoint>& points,
                          const std::function<double(const HistoryPoint&)>& value, std::size_t most);

// The error per pass of the current series on a log (or linear) axis, the
// right rows on a second axis, earlier series faintly behind.
class LearningCurve : public QChartView {
    Q_OBJECT
public:
    LearningCurve(const MainModule& module, QWidget* parent = nullptr);
    ~LearningCurve() override;

    void Refresh();
    void SetLogScale(bool log);
    // During a run, the passes its series will have at its end (0: none).
    void ExpectPasses(int passes);
    bool LogScale() const { return log_; }
    // The current series as tab-separated lines: pass, error (shortest text
    // that reads back to it; empty for a pass that was not finite), right rows.
    std::string SeriesText() const;
    void CopySeries();
    // The pass nearest to the pointer at pos, as its tool tip says it.
    QString TipAt(QPoint pos) const;
    // Points drawn of the current series' error.
    int ErrorPointCount() const;
    std::uint64_t ShownVersion() const { return shownVersion_; }
    // What the latest paint took, in ms.
    double LastPaintMs() const { return lastPaintMs_; }

    // The passes of the current series whose network may be picked, first
    // to last; empty while there is none to pick.
    struct PassRange {
        int first = 0, last = -1;
        bool Empty() const { return last < first; }
        friend bool operator==(const PassRange&, const PassRange&) = default;
    };
    void SetPickRange(PassRange range);
    PassRange PickRange() const { return pickRange_; }
    // The pass picked, a vertical line across the plot; none while the
    // network as it is now shows.
    void SetMarker(std::optional<int> pass);
    std::optional<int> Marker() const { return marker_; }
    // Where pass lies on the pass axis, halfway up the plot, in the
    // viewport's coordinates (a pass off the axis at its nearer end).
    QPoint PassPosition(int pass) const;
    // The pass a press at pos picks: the one nearest to it in the range;
    // none off the plot, unless along is set, as during a drag, when the
    // pointer beyond an end of the plot picks that end.
    std::optional<int> PassAt(QPoint pos, bool along = false) const;
    // A pass picked by a press on the plot or a drag along it, or by the
    // keys while the curve has the keyboard: Left and Right one pass, Page
    // Down and Page Up a tenth of the series, Home and End its ends. From
    // the network as it is now, a key reaching the last pass or beyond picks
    // none.
    std::function<void(int pass)> onPassPick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const LearningSeries* Current() const;
    // Shows the tip of the pass nearest pos, or hides the tip where there is none.
    void ShowTipAt(QPoint pos, QPoint globalPos);
    void AttachErrorAxis();
    // The log axis from bottom to top with as many ticks as the plot's
    // height has room for.
    void SetLogRange(double bottom, double top);
    void Pick(int pass);
    // The most points a line of the current series draws, for the plot's width.
    std::size_t MostPoints() const;

    const MainModule& m_;
    QChart* chart_;
    QLineSeries* error_;
    QLineSeries* right_;
    std::vector<QLineSeries*> earlier_;
    QValueAxis* passAxis_;
    QValueAxis* rightAxis_;
    QLogValueAxis* logAxis_;
    QValueAxis* linearAxis_;
    bool log_ = true;
    double lowest_ = 1e-3;  // where a zero error sits on the log axis
    double logTop_ = 1.0;
    int mostLogSteps_ = 7;  // as many as the plot's height has room for
    std::size_t drawnMost_ = 0;
    bool refreshing_ = false;
    double lastPaintMs_ = 0;
    std::uint64_t shownVersion_ = ~std::uint64_t{0};
    SeriesKey shownKey_;
    int expectedPasses_ = 0, shownPasses_ = 0;
    struct EarlierShown {
        SeriesKey key;
        int passes = 0;
        double lowest = 0;
        friend bool operator==(const EarlierShown&, const EarlierShown&) = default;
    };
    std::vector<EarlierShown> earlierShown_;
    PassRange pickRange_;
    std::optional<int> marker_;
    bool dragging_ = false;
};

}  // namespace kalimora
