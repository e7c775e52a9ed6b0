#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <QtCharts/QChartView>

#include <functional>
#include <string>
#include <vector>

#include "engine/decision_map.h"
#include "engine/main_module.h"
#include "window/explanations.h"
#include "window/weight_data_pages.h"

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

// The network as three columns of neurons and the connections between them.
class NetworkPicture : public QWidget {
    Q_OBJECT
public:
    // Connections drawn at most when a layer has more neurons than kFewNeurons.
    static constexpr int kFewNeurons = 30;
    static constexpr std::size_t kStrongestLinks = 300;

    NetworkPicture(const MainModule& module, const WeightPage& weights, QWidget* parent = nullptr);

    void Refresh();
    // Neuron k of layer 0 (input), 1 (hidden) or 2 (output), in widget coordinates.
    QRectF NeuronRect(int layer, int k) const;
    bool Thin() const;
    std::size_t DrawnLinks() const { return links_.size(); }
    // The tool tip at pos, empty where there is no neuron or connection.
    QString TipAt(QPointF pos) const;

    // A click on input neuron k.
    std::function<void(int)> onInputClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Link {
        WeightLink link;
        int receiving, sending;
        double weight;
    };
    int Count(int layer) const;
    QLineF LinkLine(const Link& link) const;
    double LinkWidth(const Link& link) const;
    void Draw(QPixmap& target) const;

    const MainModule& m_;
    const WeightPage& weights_;
    std::vector<Link> links_;  // the weakest first, so that the strongest lie on top
    double strongest_ = 0.0;
    QPixmap cache_;
};

// One output's value over both inputs, with its 0.5 contour and the study rows.
class DecisionMapView : public QWidget {
    Q_OBJECT
public:
    explicit DecisionMapView(const MainModule& module, QWidget* parent = nullptr);

    void Refresh(int output);
    const DecisionMap& Map() const { return map_; }
    std::size_t ContourSegments() const { return contour_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF PlotRect() const;
    QPointF ToWidget(QPointF input, const QRectF& plot) const;
    void Draw(QPixmap& target) const;

    const MainModule& m_;
    DecisionMap map_;
    QImage image_;
    std::vector<QLineF> contour_;  // in input coordinates
    QPixmap cache_;
};

// Page 5: how learning goes.
class LearningPage : public QWidget {
    Q_OBJECT
public:
    LearningPage(MainModule& module, const WeightPage& weights, QWidget* parent = nullptr);

    // Everything from the module as it is now.
    void ShowLearning();
    // From the training run's yields while the page shows: the curve, at
    // most about 20 times a second.
    void OnPass();

    QCheckBox* LogScaleBox;
    LearningCurve* Curve;
    QLabel* CurveNote;
    NetworkPicture* Picture;
    QLabel* PictureNote;
    QComboBox* MapOutputBox;
    DecisionMapView* Map;
    QLabel* MapNote;

private:
    void ShowCurve();
    void ShowMap();

    MainModule& m_;
    QElapsedTimer sinceCurve_;
    bool inRun_ = false;  // a run's yields have reached the page since it was last shown whole
};

}  // namespace kalimora
