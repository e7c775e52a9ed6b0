#include "window/learning_curve.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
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

LogAxisTicks LogAxisTicksFor(double bottom, double top) {
    LogAxisTicks ticks;
    const int low = static_cast<int>(std::lround(std::log10(bottom)));
    const int high = static_cast<int>(std::lround(std::log10(top)));
    ticks.decadeStep = std::max(1, static_cast<int>(std::lround(NiceStep(high - low, 7))));
    const int step = ticks.decadeStep;
    // The first multiple of step at or above low, rounding towards +infinity.
    int decade = low >= 0 ? (low + step - 1) / step * step : -(-low / step * step);
    for (; decade <= high; decade += step) ticks.values.push_back(std::pow(10.0, decade));
    // Finite still: the range's decades are from 1e-307 to 1e308.
    ticks.shownBottom = bottom * (1 - 1e-9);
    ticks.shownTop = top * (1 + 1e-9);
    return ticks;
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
    return Text(texts::kCurveDescription)
        .arg(p.pass)
        .arg(p.finite ? Number(p.error) : QStringLiteral("-"))
        .arg(p.rightRows)
        .arg(series->RowCount());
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
    const std::vector<const LearningSeries*> earlier = EarlierSeries(m_.History, current, earlier_.size());
    const auto [low, high, passes, rows] = CurveExtentOf(current, earlier);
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
    const int lastPass = std::max(passes, expectedPasses_);
    if (lastPass != shownPasses_) {
        shownPasses_ = lastPass;
        const WholeAxisTicks ticks = PassAxisTicksFor(lastPass);
        passAxis_->setRange(1, double(ticks.last));
        passAxis_->setTickInterval(double(ticks.step));
    }
    // The top is every row right, whether a tick falls on it or not.
    if (rightAxis_->max() != rows) {
        rightAxis_->setRange(0, rows);
        rightAxis_->setTickInterval(std::max(1.0, std::round(NiceStep(rows, 4))));
    }
    const LogAxisTicks logTicks = LogAxisTicksFor(bottom, range.logTop);
    if (logAxis_->min() != logTicks.shownBottom || logAxis_->max() != logTicks.shownTop) {
        logAxis_->setBase(std::pow(10.0, logTicks.decadeStep));
        // Between decades a step apart the minor ticks would not be decades.
        logAxis_->setMinorTickCount(logTicks.decadeStep == 1 ? -1 : 0);
        logAxis_->setRange(logTicks.shownBottom, logTicks.shownTop);
    }
    if (!expectedPasses_ || linearAxis_->max() < range.linearTop) {
        linearAxis_->setRange(0, range.linearTop);
        linearAxis_->setTickCount(range.linearTicks);
    }

    setAccessibleDescription(LatestPassText(current));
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

}  // namespace kalimora
