#pragma once

#include "engine/main_module.h"
#include "engine/routine_result.h"

// The calculation routines as plain scalar loops, one element at a time in
// exactly the order the results are defined by. They are what the vectorised
// routines in activation.h and weights.h must reproduce bit for bit (values,
// what is left behind on an overflow, and the message shown), and the yardstick
// the benchmarks measure them against. The public routines fall back to them
// for layer sizes outside 1..200.
namespace kalimora::reference {

// Each returns the overflow it met, which it has shown.
RoutineResult CalculateInputHidden(MainModule& module);
RoutineResult CalculateHiddenOutput(MainModule& module);
RoutineResult UpdateOutputHiddenWeight(MainModule& module);
RoutineResult UpdateHiddenInputWeight(MainModule& module);

}  // namespace kalimora::reference
