#pragma once

#include <vector>

#include "engine/index.h"
#include "engine/main_module.h"

namespace kalimora {

// One output neuron's value over both inputs of a network with two, on a
// square grid of points from -0.5 on in steps of 2 / size: with size 64 the
// points are -0.5, -0.46875, ..., 1.46875, each the corner of a cell that
// reaches the next, so that the cells cover -0.5 to 1.5 and 0 and 1 are
// points of the grid (every row of a 0/1 data set lies on one).
struct DecisionMap {
    static constexpr double kLow = -0.5, kHigh = 1.5;
    int size = 0;    // points along each input; 0 when there is no map
    int output = 0;  // the output neuron
    // [row][column]: row k has input 1 at Coordinate(k), column k input 0 at
    // Coordinate(k). NaN where the forward pass would overflow.
    std::vector<double> values;

    double Coordinate(int k) const { return kLow + k * ((kHigh - kLow) / size); }
    double At(int row, int column) const { return values[ToIndex(row * size + column)]; }
};

// The map of output neuron output (0-based), each point computed by ForwardAt:
// the same bits as a forward pass at that input, the module unchanged. An
// empty map unless the network has 2 inputs and output is one of its outputs.
DecisionMap ComputeDecisionMap(const MainModule& module, int output, int size = 64);

}  // namespace kalimora
