#pragma once

#include <optional>

#include "engine/message.h"
#include "engine/window_port.h"

namespace kalimora {

// What a calculation routine tells its caller: that it ran clean (true), or
// the error it met (false), which it has already shown in an error box.
class RoutineResult {
public:
    RoutineResult() = default;  // ran clean
    static RoutineResult Failure(Message error) { return RoutineResult(error); }

    explicit operator bool() const { return !error_.has_value(); }
    // The error it met and showed; nothing when it ran clean.
    std::optional<Message> Error() const { return error_; }

    friend bool operator==(const RoutineResult&, const RoutineResult&) = default;

private:
    explicit RoutineResult(Message error) : error_(error) {}
    std::optional<Message> error_;
};

// The end of a routine that failed: shows error through window and returns it.
inline RoutineResult ShowFailure(WindowPort& window, Message error) {
    window.ShowError(error);
    return RoutineResult::Failure(error);
}

}  // namespace kalimora
