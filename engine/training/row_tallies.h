#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "engine/index.h"
#include "engine/learning_history.h"
#include "engine/main_module.h"

namespace kalimora {

// A pass's error and right rows on a team, summed by one member as the rows
// go: a row's squares must be summed over the outputs in index order, a
// chain of 200 dependent adds at the widest, so the squares wait in a ring
// and are summed a block of rows at a time, each row its own chain, so that
// the adds of a block overlap instead of waiting on one another.
class RowTallies {
public:
    static constexpr int kBlock = 16;

    void Prepare(int outputs) {
        outputs_ = outputs;
        squares_.resize(ToIndex(kBlock) * kCapacity);
        summedRows_ = 0;
    }

    // Row row's squares, [output], and whether any output missed its teach
    // value: written before AfterRow(row).
    double* Squares(int row) { return squares_.data() + ToIndex(row % kBlock) * kCapacity; }
    void SetWrong(int row, bool wrong) { wrong_[ToIndex(row % kBlock)] = wrong; }

    // At the end of a block, sums it.
    void AfterRow(int row, PassTally& tally) {
        const int done = row + 1;
        if (done % kBlock == 0) Sum(done - kBlock, done, tally);
    }
    // After the pass's last row: whatever is not summed yet.
    void Finish(int rows, PassTally& tally) {
        if (summedRows_ < rows) Sum(summedRows_, rows, tally);
    }

private:
    // Rows [begin, end), at most a block.
    void Sum(int begin, int end, PassTally& tally) {
        std::array<double, kBlock> sums{};
        std::array<const double*, kBlock> rows{};
        const int count = end - begin;
        for (int r = 0; r < count; ++r) rows[ToIndex(r)] = Squares(begin + r);
        for (int o = 0; o < outputs_; ++o)
            for (int r = 0; r < count; ++r) sums[ToIndex(r)] += rows[ToIndex(r)][o];
        for (int r = begin; r < end; ++r) tally.AddRow(sums[ToIndex(r - begin)], !wrong_[ToIndex(r % kBlock)]);
        summedRows_ = end;
    }

    int outputs_ = 0, summedRows_ = 0;
    std::vector<double, CacheLineAllocator<double>> squares_;
    std::array<bool, kBlock> wrong_{};
};

}  // namespace kalimora
