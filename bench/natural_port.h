#pragma once

#include <cstddef>

#include "engine/main_module.h"

namespace kalimora::bench {

// The training step of data row row as plain scalar loops, the way a first
// port of the routines would be written: each routine's loops in the defined
// order, every result checked, the derivative factor of a neuron computed once
// per neuron rather than once per weight. Built with -O2 (bench/CMakeLists.txt)
// as the yardstick the engine's figures are ratios to. Errors are caught and
// not shown.
void NaturalTrainPattern(MainModule& module, std::size_t row);

}  // namespace kalimora::bench
