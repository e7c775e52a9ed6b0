#include "window/decision_map_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "window/cell_presentation.h"
#include "window/texts.h"

namespace kalimora {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

QColor ToColor(CellColor c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

}  // namespace

DecisionMapView::DecisionMapView(const MainModule& module, QWidget* parent) : QWidget(parent), m_(module) {
    setObjectName(QStringLiteral("DecisionMap"));
    setAccessibleName(Text(texts::kMapName));
    setAccessibleDescription(Text(texts::kMapDescription));
}

std::vector<QLineF> HalfContour(const DecisionMap& map) {
    std::vector<QLineF> lines;
    constexpr double kLevel = 0.5;
    const double step = map.Step();
    for (int r = 0; r + 1 < map.size; ++r) {
        for (int c = 0; c + 1 < map.size; ++c) {
            const double v[4] = {map.At(r, c), map.At(r, c + 1), map.At(r + 1, c + 1), map.At(r + 1, c)};
            if (std::any_of(std::begin(v), std::end(v), [](double x) { return std::isnan(x); })) continue;
            const QPointF corner[4] = {{map.X(c), map.Y(r)},
                                       {map.X(c) + step, map.Y(r)},
                                       {map.X(c) + step, map.Y(r) + step},
                                       {map.X(c), map.Y(r) + step}};
            std::vector<QPointF> crossings;
            for (int e = 0; e < 4; ++e) {
                const double a = v[e] - kLevel, b = v[(e + 1) % 4] - kLevel;
                if ((a < 0) == (b < 0)) continue;
                const double t = a / (a - b);
                crossings.push_back(corner[e] + t * (corner[(e + 1) % 4] - corner[e]));
            }
            if (crossings.size() == 2) {
                lines.emplace_back(crossings[0], crossings[1]);
            } else if (crossings.size() == 4) {
                const bool centreHigh = (v[0] + v[1] + v[2] + v[3]) / 4 >= kLevel;
                const bool firstHigh = v[0] >= kLevel;
                if (centreHigh == firstHigh) {
                    lines.emplace_back(crossings[0], crossings[1]);
                    lines.emplace_back(crossings[2], crossings[3]);
                } else {
                    lines.emplace_back(crossings[3], crossings[0]);
                    lines.emplace_back(crossings[1], crossings[2]);
                }
            }
        }
    }
    return lines;
}

QImage MapImage(const DecisionMap& map) {
    if (map.size <= 0) return {};
    QImage image(map.size, map.size, QImage::Format_RGB32);
    for (int r = 0; r < map.size; ++r)
        for (int c = 0; c < map.size; ++c) {
            const double v = map.At(r, c);
            image.setPixelColor(c, map.size - 1 - r, std::isnan(v) ? QColor(128, 128, 128) : ToColor(ValueColor(v)));
        }
    return image;
}

void DecisionMapView::Refresh(int output) {
    map_ = ComputeDecisionMap(m_, output, 64, MapBoundsOf(m_));
    // Drawn scaled without smoothing.
    image_ = MapImage(map_);
    contour_ = map_.size > 0 ? HalfContour(map_) : std::vector<QLineF>{};
    cache_ = QPixmap();
    update();
}

QRectF DecisionMapView::PlotRect() const {
    const double side = std::max(std::min(width(), height()) - 2.0, 1.0);
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QPointF DecisionMapView::ToWidget(QPointF input, const QRectF& plot) const {
    const MapBounds& b = map_.bounds;
    return QPointF(plot.left() + (input.x() - b.xLow) / b.span * plot.width(),
                   plot.bottom() - (input.y() - b.yLow) / b.span * plot.height());
}

void DecisionMapView::paintEvent(QPaintEvent*) {
    if (map_.size == 0) return;
    const qreal ratio = devicePixelRatioF();
    if (cache_.isNull() || cache_.deviceIndependentSize() != QSizeF(size()) || cache_.devicePixelRatio() != ratio) {
        cache_ = QPixmap((QSizeF(size()) * ratio).toSize());
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(palette().color(QPalette::Window));
        Draw(cache_);
    }
    QPainter(this).drawPixmap(0, 0, cache_);
}

void DecisionMapView::Draw(QPixmap& target) const {
    QPainter painter(&target);
    const QRectF plot = PlotRect();
    painter.drawImage(plot, image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 30, 30), 1.5));
    for (const QLineF& line : contour_) painter.drawLine(ToWidget(line.p1(), plot), ToWidget(line.p2(), plot));
    if (m_.StudyDataLoaded && m_.TeachDataLoaded && m_.MatrixStudyData.ColumnCount() >= 2 &&
        m_.MatrixTeachData.RowUpper == m_.MatrixStudyData.RowUpper &&
        map_.output < static_cast<int>(m_.MatrixTeachData.ColumnCount())) {
        painter.setPen(QPen(QColor(0, 0, 0), 1.2));
        for (std::size_t r = 0; r < m_.MatrixStudyData.RowCount(); ++r) {
            painter.setBrush(ToColor(ValueColor(m_.MatrixTeachData(r, std::size_t(map_.output)))));
            painter.drawEllipse(ToWidget({m_.MatrixStudyData(r, 0), m_.MatrixStudyData(r, 1)}, plot), 4.5, 4.5);
        }
    }
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
}

}  // namespace kalimora
