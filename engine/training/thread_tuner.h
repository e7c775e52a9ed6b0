#pragma once

#include <array>
#include <functional>

namespace kalimora {

// The thread count of the training run when the engine chooses it, found by
// the run's own pass times. Every count gives the same bits, so a run may use
// the count that is fastest now. More threads are not always faster: each
// pattern meets twice, and a meeting costs more the more members it has; on a
// busy machine, where other programs hold some of the cores, members that
// wait for a member that is not running can make the team many times slower
// than one thread. And one thread runs a layout of its own, as fast as two
// or four members at the widest sizes, so the times do not lie on one curve
// from one thread to the team.
//
// The tuner starts from the choice for the layer sizes, leaving a core for
// the window and the rest of the desktop, and no more than the idle cores.
// After two passes there it searches between one thread and the team, one
// count a pass: first one thread, to know what the team must beat, and from
// one thread the team the idle cores allow; then halfway across the larger
// gap between the count it keeps and the nearest count tried on either side,
// until both are next to it. It moves to a tried count with more threads
// only when that pass was faster per row by the margin (kMoveIfBelow):
// within it the two are the same as far as a pass can tell. Fewer threads
// move on any gain: they wait for fewer members and leave cores to others. The first pass at another count pays for
// the change; one close enough (kConfirmBelow) gets a second pass, which
// decides. Above the kept count it narrows only while the count tried there
// was not much slower (kWorthNarrowing): on a loaded machine every count
// between would cost about as much.
//
// Then, every so many passes, it tries the counts next to the one it keeps
// (from one thread, the team), and searches on from one that wins. A check
// whose tries lost waits twice as long as the last before the next, up to
// kLongestWait passes, so that a machine whose load the idle count does not
// show (a hypervisor's) costs a few tries, not one in every so many passes.
// Two passes in a row much slower than the best at their count
// (kSlowerThanBest) mean the machine has changed: the search starts again
// at once, from one thread. One slow pass alone is more often the system's
// doing than a load that stays. And the kept count is measured by its last
// kWindow passes but the slowest: where a member often waits for a core that
// another program holds, the team is slower than one thread over many
// passes though most of its passes are faster, and the search starts again
// too; a count that lost so waits longer for its next check.
class ThreadTuner {
public:
    static constexpr int kMaxThreads = 25;        // one per cache line of a layer of 200
    static constexpr int kProbeEvery = 16;        // passes between two checks, at first
    static constexpr int kLongestWait = 256;      // the most passes between two checks
    static constexpr double kMoveIfBelow = 0.95;  // a tried count's time over the kept one's
    static constexpr double kSlowerThanBest = 1.5;
    static constexpr double kWorthNarrowing = 1.5;  // a count above over the kept one
    static constexpr double kConfirmBelow = 1.25;   // a tried count's first pass that earns it a second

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
    enum class Search {
        None,    // keeping the count until the next check
        Near,    // trying the counts next to the kept one
        Between  // narrowing down between one thread and the team
    };

    void Reset(int ceiling);
    void Open(Search search);
    // The count the search tries next, or 0 when it has nothing left to try.
    int NextTry();
    int NearTry();
    int BetweenTry();
    // The most threads a try may have: the ceiling, no more than the idle
    // cores, and never fewer than the count kept.
    int Top();
    bool Tried(int threads) const;
    // The time per row at the kept count: the mean of its last kWindow
    // passes but the slowest (of two, the faster).
    double Kept() const;
    void Remember(double secondsPerRow);

    int cores_ = 0;
    std::function<int()> idleCores_ = [] { return 1; };
    int inputs_ = 0, hidden_ = 0, outputs_ = 0;
    int ceiling_ = 1;
    int current_ = 1;
    int probe_ = 0;            // the count being tried this pass, or 0
    bool confirming_ = false;  // the try's second pass
    int lastThreads_ = 0;      // the count of the last pass measured
    static constexpr int kWindow = 16;
    std::array<double, kWindow> window_{};  // the kept count's last passes since it was chosen
    int windowSize_ = 0, windowNext_ = 0;
    Search search_ = Search::None;
    bool moved_ = false;  // the search has moved the count
    bool spent_ = false;  // it has tried a count
    int passesSinceCheck_ = 0;
    int checkEvery_ = kProbeEvery;  // passes before the next check, doubled by every check whose tries lost
    enum class Slowed {
        No,
        Sharply,   // two passes in a row much slower than the best at the count
        OnAverage  // its recent passes slower than one thread was
    };
    Slowed slowed_ = Slowed::No;                    // what the last pass at the kept count showed
    Slowed why_ = Slowed::No;                       // what opened the search
    std::array<double, kMaxThreads + 1> latest_{};  // seconds per row, 0 when not measured
    std::array<double, kMaxThreads + 1> best_{};    // since the count was last compared with another
    std::array<bool, kMaxThreads + 1> tried_{};     // measured in this search
};

}  // namespace kalimora
