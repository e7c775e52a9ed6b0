#include "engine/training/thread_tuner.h"

#include <algorithm>

#include "engine/index.h"
#include "engine/training/training_setup.h"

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
    confirming_ = false;
    lastThreads_ = 0;  // the memory of a new size is not in place yet
    windowSize_ = windowNext_ = 0;
    passesSinceCheck_ = 0;
    checkEvery_ = kProbeEvery;
    slowed_ = Slowed::No;
    why_ = Slowed::No;
    latest_.fill(0.0);
    best_.fill(0.0);
    Open(Search::Between);
}

void ThreadTuner::Open(Search search) {
    search_ = search;
    moved_ = spent_ = false;
    tried_.fill(false);
    tried_[ToIndex(current_)] = latest_[ToIndex(current_)] > 0.0;
}

bool ThreadTuner::Tried(int threads) const { return tried_[ToIndex(threads)]; }

double ThreadTuner::Kept() const {
    if (windowSize_ == 0) return latest_[ToIndex(current_)];
    const auto passes = window_.begin() + windowSize_;
    const double slowest = *std::max_element(window_.begin(), passes);
    if (windowSize_ == 1) return slowest;
    double sum = 0.0;
    for (auto pass = window_.begin(); pass != passes; ++pass) sum += *pass;
    return (sum - slowest) / (windowSize_ - 1);
}

void ThreadTuner::Remember(double secondsPerRow) {
    window_[ToIndex(windowNext_)] = secondsPerRow;
    windowNext_ = (windowNext_ + 1) % kWindow;
    windowSize_ = std::min(windowSize_ + 1, kWindow);
}

int ThreadTuner::Top() {
    if (current_ >= ceiling_) return current_;
    return std::clamp(idleCores_(), current_, ceiling_);
}

int ThreadTuner::Next(int inputs, int hidden, int outputs) {
    if (inputs != inputs_ || hidden != hidden_ || outputs != outputs_) {
        inputs_ = inputs, hidden_ = hidden, outputs_ = outputs;
        // One core stays with the window and the rest of the desktop.
        Reset(ChooseTrainingThreads(inputs, hidden, outputs, cores_ - 1));
    }
    if (confirming_) return probe_;
    probe_ = 0;
    if (ceiling_ == 1) return 1;
    // Two passes at the kept count before any try, so that one slow pass
    // (a core the system gave to another program for a while) cannot make
    // every try look fast.
    if (windowSize_ < 2) return current_;
    if (slowed_ != Slowed::No) {
        // What the last search found no longer holds.
        Open(Search::Between);
        why_ = slowed_;
        slowed_ = Slowed::No;
    } else if (search_ == Search::None && passesSinceCheck_ >= checkEvery_) {
        Open(Search::Near);
        why_ = Slowed::No;
    }
    if (search_ == Search::None) return current_;
    probe_ = NextTry();
    if (probe_ == 0) {
        // Only a try that lost puts the next check off, and a count that
        // lost over many passes, though a pass of it won a check: its next
        // check comes later, as the try of a team that loses would.
        if (moved_ && why_ != Slowed::OnAverage)
            checkEvery_ = kProbeEvery;
        else if (spent_)
            checkEvery_ = std::min(2 * checkEvery_, kLongestWait);
        // Where the machine got slower for every count, the slow passes are
        // the new measure at the kept one.
        if (!moved_) best_[ToIndex(current_)] = Kept();
        search_ = Search::None;
        passesSinceCheck_ = 0;
        return current_;
    }
    spent_ = true;
    return probe_;
}

int ThreadTuner::NextTry() { return search_ == Search::Near ? NearTry() : BetweenTry(); }

int ThreadTuner::NearTry() {
    const int lower = current_ - 1;
    if (lower >= 1 && !Tried(lower)) return lower;
    // From one thread, whose layout is its own, the next count worth a try
    // is the team.
    const int top = Top();
    const int upper = current_ == 1 ? top : current_ + 1;
    if (upper > current_ && upper <= top && !Tried(upper)) return upper;
    return 0;
}

int ThreadTuner::BetweenTry() {
    const int kept = current_;
    int below = 0, above = 0;  // the nearest counts tried on either side, 0 for none
    for (int n = kept - 1; n >= 1 && below == 0; --n)
        if (Tried(n)) below = n;
    for (int n = kept + 1; n <= ceiling_ && above == 0; ++n)
        if (Tried(n)) above = n;
    if (kept > 1 && below == 0) return 1;
    const int top = Top();
    if (above == 0 && top > kept) return top;
    const int lowerGap = below > 0 ? kept - below : 0;
    // Above the kept count no try goes past the idle cores, and none goes
    // between where the count above was much slower.
    const int upperGap =
        above > 0 && latest_[ToIndex(above)] < kWorthNarrowing * Kept() ? std::min(above, top + 1) - kept : 0;
    if (std::max(lowerGap, upperGap) <= 1) return 0;
    // Halfway, nearer the kept count where the gap is odd.
    return lowerGap >= upperGap ? kept - lowerGap / 2 : kept + upperGap / 2;
}

void ThreadTuner::Took(int threads, double secondsPerRow) {
    if (threads < 1 || threads > kMaxThreads) return;
    // The first pass at a count other than the last one's wakes threads
    // that slept, lays the weights out anew and brings them into other
    // caches: it is slower than the count will be.
    const bool settled = threads == lastThreads_;
    lastThreads_ = threads;
    const auto k = ToIndex(threads);
    if (probe_ != 0 && threads == probe_) {
        // Fewer threads move on any gain: they leave cores to other programs
        // and wait for fewer members. More must win by the margin.
        const double kept = Kept(), margin = threads < current_ ? 1.0 : kMoveIfBelow;
        latest_[k] = secondsPerRow;
        tried_[k] = true;
        if (secondsPerRow < margin * kept) {
            // The count left lost on two slow passes; where it was faster
            // than this before, the load may have gone already: it is tried
            // again.
            const auto left = ToIndex(current_);
            if (why_ == Slowed::Sharply && best_[left] > 0.0 && best_[left] < secondsPerRow) tried_[left] = false;
            current_ = threads;
            best_[k] = secondsPerRow;
            windowSize_ = windowNext_ = 0;
            Remember(secondsPerRow);
            moved_ = true;
            // A count next to the kept one won: the machine has changed,
            // and the best may be further on.
            if (search_ == Search::Near) search_ = Search::Between;
        } else if (!confirming_ && secondsPerRow < kConfirmBelow * kept) {
            // Close enough that the start may have made the difference:
            // a second pass at the same count decides.
            confirming_ = true;
            return;
        }
        confirming_ = false;
        probe_ = 0;
        return;
    }
    if (threads != current_) return;
    ++passesSinceCheck_;
    if (!settled) return;
    const double before = latest_[k];
    latest_[k] = secondsPerRow;
    tried_[k] = true;
    Remember(secondsPerRow);
    double& best = best_[k];
    if (best == 0.0 || secondsPerRow < best) best = secondsPerRow;
    if (current_ == 1) return;  // nothing fewer to try
    // The last two passes both slow against the best at this count: the
    // machine has changed, and they are the measure from now on. One slow
    // pass alone is more often the system's doing than a load that stays.
    if (windowSize_ >= 2 && std::min(before, secondsPerRow) > kSlowerThanBest * best) {
        slowed_ = Slowed::Sharply;
        windowSize_ = windowNext_ = 0;
        Remember(before);
        Remember(secondsPerRow);
        return;
    }
    // Or slower than one thread was, by the margin a try must win by, so
    // that the try of one thread it brings then wins: over many passes,
    // where a member that waits for its core now and then makes every
    // member wait.
    const double alone = latest_[1];
    slowed_ = alone > 0.0 && kMoveIfBelow * Kept() > alone ? Slowed::OnAverage : Slowed::No;
}

}  // namespace kalimora
