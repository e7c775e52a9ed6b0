#pragma once

#include <cstddef>

#include "engine/main_module.h"

namespace kalimora::bench {

// The training step of data row row as the plain scalar loops a student
// would write: each routine's loops in the defined order, one sigmoid per
// neuron, its derivative taken from the activation (y (1 - y), the same bits
// as the sigmoid of the sum twice), plain adds and multiplies, and one check
// per neuron that its values are finite. Built with -O2
// (bench/CMakeLists.txt) as the yardstick the engine's figures are ratios to.
// False when a value was not finite (the engine would have stopped there).
bool NaturalTrainPattern(MainModule& module, std::size_t row);

}  // namespace kalimora::bench
