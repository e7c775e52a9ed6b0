#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/neuron.h"

namespace kalimora {

struct MainModule;

// The error and right rows of one pass, gathered row by row in file order
// from the outputs each row got before its own weight update.
struct PassTally {
    double error = 0.0;  // sum over the rows of 0.5 * (sum over the outputs of (t - y)^2)
    int rightRows = 0;   // rows whose thresholded results all equal their teach values
    // false once a row's value was not finite, a routine overflowed, or the
    // sum of the rows' errors passed the largest double
    bool finite = true;
    int rows = 0;  // rows taken in full: all of them, unless the pass was stopped

    // squares: ((0 + (t0 - y0)^2) + (t1 - y1)^2) + ... over the outputs in index order.
    void AddRow(double squares, bool right) {
        const double sum = error + 0.5 * squares;
        if (std::isfinite(sum))
            error = sum;
        else
            finite = false;
        if (right) ++rightRows;
    }
};

// What the result column shows for output y, compared with the teach value.
inline bool RightResult(double teach, double output, double threshold) {
    return ResultOf(output, threshold) == teach;
}

// One output's part of a row's squares, from its teach value and output.
inline double MissSquare(double teach, double output) {
    const double miss = teach - output;
    return miss * miss;
}

// Adds the row the module's vectors hold now (after the output pass) to tally.
void TallyCurrentRow(const MainModule& module, PassTally& tally);

// What one series follows: when any of it differs, the network or the data
// being learnt is not the one the series was about.
struct SeriesKey {
    std::uint64_t network = 0;  // MainModule::NetworkGeneration
    std::uint64_t data = 0;     // MainModule::DataGeneration
    int inputs = 0, hidden = 0, outputs = 0;
    double coefficient = 0.0, threshold = 0.0;

    friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
};

SeriesKey CurrentSeriesKey(const MainModule& module);

struct HistoryPoint {
    int pass = 0;  // from 1 in its series
    double error = 0.0;
    int rightRows = 0;
    bool finite = true;
    int rows = 0;  // the rows it took: fewer than the series' when it was stopped

    friend bool operator==(const HistoryPoint&, const HistoryPoint&) = default;
};

// One stretch of training on one network and one data set.
class LearningSeries {
public:
    // firstPass: the passes before it belong to the series it went on from.
    LearningSeries(const SeriesKey& key, int rowCount, int firstPass = 0)
        : key_(key), rowCount_(rowCount), passes_(firstPass) {}

    const SeriesKey& Key() const { return key_; }
    int RowCount() const { return rowCount_; }
    int Passes() const { return passes_; }
    int NotFinitePasses() const { return notFinite_; }
    // Every pass while there are few; past the cap a thinned selection of
    // real passes in order, the first and the latest always among them.
    const std::vector<HistoryPoint>& Points() const { return points_; }
    bool Thinned() const { return thinned_; }

    void Append(const PassTally& tally);
    // Thins to at most about half of cap points.
    void Thin(std::size_t cap);

private:
    SeriesKey key_;
    int rowCount_;
    int passes_ = 0;
    int notFinite_ = 0;
    bool thinned_ = false;
    std::vector<HistoryPoint> points_;
};

// Every series recorded, the newest last.
class LearningHistory {
public:
    // The cap on one series' points: 100,000 passes keep every pass of 100
    // runs of the largest pass count, 2.4 MB, and are still few enough for
    // the curve to be drawn from; past it the series is thinned. Earlier
    // series are only drawn faintly behind the current one, so they keep
    // fewer points, and only the latest few of them are kept at all: memory
    // stays bounded whatever the number of runs and resets.
    static constexpr std::size_t kPointCap = 100000;
    static constexpr std::size_t kEarlierPointCap = 2000;
    static constexpr std::size_t kEarlierSeries = 8;

    // The pass just run on the network and data key describes.
    void Record(const SeriesKey& key, int rowCount, const PassTally& tally);
    // A series that goes on from pass firstPass of another, as after the
    // network was set back to that pass: its first pass is firstPass + 1.
    void StartSeriesAt(const SeriesKey& key, int rowCount, int firstPass);

    const std::deque<LearningSeries>& Series() const { return series_; }
    // The series that training on key would extend, or null.
    const LearningSeries* Current(const SeriesKey& key) const {
        return !series_.empty() && series_.back().Key() == key ? &series_.back() : nullptr;
    }
    // Changes with every pass recorded, so that a view redraws only then.
    std::uint64_t Version() const { return version_; }

private:
    std::deque<LearningSeries> series_;
    std::uint64_t version_ = 0;
};

}  // namespace kalimora
