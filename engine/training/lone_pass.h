#pragma once

#include "engine/training/pass_frame.h"

namespace kalimora {

// The fused pass on one thread, in a layout of its own: the phases and sums
// of TeamPass, with W1 kept [input][hidden] and W2 once, [output][hidden]
// with whole registers of rows, both in panels of hidden neurons and with
// zeros past the layer sizes (kernels::PassLayout). Per pattern, one call of
// the kernels' TrainRow: each panel of W1 takes its pending update and gives
// its hidden sums; the output sums are taken across the rows of W2 (RowSums),
// panel by panel in hidden order; then each panel of W2 takes its update and
// gives its hidden neurons' errors. No pattern writes W2 a second time: a
// third fewer stores per pattern than a team's member, and at the widest
// sizes the weights then fit the second-level cache. A network that fits one
// line of lanes takes its patterns a stretch to a call (TrainLineRows), whose
// outputs the tally reads after it.
class LonePass : private PassFrame {
public:
    LonePass(MainModule& module, PassTally* tally);

    // The member's memory; false when it cannot be had.
    [[nodiscard]] bool Prepare();
    // The pass itself, after Prepare: true when it ran clean (RunFusedPass).
    [[nodiscard]] bool Run();
    int RowsTaken() const { return rowsTaken_; }

private:
    kernels::PassLayout Layout() const;
    void Train();
    // The rows up to the end or a stop, with the kernels' TrainRow, or with
    // TrainLineRows for a network that fits one line; false when a row met
    // a value that was not finite.
    bool TrainRows(const kernels::PassLayout& layout, const kernels::PassVectors& v);
    bool TrainLines(const kernels::PassLayout& layout, const kernels::PassVectors& v);
    void CopyOut();

    const int lanes_;  // hidden neurons in whole lines
    // The inputs of the row whose update of W1 is pending; null before the
    // first row.
    const double* previous_ = nullptr;
};

}  // namespace kalimora
