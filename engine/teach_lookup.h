#pragma once

#include <cstddef>

#include "engine/main_module.h"

namespace kalimora {

// Which teacher signal goes with the current input: the first study row, in
// file order, whose inputs equal the input layer exactly, or why there is
// none.
struct TeachLookup {
    enum class Outcome { Found, NoStudyData, NoTeachData, RowCountsDiffer, NoMatchingRow };
    Outcome outcome = Outcome::NoStudyData;
    std::size_t row = 0;  // the matching study row, when found
};

// Looks only; nothing changes.
TeachLookup FindTeachRow(const MainModule& module);

// Looks, and when a row is found copies its teacher signal into the teach
// layer; otherwise the teach layer keeps its values. The layer page does this
// on every refresh of its values.
TeachLookup LookUpTeachSignal(MainModule& module);

}  // namespace kalimora
