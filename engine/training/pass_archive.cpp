#include "engine/training/pass_archive.h"

#include <algorithm>
#include <chrono>
#include <array>
#include <cstdint>
#include <iterator>

#include "engine/index.h"
#include "engine/training/training.h"
#include "engine/training/training_setup.h"

namespace kalimora {

// The used parts of both matrices, then of the seven vectors.
struct PassArchive::Snapshot {
    std::vector<double> values;
};

namespace {

struct Sizes {
    int inputs, hidden, outputs;
};

Sizes SizesOf(const MainModule& m) { return {m.MatrixInputUpper + 1, m.MatrixHiddenUpper + 1, m.MatrixOutputUpper + 1}; }

std::size_t WeightCount(Sizes s) { return ToIndex(s.hidden * s.inputs + s.outputs * s.hidden); }

template <class Visit>
void EachWeight(Sizes s, Visit&& visit) {
    for (int h = 0; h < s.hidden; ++h)
        for (int i = 0; i < s.inputs; ++i) visit(0, h, i);
    for (int o = 0; o < s.outputs; ++o)
        for (int h = 0; h < s.hidden; ++h) visit(1, o, h);
}

// The used weights, W1's rows then W2's.
std::vector<double> UsedWeights(const MainModule& m) {
    const Sizes s = SizesOf(m);
    std::vector<double> out(WeightCount(s));
    double* to = out.data();
    for (int h = 0; h < s.hidden; ++h) to = std::copy_n(m.MatrixInputHiddenWeight[ToIndex(h)].begin(), s.inputs, to);
    for (int o = 0; o < s.outputs; ++o) to = std::copy_n(m.MatrixHiddenOutputWeight[ToIndex(o)].begin(), s.hidden, to);
    return out;
}

// The vectors a pass leaves, each with the layer size it is used to.
template <class M, class Visit>
void EachVector(M& m, Sizes s, Visit&& visit) {
    visit(m.MatrixInputLayer, s.inputs);
    visit(m.MatrixHiddenSum, s.hidden);
    visit(m.MatrixHiddenLayer, s.hidden);
    visit(m.MatrixOutputSum, s.outputs);
    visit(m.MatrixOutputLayer, s.outputs);
    visit(m.MatrixResultLayer, s.outputs);
    visit(m.MatrixTeachLayer, s.outputs);
}

}  // namespace

// What a key pass keeps of the module: the used weights, then the used
// parts of the vectors.
PassArchive::Snapshot PassArchive::TakeSnapshot(const MainModule& m) const {
    Snapshot snapshot{UsedWeights(m)};
    EachVector(m, Sizes{inputs_, hidden_, outputs_},
               [&](const LayerVector& v, int n) { snapshot.values.insert(snapshot.values.end(), v.begin(), v.begin() + n); });
    return snapshot;
}

PassArchive::PassArchive(std::size_t budgetBytes) : budget_(budgetBytes) {}
PassArchive::~PassArchive() = default;

int PassArchive::FirstPass() const { return keys_.empty() ? 0 : keys_.begin()->first; }
int PassArchive::LastPass() const { return lastPass_; }

void PassArchive::BeforePass(MainModule& m) {
    const bool sameSeries = !keys_.empty() && CurrentSeriesKey(m) == key_;
    if (sameSeries && m.WeightsVersion == weightsVersion_) return;
    // The weights were changed outside a pass: the record starts a new series.
    if (sameSeries) ++m.NetworkGeneration;
    StartSeries(m);
}

void PassArchive::StartSeries(const MainModule& m) {
    key_ = CurrentSeriesKey(m);
    ++series_;
    const Sizes s = SizesOf(m);
    inputs_ = s.inputs, hidden_ = s.hidden, outputs_ = s.outputs;
    keys_.clear();
    forced_.clear();
    keyBytes_ = 0;
    spacing_ = 1;
    // What a key pass costs against a pass holds for the same sizes and rows.
    const std::uint64_t shape = (std::uint64_t(s.inputs) << 48) ^ (std::uint64_t(s.hidden) << 32) ^
                                (std::uint64_t(s.outputs) << 16) ^ m.MatrixStudyData.RowCount();
    if (shape != shape_) leastSpacing_ = 1;
    shape_ = shape;
    const LearningSeries* series = m.History.Current(key_);
    lastPass_ = series ? series->Passes() : 0;
    weightsVersion_ = m.WeightsVersion;
    Keep(lastPass_, TakeSnapshot(m), true);
}

void PassArchive::AfterPass(const MainModule& m, int pass, bool whole, double passSeconds) {
    if (keys_.empty() || CurrentSeriesKey(m) != key_) return;
    lastPass_ = pass;
    weightsVersion_ = m.WeightsVersion;
    if (whole && pass % std::max(spacing_, leastSpacing_) != 0) return;
    const auto start = std::chrono::steady_clock::now();
    Keep(pass, TakeSnapshot(m), !whole);
    // A key pass may cost at most a hundredth of the passes between two: at
    // small sizes and few rows a pass takes little more than its copy.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    while (leastSpacing_ < (1 << 20) && took.count() > 0.01 * passSeconds * leastSpacing_) leastSpacing_ *= 2;
}

void PassArchive::Keep(int pass, Snapshot snapshot, bool forced) {
    keyBytes_ += snapshot.values.size() * sizeof(double);
    auto [at, added] = keys_.insert_or_assign(pass, std::move(snapshot));
    (void)at;
    (void)added;
    if (forced) forced_.push_back(pass);
    Thin();
}

void PassArchive::Thin() {
    const int first = FirstPass();
    const auto regular = [&](int pass) {
        return pass != first && std::find(forced_.begin(), forced_.end(), pass) == forced_.end();
    };
    while (keyBytes_ > budget_) {
        const bool any = std::any_of(keys_.begin(), keys_.end(), [&](const auto& k) { return regular(k.first); });
        if (!any) return;  // only the passes that must stay keys are left
        spacing_ *= 2;
        for (auto it = keys_.begin(); it != keys_.end();) {
            if (regular(it->first) && it->first % spacing_ != 0) {
                keyBytes_ -= it->second.values.size() * sizeof(double);
                it = keys_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

int PassArchive::ReplayedPasses(int pass) const {
    if (keys_.empty() || pass < FirstPass() || pass > lastPass_) return -1;
    const int key = std::prev(keys_.upper_bound(pass))->first;
    // Every pass that is not a whole one is a key pass, so none lies between
    // the key pass and a later pass the scratch module holds.
    const bool fromScratch = scratchSeries_ == series_ && scratchPass_ >= key && scratchPass_ <= pass;
    return pass - (fromScratch ? scratchPass_ : key);
}

bool PassArchive::RebuildIsLong(const MainModule& live, int pass) const {
    const int passes = ReplayedPasses(pass);
    if (passes <= 0) return false;
    const double perPattern = double(hidden_) * (double(inputs_) + 2.0 * double(outputs_));
    const double perThread = perPattern * static_cast<double>(live.MatrixStudyData.RowCount()) /
                             std::max(TrainingThreads(live), 1);
    return perThread * passes >= live.Engine.BesideWindowWeights();
}

const MainModule* PassArchive::Rebuild(const MainModule& live, int pass) {
    if (keys_.empty() || pass < FirstPass() || pass > lastPass_) return nullptr;
    if (live.DataGeneration != key_.data || !live.StudyDataLoaded || !live.TeachDataLoaded) return nullptr;
    if (!scratch_) scratch_ = std::make_unique<MainModule>();
    MainModule& s = *scratch_;
    if (scratchData_ != key_.data) {
        s.MatrixStudyData = live.MatrixStudyData;
        s.MatrixTeachData = live.MatrixTeachData;
        s.StudyColumnUpper = live.StudyColumnUpper;
        s.TeachColumnUpper = live.TeachColumnUpper;
        s.StudyDataLoaded = s.TeachDataLoaded = true;
        s.DataGeneration = key_.data;
        scratchData_ = key_.data;
    }
    s.MatrixInputUpper = static_cast<Index16>(inputs_ - 1);
    s.MatrixHiddenUpper = static_cast<Index16>(hidden_ - 1);
    s.MatrixOutputUpper = static_cast<Index16>(outputs_ - 1);
    s.WeightCoefficient = key_.coefficient;
    s.Threshold = key_.threshold;
    s.Engine.SetKernels(live.Engine.Kernels());
    SetTrainingThreads(s, TrainingThreads(live));

    const auto key = std::prev(keys_.upper_bound(pass));
    int from = key->first;
    if (scratchSeries_ == series_ && scratchPass_ >= key->first && scratchPass_ <= pass) {
        from = scratchPass_;  // the module is on its way there already
    } else {
        const std::vector<double>& values = key->second.values;
        std::size_t k = 0;
        EachWeight(Sizes{inputs_, hidden_, outputs_}, [&](int matrix, int r, int c) {
            WeightMatrix& w = matrix == 0 ? s.MatrixInputHiddenWeight : s.MatrixHiddenOutputWeight;
            w[ToIndex(r)][ToIndex(c)] = values[k++];
        });
        EachVector(s, Sizes{inputs_, hidden_, outputs_}, [&](LayerVector& v, int n) {
            std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(k), n, v.begin());
            k += ToIndex(n);
        });
    }
    // Marked as holding no pass while it is between two, in case a pass throws.
    scratchSeries_ = 0;
    for (int p = from + 1; p <= pass; ++p) TrainPass(s);
    scratchSeries_ = series_;
    scratchPass_ = pass;
    return scratch_.get();
}

bool RestorePass(MainModule& m, int pass) {
    PassArchive& archive = m.Engine.Archive();
    const MainModule* then = archive.Rebuild(m, pass);
    if (then == nullptr) return false;
    const SeriesKey& key = archive.Key();
    if (m.MatrixInputUpper + 1 != key.inputs || m.MatrixHiddenUpper + 1 != key.hidden ||
        m.MatrixOutputUpper + 1 != key.outputs)
        return false;  // the layer sizes have changed since: that network no longer fits
    const Sizes s = SizesOf(m);
    for (int h = 0; h < s.hidden; ++h)
        std::copy_n(then->MatrixInputHiddenWeight[ToIndex(h)].begin(), s.inputs, m.MatrixInputHiddenWeight[ToIndex(h)].begin());
    for (int o = 0; o < s.outputs; ++o)
        std::copy_n(then->MatrixHiddenOutputWeight[ToIndex(o)].begin(), s.hidden,
                    m.MatrixHiddenOutputWeight[ToIndex(o)].begin());
    EachVector(m, s, [&, vectors = std::array{&then->MatrixInputLayer, &then->MatrixHiddenSum, &then->MatrixHiddenLayer,
                                              &then->MatrixOutputSum, &then->MatrixOutputLayer, &then->MatrixResultLayer,
                                              &then->MatrixTeachLayer},
                       k = std::size_t{0}](LayerVector& v, int n) mutable { std::copy_n(vectors[k++]->begin(), n, v.begin()); });
    ++m.NetworkGeneration;
    m.History.StartSeriesAt(CurrentSeriesKey(m), static_cast<int>(m.MatrixStudyData.RowCount()), pass);
    return true;
}

}  // namespace kalimora
