#pragma once

#include "engine/training/pass_frame.h"

namespace kalimora {

class WorkerPool;

// The fused pass on a team of threads. Per pattern, each member takes its
// own share of every phase, in whole lines of neurons:
//  1. hidden sums: its panels of W1, the last pattern's pending update and
//     this pattern's sums in one sweep, then their sigmoids;
//  2. after the first barrier, the output step: its output neurons' rows of
//     W2, summed across the whole hidden layer, their sigmoids and errors,
//     and the update of those rows;
//  3. after the second, hidden errors: the output errors' steps, worked out
//     again from the output layer; its panels of W2 take the same update and
//     give the errors sent back, which give the pending step of its W1
//     columns.
// Each member's weights live in a block of memory of its own
// (MemberWeights). Member 0 sums the pass's error from the output layer as
// it goes (RowTallies).
class TeamPass : private PassFrame {
public:
    // members: 2 to 25.
    TeamPass(MainModule& module, int members, PassTally* tally);

    // The members' memory and threads; false when they cannot be had.
    [[nodiscard]] bool Prepare();
    // The pass itself, after Prepare: true when it ran clean (RunFusedPass).
    [[nodiscard]] bool Run();
    int RowsTaken() const { return rowsTaken_; }

private:
    struct Member;

    void Train(int member);
    void CopyIn(const Member& member);
    void HiddenSums(Member& member, int row);
    void OutputStep(Member& member, int row);
    void HiddenErrors(Member& member, int row);
    bool Meet(int member, bool failed);
    void CopyOut(int member);

    const int members_;
    WorkerPool* pool_ = nullptr;
    // Whether the pass records its error: the outputs are then shared out,
    // and each member records its own.
    const bool tallied_;
    // Written by member 0 before the second barrier of a row and read by
    // every member after it: the pass ends after this row.
    bool stopAfterRow_ = false;
};

}  // namespace kalimora
