#include "engine/sigmoid_cache.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/activation.h"
#include "engine/main_module.h"

namespace kalimora {

namespace {

// The tag is the complement of the argument's bits, so that the all-zero
// start stands for the NaN pattern 0xFFFF...: never a finite argument, hence
// never a false hit. Plain zero-initialised data needs no per-thread
// constructor, which keeps the look-up a single TLS-relative load.
struct Slot {
    std::uint64_t tag;
    double value;
};

thread_local Slot slots[2][kCapacity];

}  // namespace

double CachedSigmoid(SigmoidLayer layer, std::size_t neuron, double x) {
    if (!std::isfinite(x) || neuron >= kCapacity) return Sigmoid(x);
    const auto bits = std::bit_cast<std::uint64_t>(x);
    Slot& slot = slots[layer == SigmoidLayer::Hidden ? 0 : 1][neuron];
    if (slot.tag == ~bits) return slot.value;
    const double value = Sigmoid(x);
    slot = Slot{~bits, value};
    return value;
}

}  // namespace kalimora
