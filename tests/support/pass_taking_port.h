#pragma once

// The network after each pass of a run in the real window, for the tests
// that go back to a pass: a port in front of the window that passes every
// call on and takes the weights and vectors at each yield, where the pass
// before it has just ended.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/main_module.h"
#include "window/main_window.h"

namespace kalimora::testing {

// The vectors a pass leaves, input to teach.
inline constexpr LayerVector MainModule::*kPassVectors[] = {
    &MainModule::MatrixInputLayer,  &MainModule::MatrixHiddenSum,   &MainModule::MatrixHiddenLayer,
    &MainModule::MatrixOutputSum,   &MainModule::MatrixOutputLayer, &MainModule::MatrixResultLayer,
    &MainModule::MatrixTeachLayer};

class PassTakingPort final : public WindowPort {
public:
    PassTakingPort(MainWindow& window, MainModule& module) : window_(window), module_(module) {}

    // By pass of the current series; Take() adds the network as it is now.
    std::map<int, std::unique_ptr<MainModule>> after;
    // Runs inside each yield, once the pass is taken.
    std::function<void()> onYield;

    int Passes() const {
        const LearningSeries* series = module_.History.Current(CurrentSeriesKey(module_));
        return series ? series->Passes() : 0;
    }
    void Take() { Take(Passes()); }
    void Take(int pass) {
        auto copy = std::make_unique<MainModule>();
        copy->MatrixInputUpper = module_.MatrixInputUpper;
        copy->MatrixHiddenUpper = module_.MatrixHiddenUpper;
        copy->MatrixOutputUpper = module_.MatrixOutputUpper;
        copy->MatrixInputHiddenWeight = module_.MatrixInputHiddenWeight;
        copy->MatrixHiddenOutputWeight = module_.MatrixHiddenOutputWeight;
        for (auto v : kPassVectors) (*copy).*v = module_.*v;
        after[pass] = std::move(copy);
    }
    // A module like the live one (its data and settings) holding the network
    // taken after pass.
    std::unique_ptr<MainModule> Network(int pass) const {
        auto m = std::make_unique<MainModule>(module_);
        m->Window = nullptr;
        const MainModule& taken = *after.at(pass);
        m->MatrixInputHiddenWeight = taken.MatrixInputHiddenWeight;
        m->MatrixHiddenOutputWeight = taken.MatrixHiddenOutputWeight;
        for (auto v : kPassVectors) (*m).*v = taken.*v;
        return m;
    }
    // Empty when the used weights and vectors of a and b are the same to the
    // last bit, else the first that differs.
    static std::string Difference(const MainModule& a, const MainModule& b) {
        const auto differs = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) != 0; };
        const auto n = [](Index16 upper) { return static_cast<std::size_t>(upper) + 1; };
        for (std::size_t h = 0; h < n(a.MatrixHiddenUpper); ++h)
            for (std::size_t i = 0; i < n(a.MatrixInputUpper); ++i)
                if (differs(a.MatrixInputHiddenWeight[h][i], b.MatrixInputHiddenWeight[h][i]))
                    return "W1[" + std::to_string(h) + "][" + std::to_string(i) + "]";
        for (std::size_t o = 0; o < n(a.MatrixOutputUpper); ++o)
            for (std::size_t h = 0; h < n(a.MatrixHiddenUpper); ++h)
                if (differs(a.MatrixHiddenOutputWeight[o][h], b.MatrixHiddenOutputWeight[o][h]))
                    return "W2[" + std::to_string(o) + "][" + std::to_string(h) + "]";
        const std::size_t sizes[] = {n(a.MatrixInputUpper),  n(a.MatrixHiddenUpper), n(a.MatrixHiddenUpper),
                                     n(a.MatrixOutputUpper), n(a.MatrixOutputUpper), n(a.MatrixOutputUpper),
                                     n(a.MatrixOutputUpper)};
        int k = 0;
        for (auto v : kPassVectors) {
            for (std::size_t j = 0; j < sizes[k]; ++j)
                if (differs((a.*v)[j], (b.*v)[j])) return "vector " + std::to_string(k) + "[" + std::to_string(j) + "]";
            ++k;
        }
        if (a.MatrixInputUpper != b.MatrixInputUpper || a.MatrixHiddenUpper != b.MatrixHiddenUpper ||
            a.MatrixOutputUpper != b.MatrixOutputUpper)
            return "the layer sizes";
        return {};
    }

    void ShowError(Message message) override { window_.ShowError(message); }
    void SetStatus(Message message, int number) override { window_.SetStatus(message, number); }
    void YieldToEvents() override {
        Take();
        if (onYield) onYield();
        window_.YieldToEvents();
    }
    void SelectPage(Page page) override { window_.SelectPage(page); }
    void ShowLayerValues() override { window_.ShowLayerValues(); }
    void RunBesideWindow(const std::function<void()>& work) override { window_.RunBesideWindow(work); }
    void ShowRunGoing(bool going) override { window_.ShowRunGoing(going); }

private:
    MainWindow& window_;
    MainModule& module_;
};

}  // namespace kalimora::testing
