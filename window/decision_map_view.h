#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "engine/decision_map.h"
#include "engine/main_module.h"

namespace kalimora {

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

}  // namespace kalimora
