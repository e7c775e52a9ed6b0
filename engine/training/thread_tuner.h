#pragma once

#include <array>
#include <functional>

namespace kalimora {

// The thread count of the training run when the engine chooses it, adapted
// between passes. Every count gives the same bits, so a run may use the
// count that is fastest now: on a busy machine, where other programs hold
// some of the cores, members that wait for a member that is not running can
// make more threads slower than one. The tuner starts from the choice for the
// layer sizes, leaving a core for the window and the rest of the desktop, and
// no more than the idle cores; every so many passes it tries a neighbouring
// count (half, or twice as many where that many cores are idle) for one pass
// and moves there when that pass was clearly faster per row, and it tries
// one thread at once when a pass takes much longer than the best at its
// count, or one that is slower than one thread was. The first try at new
// layer sizes is one thread, so that the tuner knows what the team must
// beat. One thread runs a layout of its own, as fast as two or four members
// at the widest sizes, so from one thread the next try is the whole team the
// idle cores allow, not two; and each try of the team that loses waits twice
// as long as the last before the next, so that a machine whose load the idle
// count does not show (a hypervisor's) costs a few tries, not one in every
// so many passes.
class ThreadTuner {
public:
    static constexpr int kMaxThreads = 25;     // one per cache line of a layer of 200
    static constexpr int kProbeEvery = 16;     // passes between two tries of a neighbour
    static constexpr int kLongestWait = 256;   // the most passes between two tries of the team
    static constexpr double kMoveIfBelow = 0.9;  // a neighbour's time over the current one's
    static constexpr double kSlowerThanBest = 1.5;

    // A new run on a machine where this process may use this many cores;
    // idleCores tells how many of them run nothing else now. What the last
    // run learned stays unless the cores changed: the load that made it
    // choose fewer threads is likely still there.
    void StartRun(int usableCores, std::function<int()> idleCores);
    // The count for the next pass at these layer sizes.
    int Next(int inputs, int hidden, int outputs);
    // What the pass that Next chose took, per row.
    void Took(int threads, double secondsPerRow);

    int Current() const { return current_; }

private:
    void Reset(int ceiling);

    int cores_ = 0;
    std::function<int()> idleCores_ = [] { return 1; };
    int inputs_ = 0, hidden_ = 0, outputs_ = 0;
    int ceiling_ = 1;
    int current_ = 1;
    int probe_ = 0;  // the count being tried this pass, or 0
    bool probeLower_ = true;
    int passesSinceProbe_ = 0;
    int probeEvery_ = kProbeEvery;  // passes before the next try, doubled by every lost try of the team
    bool aloneTried_ = false;       // one thread has been measured at these sizes
    bool slowed_ = false;
    std::array<double, kMaxThreads + 1> latest_{};  // seconds per row, 0 when not measured
    std::array<double, kMaxThreads + 1> best_{};
};

}  // namespace kalimora
