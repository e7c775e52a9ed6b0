#pragma once

#include <algorithm>
#include <cstddef>

#include "engine/index.h"
#include "engine/kernels/vector_kernels.h"
#include "engine/learning_history.h"
#include "engine/main_module.h"
#include "engine/training/pass_workspace.h"

namespace kalimora {

// What both layouts of the fused pass (TeamPass, LonePass) share: the sizes,
// the data and settings they read, the working vectors, and the steps that
// do not depend on how the weights are laid out.
class PassFrame {
protected:
    static constexpr int kLine = kernels::kMaxLanes;  // doubles per cache line
    static int RoundUp(int n) { return (n + kLine - 1) / kLine * kLine; }

    PassFrame(MainModule& module, int members, PassTally* tally);

    // Zeros in the lanes the kernels reach past the layer sizes, up to a
    // whole line; no lane beyond that is read.
    void ZeroPadding();

    const double* StudyRow(int row) const { return study_ + static_cast<std::ptrdiff_t>(row) * inputs_; }
    const double* TeachRow(int row) const { return teach_ + static_cast<std::ptrdiff_t>(row) * outputs_; }
    // The next rows of data, on their way while this pattern finishes.
    void PrefetchNextRow(int row) const;

    // The sigmoids and slopes of hidden sums [begin, end); false when one was
    // not finite.
    bool HiddenActivations(int begin, int end);
    // The pending steps of W1 columns [begin, end), from the errors sent
    // back; false when an error was not finite.
    bool HiddenSteps(int begin, int end);
    // Output o's step from its sum and teach value t: its activation, its
    // error and scaled error; false when not finite. The miss, for the tally.
    bool OutputError(int o, double t, double& miss) {
        kalimora::OutputError e;
        const bool finite = TakeOutputError(work_.outputSum[ToIndex(o)], t, eta_, work_.outputLayer[ToIndex(o)], e);
        work_.outputDelta[ToIndex(o)] = e.delta;
        work_.outputScale[ToIndex(o)] = e.scaled;
        miss = e.miss;
        return finite;
    }
    // Each row's error and result, summed over the outputs in index order,
    // from rows rows of teach values t and outputs y one after another.
    void TallyRows(const double* t, const double* y, int rows);

    // Whether the run asked the pass to end after the row it is on.
    bool StopAsked() const { return m_.Engine.PassStopAsked(); }
    // The vectors as the last row taken left them, into the module.
    void LeaveLastRow(int rowsTaken);

    MainModule& m_;
    TrainingWorkspace& work_;
    const kernels::Table& kernels_;
    PassTally* const tally_;
    const int inputs_, hidden_, outputs_, rows_;
    const double eta_, threshold_;
    const double* const study_;
    const double* const teach_;
    // A long pass runs beside the window, which may read the module
    // meanwhile: the weights go back only once the pass is over.
    const bool besideWindow_;
    bool clean_ = false;
    int rowsTaken_ = 0;
    // Written by one member only; a single member sums each row as it goes.
    PassTally passTally_;
};

}  // namespace kalimora
