#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/capacity.h"
#include "engine/training/row_tallies.h"

namespace kalimora {

class WorkerPool;

// Hidden neurons per panel of the pass's matrices (kernels::PassLayout):
// every kernel sweep then reads one stretch of memory, which the processor's
// prefetching follows, and a panel of W1 over 200 inputs stays within the
// first-level cache while it is swept.
inline constexpr int kWeightPanel = 32;

// One member's own weights, in a block of memory of its own: where members'
// columns shared the rows of one matrix, the processor's prefetching of the
// lines next to a member's would keep pulling lines that a neighbour writes.
// A member keeps its hidden neurons' columns of W1 [input][hidden] and of W2
// [output][hidden] in panels (kernels::PassLayout). A team's member also
// keeps its output neurons' rows of W2 [output][hidden] whole, for the
// output sums; a member alone takes those from its panels.
struct MemberWeights {
    std::vector<double, CacheLineAllocator<double>> storage;
    double* inputHidden = nullptr;   // the panels of the member's hidden columns of W1
    double* outputRows = nullptr;    // its output neurons' rows of W2
    double* hiddenOutput = nullptr;  // the panels of its hidden columns of W2

    // A gap of two lines before, between and after the blocks.
    static constexpr std::size_t kGap = 16;

    // Room for blocks of these sizes, in doubles; throws std::bad_alloc.
    void Allocate(std::size_t inputHiddenSize, std::size_t outputRowsSize, std::size_t hiddenOutputSize);
    // The bytes Allocate takes for them.
    static std::size_t Bytes(std::size_t inputHiddenSize, std::size_t outputRowsSize, std::size_t hiddenOutputSize) {
        return (inputHiddenSize + outputRowsSize + hiddenOutputSize + 4 * kGap) * sizeof(double);
    }
};

// The training run's own matrices and vectors, kept between passes only so
// that they need not be allocated again. Nothing in them outlives a pass: each
// pass copies the weights in, and gives them back only when it ran clean.
class TrainingWorkspace {
public:
    TrainingWorkspace();
    ~TrainingWorkspace();

    std::vector<MemberWeights> members;

    alignas(64) LayerVector hiddenSum{};
    alignas(64) LayerVector hiddenLayer{};
    alignas(64) LayerVector hiddenSlope{};
    alignas(64) LayerVector hiddenScale{};  // eta * e * f'(u), the pending step of each W1 column
    alignas(64) LayerVector error{};
    alignas(64) LayerVector outputSum{};
    alignas(64) LayerVector outputLayer{};
    alignas(64) LayerVector outputDelta{};  // (t - y) * f'(s)
    alignas(64) LayerVector outputScale{};  // eta * (t - y) * f'(s)
    RowTallies tallies;                     // a team's error, summed by member 0

    // The team for this many threads, made when the count changes; null for
    // one thread.
    WorkerPool* Pool(int threads);

private:
    std::unique_ptr<WorkerPool> pool_;
};

}  // namespace kalimora
