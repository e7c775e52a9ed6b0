/*
 * Runs and trains the three-layer network on one row: the two forward routines go from the input
 * layer through the hidden layer to the output and result layers, and the two updates step the
 * weights against the output error. They pass data on only through the module's vectors, so the
 * updates need the sums and activations of a finished forward pass and a filled teach layer.
 * UpdateHiddenInputWeight reads the hidden-output weights as they stand, so running it before or
 * after the other update gives different numbers. An overflow ends a routine midway and keeps the
 * elements already written.
 */
#include "engine/reference_kernels.h"

#include "engine/activation.h"
#include "engine/checked.h"
#include "engine/index.h"
#include "engine/neuron.h"
#include "engine/weights.h"

namespace kalimora::reference {

// The sums accumulate in the vector element itself, from 0 in index order, so
// that an overflow part-way leaves the last finite partial sum in place.
bool CalculateInputHidden(MainModule& m) {
    try {
        for (std::size_t h = 0; h < CountTo(m.MatrixHiddenUpper); ++h) {
            const auto weights = m.MatrixInputHiddenWeight[h];
            double& sum = m.MatrixHiddenSum[h];
            sum = 0.0;
            for (std::size_t i = 0; i < CountTo(m.MatrixInputUpper); ++i) {
                sum = Checked(sum + weights[i] * m.MatrixInputLayer[i]);
            }
            // This can overflow too, for a very negative sum; the neuron then has its new sum but
            // still its old activation.
            m.MatrixHiddenLayer[h] = Sigmoid(sum);
        }
    } catch (const OverflowError&) {
        m.Ui().ShowErrorMessage(kInputHiddenErrorText);
        return false;
    }
    return true;
}

bool CalculateHiddenOutput(MainModule& m) {
    try {
        for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
            const auto weights = m.MatrixHiddenOutputWeight[o];
            double& sum = m.MatrixOutputSum[o];
            sum = 0.0;
            for (std::size_t h = 0; h < CountTo(m.MatrixHiddenUpper); ++h) {
                sum = Checked(sum + weights[h] * m.MatrixHiddenLayer[h]);
            }
            m.MatrixOutputLayer[o] = Sigmoid(sum);
        }
    } catch (const OverflowError&) {
        // An error in the first loop skips the thresholding as well.
        m.Ui().ShowErrorMessage(kHiddenOutputErrorText);
        return false;
    }
    for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
        // An output equal to the threshold counts as 1: a sum of 0 gives 0.5, and a threshold of
        // 0.5 turns that into 1.
        m.MatrixResultLayer[o] = ResultOf(m.MatrixOutputLayer[o], m.Threshold);
    }
    return true;
}

// Each product is evaluated from left to right, and the derivative comes from
// the stored weighted sums, not from the stored activations.
bool UpdateOutputHiddenWeight(MainModule& m) {
    const double eta = m.WeightCoefficient;
    try {
        for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
            auto weights = m.MatrixHiddenOutputWeight[o];
            for (std::size_t h = 0; h < CountTo(m.MatrixHiddenUpper); ++h) {
                // With eta 0.2, teach 1, output sum 0 (output 0.5, slope 0.25) and hidden
                // activation 0.5, the step is 0.2 * 0.5 * 0.25 * 0.5 = 0.0125.
                const double step = eta * (m.MatrixTeachLayer[o] - m.MatrixOutputLayer[o]) *
                                    SigmoidDerivative(m.MatrixOutputSum[o]) * m.MatrixHiddenLayer[h];
                weights[h] = Checked(weights[h] + step);
            }
        }
    } catch (const OverflowError&) {
        m.Ui().ShowErrorMessage(kOutputHiddenUpdateErrorText);
        return false;
    }
    return true;
}

bool UpdateHiddenInputWeight(MainModule& m) {
    const double eta = m.WeightCoefficient;
    try {
        for (std::size_t h = 0; h < CountTo(m.MatrixHiddenUpper); ++h) {
            double e = 0.0;
            for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
                // Column h of the weights carries each output's error back to hidden neuron h; its
                // own slope is multiplied in below.
                e = Checked(e + (m.MatrixTeachLayer[o] - m.MatrixOutputLayer[o]) *
                                    SigmoidDerivative(m.MatrixOutputSum[o]) * m.MatrixHiddenOutputWeight[o][h]);
            }
            auto weights = m.MatrixInputHiddenWeight[h];
            for (std::size_t i = 0; i < CountTo(m.MatrixInputUpper); ++i) {
                const double step = eta * e * SigmoidDerivative(m.MatrixHiddenSum[h]) * m.MatrixInputLayer[i];
                weights[i] = Checked(weights[i] + step);
            }
        }
    } catch (const OverflowError&) {
        m.Ui().ShowErrorMessage(kHiddenInputUpdateErrorText);
        return false;
    }
    return true;
}

}  // namespace kalimora::reference
