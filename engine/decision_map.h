#pragma once

#include <vector>

#include "engine/index.h"
#include "engine/main_module.h"

namespace kalimora {

// The square of the input plane a map covers: input 1 from xLow, input 2
// from yLow, both over span, so that a unit reads the same on either axis.
struct MapBounds {
    double xLow = -0.5, yLow = -0.5, span = 2.0;

    double XHigh() const { return xLow + span; }
    double YHigh() const { return yLow + span; }
    friend bool operator==(const MapBounds&, const MapBounds&) = default;
};

// The square around the first two columns of study, centred on their
// extent, with a margin of a tenth of the larger of their spans on every
// side (0.5 when every row is one point); values that are not finite are
// left out. -0.5 to 1.5 on both axes without study data (nullptr, no rows
// or fewer than two columns) or without a finite row.
MapBounds MapBoundsFor(const DataMatrix* study);
// The bounds for the module's study data, when it is loaded.
MapBounds MapBoundsOf(const MainModule& module);

// One output neuron's value over both inputs of a network with two, on a
// square grid of size x size cells over bounds, each point at its cell's
// centre, so that a map drawn a pixel a point puts every value where its
// input lies.
struct DecisionMap {
    int size = 0;    // points along each input; 0 when there is no map
    int output = 0;  // the output neuron, or the hidden neuron of a hidden map
    bool hidden = false;  // a hidden neuron's own value rather than an output's
    MapBounds bounds;
    // [row][column]: row k has input 2 at Y(k), column k input 1 at X(k).
    // NaN where the forward pass would overflow.
    std::vector<double> values;

    double Step() const { return bounds.span / size; }
    double X(int column) const { return bounds.xLow + (column + 0.5) * Step(); }
    double Y(int row) const { return bounds.yLow + (row + 0.5) * Step(); }
    double At(int row, int column) const { return values[ToIndex(row * size + column)]; }
};

// The map of output neuron output (0-based) over bounds, each point computed
// by ForwardAt: the same bits as a forward pass at that input, the module
// unchanged. An empty map unless the network has 2 inputs and output is one
// of its outputs.
DecisionMap ComputeDecisionMap(const MainModule& module, int output, int size = 64, MapBounds bounds = {});

// The same for hidden neuron `neuron` (0-based): its own value over both
// inputs, from the same forward passes. Empty unless the network has 2
// inputs and the neuron is one of its hidden ones.
DecisionMap ComputeHiddenMap(const MainModule& module, int neuron, int size = 64, MapBounds bounds = {});

}  // namespace kalimora
