#pragma once

#include <cstddef>

namespace kalimora {

// The grid's rows and columns are ints, as Qt counts them; this turns one
// that is never negative into a container's index.
constexpr std::size_t GridIndex(int n) { return static_cast<std::size_t>(n); }

}  // namespace kalimora
