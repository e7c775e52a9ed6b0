#pragma once

#include <cstddef>
#include <cstdint>

namespace kalimora {

// Which layer's weighted sums a sigmoid is taken of.
enum class SigmoidLayer { Hidden, Output };

// Sigmoid(x) for the weighted sum x of one hidden or output neuron,
// remembered per neuron together with the exact bits of x. The menu's routines
// take the sigmoid of every weighted sum twice, in the forward pass and again
// for the derivative in the weight updates; the second time costs a
// comparison instead of a call to exp. Any other argument is simply computed
// (and remembered in its place), so the value and the OverflowError are always
// those of Sigmoid; a failure is not remembered.
class SigmoidMemo {
public:
    double Sigmoid(SigmoidLayer layer, std::size_t neuron, double x);

private:
    // The tag is the complement of the argument's bits, so that the all-zero
    // start stands for the NaN pattern 0xFFFF...: never a finite argument,
    // hence never a false hit.
    struct Slot {
        std::uint64_t tag = 0;
        double value = 0.0;
    };
    static constexpr std::size_t kNeurons = 200;
    Slot slots_[2][kNeurons]{};
};

}  // namespace kalimora
