/*
 * Answers a repeated sigmoid from a slot per layer and neuron, matched by the argument's bits.
 */
#include "engine/sigmoid_cache.h"

#include <bit>
#include <cmath>

#include "engine/activation.h"

namespace kalimora {

double SigmoidMemo::Sigmoid(SigmoidLayer layer, std::size_t neuron, double x) {
    if (!std::isfinite(x) || neuron >= kNeurons) return kalimora::Sigmoid(x);
    const auto bits = std::bit_cast<std::uint64_t>(x);
    Slot& slot = slots_[layer == SigmoidLayer::Hidden ? 0 : 1][neuron];
    if (slot.tag == ~bits) return slot.value;
    // Computed before the slot is written, so a throw leaves the old pair.
    const double value = kalimora::Sigmoid(x);
    slot = Slot{~bits, value};
    return value;
}

}  // namespace kalimora
