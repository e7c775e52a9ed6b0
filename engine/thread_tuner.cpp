#include "engine/thread_tuner.h"

#include <algorithm>

#include "engine/index.h"
#include "engine/training_setup.h"

namespace kalimora {

void ThreadTuner::StartRun(int usableCores, std::function<int()> idleCores) {
    idleCores_ = std::move(idleCores);
    if (std::max(usableCores, 1) == cores_) return;
    cores_ = std::max(usableCores, 1);
    inputs_ = hidden_ = outputs_ = 0;  // the next pass chooses anew
}

void ThreadTuner::Reset(int ceiling) {
    ceiling_ = std::clamp(ceiling, 1, kMaxThreads);
    // A member that shares its core with another program holds up every
    // barrier it is late to: start with no more members than idle cores.
    current_ = ceiling_ == 1 ? 1 : std::clamp(idleCores_(), 1, ceiling_);
    probe_ = 0;
    probeLower_ = true;
    passesSinceProbe_ = kProbeEvery - 1;  // a first try after the first pass
    probeEvery_ = kProbeEvery;
    aloneTried_ = false;
    slowed_ = false;
    latest_.fill(0.0);
    best_.fill(0.0);
}

int ThreadTuner::Next(int inputs, int hidden, int outputs) {
    if (inputs != inputs_ || hidden != hidden_ || outputs != outputs_) {
        inputs_ = inputs, hidden_ = hidden, outputs_ = outputs;
        // One core stays with the window and the rest of the desktop.
        Reset(ChooseTrainingThreads(inputs, hidden, outputs, cores_ - 1));
    }
    probe_ = 0;
    if (ceiling_ == 1) return 1;
    // One thread has nothing fewer to try when a pass is slow.
    const bool due = current_ == 1 ? passesSinceProbe_ >= probeEvery_ : slowed_ || passesSinceProbe_ >= kProbeEvery;
    if (!due || latest_[ToIndex(current_)] == 0.0) return current_;
    // One thread first, to know what the team must beat, and at once after
    // a slow pass; otherwise in turn, where there is room: half as many, or
    // twice as many, or from one thread the team.
    const bool alone = slowed_ || !aloneTried_;
    const int lower = alone ? 1 : std::max(current_ / 2, 1);
    const int higher = current_ == 1 ? ceiling_ : std::min(current_ * 2, ceiling_);
    const bool tryLower = current_ > 1 && (alone || probeLower_ || current_ == ceiling_);
    probe_ = tryLower ? lower : higher;
    // A try of more threads on cores that other programs hold would cost a
    // pass many times over: from one thread the team the idle cores allow,
    // otherwise no try.
    if (probe_ > current_) {
        const int idle = idleCores_();
        if (current_ == 1) probe_ = std::clamp(idle, 1, probe_);
        if (idle < probe_) probe_ = current_;
    }
    if (probe_ == current_) {
        passesSinceProbe_ = 0;
        probe_ = 0;
    }
    return probe_ != 0 ? probe_ : current_;
}

void ThreadTuner::Took(int threads, double secondsPerRow) {
    if (threads < 1 || threads > kMaxThreads) return;
    if (probe_ != 0 && threads == probe_) {
        const bool faster = secondsPerRow < kMoveIfBelow * latest_[ToIndex(current_)];
        latest_[ToIndex(probe_)] = secondsPerRow;
        if (probe_ == 1) aloneTried_ = true;
        // A lost try of the team from one thread waits longer each time.
        if (current_ == 1) probeEvery_ = faster ? kProbeEvery : std::min(2 * probeEvery_, kLongestWait);
        if (faster) {
            // On in the same direction after one pass at the new count.
            probeLower_ = probe_ < current_;
            current_ = probe_;
            best_[ToIndex(current_)] = secondsPerRow;
            // From one thread the next try is the team, which has just lost.
            passesSinceProbe_ = current_ == 1 ? 0 : kProbeEvery - 1;
        } else {
            // Where the machine got slower for every count, the slow pass
            // is the new measure at this one.
            probeLower_ = !probeLower_;
            best_[ToIndex(current_)] = latest_[ToIndex(current_)];
            passesSinceProbe_ = 0;
        }
        probe_ = 0;
        slowed_ = false;
        return;
    }
    if (threads != current_) return;
    latest_[ToIndex(current_)] = secondsPerRow;
    double& best = best_[ToIndex(current_)];
    if (best == 0.0 || secondsPerRow < best) best = secondsPerRow;
    // Slow against its own best, or clearly slower than one thread was (by
    // the margin a try must win by, so that the try of one thread it brings
    // then wins).
    const double alone = latest_[1];
    slowed_ = secondsPerRow > kSlowerThanBest * best ||
              (current_ > 1 && alone > 0.0 && kMoveIfBelow * secondsPerRow > alone);
    ++passesSinceProbe_;
}

}  // namespace kalimora
