#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/index.h"
#include "engine/learning_history.h"
#include "engine/main_module.h"

namespace kalimora {

// A pass's error and right rows when the output neurons are shared out
// between the members of a threaded pass. A row's squares must be summed over
// the outputs in index order, across every member's share, so each owner
// writes its outputs' squares into the row's slot of a ring and one member
// sums them later. It does so a block of rows at a time, each row its own
// chain of adds, so that the adds overlap instead of waiting on one another;
// and a block behind, having asked for the lines while the block after it
// was trained, so that it never waits for the other members' caches either.
class RowTallies {
public:
    static constexpr int kBlock = 16;
    static constexpr int kSlots = 2 * kBlock;

    void Prepare(int outputs, int members) {
        outputs_ = outputs;
        squares_.resize(ToIndex(kSlots) * kCapacity);
        wrong_.resize(ToIndex(members));
        members_ = members;
        summedRows_ = 0;
    }

    // Row row's squares, [output]: each owner writes its own outputs.
    double* Squares(int row) { return squares_.data() + ToIndex(row % kSlots) * kCapacity; }
    // Whether any of member's outputs missed its teach value in row row.
    void SetWrong(int member, int row, bool wrong) {
        wrong_[ToIndex(member)].slot[ToIndex(row % kSlots)] = wrong;
    }

    // By one member, after every member has written row row (past the barrier
    // that follows): at the end of a block, sums the block before it, and
    // through the rows of a block asks for the lines of the one before.
    void AfterRow(int row, PassTally& tally) {
        const int done = row + 1;
        if (done % kBlock == 0 && done >= 2 * kBlock) Sum(done - 2 * kBlock, done - kBlock, tally);
    }
    void Prefetch(int row) {
        const int previous = row - 1;
        if (previous < 0) return;
        const double* line = Squares(previous);
        for (int o = 0; o < outputs_; o += kLine) __builtin_prefetch(line + o);
    }
    // After the pass's last row: whatever is not summed yet.
    void Finish(int rows, PassTally& tally) {
        while (summedRows_ < rows) Sum(summedRows_, std::min(summedRows_ + kBlock, rows), tally);
    }

private:
    static constexpr int kLine = 8;  // doubles per cache line

    // Rows [begin, end), at most a block.
    void Sum(int begin, int end, PassTally& tally) {
        std::array<double, kBlock> sums{};
        std::array<const double*, kBlock> rows{};
        const int count = end - begin;
        for (int r = 0; r < count; ++r) rows[ToIndex(r)] = Squares(begin + r);
        for (int o = 0; o < outputs_; ++o)
            for (int r = 0; r < count; ++r) sums[ToIndex(r)] += rows[ToIndex(r)][o];
        for (int r = begin; r < end; ++r) {
            bool wrong = false;
            for (int member = 0; member < members_; ++member)
                wrong = wrong || wrong_[ToIndex(member)].slot[ToIndex(r % kSlots)];
            tally.AddRow(sums[ToIndex(r - begin)], !wrong);
        }
        summedRows_ = end;
    }

    struct alignas(64) Flags {
        std::array<bool, kSlots> slot{};
    };
    int outputs_ = 0, members_ = 0, summedRows_ = 0;
    std::vector<double, CacheLineAllocator<double>> squares_;
    std::vector<Flags> wrong_;
};

}  // namespace kalimora
