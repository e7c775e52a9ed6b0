/*
 * Turns a Message code into a fixed string spelled like its enumerator, for recorded events and
 * for assertion output. RecordingWindowPort builds its "error: " and "status: " lines from
 * MessageName, so tests that compare those lines depend on the exact spelling here. PrintTo sends
 * the same string to a stream; GoogleTest finds it by argument-dependent lookup, so it has to stay
 * in the namespace that declares Message.
 */
#pragma once

#include <ostream>
#include <string>

#include "engine/message.h"

namespace kalimora {

// The code's own name, "InputHiddenOverflow": what the tests record and print
// instead of the window's words.
inline std::string MessageName(Message message) {
    switch (message) {
    case Message::InputHiddenOverflow: return "InputHiddenOverflow";
    case Message::HiddenOutputOverflow: return "HiddenOutputOverflow";
    case Message::OutputHiddenUpdateOverflow: return "OutputHiddenUpdateOverflow";
    case Message::HiddenInputUpdateOverflow: return "HiddenInputUpdateOverflow";
    case Message::NoStudyData: return "NoStudyData";
    case Message::NoTeachData: return "NoTeachData";
    case Message::RowCountMismatch: return "RowCountMismatch";
    case Message::InputCountNotPositive: return "InputCountNotPositive";
    case Message::InputCountTooMany: return "InputCountTooMany";
    case Message::InputCountNotWhole: return "InputCountNotWhole";
    case Message::HiddenCountNotPositive: return "HiddenCountNotPositive";
    case Message::HiddenCountTooMany: return "HiddenCountTooMany";
    case Message::HiddenCountNotWhole: return "HiddenCountNotWhole";
    case Message::OutputCountNotPositive: return "OutputCountNotPositive";
    case Message::OutputCountTooMany: return "OutputCountTooMany";
    case Message::OutputCountNotWhole: return "OutputCountNotWhole";
    case Message::ThresholdOutOfRange: return "ThresholdOutOfRange";
    case Message::PassCountNotPositive: return "PassCountNotPositive";
    case Message::PassCountTooMany: return "PassCountTooMany";
    case Message::CoefficientNotPositive: return "CoefficientNotPositive";
    case Message::CoefficientTooLarge: return "CoefficientTooLarge";
    case Message::AutoStudyStart: return "AutoStudyStart";
    case Message::AutoStudyCounter: return "AutoStudyCounter";
    case Message::AutoStudyEnd: return "AutoStudyEnd";
    }
    // Reached for a value without a case above: a code numbered 99 would give "Message 99". With
    // no default label in the switch, a compiler that warns about unhandled enumerators can point
    // out a newly added code.
    return "Message " + std::to_string(static_cast<int>(message));
}

// For GoogleTest's failure messages.
inline void PrintTo(Message message, std::ostream* out) { *out << MessageName(message); }

}  // namespace kalimora
