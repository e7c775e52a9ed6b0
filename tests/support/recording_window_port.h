#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/window_port.h"
#include "support/message_names.h"

namespace kalimora::testing {

// Records what the engine asked of the window, in order, as short lines that
// name the messages by their codes: "error: InputHiddenOverflow",
// "status: AutoStudyStart", "status: AutoStudyCounter 3", "yield", "page 0",
// "layers".
class RecordingWindowPort : public WindowPort {
public:
    std::vector<std::string> events;
    std::function<void()> onYield;         // runs inside YieldToEvents
    std::function<void(Message)> onError;  // runs inside ShowError

    void ShowError(Message message) override {
        events.push_back("error: " + MessageName(message));
        if (onError) onError(message);
    }
    void SetStatus(Message message, int number) override {
        std::string event = "status: " + MessageName(message);
        if (TakesNumber(message)) event += ' ' + std::to_string(number);
        events.push_back(event);
    }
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
