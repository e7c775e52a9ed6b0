#pragma once

#include <QImage>
#include <QLineF>
#include <QPixmap>
#include <QWidget>

#include <QString>

#include <cstddef>
#include <vector>

#include "engine/decision_map.h"
#include "engine/main_module.h"

namespace kalimora {

// The hues of the map's colour scale: outputs towards 0 and towards 1.
inline const QColor kMapLowHue{33, 102, 172};
inline const QColor kMapHighHue{230, 97, 1};
// An output's colour on the map: white at the threshold, going over to
// kMapLowHue at 0 and kMapHighHue at 1, each side in a straight line;
// grey where the value is NaN. A threshold that is not finite counts as 0.5.
QColor MapColor(double value, double threshold);

// The map's contour at level in input coordinates, by marching squares over
// its points: each square's crossings joined; where all four edges cross, by
// the value at the centre. Squares with a NaN corner have none.
std::vector<QLineF> ThresholdContour(const DecisionMap& map, double level);
// The map as one pixel per point, input 2 upwards, in MapColor's colours; a
// null image for an empty map.
QImage MapImage(const DecisionMap& map, double threshold);

// A study row as the map draws it: where it lies, its teach value's class
// for the output (at or above the threshold) and whether the network's
// thresholded output there, by ForwardAt, is in that class.
struct MapRow {
    QPointF input;
    bool taught = false;  // a teach value for the output; without one, no class and never right
    bool high = false;    // teach >= threshold
    bool right = false;
};
// The study rows with finite inputs, for output; none without study data of
// two columns or more, or when the network has not two inputs.
std::vector<MapRow> MapRows(const MainModule& module, int output);
// The same rows with where they lie only: no class, never right.
std::vector<MapRow> MapRowPlaces(const MainModule& module);

// What the map shows a sighted reader, for its accessible description: its
// output, the share of its points at or above the threshold (whole percent,
// NaN points below) and, when rows have a teach value, how many are right.
// Empty for an empty map.
QString MapSummary(const DecisionMap& map, double threshold, const std::vector<MapRow>& rows);

// The ticks of a map's axis from low to high: the multiples within it of a
// step of 1, 2 or 5 times a power of ten, at most most steps apart; none when
// the range is empty, not finite or too narrow for its ticks to differ. Each
// value is the double nearest its decimal, so that its label reads round.
std::vector<double> MapAxisTicks(double low, double high, int most = 6);
// A tick's number: the shortest text that reads back to it, '.' whatever the
// locale, no leading zero in an exponent ("0.2", "-1.5", "1e+6").
QString MapTickLabel(double value);

// One output's value over both inputs, with its threshold's contour, a
// legend of its colours and the study rows.
class DecisionMapView : public QWidget {
    Q_OBJECT
public:
    explicit DecisionMapView(const MainModule& module, QWidget* parent = nullptr);

    void Refresh(int output);
    // The map of hidden neuron `neuron` instead: its own value, white at 0.5,
    // with the study rows as dots of no class.
    void RefreshHidden(int neuron);
    const DecisionMap& Map() const { return map_; }
    std::size_t ContourSegments() const { return contour_.size(); }
    const std::vector<MapRow>& Rows() const { return rows_; }
    // The map's square in the widget: as large as the widget allows.
    QRectF PlotRect() const;
    // Where a point of the input plane is drawn in the widget.
    QPointF ToWidget(QPointF input) const { return ToWidget(input, PlotRect()); }
    void SetRowsShown(bool shown);
    bool RowsShown() const { return rowsShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF ToWidget(QPointF input, const QRectF& plot) const;
    void Show(DecisionMap map, std::vector<MapRow> rows);
    void Draw(QPixmap& target) const;
    void DrawAxes(QPainter& painter, const QRectF& plot) const;
    void DrawLegend(QPainter& painter, const QRectF& plot) const;
    double LegendWidth() const;

    const MainModule& m_;
    DecisionMap map_;
    QImage image_;
    std::vector<QLineF> contour_;  // in input coordinates
    std::vector<double> xTicks_, yTicks_;
    std::vector<MapRow> rows_;
    bool rowsShown_ = true;
    double level_ = 0.5;  // where the scale is white and the contour runs: the threshold, or 0.5 for a hidden neuron
    QPixmap cache_;
};

}  // namespace kalimora
