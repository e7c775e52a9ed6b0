#include "window/learning_curve.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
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

#include "window/network_picture.h"
#include "window/page_layout.h"
#include "window/texts.h"

namespace kalimora {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

// A number as the tool tips and descriptions say it: seven significant
// digits, '.' whatever the locale.
QString Number(double x) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 7);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(written.ptr - buffer));
}

// A new range and tick interval for an axis of whole numbers, in the order
// that never has it between the two with more ticks than before or after:
// the chart makes an item for each tick at once, and the range of 32,767
// rows with the interval of 4 would have been 32,768 of them.
void SetWholeAxis(QValueAxis* axis, double min, double max, double interval) {
    if (interval >= axis->tickInterval()) {
        axis->setTickInterval(interval);
        axis->setRange(min, max);
    } else {
        axis->setRange(min, max);
        axis->setTickInterval(interval);
    }
}

}  // namespace

QList<QPointF> LinePoints(const std::vector<HistoryPoint>& points,
                          const std::function<double(const HistoryPoint&)>& value, std::size_t most) {
    QList<QPointF> out;
    // Each point once: the latest may be a bucket's too.
    const auto add = [&](const HistoryPoint& p) {
        if (p.finite && (out.isEmpty() || out.back().x() != p.pass)) out.append(QPointF(p.pass, value(p)));
    };
    if (points.size() <= most) {
        out.reserve(static_cast<qsizetype>(points.size()));
        for (const HistoryPoint& p : points) add(p);
    } else {
        const std::size_t buckets = std::max<std::size_t>(most / 3, 1), per = (points.size() + buckets - 1) / buckets;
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
    }
    // The middle of three in a row at the same height lies on the line
    // between the other two. The right rows stay level for long stretches.
    qsizetype kept = 0;
    for (qsizetype k = 0; k < out.size(); ++k) {
        const bool level =
            kept > 0 && k + 1 < out.size() && out[kept - 1].y() == out[k].y() && out[k + 1].y() == out[k].y();
        if (!level) out[kept++] = out[k];
    }
    out.resize(kept);
    return out;
}

namespace {

// Whether the stop command ended the pass before its last row.
bool Stopped(const HistoryPoint& p, const LearningSeries& series) { return p.rows > 0 && p.rows < series.RowCount(); }

}  // namespace

QLocale AxisLocale() {
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::OmitLeadingZeroInExponent);
    return locale;
}

// As the chart says it for the label format "%.6g".
QString AxisLabel(double value) { return AxisLocale().toString(value, 'g', 6); }

double NiceStep(double span, int most) {
    const double raw = span / std::max(most, 1);
    if (!(raw > 0) || !std::isfinite(raw)) return 1.0;
    const int exponent = std::clamp(static_cast<int>(std::floor(std::log10(raw))), -307, 307);
    const double power = std::pow(10.0, exponent), fraction = raw / power;
    // A little slack: 0.2 / 0.1 may come out a hair above 2.
    constexpr double kSlack = 1e-9;
    const double mantissa = fraction <= 1 + kSlack ? 1 : fraction <= 2 + kSlack ? 2 : fraction <= 5 + kSlack ? 5 : 10;
    return mantissa * power;
}

LogAxisTicks LogAxisTicksFor(double bottom, double top, int mostSteps) {
    LogAxisTicks ticks;
    const int low = static_cast<int>(std::lround(std::log10(bottom)));
    const int high = static_cast<int>(std::lround(std::log10(top)));
    ticks.decadeStep = std::max(1, static_cast<int>(std::lround(NiceStep(high - low, std::clamp(mostSteps, 1, 7)))));
    const int step = ticks.decadeStep;
    // The first multiple of step at or above low, rounding towards +infinity.
    int decade = low >= 0 ? (low + step - 1) / step * step : -(-low / step * step);
    for (; decade <= high; decade += step) ticks.values.push_back(std::pow(10.0, decade));
    // Finite still: the range's decades are from 1e-307 to 1e308.
    ticks.shownBottom = bottom * (1 - 1e-9);
    ticks.shownTop = top * (1 + 1e-9);
    return ticks;
}

int MostAxisSteps(double plotHeight, double labelHeight) {
    // A label and a little more than half a line's room between the next.
    const double spacing = 1.6 * std::max(labelHeight, 1.0);
    if (!(plotHeight > 0) || !std::isfinite(plotHeight)) return 7;
    return static_cast<int>(std::clamp(std::floor(plotHeight / spacing), 1.0, 7.0));
}

std::vector<std::int64_t> WholeAxisTicks::Values(std::int64_t first) const {
    std::vector<std::int64_t> values;
    for (std::int64_t v = (first + step - 1) / step * step; v <= last; v += step) values.push_back(v);
    if (step == 1 && (values.empty() || values.front() != first)) values.insert(values.begin(), first);
    return values;
}

WholeAxisTicks PassAxisTicksFor(int passes) {
    WholeAxisTicks ticks;
    const std::int64_t most = std::max(passes, 2);
    ticks.step = std::max<std::int64_t>(1, std::llround(NiceStep(double(most), 8)));
    ticks.last = (most + ticks.step - 1) / ticks.step * ticks.step;
    return ticks;
}

ErrorAxisRange ErrorAxisRangeFor(double low, double high) {
    // Whole decades, each a power of ten that is a finite, normal double: an
    // axis that reaches an infinity or a zero never ends its ticks.
    static constexpr int kLowestDecade = std::numeric_limits<double>::min_exponent10;   // -307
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
    range.linearStep = NiceStep(high, 5);
    const double steps = std::ceil(high / range.linearStep - 1e-9);
    range.linearTop = std::max(steps * range.linearStep, high);
    range.linearTicks = static_cast<int>(steps) + 1;
    if (!std::isfinite(range.linearTop)) {
        range.linearTop = high;
        range.linearStep = high / 5;
        range.linearTicks = 6;
    }
    return range;
}

CurveExtent CurveExtentOf(const LearningSeries* current, const std::vector<const LearningSeries*>& earlier) {
    CurveExtent extent;
    const auto add = [&](const LearningSeries& s) {
        for (const HistoryPoint& p : s.Points()) {
            if (!p.finite) continue;
            if (p.error > 0) extent.low = std::min(extent.low, p.error);
            extent.high = std::max(extent.high, p.error);
        }
        extent.passes = std::max(extent.passes, s.Passes());
    };
    for (const LearningSeries* s : earlier) add(*s);
    if (current) {
        add(*current);
        extent.rows = std::max(current->RowCount(), 1);
    } else if (!earlier.empty()) {
        extent.rows = std::max(earlier.front()->RowCount(), 1);
    }
    return extent;
}

std::vector<const LearningSeries*> EarlierSeries(const LearningHistory& history, const LearningSeries* current,
                                                 std::size_t most) {
    std::vector<const LearningSeries*> earlier;
    const auto& all = history.Series();
    for (auto it = all.rbegin(); it != all.rend() && earlier.size() < most; ++it)
        if (&*it != current) earlier.push_back(&*it);
    return earlier;
}

QString LatestPassText(const LearningSeries* series) {
    if (!series || series->Points().empty()) return Text(texts::kCurveEmptyDescription);
    const HistoryPoint& p = series->Points().back();
    const bool stopped = Stopped(p, *series);
    return Text(stopped ? texts::kCurveStoppedDescription : texts::kCurveDescription)
        .arg(p.pass)
        .arg(p.finite ? Number(p.error) : QStringLiteral("-"))
        .arg(p.rightRows)
        .arg(stopped ? p.rows : series->RowCount());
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
    // The chart fills its view: the page has no room for a border around it.
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setBackgroundRoundness(0);
    setFrameShape(QFrame::NoFrame);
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

    // Labels in a locale of our own, whatever the user's: see AxisLabel. A
    // localized label format must give a precision ("%.6g"), or the label is empty.
    chart_->setLocale(AxisLocale());
    chart_->setLocalizeNumbers(true);
    // Whole passes and rows: ticks at whole steps from 0 on.
    for (QValueAxis* whole : {passAxis_, rightAxis_}) {
        whole->setLabelFormat(QStringLiteral("%.0d"));
        whole->setTickType(QValueAxis::TicksDynamic);
        whole->setTickAnchor(0);
        whole->setTickInterval(1);
    }
    passAxis_->setTitleText(Text(texts::kPassAxisTitle));
    rightAxis_->setTitleText(Text(texts::kRightRowsSeriesName));
    logAxis_->setTitleText(Text(texts::kErrorSeriesName));
    logAxis_->setLabelFormat(QStringLiteral("%.6g"));
    logAxis_->setBase(10);
    logAxis_->setMinorTickCount(-1);
    linearAxis_->setTitleText(Text(texts::kErrorSeriesName));
    linearAxis_->setLabelFormat(QStringLiteral("%.6g"));
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{passAxis_, rightAxis_, logAxis_, linearAxis_}) {
        axis->setLabelsFont(GridFont());
        axis->setTitleFont(GridFont());
    }
    chart_->addAxis(passAxis_, Qt::AlignBottom);
    chart_->addAxis(rightAxis_, Qt::AlignRight);
    chart_->addAxis(logAxis_, Qt::AlignLeft);
    chart_->addAxis(linearAxis_, Qt::AlignLeft);
    linearAxis_->setVisible(false);
    for (QLineSeries* line : earlier_) line->attachAxis(passAxis_);
    error_->attachAxis(passAxis_);
    right_->attachAxis(passAxis_);
    right_->attachAxis(rightAxis_);
    for (QLineSeries* line : earlier_) line->attachAxis(logAxis_);
    error_->attachAxis(logAxis_);
    // A shorter plot (a smaller view, or a second line of figures under it)
    // labels fewer decades; a narrower or wider one draws fewer or more
    // points.
    connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        const int most = MostAxisSteps(plot.height(), QFontMetricsF(logAxis_->labelsFont()).height());
        if (most != mostLogSteps_) {
            mostLogSteps_ = most;
            SetLogRange(lowest_, logTop_);
        }
        if (MostPoints() != drawnMost_ && shownVersion_ != ~std::uint64_t{0} && !refreshing_) {
            shownVersion_ = ~std::uint64_t{0};
            Refresh();
        }
    });
}

LearningCurve::~LearningCurve() = default;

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
    // Both stay in the chart, the one not in use hidden: an axis taken out
    // and put back leaves something behind in the chart, and each redraw
    // after took longer than the last switch's.
    for (QLineSeries* line : earlier_) line->detachAxis(from);
    error_->detachAxis(from);
    from->setVisible(false);
    to->setVisible(true);
    for (QLineSeries* line : earlier_) line->attachAxis(to);
    error_->attachAxis(to);
}

std::size_t LearningCurve::MostPoints() const {
    const double width = chart_->plotArea().width();
    if (!(width >= 1)) return 800;  // not laid out yet
    return std::clamp<std::size_t>(static_cast<std::size_t>(width / 2) * 3, 150, 3000);
}

void LearningCurve::Refresh() {
    // Nothing new recorded and the same network: the same picture.
    const SeriesKey key = CurrentSeriesKey(m_);
    if (shownVersion_ == m_.History.Version() && shownKey_ == key) return;
    refreshing_ = true;
    const auto done = qScopeGuard([this] { refreshing_ = false; });
    shownVersion_ = m_.History.Version();
    shownKey_ = key;

    const LearningSeries* current = Current();
    const std::vector<const LearningSeries*> earlier = EarlierSeries(m_.History, current, earlier_.size());
    const auto [low, high, passes, rows] = CurveExtentOf(current, earlier);
    const ErrorAxisRange range = ErrorAxisRangeFor(low, high);
    const double bottom = range.logBottom;
    lowest_ = bottom;
    const auto onAxis = [this](const HistoryPoint& p) { return log_ && p.error <= 0 ? lowest_ : p.error; };

    // Three points for every two pixels across the plot at most: more would
    // only be drawn over one another, and each costs its share of a redraw.
    drawnMost_ = MostPoints();
    error_->replace(current ? LinePoints(current->Points(), onAxis, drawnMost_) : QList<QPointF>{});
    right_->replace(current
                        ? LinePoints(
                              current->Points(), [](const HistoryPoint& p) { return double(p.rightRows); }, drawnMost_)
                        : QList<QPointF>{});
    // Earlier series change only when a new one begins; each is drawn from
    // few points, since the window draws them all again with every redraw.
    for (std::size_t k = 0; k < earlier_.size(); ++k) {
        const LearningSeries* shown = k < earlier.size() ? earlier[k] : nullptr;
        const EarlierShown now{shown ? shown->Key() : SeriesKey{}, shown ? shown->Passes() : 0, lowest_};
        if (k < earlierShown_.size() && earlierShown_[k] == now) continue;
        earlierShown_.resize(earlier_.size());
        earlierShown_[k] = now;
        earlier_[k]->replace(shown ? LinePoints(shown->Points(), onAxis, 150) : QList<QPointF>{});
    }
    chart_->legend()->markers(earlier_.front()).front()->setVisible(!earlier.empty());

    // During a run the axes stay as the run began them as far as they can:
    // a new range lays the whole chart out again, which costs far more than
    // the line itself.
    const int lastPass = std::max(passes, expectedPasses_);
    if (lastPass != shownPasses_) {
        shownPasses_ = lastPass;
        const WholeAxisTicks ticks = PassAxisTicksFor(lastPass);
        SetWholeAxis(passAxis_, 1, double(ticks.last), double(ticks.step));
    }
    // The top is every row right, whether a tick falls on it or not.
    if (rightAxis_->max() != rows) {
        SetWholeAxis(rightAxis_, 0, rows, std::max(1.0, std::round(NiceStep(rows, 4))));
    }
    SetLogRange(bottom, range.logTop);
    if (!expectedPasses_ || linearAxis_->max() < range.linearTop) {
        linearAxis_->setRange(0, range.linearTop);
        linearAxis_->setTickCount(range.linearTicks);
    }

    setAccessibleDescription(LatestPassText(current));
}

void LearningCurve::SetLogRange(double bottom, double top) {
    logTop_ = top;
    const LogAxisTicks logTicks = LogAxisTicksFor(bottom, top, mostLogSteps_);
    const double base = std::pow(10.0, logTicks.decadeStep);
    if (logAxis_->min() == logTicks.shownBottom && logAxis_->max() == logTicks.shownTop && logAxis_->base() == base)
        return;
    logAxis_->setBase(base);
    // Between decades a step apart the minor ticks would not be decades.
    logAxis_->setMinorTickCount(logTicks.decadeStep == 1 ? -1 : 0);
    logAxis_->setRange(logTicks.shownBottom, logTicks.shownTop);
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
    const bool stopped = Stopped(*it, *current);
    return Text(stopped ? texts::kCurveStoppedTip : texts::kCurveTip)
        .arg(it->pass)
        .arg(Number(it->error))
        .arg(it->rightRows)
        .arg(stopped ? it->rows : current->RowCount());
}

void LearningCurve::SetPickRange(PassRange range) {
    if (range == pickRange_) return;
    pickRange_ = range;
    if (range.Empty()) dragging_ = false;
}

void LearningCurve::SetMarker(std::optional<int> pass) {
    if (pass == marker_) return;
    marker_ = pass;
    viewport()->update();
}

QPoint LearningCurve::PassPosition(int pass) const {
    const QRectF plot = chart_->plotArea();
    const QPointF at = chart_->mapToPosition(QPointF(pass, rightAxis_->max() / 2), right_);
    const double x = std::clamp(at.x(), plot.left(), plot.right());
    return mapFromScene(QPointF(x, plot.center().y()));
}

std::optional<int> LearningCurve::PassAt(QPoint pos, bool along) const {
    if (pickRange_.Empty()) return std::nullopt;
    const QPointF scene = mapToScene(pos);
    const QRectF plot = chart_->plotArea();
    // A few pixels' grace: the ends of the axis lie on the plot's edges.
    if (!along && !plot.adjusted(-3, -3, 3, 3).contains(scene)) return std::nullopt;
    const double pass = chart_->mapToValue(scene, right_).x();
    if (!std::isfinite(pass)) return std::nullopt;
    return static_cast<int>(std::clamp(std::round(pass), double(pickRange_.first), double(pickRange_.last)));
}

void LearningCurve::Pick(int pass) {
    if (pass == marker_) return;
    if (onPassPick) onPassPick(pass);
}

void LearningCurve::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySeries();
        event->accept();
        return;
    }
    const PassRange r = pickRange_;
    const int tenth = std::max(1, (r.last - r.first + 5) / 10);
    std::optional<int> step;
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_PageDown: step = -tenth; break;
    case Qt::Key_PageUp: step = tenth; break;
    case Qt::Key_Home: step = std::numeric_limits<int>::min() / 2; break;
    case Qt::Key_End: step = std::numeric_limits<int>::max() / 2; break;
    default: break;
    }
    if (!step || r.Empty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QChartView::keyPressEvent(event);
    event->accept();
    // From the network as it is now: the last pass is where the keys start.
    const std::int64_t to = std::clamp(std::int64_t{marker_.value_or(r.last)} + *step, std::int64_t{r.first},
                                       std::int64_t{r.last});
    if (!marker_ && to >= r.last) return;
    Pick(static_cast<int>(to));
}

void LearningCurve::paintEvent(QPaintEvent* event) {
    QElapsedTimer took;
    took.start();
    QChartView::paintEvent(event);
    lastPaintMs_ = double(took.nsecsElapsed()) / 1e6;
    if (!marker_ && !hasFocus()) return;
    QPainter painter(viewport());
    if (marker_) {
        // Across the plot, over the lines, at the pass the network shown is from.
        const QRectF plot = chart_->plotArea();
        const double x = PassPosition(*marker_).x() + 0.5;
        painter.setPen(QPen(QColor(20, 120, 60), 2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(x, mapFromScene(plot.topLeft()).y()), QPointF(x, mapFromScene(plot.bottomLeft()).y()));
        // A handle at the top to take hold of.
        const double top = mapFromScene(plot.topLeft()).y();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(20, 120, 60));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF{{x - 5, top - 1}, {x + 5, top - 1}, {x, top + 6}});
    }
    if (hasFocus()) DrawFocusFrame(painter, viewport()->rect());
}

void LearningCurve::focusInEvent(QFocusEvent* event) {
    QChartView::focusInEvent(event);
    viewport()->update();
}

void LearningCurve::focusOutEvent(QFocusEvent* event) {
    QChartView::focusOutEvent(event);
    viewport()->update();
}

void LearningCurve::ShowTipAt(QPoint pos, QPoint globalPos) {
    const QString tip = TipAt(pos);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, tip, this);
}

void LearningCurve::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<int> pass = PassAt(event->position().toPoint())) {
            dragging_ = true;
            Pick(*pass);
        }
    }
    QChartView::mousePressEvent(event);
}

void LearningCurve::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QChartView::mouseReleaseEvent(event);
}

void LearningCurve::mouseMoveEvent(QMouseEvent* event) {
    ShowTipAt(event->position().toPoint(), event->globalPosition().toPoint());
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        if (const std::optional<int> pass = PassAt(event->position().toPoint(), true)) Pick(*pass);
    }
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

}  // namespace kalimora
