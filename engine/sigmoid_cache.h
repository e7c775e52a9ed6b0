#pragma once

#include <cstddef>

namespace kalimora {

// Which layer's weighted sums a sigmoid is taken of.
enum class SigmoidLayer { Hidden, Output };

// Sigmoid(x) for the weighted sum x of one hidden or output neuron,
// remembered per thread and neuron together with the exact bits of x. A
// training step takes the sigmoid of every weighted sum twice, in the forward
// pass and again for the derivative in the weight updates; the second time
// costs a comparison instead of a call to exp. Any other argument is simply
// computed (and remembered in its place), so the value and the OverflowError
// are always those of Sigmoid; a failure is not remembered.
double CachedSigmoid(SigmoidLayer layer, std::size_t neuron, double x);

}  // namespace kalimora
