#pragma once

#include <QImage>
#include <QLineF>
#include <QPixmap>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "engine/decision_map.h"
#include "engine/main_module.h"

namespace kalimora {

// The map's 0.5 contour in input coordinates, by marching squares over its
// points: each square's crossings joined; where all four edges cross, by the
// value at the centre. Squares with a NaN corner have none.
std::vector<QLineF> HalfContour(const DecisionMap& map);
// The map as one pixel per point, input 2 upwards, in the cells' colours
// (grey where the value is NaN); a null image for an empty map.
QImage MapImage(const DecisionMap& map);

// One output's value over both inputs, with its 0.5 contour and the study rows.
class DecisionMapView : public QWidget {
    Q_OBJECT
public:
    explicit DecisionMapView(const MainModule& module, QWidget* parent = nullptr);

    void Refresh(int output);
    const DecisionMap& Map() const { return map_; }
    std::size_t ContourSegments() const { return contour_.size(); }
    // The map's square in the widget: as large as the widget allows.
    QRectF PlotRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF ToWidget(QPointF input, const QRectF& plot) const;
    void Draw(QPixmap& target) const;

    const MainModule& m_;
    DecisionMap map_;
    QImage image_;
    std::vector<QLineF> contour_;  // in input coordinates
    QPixmap cache_;
};

}  // namespace kalimora
