#include "engine/activation.h"

#include <algorithm>
#include <cmath>

#include "engine/checked.h"
#include "engine/index.h"
#include "engine/neuron.h"
#include "engine/reference_kernels.h"
#include "engine/sigmoid_cache.h"
#include "engine/kernels/vector_kernels.h"

namespace kalimora {

namespace {

// The scalar loop of one neuron's sum. Run only for a sum the kernel found not
// finite: it stops where the element-wise check first fails, leaving the last
// finite partial sum in place, and returns false.
bool ReplayCheckedSum(double& sum, const double* weights, const double* inputs, int count) {
    sum = 0.0;
    for (int i = 0; i < count; ++i)
        if (!AddChecked(sum, weights[i] * inputs[i])) return false;
    return true;
}

// All sums of one pass at once, then each neuron in order as the scalar loops
// take them: a sum that is not finite means the scalar loop stopped inside it,
// and the sigmoid of a finite sum can still overflow. False at the first
// neuron that overflows, with the neurons before it written.
template <class TakeSigmoid>
bool ForwardPass(const kernels::Table& kernels, const WeightMatrix& weights, const LayerVector& inputs, int inputCount,
                 int count, LayerVector& sums, LayerVector& activations, TakeSigmoid sigmoid) {
    alignas(64) LayerVector total;
    kernels.RowDotProducts(weights.data(), inputs.data(), count, inputCount, total.data());
    for (std::size_t n = 0; n < ToIndex(count); ++n) {
        if (std::isfinite(total[n]))
            sums[n] = total[n];
        else if (!ReplayCheckedSum(sums[n], weights[n].data(), inputs.data(), inputCount))
            return false;
        if (!sigmoid(n, sums[n], activations[n])) return false;
    }
    return true;
}

bool ForwardPass(MainModule& m, const WeightMatrix& weights, const LayerVector& inputs, int inputCount, int count,
                 SigmoidLayer layer, LayerVector& sums, LayerVector& activations) {
    return ForwardPass(m.Engine.Kernels(), weights, inputs, inputCount, count, sums, activations,
                       [&m, layer](std::size_t n, double sum, double& activation) {
                           return m.Engine.Memo().TakeLogistic(layer, n, sum, activation);
                       });
}

}  // namespace

RoutineResult CalculateInputHidden(MainModule& m) {
    const int hidden = m.MatrixHiddenUpper + 1, inputs = m.MatrixInputUpper + 1;
    // The settings and the reader keep every size within 1..200; the scalar
    // loops stand guard should one ever come from elsewhere, where a kernel
    // would read past a row.
    if (!kernels::Fits(hidden) || !kernels::Fits(inputs)) return reference::CalculateInputHidden(m);
    if (!ForwardPass(m, m.MatrixInputHiddenWeight, m.MatrixInputLayer, inputs, hidden, SigmoidLayer::Hidden,
                     m.MatrixHiddenSum, m.MatrixHiddenLayer))
        return ShowFailure(m.Ui(), Message::InputHiddenOverflow);
    return {};
}

RoutineResult CalculateHiddenOutput(MainModule& m) {
    const int outputs = m.MatrixOutputUpper + 1, hidden = m.MatrixHiddenUpper + 1;
    if (!kernels::Fits(outputs) || !kernels::Fits(hidden)) return reference::CalculateHiddenOutput(m);
    // An error in the first loop skips the thresholding as well.
    if (!ForwardPass(m, m.MatrixHiddenOutputWeight, m.MatrixHiddenLayer, hidden, outputs, SigmoidLayer::Output,
                     m.MatrixOutputSum, m.MatrixOutputLayer))
        return ShowFailure(m.Ui(), Message::HiddenOutputOverflow);
    for (std::size_t o = 0; o < ToIndex(outputs); ++o)
        m.MatrixResultLayer[o] = ResultOf(m.MatrixOutputLayer[o], m.Threshold);
    return {};
}

bool ForwardAt(const MainModule& m, std::span<const double> inputs, ForwardScratch& s) {
    const int hidden = m.MatrixHiddenUpper + 1, count = m.MatrixInputUpper + 1, outputs = m.MatrixOutputUpper + 1;
    if (!kernels::Fits(hidden) || !kernels::Fits(count) || !kernels::Fits(outputs)) return false;
    std::fill(s.input.begin(), s.input.end(), 0.0);
    std::copy_n(inputs.begin(), std::min(inputs.size(), ToIndex(count)), s.input.begin());
    // The memo gives the plain logistic's own value; the module's stays as it is.
    const auto sigmoid = [](std::size_t, double sum, double& activation) { return TakeLogistic(sum, activation); };
    return ForwardPass(m.Engine.Kernels(), m.MatrixInputHiddenWeight, s.input, count, hidden, s.hiddenSum, s.hidden,
                       sigmoid) &&
           ForwardPass(m.Engine.Kernels(), m.MatrixHiddenOutputWeight, s.hidden, hidden, outputs, s.outputSum, s.output,
                       sigmoid);
}

}  // namespace kalimora
