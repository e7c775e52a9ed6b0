/*
 * Carves each member's weight blocks out of one allocation and keeps the thread team between
 * passes.
 */
#include "engine/training/pass_workspace.h"

#include "engine/training/worker_pool.h"

namespace kalimora {

void MemberWeights::Allocate(std::size_t inputHiddenSize, std::size_t outputRowsSize, std::size_t hiddenOutputSize) {
    storage.resize(inputHiddenSize + outputRowsSize + hiddenOutputSize + 4 * kGap);
    // The resize may move the storage, so all three pointers are set anew; sizes 100, 50 and 20
    // start at 16, 132 and 198.
    inputHidden = storage.data() + kGap;
    outputRows = inputHidden + inputHiddenSize + kGap;
    hiddenOutput = outputRows + outputRowsSize + kGap;
}

TrainingWorkspace::TrainingWorkspace() = default;
// Defined here because unique_ptr needs the complete WorkerPool to delete it.
TrainingWorkspace::~TrainingWorkspace() = default;

WorkerPool* TrainingWorkspace::Pool(int threads) {
    if (threads <= 1) return nullptr;
    // A smaller team keeps the threads of the larger one.
    if (!pool_ || pool_->Threads() < threads) {
        // Gone before its successor is made: if that throws, pool_ stays null and the next call
        // starts afresh.
        pool_.reset();
        pool_ = std::make_unique<WorkerPool>(threads);
    }
    pool_->Resize(threads);
    return pool_.get();
}

}  // namespace kalimora
