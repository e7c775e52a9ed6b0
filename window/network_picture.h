#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/main_module.h"
#include "window/explanations.h"
#include "window/weight_data_pages.h"

namespace kalimora {

// One connection the picture draws.
struct PictureLink {
    WeightLink link;
    int receiving, sending;
    double weight;
};

// A neuron of the picture: layer 0 (input), 1 (hidden) or 2 (output) and its
// index there, or -1 and -1 for none.
struct NeuronPlace {
    int layer = -1, index = -1;
    friend bool operator==(const NeuronPlace&, const NeuronPlace&) = default;
};

// How a connection is drawn: the pen's width in pixels and its opacity.
struct LinkStroke {
    double width, alpha;
    friend bool operator==(const LinkStroke&, const LinkStroke&) = default;
};

// The network as three columns of neurons and the connections between them.
class NetworkPicture : public QWidget {
    Q_OBJECT
public:
    // Past kFewNeurons in a layer, the layer is a strip of bars and each
    // neuron keeps only its kLinksPerNeuron strongest links in and out.
    static constexpr int kFewNeurons = 30;
    static constexpr std::size_t kLinksPerNeuron = 2;
    // The links a neuron's tool tip lists at most, the strongest first.
    static constexpr std::size_t kTipLinks = 8;

    NetworkPicture(const MainModule& module, const WeightPage& weights, QWidget* parent = nullptr);

    void Refresh();
    // Neuron k of layer 0 (input), 1 (hidden) or 2 (output), in widget coordinates.
    QRectF NeuronRect(int layer, int k) const;
    bool Thin() const;
    std::size_t DrawnLinks() const { return links_.size(); }
    NeuronPlace NeuronAt(QPointF pos) const;
    // The explanation of the neuron or connection at pos, empty where there
    // is neither.
    QString TipAt(QPointF pos) const;
    // The tool tip at pos: TipAt, and for a neuron its strongest links.
    QString ToolTipAt(QPointF pos) const;
    // The neuron under the pointer: all its links are drawn bright over the
    // rest of the picture, dimmed, until the pointer leaves it.
    NeuronPlace HoveredNeuron() const { return hovered_; }

    // A click on input neuron k.
    std::function<void(int)> onInputClick;
    // A click on neuron k of layer 1 (hidden) or 2 (output).
    std::function<void(int layer, int k)> onNeuronClick;
    // With two inputs and no layer of more than kFewNeurons, each hidden and
    // output neuron shows its own value over the inputs' plane, as the
    // decision map does, inside its circle: how many such maps there are.
    int NeuronMapCount() const { return static_cast<int>(neuronMaps_[0].size() + neuronMaps_[1].size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    using Link = PictureLink;
    int Count(int layer) const;
    QLineF LinkLine(const Link& link) const;
    LinkStroke Stroke(const Link& link) const;
    std::vector<Link> LinksOf(NeuronPlace neuron) const;
    void SetHovered(NeuronPlace neuron);
    void Draw(QPixmap& target) const;
    void DrawNeurons(QPainter& painter) const;

    const MainModule& m_;
    const WeightPage& weights_;
    std::vector<Link> links_;  // the weakest first, so that the strongest lie on top
    // The strongest finite |w| of each matrix, each matrix's links scaled by its own.
    double strongestInputHidden_ = 0.0, strongestHiddenOutput_ = 0.0;
    QPixmap cache_;
    NeuronPlace hovered_;
    std::vector<Link> hoveredLinks_;
    std::vector<QImage> neuronMaps_[2];  // hidden, output: one small map a neuron
};

// Whether a layer of a network with these neurons has more than kFewNeurons:
// its neurons are drawn as a strip of bars, and only the connections that
// matter most to each neuron.
bool ThinPicture(int inputs, int hidden, int outputs);
// The connections the picture draws, the weakest first so that the strongest
// lie on top: every one, or in a thin picture those among the kLinksPerNeuron
// strongest coming into or going out of some neuron, so that every neuron
// shows its own strongest links, and at most neurons × 2 kLinksPerNeuron
// lines. A weight that is not a number counts as the weakest.
std::vector<PictureLink> LinksToDraw(int inputs, int hidden, int outputs, const WeightMatrix& inputHidden,
                                     const WeightMatrix& hiddenOutput);
// Every link of neuron k of a layer (0 input, 1 hidden, 2 output), the
// weakest first, as LinksToDraw orders them.
std::vector<PictureLink> NeuronLinks(NeuronPlace neuron, int inputs, int hidden, int outputs,
                                     const WeightMatrix& inputHidden, const WeightMatrix& hiddenOutput);
// The part of a neuron's tool tip that lists its kTipLinks strongest links
// (links as NeuronLinks gives them): the neuron at the other end and the
// weight in seven significant digits, '.' whatever the locale. Empty for no
// links.
std::string StrongestLinksText(int layer, const std::vector<PictureLink>& links);
// By |weight| against the strongest finite |weight| of its own matrix, so that
// a matrix's strong links stand out however small all its weights are: the
// weakest thin and faint but still seen, a weight that is not finite thinner.
LinkStroke LinkStyle(double weight, double strongestOfItsMatrix);
// The largest finite |w| of the rows × cols a matrix uses, 0 if none.
double StrongestFinite(const WeightMatrix& matrix, int rows, int cols);

}  // namespace kalimora
