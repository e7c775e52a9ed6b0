#include "window/learning_page.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "window/cell_presentation.h"
#include "window/page_layout.h"
#include "window/texts.h"

namespace kalimora {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

QColor ToColor(CellColor c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// A number as the tool tips and descriptions say it: seven significant
// digits, '.' whatever the locale.
QString Number(double x) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 7);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(written.ptr - buffer));
}

// The points a line draws of points: every one while there are few, else
// per bucket of passes its first, lowest and highest, so that a long series
// draws as fast as a short one and keeps its shape.
template <class Value>
QList<QPointF> Drawn(const std::vector<HistoryPoint>& points, Value value, std::size_t most = 800) {
    QList<QPointF> out;
    const auto add = [&](const HistoryPoint& p) {
        if (p.finite) out.append(QPointF(p.pass, value(p)));
    };
    if (points.size() <= most) {
        out.reserve(static_cast<qsizetype>(points.size()));
        for (const HistoryPoint& p : points) add(p);
        return out;
    }
    const std::size_t buckets = most / 3, per = (points.size() + buckets - 1) / buckets;
    for (std::size_t begin = 0; begin < points.size(); begin += per) {
        const std::size_t end = std::min(begin + per, points.size());
        std::size_t low = begin, high = begin;
        for (std::size_t k = begin; k < end; ++k) {
            if (value(points[k]) < value(points[low])) low = k;
            if (value(points[k]) > value(points[high])) high = k;
        }
        std::size_t keep[] = {begin, low, high};
        std::sort(std::begin(keep), std::end(keep));
        for (std::size_t i = 0; i < 3; ++i)
            if (i == 0 || keep[i] != keep[i - 1]) add(points[keep[i]]);
    }
    add(points.back());
    return out;
}

}  // namespace

// ---------------------------------------------------------------- the curve

ErrorAxisRange ErrorAxisRangeFor(double low, double high) {
    // Whole decades, each a power of ten that is a finite, normal double: an
    // axis that reaches an infinity or a zero never ends its ticks.
    static constexpr int kLowestDecade = std::numeric_limits<double>::min_exponent10;  // -307
    static constexpr int kHighestDecade = std::numeric_limits<double>::max_exponent10;  // 308
    const auto decade = [](double x, double (*round)(double)) {
        return std::clamp(static_cast<int>(round(std::log10(x))), kLowestDecade, kHighestDecade);
    };
    const bool anyAboveZero = high > 0 && std::isfinite(high);
    if (!anyAboveZero) high = 1.0;
    if (!(low > 0) || !(low <= high)) low = anyAboveZero ? high : 1e-3;
    const int bottom = std::min(decade(low, std::floor), kHighestDecade - 1);
    const int top = std::max(decade(high, std::ceil), bottom + 1);
    ErrorAxisRange range;
    range.logBottom = std::pow(10.0, bottom);
    range.logTop = std::pow(10.0, top);
    range.linearTop = std::min(high * 1.05, std::numeric_limits<double>::max());
    return range;
}

LearningCurve::LearningCurve(const MainModule& module, QWidget* parent)
    // Made with its chart: a chart set later would leave the default one
    // to its maker.
    : QChartView(new QChart, parent),
      m_(module),
      chart_(chart()),
      error_(new QLineSeries),
      right_(new QLineSeries),
      passAxis_(new QValueAxis),
      rightAxis_(new QValueAxis),
      logAxis_(new QLogValueAxis),
      linearAxis_(new QValueAxis) {
    setObjectName(QStringLiteral("LearningCurve"));
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(Text(texts::kCurveName));
    chart_->setMargins(QMargins(4, 4, 4, 4));
    // Drawn again only when it changes, not whenever the window repaints.
    chart_->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->legend()->setFont(GridFont());

    error_->setName(Text(texts::kErrorSeriesName));
    error_->setPen(QPen(QColor(200, 40, 40), 2));
    right_->setName(Text(texts::kRightRowsSeriesName));
    right_->setPen(QPen(QColor(40, 90, 200), 1.5, Qt::DashLine));
    chart_->addSeries(error_);
    chart_->addSeries(right_);
    // Every earlier series a faint line behind the current one.
    for (std::size_t k = 0; k < LearningHistory::kEarlierSeries; ++k) {
        auto* line = new QLineSeries;
        line->setName(Text(texts::kEarlierSeriesName));
        line->setPen(QPen(QColor(200, 40, 40, 70), 1));
        chart_->addSeries(line);
        earlier_.push_back(line);
        // One entry in the legend stands for all of them.
        if (k > 0) chart_->legend()->markers(line).front()->setVisible(false);
    }

    passAxis_->setTitleText(Text(texts::kPassAxisTitle));
    passAxis_->setLabelFormat(QStringLiteral("%d"));
    rightAxis_->setTitleText(Text(texts::kRightRowsSeriesName));
    rightAxis_->setLabelFormat(QStringLiteral("%d"));
    logAxis_->setTitleText(Text(texts::kErrorSeriesName));
    logAxis_->setLabelFormat(QStringLiteral("%.0e"));
    logAxis_->setBase(10);
    logAxis_->setMinorTickCount(-1);
    linearAxis_->setTitleText(Text(texts::kErrorSeriesName));
    linearAxis_->setLabelFormat(QStringLiteral("%.3g"));
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{passAxis_, rightAxis_, logAxis_, linearAxis_}) {
        axis->setLabelsFont(GridFont());
        axis->setTitleFont(GridFont());
    }
    chart_->addAxis(passAxis_, Qt::AlignBottom);
    chart_->addAxis(rightAxis_, Qt::AlignRight);
    chart_->addAxis(logAxis_, Qt::AlignLeft);
    for (QLineSeries* line : earlier_) line->attachAxis(passAxis_);
    error_->attachAxis(passAxis_);
    right_->attachAxis(passAxis_);
    right_->attachAxis(rightAxis_);
    for (QLineSeries* line : earlier_) line->attachAxis(logAxis_);
    error_->attachAxis(logAxis_);
}

// The chart owns the error axis it shows; the other is ours.
LearningCurve::~LearningCurve() { delete (log_ ? static_cast<QAbstractAxis*>(linearAxis_) : logAxis_); }

const LearningSeries* LearningCurve::Current() const { return m_.History.Current(CurrentSeriesKey(m_)); }

void LearningCurve::ExpectPasses(int passes) { expectedPasses_ = passes; }

void LearningCurve::SetLogScale(bool log) {
    if (log == log_) return;
    log_ = log;
    // Emptied first: a zero error has no place on a log axis. Refresh fills them again.
    error_->clear();
    for (QLineSeries* line : earlier_) line->clear();
    AttachErrorAxis();
    shownVersion_ = ~std::uint64_t{0};
    earlierShown_.clear();
    Refresh();
}

void LearningCurve::AttachErrorAxis() {
    QAbstractAxis* from = log_ ? static_cast<QAbstractAxis*>(linearAxis_) : logAxis_;
    QAbstractAxis* to = log_ ? static_cast<QAbstractAxis*>(logAxis_) : linearAxis_;
    for (QLineSeries* line : earlier_) line->detachAxis(from);
    error_->detachAxis(from);
    chart_->removeAxis(from);
    chart_->addAxis(to, Qt::AlignLeft);
    for (QLineSeries* line : earlier_) line->attachAxis(to);
    error_->attachAxis(to);
}

void LearningCurve::Refresh() {
    // Nothing new recorded and the same network: the same picture.
    const SeriesKey key = CurrentSeriesKey(m_);
    if (shownVersion_ == m_.History.Version() && shownKey_ == key) return;
    shownVersion_ = m_.History.Version();
    shownKey_ = key;

    const LearningSeries* current = Current();
    const auto& all = m_.History.Series();
    // The series before the current one (all of them when training on this
    // network has not started yet), the newest first.
    std::vector<const LearningSeries*> earlier;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (&*it != current && earlier.size() < earlier_.size()) earlier.push_back(&*it);

    double low = INFINITY, high = 0.0;
    int passes = 1, rows = 1;
    const auto extent = [&](const LearningSeries& s) {
        for (const HistoryPoint& p : s.Points()) {
            if (!p.finite) continue;
            if (p.error > 0) low = std::min(low, p.error);
            high = std::max(high, p.error);
        }
        passes = std::max(passes, s.Passes());
    };
    for (const LearningSeries* s : earlier) extent(*s);
    if (current) {
        extent(*current);
        rows = std::max(current->RowCount(), 1);
    } else if (!earlier.empty()) {
        rows = std::max(earlier.front()->RowCount(), 1);
    }
    const ErrorAxisRange range = ErrorAxisRangeFor(low, high);
    const double bottom = range.logBottom;
    lowest_ = bottom;
    const auto onAxis = [this](const HistoryPoint& p) { return log_ && p.error <= 0 ? lowest_ : p.error; };

    error_->replace(current ? Drawn(current->Points(), onAxis) : QList<QPointF>{});
    right_->replace(current ? Drawn(current->Points(), [](const HistoryPoint& p) { return double(p.rightRows); })
                            : QList<QPointF>{});
    // Earlier series change only when a new one begins; each is drawn from
    // few points, since the window draws them all again with every redraw.
    for (std::size_t k = 0; k < earlier_.size(); ++k) {
        const LearningSeries* shown = k < earlier.size() ? earlier[k] : nullptr;
        const EarlierShown now{shown ? shown->Key() : SeriesKey{}, shown ? shown->Passes() : 0, lowest_};
        if (k < earlierShown_.size() && earlierShown_[k] == now) continue;
        earlierShown_.resize(earlier_.size());
        earlierShown_[k] = now;
        earlier_[k]->replace(shown ? Drawn(shown->Points(), onAxis, 150) : QList<QPointF>{});
    }
    chart_->legend()->markers(earlier_.front()).front()->setVisible(!earlier.empty());

    // During a run the axes stay as the run began them as far as they can:
    // a new range lays the whole chart out again, which costs far more than
    // the line itself.
    const int lastPass = std::max({passes, expectedPasses_, 2});
    if (lastPass != shownPasses_) {
        shownPasses_ = lastPass;
        passAxis_->setRange(1, lastPass);
        passAxis_->applyNiceNumbers();
        if (passAxis_->min() < 1) passAxis_->setMin(1);
    }
    if (rightAxis_->max() != rows) {
        rightAxis_->setRange(0, rows);
        rightAxis_->setTickCount(std::min(rows, 4) + 1);
    }
    if (logAxis_->min() != bottom || logAxis_->max() != range.logTop) logAxis_->setRange(bottom, range.logTop);
    if (!expectedPasses_ || linearAxis_->max() < range.linearTop) linearAxis_->setRange(0, range.linearTop);

    if (current && !current->Points().empty()) {
        const HistoryPoint& p = current->Points().back();
        setAccessibleDescription(Text(texts::kCurveDescription)
                                     .arg(p.pass)
                                     .arg(p.finite ? Number(p.error) : QStringLiteral("-"))
                                     .arg(p.rightRows)
                                     .arg(current->RowCount()));
    } else {
        setAccessibleDescription(Text(texts::kCurveEmptyDescription));
    }
}

int LearningCurve::ErrorPointCount() const { return static_cast<int>(error_->count()); }

std::string LearningCurve::SeriesText() const {
    const LearningSeries* current = Current();
    if (!current) return {};
    std::string text;
    char buffer[32];
    for (const HistoryPoint& p : current->Points()) {
        text += std::to_string(p.pass);
        text += '\t';
        if (p.finite) {
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, p.error);
            text.append(buffer, written.ptr);
        }
        text += '\t';
        text += std::to_string(p.rightRows);
        text += '\n';
    }
    return text;
}

void LearningCurve::CopySeries() {
    const std::string text = SeriesText();
    if (text.empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString LearningCurve::TipAt(QPoint pos) const {
    const LearningSeries* current = Current();
    if (!current || current->Points().empty()) return {};
    if (!chart_->plotArea().contains(mapToScene(pos))) return {};
    const double pass = chart_->mapToValue(mapToScene(pos), error_).x();
    const auto& points = current->Points();
    auto it = std::lower_bound(points.begin(), points.end(), pass,
                               [](const HistoryPoint& p, double x) { return p.pass < x; });
    if (it == points.end() || (it != points.begin() && pass - std::prev(it)->pass < it->pass - pass)) --it;
    if (!it->finite) return Text(texts::kCurveNotFiniteTip).arg(it->pass);
    return Text(texts::kCurveTip).arg(it->pass).arg(Number(it->error)).arg(it->rightRows).arg(current->RowCount());
}

void LearningCurve::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySeries();
        event->accept();
        return;
    }
    QChartView::keyPressEvent(event);
}

void LearningCurve::ShowTipAt(QPoint pos, QPoint globalPos) {
    const QString tip = TipAt(pos);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, tip, this);
}

void LearningCurve::mouseMoveEvent(QMouseEvent* event) {
    ShowTipAt(event->position().toPoint(), event->globalPosition().toPoint());
    QChartView::mouseMoveEvent(event);
}

bool LearningCurve::viewportEvent(QEvent* event) {
    // The pointer at rest asks for a tip. The chart's scene would answer with
    // the tip of an item under the pointer, none, and so hide the pass's.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        ShowTipAt(help->pos(), help->globalPos());
        return true;
    }
    return QChartView::viewportEvent(event);
}

void LearningCurve::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(Text(texts::kCurveCopyItem));
    copy->setEnabled(Current() != nullptr);
    connect(copy, &QAction::triggered, this, &LearningCurve::CopySeries);
    menu.exec(event->globalPos());
}

// -------------------------------------------------------------- the picture

NetworkPicture::NetworkPicture(const MainModule& module, const WeightPage& weights, QWidget* parent)
    : QWidget(parent), m_(module), weights_(weights) {
    setObjectName(QStringLiteral("NetworkPicture"));
    setAccessibleName(Text(texts::kPictureName));
    setAccessibleDescription(Text(texts::kPictureDescription));
    setMouseTracking(true);
}

int NetworkPicture::Count(int layer) const {
    const Index16 uppers[] = {m_.MatrixInputUpper, m_.MatrixHiddenUpper, m_.MatrixOutputUpper};
    return std::clamp(uppers[layer] + 1, 0, static_cast<int>(kCapacity));
}

bool NetworkPicture::Thin() const { return Count(0) > kFewNeurons || Count(1) > kFewNeurons || Count(2) > kFewNeurons; }

void NetworkPicture::Refresh() {
    links_.clear();
    const int inputs = Count(0), hidden = Count(1), outputs = Count(2);
    for (int h = 0; h < hidden; ++h)
        for (int i = 0; i < inputs; ++i)
            links_.push_back(
                {WeightLink::InputHidden, h, i, m_.MatrixInputHiddenWeight[std::size_t(h)][std::size_t(i)]});
    for (int o = 0; o < outputs; ++o)
        for (int h = 0; h < hidden; ++h)
            links_.push_back(
                {WeightLink::HiddenOutput, o, h, m_.MatrixHiddenOutputWeight[std::size_t(o)][std::size_t(h)]});
    const auto weaker = [](const Link& a, const Link& b) { return std::fabs(a.weight) < std::fabs(b.weight); };
    // Thousands of lines would only paint the picture over: the strongest.
    if (Thin() && links_.size() > kStrongestLinks) {
        std::nth_element(links_.begin(), links_.end() - kStrongestLinks, links_.end(), weaker);
        links_.erase(links_.begin(), links_.end() - kStrongestLinks);
    }
    std::sort(links_.begin(), links_.end(), weaker);
    strongest_ = 0.0;
    for (const Link& l : links_)
        if (std::isfinite(l.weight)) strongest_ = std::max(strongest_, std::fabs(l.weight));
    cache_ = QPixmap();
    update();
}

QRectF NetworkPicture::NeuronRect(int layer, int k) const {
    const int n = std::max(Count(layer), 1);
    const QRectF area = QRectF(rect()).adjusted(8, 6, -8, -6);
    const double x = area.left() + area.width() * (0.1 + 0.4 * layer), step = area.height() / n;
    const double y = area.top() + step * (k + 0.5);
    if (n > kFewNeurons) {
        const double height = std::max(step * 0.8, 0.6);
        return QRectF(x - 7, y - height / 2, 14, height);
    }
    const double radius = std::clamp(step * 0.38, 2.0, 9.0);
    return QRectF(x - radius, y - radius, 2 * radius, 2 * radius);
}

QLineF NetworkPicture::LinkLine(const Link& l) const {
    const int from = l.link == WeightLink::InputHidden ? 0 : 1;
    const QRectF a = NeuronRect(from, l.sending), b = NeuronRect(from + 1, l.receiving);
    return QLineF(QPointF(a.right(), a.center().y()), QPointF(b.left(), b.center().y()));
}

double NetworkPicture::LinkWidth(const Link& l) const {
    if (!(strongest_ > 0) || !std::isfinite(l.weight)) return 0.6;
    return 0.6 + 3.4 * std::fabs(l.weight) / strongest_;
}

// Painted once per change into a picture at the screen's resolution: the
// window repaints far more often than the network changes (the status line
// counts every pass of a run), and a blit costs nothing.
void NetworkPicture::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (cache_.isNull() || cache_.deviceIndependentSize() != QSizeF(size()) || cache_.devicePixelRatio() != ratio) {
        cache_ = QPixmap((QSizeF(size()) * ratio).toSize());
        cache_.setDevicePixelRatio(ratio);
        Draw(cache_);
    }
    QPainter(this).drawPixmap(0, 0, cache_);
}

void NetworkPicture::Draw(QPixmap& target) const {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    // A dark ground: the light cell colours of the weights show on it.
    painter.fillRect(rect(), QColor(60, 63, 69));
    for (const Link& l : links_) {
        painter.setPen(QPen(ToColor(ValueColor(l.weight)), LinkWidth(l), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(LinkLine(l));
    }
    const LayerVector* values[] = {&m_.MatrixInputLayer, &m_.MatrixHiddenLayer, &m_.MatrixOutputLayer};
    for (int layer = 0; layer < 3; ++layer) {
        const bool bars = Count(layer) > kFewNeurons;
        painter.setPen(bars ? Qt::NoPen : QPen(QColor(20, 20, 20), 1));
        for (int k = 0; k < Count(layer); ++k) {
            painter.setBrush(ToColor(ValueColor((*values[layer])[std::size_t(k)])));
            const QRectF r = NeuronRect(layer, k);
            if (bars)
                painter.drawRect(r);
            else
                painter.drawEllipse(r);
        }
    }
}

QString NetworkPicture::TipAt(QPointF pos) const {
    for (int layer = 0; layer < 3; ++layer) {
        for (int k = 0; k < Count(layer); ++k) {
            if (!NeuronRect(layer, k).adjusted(-2, -1, 2, 1).contains(pos)) continue;
            const std::string text = layer == 0   ? ExplainInput(m_, k)
                                     : layer == 1 ? ExplainHidden(m_, k)
                                                  : ExplainOutput(m_, k);
            return QString::fromStdString(text);
        }
    }
    // The connection nearest to the pointer, if it is near enough.
    const Link* nearest = nullptr;
    double best = 0;
    for (const Link& l : links_) {
        const QLineF line = LinkLine(l);
        const QPointF d = line.p2() - line.p1();
        const double length2 = QPointF::dotProduct(d, d);
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(pos - line.p1(), d) / length2, 0.0, 1.0) : 0.0;
        const QPointF miss = pos - (line.p1() + t * d);
        const double distance = std::hypot(miss.x(), miss.y());
        if (distance <= std::max(3.0, LinkWidth(l) / 2 + 1) && (!nearest || distance <= best)) {
            nearest = &l;
            best = distance;
        }
    }
    if (!nearest) return {};
    return QString::fromStdString(
        ExplainWeight(nearest->link, nearest->receiving, nearest->sending, nearest->weight,
                      weights_.WeightBefore(nearest->link, nearest->receiving, nearest->sending, nearest->weight)));
}

bool NetworkPicture::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = TipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void NetworkPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onInputClick) return QWidget::mousePressEvent(event);
    for (int k = 0; k < Count(0); ++k) {
        if (NeuronRect(0, k).adjusted(-2, -1, 2, 1).contains(event->position())) {
            onInputClick(k);
            return;
        }
    }
}

// ------------------------------------------------------------------ the map

DecisionMapView::DecisionMapView(const MainModule& module, QWidget* parent) : QWidget(parent), m_(module) {
    setObjectName(QStringLiteral("DecisionMap"));
    setAccessibleName(Text(texts::kMapName));
    setAccessibleDescription(Text(texts::kMapDescription));
}

namespace {

// The 0.5 contour by marching squares over the grid points, each square's
// crossings joined; where all four edges cross, by the value at the centre.
std::vector<QLineF> Contour(const DecisionMap& map) {
    std::vector<QLineF> lines;
    constexpr double kLevel = 0.5;
    const double step = (DecisionMap::kHigh - DecisionMap::kLow) / map.size;
    for (int r = 0; r + 1 < map.size; ++r) {
        for (int c = 0; c + 1 < map.size; ++c) {
            const double v[4] = {map.At(r, c), map.At(r, c + 1), map.At(r + 1, c + 1), map.At(r + 1, c)};
            if (std::any_of(std::begin(v), std::end(v), [](double x) { return std::isnan(x); })) continue;
            const QPointF corner[4] = {{map.Coordinate(c), map.Coordinate(r)},
                                       {map.Coordinate(c) + step, map.Coordinate(r)},
                                       {map.Coordinate(c) + step, map.Coordinate(r) + step},
                                       {map.Coordinate(c), map.Coordinate(r) + step}};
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

}  // namespace

void DecisionMapView::Refresh(int output) {
    map_ = ComputeDecisionMap(m_, output);
    contour_.clear();
    image_ = QImage();
    if (map_.size > 0) {
        // One pixel per point, input 2 upwards; drawn scaled without smoothing.
        image_ = QImage(map_.size, map_.size, QImage::Format_RGB32);
        for (int r = 0; r < map_.size; ++r)
            for (int c = 0; c < map_.size; ++c) {
                const double v = map_.At(r, c);
                image_.setPixelColor(c, map_.size - 1 - r,
                                     std::isnan(v) ? QColor(128, 128, 128) : ToColor(ValueColor(v)));
            }
        contour_ = Contour(map_);
    }
    cache_ = QPixmap();
    update();
}

QRectF DecisionMapView::PlotRect() const {
    const double side = std::max(std::min(width(), height()) - 8.0, 1.0);
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QPointF DecisionMapView::ToWidget(QPointF input, const QRectF& plot) const {
    const double span = DecisionMap::kHigh - DecisionMap::kLow;
    return QPointF(plot.left() + (input.x() - DecisionMap::kLow) / span * plot.width(),
                   plot.bottom() - (input.y() - DecisionMap::kLow) / span * plot.height());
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
    // The unit square, where 0/1 data lies.
    painter.setPen(QPen(QColor(90, 90, 90), 0.8, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(ToWidget({0, 1}, plot), ToWidget({1, 0}, plot)));
    if (m_.StudyDataLoaded && m_.TeachDataLoaded && m_.MatrixStudyData.ColumnCount() == 2 &&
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

// ----------------------------------------------------------------- the page

LearningPage::LearningPage(MainModule& module, const WeightPage& weights, QWidget* parent)
    : QWidget(parent), m_(module) {
    QGroupBox* curveFrame = AddFrame(this, "FrameCurve", texts::kCurveCaption, 240, 480, 6600, 7215);
    QGroupBox* pictureFrame = AddFrame(this, "FramePicture", texts::kPictureCaption, 6960, 480, 4815, 3735);
    QGroupBox* mapFrame = AddFrame(this, "FrameMap", texts::kMapCaption, 6960, 4320, 4815, 3375);

    auto* curveLayout = new QVBoxLayout(curveFrame);
    LogScaleBox = new QCheckBox(Text(texts::kLogScaleBox));
    LogScaleBox->setObjectName(QStringLiteral("LogScaleBox"));
    LogScaleBox->setChecked(true);
    LogScaleBox->setAccessibleDescription(Text(texts::kLogScaleBoxDescription));
    Curve = new LearningCurve(m_);
    CurveNote = new QLabel;
    CurveNote->setObjectName(QStringLiteral("CurveNote"));
    CurveNote->setWordWrap(true);
    curveLayout->addWidget(LogScaleBox);
    curveLayout->addWidget(Curve, 1);
    curveLayout->addWidget(CurveNote);
    connect(LogScaleBox, &QCheckBox::toggled, this, [this](bool on) {
        Curve->SetLogScale(on);
        ShowCurve();
    });

    auto* pictureLayout = new QVBoxLayout(pictureFrame);
    Picture = new NetworkPicture(m_, weights);
    PictureNote = new QLabel;
    PictureNote->setObjectName(QStringLiteral("PictureNote"));
    PictureNote->setWordWrap(true);
    pictureLayout->addWidget(Picture, 1);
    pictureLayout->addWidget(PictureNote);

    auto* mapLayout = new QVBoxLayout(mapFrame);
    auto* boxRow = new QHBoxLayout;
    auto* boxLabel = new QLabel(Text(texts::kMapOutputBox));
    MapOutputBox = new QComboBox;
    MapOutputBox->setObjectName(QStringLiteral("MapOutputBox"));
    MapOutputBox->setAccessibleName(Text(texts::kMapOutputBox));
    MapOutputBox->setAccessibleDescription(Text(texts::kMapOutputBoxDescription));
    boxLabel->setBuddy(MapOutputBox);
    boxRow->addWidget(boxLabel);
    boxRow->addWidget(MapOutputBox);
    boxRow->addStretch(1);
    Map = new DecisionMapView(m_);
    MapNote = new QLabel;
    MapNote->setObjectName(QStringLiteral("MapNote"));
    MapNote->setWordWrap(true);
    mapLayout->addLayout(boxRow);
    mapLayout->addWidget(Map, 1);
    mapLayout->addWidget(MapNote);
    connect(MapOutputBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) Map->Refresh(index);
    });
    // The frames have their places already: their contents get theirs now,
    // not only when the page first shows.
    for (QLayout* layout : std::initializer_list<QLayout*>{curveLayout, pictureLayout, mapLayout}) layout->activate();
    sinceCurve_.start();
}

void LearningPage::ShowCurve() {
    Curve->Refresh();
    const LearningSeries* current = m_.History.Current(CurrentSeriesKey(m_));
    QStringList notes;
    if (current && current->NotFinitePasses() > 0)
        notes << Text(texts::kCurveNotFiniteNote).arg(current->NotFinitePasses());
    if (current && current->Thinned()) notes << Text(texts::kCurveThinnedNote);
    CurveNote->setText(notes.join(QLatin1Char('\n')));
    CurveNote->setVisible(!notes.isEmpty());
    sinceCurve_.restart();
}

void LearningPage::ShowMap() {
    const int outputs = m_.MatrixOutputUpper + 1;
    if (MapOutputBox->count() != outputs) {
        const QSignalBlocker quiet(MapOutputBox);
        const int chosen = std::max(MapOutputBox->currentIndex(), 0);
        MapOutputBox->clear();
        for (int o = 1; o <= outputs; ++o) MapOutputBox->addItem(QString::number(o));
        MapOutputBox->setCurrentIndex(chosen < outputs ? chosen : 0);
    }
    const bool two = m_.MatrixInputUpper == 1;
    MapOutputBox->setEnabled(two);
    Map->setVisible(two);
    MapNote->setText(two ? QString() : Text(texts::kMapNeedsTwoInputs).arg(m_.MatrixInputUpper + 1));
    MapNote->setVisible(!two);
    Map->Refresh(two ? MapOutputBox->currentIndex() : -1);
}

void LearningPage::ShowLearning() {
    inRun_ = false;
    Curve->ExpectPasses(0);
    ShowCurve();
    Picture->Refresh();
    PictureNote->setText(Picture->Thin() ? Text(texts::kPictureThinNote).arg(NetworkPicture::kStrongestLinks)
                                         : QString());
    PictureNote->setVisible(Picture->Thin());
    ShowMap();
}

void LearningPage::OnPass() {
    if (!isVisible()) return;
    // 50 ms: about 20 redraws a second at most, the first only once a run
    // has gone on that long, so that a short run pays nothing.
    if (!inRun_) {
        inRun_ = true;
        sinceCurve_.restart();
        // The passes the series will have when the run ends, for the axis.
        const LearningSeries* current = m_.History.Current(CurrentSeriesKey(m_));
        Curve->ExpectPasses((current ? current->Passes() - 1 : 0) + m_.AutoStudyLoopUpper + 1);
        return;
    }
    if (Curve->ShownVersion() == m_.History.Version() || sinceCurve_.elapsed() < 50) return;
    ShowCurve();
}

}  // namespace kalimora
