/*
 * Draws a three-layer network as columns of neurons joined by weighted lines, and answers hover,
 * tool tip and click on the same geometry. Refresh takes a snapshot of the links, the scale of
 * each matrix and the small maps, and must be called after the network changes. The paint code
 * turns that snapshot into a cached pixmap and lays the hovered neuron's links over it. Painting
 * and hit testing share one placement function, so what the pointer finds is what is drawn. The
 * free functions choose, order and style links from plain matrices, without needing a widget.
 */
#include "window/network_picture.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>

#include "window/cell_presentation.h"
#include "window/decision_map_view.h"
#include "window/texts.h"

namespace kalimora {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

// Red is in bits 16 to 23, green in 8 to 15 and blue in the lowest eight: 0xFF8000 becomes (255,
// 128, 0).
QColor ToColor(CellColor c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

}  // namespace

// Both references are kept, not copied, so the module and the weight page must outlive the widget.
// No link is drawn until the first Refresh.
NetworkPicture::NetworkPicture(const MainModule& module, const WeightPage& weights, QWidget* parent)
    : QWidget(parent), m_(module), weights_(weights) {
    setObjectName(QStringLiteral("NetworkPicture"));
    setAccessibleName(Text(texts::kPictureName));
    setAccessibleDescription(Text(texts::kPictureDescription));
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // light up a neuron's links.
    setMouseTracking(true);
}

// The module stores the last index in use, not a count: an upper of 2 means three neurons, and -1
// means none. The clamp keeps loops over a layer within kCapacity. The layer must be 0, 1 or 2, as
// it indexes the array unchecked.
int NetworkPicture::Count(int layer) const {
    const Index16 uppers[] = {m_.MatrixInputUpper, m_.MatrixHiddenUpper, m_.MatrixOutputUpper};
    return std::clamp(uppers[layer] + 1, 0, static_cast<int>(kCapacity));
}

// The limit itself still counts as few: 30 neurons in each layer give the full picture, while 31
// in a single layer thin the links of both matrices.
bool ThinPicture(int inputs, int hidden, int outputs) {
    constexpr int few = NetworkPicture::kFewNeurons;
    return inputs > few || hidden > few || outputs > few;
}

namespace {

// A weight that is not a number is the weakest: compared as it is, it would
// leave the order without meaning, and the sort without bounds.
double Strength(double w) { return std::isnan(w) ? -1.0 : std::fabs(w); }

// The sign plays no part, so -3 is stronger than 2. An infinite weight is the strongest, and one
// that is not a number ranks below zero.
bool Weaker(const PictureLink& a, const PictureLink& b) { return Strength(a.weight) < Strength(b.weight); }

// Marks the kLinksPerNeuron strongest of the count links at first, first +
// stride, ... of links: those of one neuron.
void KeepStrongest(const std::vector<PictureLink>& links, std::vector<bool>& kept, std::size_t first,
                   std::size_t stride, std::size_t count) {
    // Holds positions in links, not the links themselves, so that the sort leaves the layout the
    // strides rely on untouched.
    std::vector<std::size_t> own(count);
    for (std::size_t j = 0; j < count; ++j) own[j] = first + j * stride;
    // A neuron may have fewer links than the limit, and partial_sort must not be given a middle
    // beyond the end.
    const std::size_t keep = std::min(NetworkPicture::kLinksPerNeuron, count);
    // The arguments of Weaker are swapped to put the strongest first.
    std::partial_sort(own.begin(), own.begin() + std::ptrdiff_t(keep), own.end(),
                      [&](std::size_t a, std::size_t b) { return Weaker(links[b], links[a]); });
    // Flags are only ever set here, so a link stays if either of its two neurons ranks it among
    // its strongest, and one chosen by both is still drawn once.
    for (std::size_t j = 0; j < keep; ++j) kept[own[j]] = true;
}

}  // namespace

std::vector<PictureLink> LinksToDraw(int inputs, int hidden, int outputs, const WeightMatrix& inputHidden,
                                     const WeightMatrix& hiddenOutput) {
    std::vector<PictureLink> links;
    // The order of these loops fixes the positions used below: the link from input i to hidden h
    // is at h * inputs + i, and the one from hidden h to output o follows at inputs * hidden + o *
    // hidden + h.
    for (int h = 0; h < hidden; ++h)
        for (int i = 0; i < inputs; ++i)
            links.push_back({WeightLink::InputHidden, h, i, inputHidden[std::size_t(h)][std::size_t(i)]});
    for (int o = 0; o < outputs; ++o)
        for (int h = 0; h < hidden; ++h)
            links.push_back({WeightLink::HiddenOutput, o, h, hiddenOutput[std::size_t(o)][std::size_t(h)]});
    // Thousands of lines would only paint the picture over, and the strongest
    // of all might be those of a few neurons: each neuron's own strongest.
    if (ThinPicture(inputs, hidden, outputs)) {
        const auto in = std::size_t(inputs), mid = std::size_t(hidden), out = std::size_t(outputs);
        const std::size_t second = in * mid;  // where the hidden-output links begin
        std::vector<bool> kept(links.size(), false);
        // One input's links are a whole row apart. With 3 inputs, 2 hidden and 1 output, input 1
        // has positions 1 and 4, hidden 1 receives at 3 to 5 and sends at 7.
        for (std::size_t i = 0; i < in; ++i) KeepStrongest(links, kept, i, in, mid);
        for (std::size_t h = 0; h < mid; ++h) {
            KeepStrongest(links, kept, h * in, 1, in);
            KeepStrongest(links, kept, second + h, mid, out);
        }
        for (std::size_t o = 0; o < out; ++o) KeepStrongest(links, kept, second + o * mid, 1, mid);
        std::vector<PictureLink> drawn;
        for (std::size_t j = 0; j < links.size(); ++j)
            if (kept[j]) drawn.push_back(links[j]);
        links = std::move(drawn);
    }
    // Stable, so that links of equal strength keep their matrix order and overlap in the same way
    // after every Refresh.
    std::stable_sort(links.begin(), links.end(), Weaker);
    return links;
}

std::vector<PictureLink> NeuronLinks(NeuronPlace neuron, int inputs, int hidden, int outputs,
                                     const WeightMatrix& inputHidden, const WeightMatrix& hiddenOutput) {
    std::vector<PictureLink> links;
    // For no neuron this converts -1 to a huge value, but no branch below then uses it and the
    // result is empty.
    const auto k = std::size_t(neuron.index);
    if (neuron.layer == 0)
        for (int h = 0; h < hidden; ++h)
            links.push_back({WeightLink::InputHidden, h, neuron.index, inputHidden[std::size_t(h)][k]});
    // Only a hidden neuron has links in both matrices; the sort below mixes them into one order by
    // strength.
    if (neuron.layer == 1) {
        for (int i = 0; i < inputs; ++i)
            links.push_back({WeightLink::InputHidden, neuron.index, i, inputHidden[k][std::size_t(i)]});
        for (int o = 0; o < outputs; ++o)
            links.push_back({WeightLink::HiddenOutput, o, neuron.index, hiddenOutput[std::size_t(o)][k]});
    }
    if (neuron.layer == 2)
        for (int h = 0; h < hidden; ++h)
            links.push_back({WeightLink::HiddenOutput, neuron.index, h, hiddenOutput[k][std::size_t(h)]});
    std::stable_sort(links.begin(), links.end(), Weaker);
    return links;
}

std::string StrongestLinksText(int layer, const std::vector<PictureLink>& links) {
    if (links.empty()) return {};
    const char* layers[] = {texts::kInputLayerCaption, texts::kHiddenLayerCaption, texts::kOutputLayerCaption};
    std::string text = texts::kPictureStrongestLinksHeading;
    const std::size_t shown = std::min(links.size(), NetworkPicture::kTipLinks);
    // The links arrive weakest first, so reading from the back gives the strongest first.
    for (auto l = links.rbegin(); l != links.rbegin() + std::ptrdiff_t(shown); ++l) {
        // The other end: a link of the first matrix leads from the input layer.
        const bool first = l->link == WeightLink::InputHidden;
        // True when the other end is the receiving one, that is, when this neuron sends. For a
        // hidden neuron, a link of the second matrix gives layer 2 and a link of the first gives
        // layer 0.
        const bool receiving = layer == (first ? 0 : 1);
        const int otherLayer = receiving ? layer + 1 : layer - 1;
        char number[32];
        // to_chars writes no terminating zero, so the text is appended by its length.
        char* end = std::to_chars(number, number + sizeof number, l->weight, std::chars_format::general, 7).ptr;
        text += '\n';
        text += layers[otherLayer];
        // Indices count from 0, while the text counts neurons from 1.
        text += ' ' + std::to_string((receiving ? l->receiving : l->sending) + 1) + " → ";
        text.append(number, std::size_t(end - number));
    }
    return text;
}

// Finite weights run from width 0.75 and opacity 0.25 to width 4 and opacity 1. A weight of -2
// where the strongest is 4 has share 0.5, hence width 2.375 and opacity 0.625.
LinkStroke LinkStyle(double weight, double strongestOfItsMatrix) {
    if (!std::isfinite(weight)) return {0.5, 0.25};
    // A matrix of zeros, or no scale to read one by: the weakest finite line.
    const bool scaled = strongestOfItsMatrix > 0 && std::isfinite(strongestOfItsMatrix);
    // A hovered neuron's links are read from the live matrices while the scale dates from the last
    // Refresh, so a weight can exceed it; the share stops at 1.
    const double share = scaled ? std::min(std::fabs(weight) / strongestOfItsMatrix, 1.0) : 0.0;
    return {0.75 + 3.25 * share, 0.25 + 0.75 * share};
}

double StrongestFinite(const WeightMatrix& matrix, int rows, int cols) {
    double strongest = 0.0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double w = matrix[std::size_t(r)][std::size_t(c)];
            // An infinite value taken as the scale would leave every finite link of the matrix at
            // the weakest stroke.
            if (std::isfinite(w)) strongest = std::max(strongest, std::fabs(w));
        }
    return strongest;
}

bool NetworkPicture::Thin() const { return ThinPicture(Count(0), Count(1), Count(2)); }

void NetworkPicture::Refresh() {
    links_ = LinksToDraw(Count(0), Count(1), Count(2), m_.MatrixInputHiddenWeight, m_.MatrixHiddenOutputWeight);
    strongestInputHidden_ = StrongestFinite(m_.MatrixInputHiddenWeight, Count(1), Count(0));
    strongestHiddenOutput_ = StrongestFinite(m_.MatrixHiddenOutputWeight, Count(2), Count(1));
    // Must come before LinksOf: after a layer has shrunk, the old index would point past the
    // neurons in use.
    if (hovered_.layer >= 0 && hovered_.index >= Count(hovered_.layer)) hovered_ = {};
    hoveredLinks_ = LinksOf(hovered_);
    // Each neuron's own map, few points a side: it is drawn a circle wide.
    constexpr int kMapPoints = 16;
    // Cleared even when no new maps follow, because NeuronRect takes an empty list as the sign to
    // use the smaller circles.
    for (auto& maps : neuronMaps_) maps.clear();
    if (Count(0) == 2 && !Thin()) {
        // One set of bounds for all the maps, so that the same spot in any circle stands for the
        // same pair of inputs.
        const MapBounds bounds = MapBoundsOf(m_);
        for (int h = 0; h < Count(1); ++h)
            neuronMaps_[0].push_back(MapImage(ComputeHiddenMap(m_, h, kMapPoints, bounds), 0.5));
        for (int o = 0; o < Count(2); ++o)
            neuronMaps_[1].push_back(MapImage(ComputeDecisionMap(m_, o, kMapPoints, bounds), m_.Threshold));
    }
    // A null pixmap tells paintEvent to draw anew; update alone would show the old picture again.
    cache_ = QPixmap();
    update();
}

QRectF NetworkPicture::NeuronRect(int layer, int k) const {
    // At least 1, so that an empty layer does not divide by zero.
    const int n = std::max(Count(layer), 1);
    const QRectF area = QRectF(rect()).adjusted(8, 6, -8, -6);
    // The columns stand at 10, 50 and 90 percent of the width. In a widget 212 high, four neurons
    // get a step of 50, and the first is centred at y = 6 + 25 = 31.
    const double x = area.left() + area.width() * (0.1 + 0.4 * layer), step = area.height() / n;
    const double y = area.top() + step * (k + 0.5);
    // Bars side by side: a strip of the layer's values.
    if (n > kFewNeurons) return QRectF(x - 7, area.top() + step * k, 14, step);
    // Larger where each circle holds its neuron's map.
    const bool maps = layer > 0 && !neuronMaps_[layer - 1].empty();
    // With a step of 50, both factors exceed their limits, so the radius is 14 with maps and 9
    // without.
    const double radius = std::clamp(step * (maps ? 0.45 : 0.38), 2.0, maps ? 14.0 : 9.0);
    return QRectF(x - radius, y - radius, 2 * radius, 2 * radius);
}

QLineF NetworkPicture::LinkLine(const Link& l) const {
    const int from = l.link == WeightLink::InputHidden ? 0 : 1;
    const QRectF a = NeuronRect(from, l.sending), b = NeuronRect(from + 1, l.receiving);
    // From the right edge of the sender to the left edge of the receiver, so a link does not run
    // across its own neurons.
    return QLineF(QPointF(a.right(), a.center().y()), QPointF(b.left(), b.center().y()));
}

LinkStroke NetworkPicture::Stroke(const Link& l) const {
    return LinkStyle(l.weight, l.link == WeightLink::InputHidden ? strongestInputHidden_ : strongestHiddenOutput_);
}

// Painted once per change into a picture at the screen's resolution: the
// window repaints far more often than the network changes (the status line
// counts every pass of a run), and a blit costs nothing.
void NetworkPicture::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (cache_.isNull() || cache_.deviceIndependentSize() != QSizeF(size()) || cache_.devicePixelRatio() != ratio) {
        cache_ = QPixmap((QSizeF(size()) * ratio).toSize());
        // Set before Draw, so that its painter works in widget coordinates: a 400 × 300 widget at
        // ratio 1.5 has 600 × 450 pixels, yet is drawn as 400 × 300.
        cache_.setDevicePixelRatio(ratio);
        Draw(cache_);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
    if (hovered_.layer < 0) return;
    // The rest dimmed, the neuron's own links opaque over it, the neurons as
    // they are on top.
    painter.fillRect(rect(), QColor(60, 63, 69, 200));
    painter.setRenderHint(QPainter::Antialiasing);
    // These are all the neuron's links, including those a thin picture leaves out. They go
    // straight to the widget, so a change of hover leaves the cached picture as it is.
    for (const Link& l : hoveredLinks_) {
        painter.setPen(QPen(ToColor(ValueColor(l.weight)), Stroke(l).width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(LinkLine(l));
    }
    DrawNeurons(painter);
}

void NetworkPicture::Draw(QPixmap& target) const {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    // A dark ground: the light cell colours of the weights show on it.
    painter.fillRect(rect(), QColor(60, 63, 69));
    for (const Link& l : links_) {
        const LinkStroke stroke = Stroke(l);
        QColor colour = ToColor(ValueColor(l.weight));
        colour.setAlphaF(float(stroke.alpha));
        painter.setPen(QPen(colour, stroke.width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(LinkLine(l));
    }
    DrawNeurons(painter);
}

void NetworkPicture::DrawNeurons(QPainter& painter) const {
    const LayerVector* values[] = {&m_.MatrixInputLayer, &m_.MatrixHiddenLayer, &m_.MatrixOutputLayer};
    for (int layer = 0; layer < 3; ++layer) {
        const bool bars = Count(layer) > kFewNeurons;
        painter.setPen(bars ? Qt::NoPen : QPen(QColor(20, 20, 20), 1));
        // Without smoothing the bars' shared edges meet, with no seam between.
        painter.setRenderHint(QPainter::Antialiasing, !bars);
        const std::vector<QImage>* maps = layer > 0 ? &neuronMaps_[layer - 1] : nullptr;
        // The values are read live from the module, but the maps date from the last Refresh, hence
        // the check of their number below.
        for (int k = 0; k < Count(layer); ++k) {
            const QColor value = ToColor(ValueColor((*values[layer])[std::size_t(k)]));
            const QRectF r = NeuronRect(layer, k);
            if (bars) {
                painter.setBrush(value);
                painter.drawRect(r);
            } else if (maps && std::size_t(k) < maps->size() && !(*maps)[std::size_t(k)].isNull()) {
                // The neuron's map in its circle, input 2 upwards, and its
                // value as a ring around it.
                QPainterPath circle;
                circle.addEllipse(r);
                // The clip must end with the image; otherwise it would cut off the outline and the
                // neurons drawn after it.
                painter.save();
                painter.setClipPath(circle);
                painter.drawImage(r, (*maps)[std::size_t(k)]);
                painter.restore();
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(value, 2));
                // Drawn one pixel inside, a pen of width 2 covers the band just within the
                // outline.
                painter.drawEllipse(r.adjusted(1, 1, -1, -1));
                // Also puts back the pen that the next neuron of the layer expects.
                painter.setPen(QPen(QColor(20, 20, 20), 1));
                painter.drawEllipse(r);
            } else {
                painter.setBrush(value);
                painter.drawEllipse(r);
            }
        }
        if (bars) {
            painter.setPen(QPen(QColor(20, 20, 20), 1));
            painter.setBrush(Qt::NoBrush);
            // The bars have no outline of their own; the first and last together span the strip,
            // which gets a single frame.
            painter.drawRect(NeuronRect(layer, 0).united(NeuronRect(layer, Count(layer) - 1)));
        }
    }
}

NeuronPlace NetworkPicture::NeuronAt(QPointF pos) const {
    for (int layer = 0; layer < 3; ++layer) {
        // A little beyond a small neuron, but a bar only across: bars touch.
        const double beyond = Count(layer) > kFewNeurons ? 0 : 1;
        for (int k = 0; k < Count(layer); ++k)
            if (NeuronRect(layer, k).adjusted(-2, -beyond, 2, beyond).contains(pos)) return {layer, k};
    }
    return {};
}

std::vector<PictureLink> NetworkPicture::LinksOf(NeuronPlace neuron) const {
    if (neuron.layer < 0) return {};
    return NeuronLinks(neuron, Count(0), Count(1), Count(2), m_.MatrixInputHiddenWeight, m_.MatrixHiddenOutputWeight);
}

void NetworkPicture::SetHovered(NeuronPlace neuron) {
    // Moving within one neuron, or over empty ground, then causes no repaint.
    if (neuron == hovered_) return;
    hovered_ = neuron;
    hoveredLinks_ = LinksOf(neuron);
    update();
}

void NetworkPicture::mouseMoveEvent(QMouseEvent* event) {
    SetHovered(NeuronAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void NetworkPicture::leaveEvent(QEvent* event) {
    SetHovered({});
    QWidget::leaveEvent(event);
}

QString NetworkPicture::TipAt(QPointF pos) const {
    // Neurons come first, as links end at their edges and would otherwise compete for the same
    // spot.
    if (const NeuronPlace neuron = NeuronAt(pos); neuron.layer >= 0) {
        const int k = neuron.index;
        const std::string text = neuron.layer == 0   ? ExplainInput(m_, k)
                                 : neuron.layer == 1 ? ExplainHidden(m_, k)
                                                     : ExplainOutput(m_, k);
        return QString::fromStdString(text);
    }
    // The connection nearest to the pointer, if it is near enough.
    const Link* nearest = nullptr;
    double best = 0;
    // Only drawn links can be found; those left out of a thin picture have no tip here.
    for (const Link& l : links_) {
        const QLineF line = LinkLine(l);
        const QPointF d = line.p2() - line.p1();
        const double length2 = QPointF::dotProduct(d, d);
        // The nearest point of the segment, as a fraction of its length. For a line from (0, 0) to
        // (100, 0) and a pointer at (30, 2), t is 0.3 and the distance 2, within the 3 pixels
        // allowed. The clamp keeps the point between the ends.
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(pos - line.p1(), d) / length2, 0.0, 1.0) : 0.0;
        const QPointF miss = pos - (line.p1() + t * d);
        const double distance = std::hypot(miss.x(), miss.y());
        // With equal distances the later link wins, which is the stronger one and lies on top.
        if (distance <= std::max(3.0, Stroke(l).width / 2 + 1) && (!nearest || distance <= best)) {
            nearest = &l;
            best = distance;
        }
    }
    if (!nearest) return {};
    return QString::fromStdString(
        ExplainWeight(nearest->link, nearest->receiving, nearest->sending, nearest->weight,
                      weights_.WeightBefore(nearest->link, nearest->receiving, nearest->sending, nearest->weight)));
}

QString NetworkPicture::ToolTipAt(QPointF pos) const {
    const QString tip = TipAt(pos);
    const NeuronPlace neuron = NeuronAt(pos);
    if (neuron.layer < 0) return tip;
    // Taken from all the neuron's links, not just the drawn ones.
    const std::string links = StrongestLinksText(neuron.layer, LinksOf(neuron));
    return links.empty() ? tip : tip + QLatin1Char('\n') + QString::fromStdString(links);
}

bool NetworkPicture::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        // Handled either way, so QWidget does not go on to show a tip of its own.
        return true;
    }
    return QWidget::event(event);
}

void NetworkPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const NeuronPlace neuron = NeuronAt(event->position());
    // An unset callback is skipped, as calling an empty std::function throws. A press beside the
    // neurons has layer -1 and meets neither condition.
    if (neuron.layer == 0 && onInputClick) onInputClick(neuron.index);
    if (neuron.layer > 0 && onNeuronClick) onNeuronClick(neuron.layer, neuron.index);
}

}  // namespace kalimora
