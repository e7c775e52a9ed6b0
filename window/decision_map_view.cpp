/*
 * Computes and paints a square picture of one network value over two inputs, with a contour, axes,
 * a colour legend and dots for the study rows. Refresh and RefreshHidden set level_ and then call
 * Show, which derives image, contour, rows, summary and ticks from the new map and empties the
 * cached pixmap. The next paintEvent draws all of it into that pixmap once and later paints copy
 * it, so a change to what is drawn must empty the cache too. Contour, rows and ticks stay in input
 * coordinates until drawing, where ToWidget places them in the square from PlotRect.
 */
#include "window/decision_map_view.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "engine/activation.h"
#include "engine/neuron.h"
#include "window/learning_curve.h"
#include "window/texts.h"

namespace kalimora {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

// Shared by the drawing code and by PlotRect and LegendWidth, which reserve the room for it, so a
// new value moves both together.
constexpr double kTickLength = 4;
constexpr double kGap = 2;

}  // namespace

// The view keeps a reference to module and reads it again at each refresh, so module must outlive
// the view.
DecisionMapView::DecisionMapView(const MainModule& module, QWidget* parent) : QWidget(parent), m_(module) {
    setObjectName(QStringLiteral("DecisionMap"));
    setAccessibleName(Text(texts::kMapName));
}

// With threshold 0.5, the value 0.75 lies halfway to 1, so t is 0.5 and the colour is halfway from
// white to kMapHighHue: (243, 176, 128).
QColor MapColor(double value, double threshold) {
    // Tested first because a NaN fails every comparison below and would reach lround as a NaN,
    // which has no defined result.
    if (std::isnan(value)) return QColor(128, 128, 128);
    if (!std::isfinite(threshold)) threshold = 0.5;
    if (value == threshold) return QColor(Qt::white);
    const bool high = value >= threshold;
    // How far from the threshold towards the end of its side, 0 to 1; a
    // threshold at or past an end leaves that side all hue.
    const double reach = high ? 1 - threshold : threshold;
    // The clamp keeps a value outside 0 to 1 at the full hue; the test of reach avoids dividing by
    // 0, as for a value of 1.1 with the threshold at 1.
    const double t = reach > 0 ? std::clamp((high ? value - threshold : threshold - value) / reach, 0.0, 1.0) : 1.0;
    const QColor hue = high ? kMapHighHue : kMapLowHue;
    const auto channel = [t](int end) { return static_cast<int>(std::lround(255 + t * (end - 255))); };
    return QColor(channel(hue.red()), channel(hue.green()), channel(hue.blue()));
}

// Looks at each square of four neighbouring points by itself, so the segments come out in grid
// order and are not chained into longer lines.
std::vector<QLineF> ThresholdContour(const DecisionMap& map, double level) {
    std::vector<QLineF> lines;
    const double step = map.Step();
    for (int r = 0; r + 1 < map.size; ++r) {
        for (int c = 0; c + 1 < map.size; ++c) {
            const double v[4] = {map.At(r, c), map.At(r, c + 1), map.At(r + 1, c + 1), map.At(r + 1, c)};
            if (std::any_of(std::begin(v), std::end(v), [](double x) { return std::isnan(x); })) continue;
            // Listed around the square in the same order as v, so that edge e runs from corner e
            // to corner e + 1, and edge 3 back to corner 0.
            const QPointF corner[4] = {{map.X(c), map.Y(r)},
                                       {map.X(c) + step, map.Y(r)},
                                       {map.X(c) + step, map.Y(r) + step},
                                       {map.X(c), map.Y(r) + step}};
            std::vector<QPointF> crossings;
            for (int e = 0; e < 4; ++e) {
                const double a = v[e] - level, b = v[(e + 1) % 4] - level;
                // A corner exactly at level counts as high. Going once around the square returns
                // to the first corner's side, so there are 0, 2 or 4 crossings and never an odd
                // number.
                if ((a < 0) == (b < 0)) continue;
                // The crossing by linear interpolation: with a = -0.1 and b = 0.3, t is 0.25, a
                // quarter of the way along the edge. The two differ in sign here, so a - b is not
                // 0.
                const double t = a / (a - b);
                crossings.push_back(corner[e] + t * (corner[(e + 1) % 4] - corner[e]));
            }
            if (crossings.size() == 2) {
                lines.emplace_back(crossings[0], crossings[1]);
            } else if (crossings.size() == 4) {
                // High and low corners alternate here, and the mean tells which pair is joined
                // through the middle. Corners 0.9, 0.2, 0.9, 0.2 at level 0.5 have the mean 0.55,
                // so the high ones are joined and the lines cut off corners 1 and 3.
                const bool centreHigh = (v[0] + v[1] + v[2] + v[3]) / 4 >= level;
                const bool firstHigh = v[0] >= level;
                if (centreHigh == firstHigh) {
                    lines.emplace_back(crossings[0], crossings[1]);
                    lines.emplace_back(crossings[2], crossings[3]);
                } else {
                    // The centre is on the other side from corner 0, so the lines cut off corners
                    // 0 and 2 instead.
                    lines.emplace_back(crossings[3], crossings[0]);
                    lines.emplace_back(crossings[1], crossings[2]);
                }
            }
        }
    }
    return lines;
}

// Counts in whole multiples k of the step rather than adding it up, so errors do not build up. For
// -1.2 to 1.2 with a step of 0.5, k runs from -2 to 2 and gives -1, -0.5, 0, 0.5 and 1.
std::vector<double> MapAxisTicks(double low, double high, int most) {
    if (!std::isfinite(low) || !std::isfinite(high) || !(low < high) || !std::isfinite(high - low)) return {};
    const double step = NiceStep(high - low, most);
    // A step lost in rounding at either bound would give equal ticks. Passing this also keeps low
    // / step and high / step small enough for the 64-bit k.
    if (!(low + step > low) || !(high - step < high)) return {};
    // step = mantissa * 10^exponent, mantissa 1, 2 or 5.
    int exponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    double mantissa = std::round(step / std::pow(10.0, exponent));
    // Rounding can bring the mantissa up to 10; it is carried over, so that 10 * 10^2 becomes 1 *
    // 10^3.
    if (mantissa >= 10) mantissa = 1, ++exponent;
    // Negative exponents divide by a whole power of ten, because 0.1 itself is not exact: 3 / 10
    // gives 0.3, while 3 * 0.1 gives 0.30000000000000004.
    const double power = std::pow(10.0, std::abs(exponent));
    const auto at = [&](std::int64_t k) {
        if (k == 0) return 0.0;
        const double multiple = static_cast<double>(k) * mantissa;
        return exponent < 0 ? multiple / power : multiple * power;
    };
    // A hair of slack, so that a bound on a tick keeps it.
    const double first = std::ceil(low / step - 1e-9), last = std::floor(high / step + 1e-9);
    // No multiple may lie within the range, which leaves first above last. The second test bounds
    // the loop and the vector whatever step came back.
    if (!(first <= last) || last - first > 4.0 * most) return {};
    std::vector<double> ticks;
    for (auto k = static_cast<std::int64_t>(first); k <= static_cast<std::int64_t>(last); ++k) {
        ticks.push_back(at(k));
        // Far from 0 a step may be below the doubles' spacing.
        if (ticks.size() > 1 && !(std::fabs(ticks.back() - ticks[ticks.size() - 2] - step) <= step * 1e-6)) return {};
    }
    return ticks;
}

QString MapTickLabel(double value) {
    char buffer[32];
    // From a million on always with an exponent, so that an axis does not
    // mix "1e+06" and "1200000".
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value,
                      std::fabs(value) >= 1e6 ? std::chars_format::scientific : std::chars_format::general);
    // to_chars writes no closing null, so the length comes from where it stopped. The shortest
    // form of a double takes at most 24 characters, which the buffer holds.
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(written.ptr - buffer));
    // "1e+06" as the curve's axes write it: "1e+6".
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    // The exponent is written with a sign and at least two digits, so a 0 right after the sign is
    // padding: "1e-05" becomes "1e-5", and "1e+10" stays.
    if (e >= 0 && e + 2 < text.size() && text[e + 2] == QLatin1Char('0')) text.remove(e + 2, 1);
    return text;
}

QImage MapImage(const DecisionMap& map, double threshold) {
    if (map.size <= 0) return {};
    QImage image(map.size, map.size, QImage::Format_RGB32);
    for (int r = 0; r < map.size; ++r)
        for (int c = 0; c < map.size; ++c) {
            const double v = map.At(r, c);
            // Image rows count downwards while input 2 grows upwards, so in a map of size 3 row 0
            // goes to image row 2.
            image.setPixelColor(c, map.size - 1 - r, MapColor(v, threshold));
        }
    return image;
}

std::vector<MapRow> MapRowPlaces(const MainModule& m) {
    std::vector<MapRow> rows;
    const DataMatrix& study = m.MatrixStudyData;
    // MatrixInputUpper is the highest input index, not a count, so 1 means two inputs.
    if (!m.StudyDataLoaded || study.ColumnCount() < 2 || m.MatrixInputUpper != 1) return rows;
    for (std::size_t r = 0; r < study.RowCount(); ++r)
        if (std::isfinite(study(r, 0)) && std::isfinite(study(r, 1)))
            rows.push_back(MapRow{QPointF(study(r, 0), study(r, 1))});
    return rows;
}

// Starts from the places and fills in the classes. When the teach data is absent, has another row
// count or lacks this column, the rows are returned as places only.
std::vector<MapRow> MapRows(const MainModule& m, int output) {
    if (output < 0 || output > m.MatrixOutputUpper) return {};
    std::vector<MapRow> rows = MapRowPlaces(m);
    const DataMatrix& study = m.MatrixStudyData;
    const auto column = static_cast<std::size_t>(output);
    const bool taught = m.TeachDataLoaded && m.MatrixTeachData.RowCount() == study.RowCount() &&
                        column < m.MatrixTeachData.ColumnCount();
    if (rows.empty() || !taught) return rows;
    ForwardScratch scratch;
    std::size_t next = 0;
    for (std::size_t r = 0; r < study.RowCount(); ++r) {
        const std::array<double, 2> inputs{study(r, 0), study(r, 1)};
        // Must skip exactly the rows MapRowPlaces skips, since next walks its result in step with
        // r; a different test would pair teach values with the wrong points or run past the end.
        if (!std::isfinite(inputs[0]) || !std::isfinite(inputs[1])) continue;
        MapRow& row = rows[next++];
        row.taught = true;
        row.high = m.MatrixTeachData(r, column) >= m.Threshold;
        // When ForwardAt returns false the output is not read and the row counts as wrong.
        row.right = ForwardAt(m, inputs, scratch) && (ResultOf(scratch.output[column], m.Threshold) == 1) == row.high;
    }
    return rows;
}

QString MapSummary(const DecisionMap& map, double threshold, const std::vector<MapRow>& rows) {
    if (map.size <= 0 || map.values.empty()) return {};
    const auto above = std::count_if(map.values.begin(), map.values.end(), [&](double v) { return v >= threshold; });
    // Rounded to the nearest whole percent: 1000 of 4096 points are 24.4 and give 24.
    const auto share =
        static_cast<int>(std::lround(100.0 * static_cast<double>(above) / static_cast<double>(map.values.size())));
    const auto taught = std::count_if(rows.begin(), rows.end(), [](const MapRow& r) { return r.taught; });
    const auto right = std::count_if(rows.begin(), rows.end(), [](const MapRow& r) { return r.right; });
    // QString::number writes in the C locale whatever the user's.
    const QString output = QString::number(map.output + 1), percent = QString::number(share);
    // Tested before the count of taught rows, because a hidden neuron's rows have no class and
    // would otherwise get the text for an output.
    if (map.hidden) return Text(texts::kHiddenMapSummary).arg(output, percent);
    if (taught == 0) return Text(texts::kMapShareSummary).arg(output, percent);
    return Text(texts::kMapSummary).arg(output, percent, QString::number(right), QString::number(taught));
}

void DecisionMapView::SetRowsShown(bool shown) {
    if (shown == rowsShown_) return;
    rowsShown_ = shown;
    // paintEvent compares only size and pixel ratio, so without this update() would show the old
    // picture again.
    cache_ = QPixmap();
    update();
}

void DecisionMapView::Refresh(int output) {
    // Set before Show, which reads it for the colours, the contour and the summary. It is a copy,
    // so a later change of the module's threshold shows only after another refresh.
    level_ = m_.Threshold;
    Show(ComputeDecisionMap(m_, output, 64, MapBoundsOf(m_)), MapRows(m_, output));
}

void DecisionMapView::RefreshHidden(int neuron) {
    // A hidden neuron has no threshold of its own: its value is 0.5 where its
    // weighted sum is 0, on the line through the origin it splits the plane by.
    level_ = 0.5;
    Show(ComputeHiddenMap(m_, neuron, 64, MapBoundsOf(m_)), MapRowPlaces(m_));
}

void DecisionMapView::Show(DecisionMap map, std::vector<MapRow> rows) {
    map_ = std::move(map);
    // Drawn scaled without smoothing.
    image_ = MapImage(map_, level_);
    contour_ = map_.size > 0 ? ThresholdContour(map_, level_) : std::vector<QLineF>{};
    rows_ = std::move(rows);
    setAccessibleDescription(MapSummary(map_, level_, rows_));
    xTicks_ = MapAxisTicks(map_.bounds.xLow, map_.bounds.XHigh());
    yTicks_ = MapAxisTicks(map_.bounds.yLow, map_.bounds.YHigh());
    cache_ = QPixmap();
    update();
}

// Depends on the current y ticks, level_ and the font, so the square can move with each Show. With
// 500 by 400 pixels and margins of 50 left, 60 right, 8 above and 40 below, the side is min(390,
// 352) = 352 and the left edge 50 + 38 / 2 = 69.
QRectF DecisionMapView::PlotRect() const {
    const QFontMetricsF metrics(font());
    double labelWidth = 0;
    for (double tick : yTicks_) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(MapTickLabel(tick)));
    // Left: the rotated title, the tick labels and the ticks; below: the
    // ticks, their labels and the title; above and right, half a label so
    // that the end ticks' labels are whole.
    const double left = metrics.height() + kGap + labelWidth + kGap + kTickLength;
    const double bottom = kTickLength + kGap + 2 * metrics.height();
    const double top = metrics.height() / 2, right = LegendWidth();
    // At least 1 in a widget too small for its margins, so that the legend never divides by a
    // height of 0 or less.
    const double side = std::max(std::min(width() - left - right, height() - top - bottom), 1.0);
    return QRectF(left + (width() - left - right - side) / 2, top, side, side);
}

// Both axes share one span, so the scale is the same in each direction; y is measured up from the
// bottom edge. With xLow -1, span 2 and a plot 200 wide starting at 50, input 0 lands at 150. The
// span must not be 0.
QPointF DecisionMapView::ToWidget(QPointF input, const QRectF& plot) const {
    const MapBounds& b = map_.bounds;
    return QPointF(plot.left() + (input.x() - b.xLow) / b.span * plot.width(),
                   plot.bottom() - (input.y() - b.yLow) / b.span * plot.height());
}

void DecisionMapView::paintEvent(QPaintEvent*) {
    if (map_.size == 0) return;
    const qreal ratio = devicePixelRatioF();
    if (cache_.isNull() || cache_.deviceIndependentSize() != QSizeF(size()) || cache_.devicePixelRatio() != ratio) {
        // The pixmap is sized in device pixels and then given the ratio, so Draw can work in the
        // widget's own coordinates and stay sharp.
        cache_ = QPixmap((QSizeF(size()) * ratio).toSize());
        cache_.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, and Draw does not cover the margins.
        cache_.fill(palette().color(QPalette::Window));
        Draw(cache_);
    }
    QPainter(this).drawPixmap(0, 0, cache_);
}

void DecisionMapView::Draw(QPixmap& target) const {
    QPainter painter(&target);
    const QRectF plot = PlotRect();
    // Drawn first because it fills the whole square; contour, dots and frame go on top in that
    // order.
    painter.drawImage(plot, image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 30, 30), 1.5));
    for (const QLineF& line : contour_) painter.drawLine(ToWidget(line.p1(), plot), ToWidget(line.p2(), plot));
    if (rowsShown_) {
        // Small, so that the map shows between them: 4 px across and a ring
        // of 1, dark where the network is wrong, else white so that a row
        // shows on its own hue.
        for (const MapRow& row : rows_) {
            painter.setBrush(!row.taught ? QColor(110, 110, 110) : row.high ? kMapHighHue : kMapLowHue);
            painter.setPen(QPen(row.taught && !row.right ? QColor(20, 20, 20) : QColor(Qt::white), 1));
            painter.drawEllipse(ToWidget(row.input, plot), 2.0, 2.0);
        }
    }
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    // Without this the frame would be filled with the last dot's colour and hide the map.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    DrawAxes(painter, plot);
    DrawLegend(painter, plot);
}

// The legend right of the plot: a gap, the bar, a gap and its labels.
constexpr double kLegendGap = 8, kLegendBar = 9;

// Reserves the threshold's label even when DrawLegend leaves it out, and must add up the same
// distances that DrawLegend uses.
double DecisionMapView::LegendWidth() const {
    const QFontMetricsF metrics(font());
    double labels = 0;
    for (const QString& label : {QStringLiteral("0"), QStringLiteral("1"), MapTickLabel(level_)})
        labels = std::max(labels, metrics.horizontalAdvance(label));
    return kLegendGap + kLegendBar + kTickLength + kGap + labels;
}

void DecisionMapView::DrawLegend(QPainter& painter, const QRectF& plot) const {
    const QRectF bar(plot.right() + kLegendGap, plot.top(), kLegendBar, plot.height());
    // A line a pixel, 0 at the bottom, in the map's own colours.
    for (int y = 0; y < static_cast<int>(std::ceil(bar.height())); ++y) {
        // The value at the middle of the pixel line: with a height of 100, the top line is 0.995
        // and the bottom one 0.005. A fractional height adds a last line that can fall just below
        // 0, where MapColor's clamp still gives a valid colour.
        const double value = 1 - (y + 0.5) / bar.height();
        painter.fillRect(QRectF(bar.left(), bar.top() + y, bar.width(), 1), MapColor(value, level_));
    }
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar);
    const QFontMetricsF metrics(font());
    const double lineHeight = metrics.height();
    const auto mark = [&](double value, const QString& label) {
        const double y = bar.bottom() - value * bar.height();
        painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + kTickLength, y));
        painter.drawText(QRectF(bar.right() + kTickLength + kGap, y - lineHeight / 2, 200, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    };
    mark(0, QStringLiteral("0"));
    mark(1, QStringLiteral("1"));
    // The threshold where its label leaves the ends' own readable.
    const double threshold = level_;
    // With a bar of 200 pixels and lines of 16, thresholds from about 0.08 to 0.92 are marked. One
    // that is not finite fails a test and gets no mark.
    if (threshold * bar.height() >= lineHeight && (1 - threshold) * bar.height() >= lineHeight) {
        mark(threshold, MapTickLabel(threshold));
        const double y = bar.bottom() - threshold * bar.height();
        painter.drawLine(QPointF(bar.left(), y), QPointF(bar.right(), y));
    }
}

void DecisionMapView::DrawAxes(QPainter& painter, const QRectF& plot) const {
    const QFontMetricsF metrics(font());
    const double lineHeight = metrics.height();
    painter.setPen(palette().color(QPalette::WindowText));
    for (double tick : xTicks_) {
        // Only x is used; yLow just completes the point.
        const double x = ToWidget({tick, map_.bounds.yLow}, plot).x();
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
        const QString label = MapTickLabel(tick);
        const double w = metrics.horizontalAdvance(label);
        // One pixel wider than the label on each side, so that rounding does not cut it off.
        painter.drawText(QRectF(x - w / 2 - 1, plot.bottom() + kTickLength + kGap, w + 2, lineHeight), Qt::AlignCenter,
                         label);
    }
    for (double tick : yTicks_) {
        const double y = ToWidget({map_.bounds.xLow, tick}, plot).y();
        painter.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
        const double right = plot.left() - kTickLength - kGap;
        // Aligned right, so only the box's right edge matters; its width of 200 is just room for
        // the label.
        painter.drawText(QRectF(right - 200, y - lineHeight / 2, 200, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         MapTickLabel(tick));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + kTickLength + kGap + lineHeight, plot.width(), lineHeight),
                     Qt::AlignCenter, Text(texts::kMapInput1Axis));
    painter.save();
    // After the shift and the quarter turn, x runs up the widget and y to the right from its left
    // edge, so the box below spans the plot's height and takes the leftmost line height that
    // PlotRect keeps free.
    painter.translate(0, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), lineHeight), Qt::AlignCenter,
                     Text(texts::kMapInput2Axis));
    // DrawLegend uses the same painter next and would otherwise draw turned and shifted.
    painter.restore();
}

}  // namespace kalimora
