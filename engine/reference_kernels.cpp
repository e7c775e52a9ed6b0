#include "engine/reference_kernels.h"

#include "engine/checked.h"
#include "engine/index.h"
#include "engine/neuron.h"

namespace kalimora::reference {

namespace {

// The logistic's slope at weighted sum x, taken from the sum and not from a
// stored activation; false where the sigmoid overflows.
bool TakeSlope(double x, double& slope) {
    double y = 0.0;
    if (!TakeLogistic(x, y)) return false;
    slope = LogisticSlope(y);
    return true;
}

}  // namespace

// The sums accumulate in the vector element itself, from 0 in index order, so
// that an overflow part-way leaves the last finite partial sum in place.
RoutineResult CalculateInputHidden(MainModule& m) {
    for (std::size_t h = 0; h < CountTo(m.MatrixHiddenUpper); ++h) {
        const auto weights = m.MatrixInputHiddenWeight[h];
        double& sum = m.MatrixHiddenSum[h];
        sum = 0.0;
        for (std::size_t i = 0; i < CountTo(m.MatrixInputUpper); ++i) {
            if (!AddChecked(sum, weights[i] * m.MatrixInputLayer[i]))
                return ShowFailure(m.Ui(), Message::InputHiddenOverflow);
        }
        if (!TakeLogistic(sum, m.MatrixHiddenLayer[h])) return ShowFailure(m.Ui(), Message::InputHiddenOverflow);
    }
    return {};
}

RoutineResult CalculateHiddenOutput(MainModule& m) {
    // An error in the first loop skips the thresholding as well.
    for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
        const auto weights = m.MatrixHiddenOutputWeight[o];
        double& sum = m.MatrixOutputSum[o];
        sum = 0.0;
        for (std::size_t h = 0; h < CountTo(m.MatrixHiddenUpper); ++h) {
            if (!AddChecked(sum, weights[h] * m.MatrixHiddenLayer[h]))
                return ShowFailure(m.Ui(), Message::HiddenOutputOverflow);
        }
        if (!TakeLogistic(sum, m.MatrixOutputLayer[o])) return ShowFailure(m.Ui(), Message::HiddenOutputOverflow);
    }
    for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
        m.MatrixResultLayer[o] = ResultOf(m.MatrixOutputLayer[o], m.Threshold);
    }
    return {};
}

// Each product is evaluated from left to right, and the derivative comes from
// the stored weighted sums, not from the stored activations.
RoutineResult UpdateOutputHiddenWeight(MainModule& m) {
    const double eta = m.WeightCoefficient;
    for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
        auto weights = m.MatrixHiddenOutputWeight[o];
        for (std::size_t h = 0; h < CountTo(m.MatrixHiddenUpper); ++h) {
            double slope = 0.0;
            if (!TakeSlope(m.MatrixOutputSum[o], slope) ||
                !AddChecked(weights[h],
                            eta * (m.MatrixTeachLayer[o] - m.MatrixOutputLayer[o]) * slope * m.MatrixHiddenLayer[h]))
                return ShowFailure(m.Ui(), Message::OutputHiddenUpdateOverflow);
        }
    }
    return {};
}

RoutineResult UpdateHiddenInputWeight(MainModule& m) {
    const double eta = m.WeightCoefficient;
    for (std::size_t h = 0; h < CountTo(m.MatrixHiddenUpper); ++h) {
        double e = 0.0;
        for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
            double slope = 0.0;
            if (!TakeSlope(m.MatrixOutputSum[o], slope) ||
                !AddChecked(
                    e, (m.MatrixTeachLayer[o] - m.MatrixOutputLayer[o]) * slope * m.MatrixHiddenOutputWeight[o][h]))
                return ShowFailure(m.Ui(), Message::HiddenInputUpdateOverflow);
        }
        auto weights = m.MatrixInputHiddenWeight[h];
        for (std::size_t i = 0; i < CountTo(m.MatrixInputUpper); ++i) {
            double slope = 0.0;
            if (!TakeSlope(m.MatrixHiddenSum[h], slope) ||
                !AddChecked(weights[i], eta * e * slope * m.MatrixInputLayer[i]))
                return ShowFailure(m.Ui(), Message::HiddenInputUpdateOverflow);
        }
    }
    return {};
}

}  // namespace kalimora::reference
