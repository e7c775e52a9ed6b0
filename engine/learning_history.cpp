#include "engine/learning_history.h"

#include <algorithm>
#include <array>

#include "engine/index.h"
#include "engine/main_module.h"

namespace kalimora {

void TallyCurrentRow(const MainModule& m, PassTally& tally) {
    double squares = 0.0;
    bool right = true;
    for (std::size_t o = 0; o < CountTo(m.MatrixOutputUpper); ++o) {
        squares += MissSquare(m.MatrixTeachLayer[o], m.MatrixOutputLayer[o]);
        right = right && RightResult(m.MatrixTeachLayer[o], m.MatrixOutputLayer[o], m.Threshold);
    }
    tally.AddRow(squares, right);
}

SeriesKey CurrentSeriesKey(const MainModule& m) {
    return SeriesKey{.network = m.NetworkGeneration,
                     .data = m.DataGeneration,
                     .inputs = m.MatrixInputUpper + 1,
                     .hidden = m.MatrixHiddenUpper + 1,
                     .outputs = m.MatrixOutputUpper + 1,
                     .coefficient = m.WeightCoefficient,
                     .threshold = m.Threshold};
}

void LearningSeries::Append(const PassTally& tally) {
    ++passes_;
    if (!tally.finite) ++notFinite_;
    points_.push_back(HistoryPoint{passes_, tally.error, tally.rightRows, tally.finite, tally.rows});
}

// Groups of eight points become at most four: the group's first, its lowest
// and highest error and its first pass that was not finite. Every kept point
// is a real pass with its own values, and a group's first, lowest and highest
// are those of all the passes it stands for, so the curve keeps its shape.
void LearningSeries::Thin(std::size_t cap) {
    if (points_.size() <= cap || points_.size() < 2) return;
    constexpr std::size_t kGroup = 8;
    const HistoryPoint latest = points_.back();
    const std::size_t count = points_.size() - 1;
    std::size_t kept = 0;
    for (std::size_t begin = 0; begin < count; begin += kGroup) {
        const std::size_t end = std::min(begin + kGroup, count);
        std::size_t low = end, high = end, broken = end;
        for (std::size_t k = begin; k < end; ++k) {
            const HistoryPoint& p = points_[k];
            if (!p.finite) {
                if (broken == end) broken = k;
                continue;
            }
            if (low == end || p.error < points_[low].error) low = k;
            if (high == end || p.error > points_[high].error) high = k;
        }
        std::array<std::size_t, 4> keep{begin, low, high, broken};
        std::sort(keep.begin(), keep.end());
        std::size_t last = end;
        for (std::size_t k : keep) {
            if (k == end || k == last) continue;
            points_[kept++] = points_[k];  // kept <= k: writes never overtake reads
            last = k;
        }
    }
    points_.resize(kept);
    points_.push_back(latest);
    thinned_ = true;
}

void LearningHistory::StartSeriesAt(const SeriesKey& key, int rowCount, int firstPass) {
    if (!series_.empty()) {
        while (series_.back().Points().size() > kEarlierPointCap) series_.back().Thin(kEarlierPointCap);
    }
    series_.emplace_back(key, rowCount, firstPass);
    while (series_.size() > kEarlierSeries + 1) series_.pop_front();
    ++version_;
}

void LearningHistory::Record(const SeriesKey& key, int rowCount, const PassTally& tally) {
    if (!Current(key)) StartSeriesAt(key, rowCount, 0);
    LearningSeries& current = series_.back();
    current.Append(tally);
    current.Thin(kPointCap);
    ++version_;
}

}  // namespace kalimora
