#pragma once

#include <cstddef>

namespace kalimora {

// Counts and positions are ints where the program's data keeps them (layer
// uppers, grid rows and columns, thread numbers); these turn one that is
// never negative into a container's index, so that index arithmetic reads
// as arithmetic.
constexpr std::size_t ToIndex(int n) { return static_cast<std::size_t>(n); }

// The number of elements 0 to `upper`.
constexpr std::size_t CountTo(int upper) { return static_cast<std::size_t>(upper + 1); }

}  // namespace kalimora
