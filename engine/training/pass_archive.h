#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/learning_history.h"
#include "engine/main_module.h"

namespace kalimora {

// What the network was after every pass of the current series, in little
// memory. The archive keeps the weights (and the vectors the last row left)
// at some passes, the key passes, and rebuilds any other pass by taking the
// passes after the nearest key pass before it again: over the same rows, with
// the same settings, a pass gives the same bits on every path and thread
// count, so the rebuilt network is the one that pass left, to the last bit.
//
// A series is one stretch of training on one network (SeriesKey): anything
// that changes the weights outside a pass starts a new one, which the
// archive sees before the next pass (BeforePass), so a rebuild never crosses
// such a change. Regular key passes are thinned, as the record thins its
// points, to stay within the memory budget; a pass that did not end as a
// whole pass (stopped after a row, or cut within one) is always a key pass,
// since taking it again would not give it. Only the used parts of the
// matrices and vectors are kept.
class PassArchive {
public:
    static constexpr std::size_t kDefaultBudget = std::size_t{64} << 20;

    explicit PassArchive(std::size_t budgetBytes = kDefaultBudget);
    ~PassArchive();
    PassArchive(const PassArchive&) = delete;
    PassArchive& operator=(const PassArchive&) = delete;

    // Before a pass of a run. Where the network is not the one the last pass
    // left, a new series starts: NetworkGeneration is bumped, so that the
    // record starts one too, and its pass 0 is the network as it is now.
    void BeforePass(MainModule& module);
    // After the pass the record counted as pass `pass` of its series; whole
    // false where it did not end after its last row; passSeconds what the
    // pass took, which bounds how often a key pass is worth its copy.
    void AfterPass(const MainModule& module, int pass, bool whole, double passSeconds);

    // The series kept: its passes from FirstPass (the network it started
    // from) to LastPass, and what it follows. Empty before any pass.
    bool Empty() const { return keys_.empty(); }
    int FirstPass() const;
    int LastPass() const;
    const SeriesKey& Key() const { return key_; }

    // The network after pass `pass` of the series kept, rebuilt in a module
    // of the archive's own that stays valid until the next call: its weights,
    // and its vectors as that pass's last row left them. Null when the pass
    // is not kept, or live no longer holds the series' data. The passes are
    // taken again from the nearest key pass before it, or from the pass the
    // module holds already when that is nearer, as it is when the passes are
    // looked at one after another: the same pass again costs nothing.
    const MainModule* Rebuild(const MainModule& live, int pass);
    // The passes Rebuild(live, pass) would take again now; -1 for a pass
    // that is not kept.
    int ReplayedPasses(int pass) const;
    // Whether Rebuild(live, pass) takes again as many weights a thread as a
    // pass that runs beside the window (PassRunsBesideWindow) sweeps: long
    // enough to be felt, so that a window would rather run it on another
    // thread.
    bool RebuildIsLong(const MainModule& live, int pass) const;

    // The memory the key passes take now, in bytes, and its budget.
    std::size_t KeyBytes() const { return keyBytes_; }
    std::size_t Budget() const { return budget_; }
    // Passes between two regular key passes: 1 unless the budget thins them
    // or a key pass costs more than a hundredth of as many passes.
    int Spacing() const { return std::max(spacing_, leastSpacing_); }

private:
    struct Snapshot;

    void StartSeries(const MainModule& module);
    Snapshot TakeSnapshot(const MainModule& module) const;
    void Keep(int pass, Snapshot snapshot, bool forced);
    void Thin();

    const std::size_t budget_;
    SeriesKey key_;
    int inputs_ = 0, hidden_ = 0, outputs_ = 0;
    std::map<int, Snapshot> keys_;  // by pass
    std::vector<int> forced_;       // passes that stay key passes
    std::size_t keyBytes_ = 0;
    int spacing_ = 1;
    int lastPass_ = 0;
    int leastSpacing_ = 1;                // set by the cost of a key pass against a pass
    std::uint64_t shape_ = 0;             // the layer sizes and rows it was set for
    std::uint64_t weightsVersion_ = 0;   // MainModule::WeightsVersion after the last pass
    std::unique_ptr<MainModule> scratch_;
    std::uint64_t scratchData_ = ~std::uint64_t{0};  // the DataGeneration scratch_ holds
    std::uint64_t series_ = 0;                       // counts the series started
    std::uint64_t scratchSeries_ = 0;                // the series scratch_ holds a pass of, 0: none
    int scratchPass_ = 0;                            // and which
};

// Sets the module's network back to what it was after pass `pass` of the
// archived series: its weights and vectors exactly, and the record going on
// from that pass as a new series (the old one stays, as earlier series do).
// False, with nothing changed, when the pass cannot be rebuilt.
bool RestorePass(MainModule& module, int pass);

}  // namespace kalimora
