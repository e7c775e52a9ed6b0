#pragma once

#include <QtCharts/QChartView>

#include <cmath>
#include <cstddef>
#include <cstdint>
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

// The error axis for errors from low (the smallest above 0; anything not
// above 0 when there is none) to high (the largest): on the log scale whole
// decades from low's to high's, at least one apart; on the linear scale 0 to
// a little above high. Every bound is finite and above 0 whatever it is given.
struct ErrorAxisRange {
    double logBottom = 0.1, logTop = 1.0, linearTop = 1.0;
};
ErrorAxisRange ErrorAxisRangeFor(double low, double high);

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const LearningSeries* Current() const;
    // Shows the tip of the pass nearest pos, or hides the tip where there is none.
    void ShowTipAt(QPoint pos, QPoint globalPos);
    void AttachErrorAxis();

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
};

}  // namespace kalimora
