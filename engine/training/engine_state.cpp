/*
 * Copies the engine's settings and builds its two heavy parts, the workspace and the archive, only
 * when they are first asked for.
 */
#include "engine/training/engine_state.h"

#include "engine/training/pass_archive.h"
#include "engine/training/pass_workspace.h"
#include "engine/kernels/vector_kernels.h"

namespace kalimora {

EngineState::EngineState() : kernels_(&kernels::Best()) {}
EngineState::~EngineState() = default;

EngineState::EngineState(const EngineState& other)
    : kernels_(other.kernels_),
      threads_(other.threads_),
      besideWindowWeights_(other.besideWindowWeights_),
      beforeAllocation_(other.beforeAllocation_),
      memo_(other.memo_) {}

// The target's own workspace and archive stay in place, so references handed out earlier remain
// valid.
EngineState& EngineState::operator=(const EngineState& other) {
    kernels_ = other.kernels_;
    threads_ = other.threads_;
    besideWindowWeights_ = other.besideWindowWeights_;
    beforeAllocation_ = other.beforeAllocation_;
    memo_ = other.memo_;
    return *this;
}

PassArchive& EngineState::Archive() {
    if (!archive_) archive_ = std::make_unique<PassArchive>();
    return *archive_;
}

// Replaces the archive whole: passes kept so far are lost, and a reference taken from Archive()
// before this call dangles.
void EngineState::SetArchiveBudget(std::size_t bytes) { archive_ = std::make_unique<PassArchive>(bytes); }

TrainingWorkspace& EngineState::Workspace() {
    if (!workspace_) workspace_ = std::make_unique<TrainingWorkspace>();
    return *workspace_;
}

}  // namespace kalimora
