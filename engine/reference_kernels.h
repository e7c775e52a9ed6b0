#pragma once

#include "engine/main_module.h"

// The calculation routines as plain scalar loops, one element at a time in
// exactly the order the results are defined by. They are what the vectorised
// routines in activation.h and weights.h must reproduce bit for bit (values,
// what is left behind on an overflow, and the message shown), and the yardstick
// the benchmarks measure them against. The public routines fall back to them
// for layer sizes outside 1..200.
namespace kalimora::reference {

// Each returns false when it met an overflow, which it has reported.
bool CalculateInputHidden(MainModule& module);
bool CalculateHiddenOutput(MainModule& module);
bool UpdateOutputHiddenWeight(MainModule& module);
bool UpdateHiddenInputWeight(MainModule& module);

}  // namespace kalimora::reference
