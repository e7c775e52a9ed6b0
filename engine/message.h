#pragma once

namespace kalimora {

// Everything the engine says to the user, by code: the error boxes and the
// status texts. The engine holds no text; the window turns each code into
// its words (window/texts.h).
enum class Message {
    // A calculation routine met a value outside the finite range.
    InputHiddenOverflow,
    HiddenOutputOverflow,
    OutputHiddenUpdateOverflow,
    HiddenInputUpdateOverflow,

    // Why an automatic training run cannot start.
    NoStudyData,
    NoTeachData,
    RowCountMismatch,

    // A settings box that cannot be saved. A pass count that is not whole
    // gets PassCountNotPositive: that box has one message for both.
    InputCountNotPositive,
    InputCountTooMany,
    InputCountNotWhole,
    HiddenCountNotPositive,
    HiddenCountTooMany,
    HiddenCountNotWhole,
    OutputCountNotPositive,
    OutputCountTooMany,
    OutputCountNotWhole,
    ThresholdOutOfRange,
    PassCountNotPositive,
    PassCountTooMany,
    CoefficientNotPositive,
    CoefficientTooLarge,

    // The status line during an automatic training run.
    AutoStudyStart,
    AutoStudyCounter,  // followed by the number of the pass
    AutoStudyEnd,
};
inline constexpr int kMessageCount = static_cast<int>(Message::AutoStudyEnd) + 1;

// Whether the message's text is followed by a number: the pass counter's.
constexpr bool TakesNumber(Message message) { return message == Message::AutoStudyCounter; }

}  // namespace kalimora
