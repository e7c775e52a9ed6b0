#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/neuron.h"

namespace kalimora {

// Which layer's weighted sums a sigmoid is taken of.
enum class SigmoidLayer { Hidden, Output };

// TakeLogistic (engine/neuron.h) for the weighted sum x of one hidden or
// output neuron, remembered per neuron together with the exact bits of x. The
// menu's routines take the sigmoid of every weighted sum twice, in the
// forward pass and again for the derivative in the weight updates; the second
// time costs a comparison instead of a call to exp. Any other argument is
// simply computed (and remembered in its place), so the value and the
// overflow are always those of TakeLogistic; a failure is not remembered.
class SigmoidMemo {
public:
    // Inline, so that a hit costs the routines no call.
    bool TakeLogistic(SigmoidLayer layer, std::size_t neuron, double x, double& activation) {
        if (!std::isfinite(x) || neuron >= kNeurons) return kalimora::TakeLogistic(x, activation);
        const auto bits = std::bit_cast<std::uint64_t>(x);
        Slot& slot = slots_[layer == SigmoidLayer::Hidden ? 0 : 1][neuron];
        if (slot.tag == ~bits) {
            activation = slot.value;
            return true;
        }
        return TakeAndRemember(slot, bits, x, activation);
    }

private:
    // The tag is the complement of the argument's bits, so that the all-zero
    // start stands for the NaN pattern 0xFFFF...: never a finite argument,
    // hence never a false hit.
    struct Slot {
        std::uint64_t tag = 0;
        double value = 0.0;
    };
    static constexpr std::size_t kNeurons = 200;
    // A miss: the logistic itself, remembered in slot where it is taken.
    static bool TakeAndRemember(Slot& slot, std::uint64_t bits, double x, double& activation);
    Slot slots_[2][kNeurons]{};
};

}  // namespace kalimora
