#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace kalimora {

// The way every command of the window goes. While a training pass runs
// beside the window, the window still answers assistive tools, and one of
// them may press a button or choose a menu item: such a command waits, as
// the user's own input does, until the run lets events run again, so that
// no command changes the module while the pass reads it.
class CommandGate {
public:
    // Runs command now, or keeps it while the gate is shut.
    void Run(std::function<void()> command) {
        if (shut_) {
            waiting_.push_back(std::move(command));
        } else {
            command();
        }
    }

    void Shut() { shut_ = true; }

    // Opens the gate and hands over the commands that waited, in the order
    // they came, for post to queue where the next round of events finds them.
    void Open(const std::function<void(std::function<void()>)>& post) {
        shut_ = false;
        std::vector<std::function<void()>> waited = std::move(waiting_);
        waiting_.clear();
        for (auto& command : waited) post(std::move(command));
    }

private:
    bool shut_ = false;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace kalimora
