#include "natural_port.h"

#include "engine/activation.h"
#include "engine/checked.h"

namespace kalimora::bench {

void NaturalTrainPattern(MainModule& m, std::size_t row) {
    const int inputs = m.MatrixInputUpper + 1, hidden = m.MatrixHiddenUpper + 1, outputs = m.MatrixOutputUpper + 1;
    for (int c = 0; c <= m.StudyColumnUpper; ++c)
        m.MatrixInputLayer[static_cast<std::size_t>(c)] = m.MatrixStudyData(row, static_cast<std::size_t>(c));
    for (int c = 0; c <= m.TeachColumnUpper; ++c)
        m.MatrixTeachLayer[static_cast<std::size_t>(c)] = m.MatrixTeachData(row, static_cast<std::size_t>(c));
    double* x = m.MatrixInputLayer.data();
    double* u = m.MatrixHiddenSum.data();
    double* z = m.MatrixHiddenLayer.data();
    double* s = m.MatrixOutputSum.data();
    double* y = m.MatrixOutputLayer.data();
    const double* t = m.MatrixTeachLayer.data();
    const double eta = m.WeightCoefficient;

    try {
        for (int h = 0; h < hidden; ++h) {
            const double* w = m.MatrixInputHiddenWeight[static_cast<std::size_t>(h)].data();
            u[h] = 0.0;
            for (int i = 0; i < inputs; ++i) u[h] = Checked(u[h] + w[i] * x[i]);
            z[h] = Sigmoid(u[h]);
        }
    } catch (const OverflowError&) {
    }
    try {
        for (int o = 0; o < outputs; ++o) {
            const double* w = m.MatrixHiddenOutputWeight[static_cast<std::size_t>(o)].data();
            s[o] = 0.0;
            for (int h = 0; h < hidden; ++h) s[o] = Checked(s[o] + w[h] * z[h]);
            y[o] = Sigmoid(s[o]);
        }
        for (int o = 0; o < outputs; ++o)
            m.MatrixResultLayer[static_cast<std::size_t>(o)] = m.Threshold > y[o] ? 0.0 : 1.0;
    } catch (const OverflowError&) {
    }
    try {
        for (int o = 0; o < outputs; ++o) {
            double* w = m.MatrixHiddenOutputWeight[static_cast<std::size_t>(o)].data();
            const double factor = eta * (t[o] - y[o]) * SigmoidDerivative(s[o]);
            for (int h = 0; h < hidden; ++h) w[h] = Checked(w[h] + factor * z[h]);
        }
    } catch (const OverflowError&) {
    }
    try {
        double delta[kCapacity];
        for (int o = 0; o < outputs; ++o) delta[o] = (t[o] - y[o]) * SigmoidDerivative(s[o]);
        for (int h = 0; h < hidden; ++h) {
            double e = 0.0;
            for (int o = 0; o < outputs; ++o)
                e = Checked(e +
                            delta[o] *
                                m.MatrixHiddenOutputWeight[static_cast<std::size_t>(o)][static_cast<std::size_t>(h)]);
            const double factor = eta * e * SigmoidDerivative(u[h]);
            double* w = m.MatrixInputHiddenWeight[static_cast<std::size_t>(h)].data();
            for (int i = 0; i < inputs; ++i) w[i] = Checked(w[i] + factor * x[i]);
        }
    } catch (const OverflowError&) {
    }
}

}  // namespace kalimora::bench
