#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/window_port.h"

namespace kalimora::testing {

// Records what the engine asked of the window, in order, as short lines:
// "error: <text>", "status: <text>", "yield", "page 0", "layers".
class RecordingWindowPort : public WindowPort {
public:
    std::vector<std::string> events;
    std::function<void()> onYield;                  // runs inside YieldToEvents
    std::function<void(std::string_view)> onError;  // runs inside ShowErrorMessage

    void ShowErrorMessage(std::string_view text) override {
        events.push_back("error: " + std::string(text));
        if (onError) onError(text);
    }
    void SetStatusText(std::string_view text) override { events.push_back("status: " + std::string(text)); }
    void YieldToEvents() override {
        events.push_back("yield");
        if (onYield) onYield();
    }
    void SelectPage(Page page) override { events.push_back("page " + std::to_string(static_cast<int>(page))); }
    void ShowLayerValues() override { events.push_back("layers"); }

    std::vector<std::string> Errors() const { return WithPrefix("error: "); }
    std::vector<std::string> Statuses() const { return WithPrefix("status: "); }

private:
    std::vector<std::string> WithPrefix(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.starts_with(prefix)) out.push_back(e.substr(prefix.size()));
        return out;
    }
};

}  // namespace kalimora::testing
