/*
 * Trains a three-layer network on one data row by gradient descent, working in place on the
 * module's layer buffers and weight matrices. The row is copied into the input and teach layers,
 * then a forward sweep fills sums and activations, which the backward sweep turns into weight
 * steps. Those weights carry over, so results depend on the order in which rows are passed.
 */
#include "natural_port.h"

#include <cmath>

namespace kalimora::bench {

namespace {

double Logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

}  // namespace

bool NaturalTrainPattern(MainModule& m, std::size_t row) {
    // Uppers are inclusive last indices, so 199 means 200 entries; widening before the + 1 keeps
    // the sum out of the narrow type.
    const auto count = [](Index16 upper) { return static_cast<std::size_t>(upper) + 1; };
    const std::size_t inputs = count(m.MatrixInputUpper), hidden = count(m.MatrixHiddenUpper),
                      outputs = count(m.MatrixOutputUpper);
    for (std::size_t c = 0; c < count(m.StudyColumnUpper); ++c) m.MatrixInputLayer[c] = m.MatrixStudyData(row, c);
    for (std::size_t c = 0; c < count(m.TeachColumnUpper); ++c) m.MatrixTeachLayer[c] = m.MatrixTeachData(row, c);
    const double* x = m.MatrixInputLayer.data();
    double* u = m.MatrixHiddenSum.data();
    double* z = m.MatrixHiddenLayer.data();
    double* s = m.MatrixOutputSum.data();
    double* y = m.MatrixOutputLayer.data();
    const double* t = m.MatrixTeachLayer.data();
    const double eta = m.WeightCoefficient;
    bool finite = true;

    // Forward: one sigmoid per neuron.
    for (std::size_t h = 0; h < hidden; ++h) {
        const double* w = m.MatrixInputHiddenWeight[h].data();
        double sum = 0.0;
        for (std::size_t i = 0; i < inputs; ++i) sum += w[i] * x[i];
        u[h] = sum;
        z[h] = Logistic(sum);
        // An infinite sum still gives a finite activation, 0 or 1, so the sum needs its own test.
        finite = finite && std::isfinite(z[h]) && std::isfinite(sum);
    }
    for (std::size_t o = 0; o < outputs; ++o) {
        const double* w = m.MatrixHiddenOutputWeight[o].data();
        double sum = 0.0;
        for (std::size_t h = 0; h < hidden; ++h) sum += w[h] * z[h];
        s[o] = sum;
        y[o] = Logistic(sum);
        finite = finite && std::isfinite(sum);
        // An output equal to the threshold counts as 1.
        m.MatrixResultLayer[o] = m.Threshold > y[o] ? 0.0 : 1.0;
    }

    // Backward: the derivative from the activation, y (1 - y); first the
    // hidden-output weights, then the errors through the updated ones.
    double delta[kCapacity];
    for (std::size_t o = 0; o < outputs; ++o) {
        const double miss = t[o] - y[o];
        const double slope = y[o] * (1.0 - y[o]);
        delta[o] = miss * slope;
        // Multiplied from eta leftwards rather than as eta * delta[o], which could round
        // differently and break the bit-for-bit comparison in panel_probe.cpp. With eta 0.5, t 1
        // and y 0.5: 0.5 * 0.5 * 0.25 = 0.0625.
        const double factor = eta * miss * slope;
        double* w = m.MatrixHiddenOutputWeight[o].data();
        for (std::size_t h = 0; h < hidden; ++h) w[h] += factor * z[h];
    }
    for (std::size_t h = 0; h < hidden; ++h) {
        double e = 0.0;
        for (std::size_t o = 0; o < outputs; ++o) e += delta[o] * m.MatrixHiddenOutputWeight[o][h];
        const double factor = eta * e * (z[h] * (1.0 - z[h]));
        double* w = m.MatrixInputHiddenWeight[h].data();
        for (std::size_t i = 0; i < inputs; ++i) w[i] += factor * x[i];
        finite = finite && std::isfinite(factor);
    }
    // False comes after the weights have already been changed; nothing is rolled back.
    return finite;
}

}  // namespace kalimora::bench
