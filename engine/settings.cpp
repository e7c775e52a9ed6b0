#include "engine/settings.h"

#include <array>
#include <charconv>
#include <cmath>

#include "engine/decimal_text.h"
#include "engine/message.h"

namespace kalimora {

std::string NarrowFullWidthNumberForms(std::string_view text) {
    // In UTF-8, U+FF01 to U+FF3F are EF BC 81..BF, U+FF40 to U+FF5F are
    // EF BD 80..9F, and U+3000 is E3 80 80.
    std::string narrow;
    narrow.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        if (i + 2 < text.size() && byte(i) == 0xEF && (byte(i + 1) == 0xBC || byte(i + 1) == 0xBD)) {
            // The code point's offset from U+FF00.
            const unsigned offset = (byte(i + 1) == 0xBC ? 0u : 0x40u) + (byte(i + 2) - 0x80u);
            const bool digit = offset >= 0x10 && offset <= 0x19;
            if (digit || offset == 0x0E || offset == 0x0B || offset == 0x0D || offset == 0x45 || offset == 0x25) {
                narrow += static_cast<char>(offset + 0x20);  // U+FF10 is '0' + 0xFF00 - 0x20, and so on
                i += 2;
                continue;
            }
        }
        if (i + 2 < text.size() && byte(i) == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) {
            narrow += ' ';
            i += 2;
            continue;
        }
        narrow += text[i];
    }
    return narrow;
}

double ReadLeadingNumber(std::string_view text) {
    const std::string narrow = NarrowFullWidthNumberForms(text);
    const DecimalScan number = ScanDecimal(narrow.data(), narrow.data() + narrow.size());
    return number.found ? DecimalValue(number) : 0.0;
}

std::string ShortestDecimal(double x) {
    // General format at 15 significant digits drops the trailing zeros, which
    // already gives the shortest text: when a shorter decimal reads back as x,
    // x lies within half an ulp of it, far less than half a unit in the 15th
    // digit, so rounding x to 15 digits gives that decimal again. Trying
    // smaller precisions instead would put whole numbers such as 100 into
    // exponent form ("1e+02") once the precision is below their digit count.
    // An exponent is written only below 1e-4 or from 1e15 on.
    std::array<char, 64> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::general, 15);
    return std::string(buffer.data(), result.ptr);
}

SettingsTexts CurrentSettingsTexts(const MainModule& m) {
    return SettingsTexts{
        .inputCount = std::to_string(m.MatrixInputUpper + 1),
        .hiddenCount = std::to_string(m.MatrixHiddenUpper + 1),
        .outputCount = std::to_string(m.MatrixOutputUpper + 1),
        .threshold = ShortestDecimal(m.Threshold),
        .passCount = std::to_string(m.AutoStudyLoopUpper + 1),
        .coefficient = ShortestDecimal(m.WeightCoefficient),
    };
}

namespace {

struct CountMessages {
    Message notPositive;
    Message tooMany;
    Message notWhole;
};

// A neuron or pass count: positive, at most limit, and whole.
void SaveCount(MainModule& m, std::string_view text, int limit, const CountMessages& messages, Index16& upper) {
    const double v = ReadLeadingNumber(text);
    if (v <= 0) return m.Ui().ShowError(messages.notPositive);
    if (v > limit) return m.Ui().ShowError(messages.tooMany);
    if (v != std::floor(v)) return m.Ui().ShowError(messages.notWhole);
    upper = static_cast<Index16>(v - 1);
}

}  // namespace

void SaveSettings(MainModule& m, const SettingsTexts& t) {
    const auto learnt = [&m] {
        return std::array{static_cast<double>(m.MatrixInputUpper), static_cast<double>(m.MatrixHiddenUpper),
                          static_cast<double>(m.MatrixOutputUpper), m.Threshold, m.WeightCoefficient};
    };
    const auto before = learnt();
    const int maxNeurons = m.MatrixMaxUpper + 1;
    SaveCount(m, t.inputCount, maxNeurons,
              {Message::InputCountNotPositive, Message::InputCountTooMany, Message::InputCountNotWhole},
              m.MatrixInputUpper);
    SaveCount(m, t.hiddenCount, maxNeurons,
              {Message::HiddenCountNotPositive, Message::HiddenCountTooMany, Message::HiddenCountNotWhole},
              m.MatrixHiddenUpper);
    SaveCount(m, t.outputCount, maxNeurons,
              {Message::OutputCountNotPositive, Message::OutputCountTooMany, Message::OutputCountNotWhole},
              m.MatrixOutputUpper);

    const double threshold = ReadLeadingNumber(t.threshold);
    if (threshold < 0 || threshold > 1) {
        m.Ui().ShowError(Message::ThresholdOutOfRange);
    } else {
        m.Threshold = threshold;
    }

    // The pass count's box says the same for a count that is not positive
    // and for one that is not whole.
    SaveCount(m, t.passCount, 1000,
              {Message::PassCountNotPositive, Message::PassCountTooMany, Message::PassCountNotPositive},
              m.AutoStudyLoopUpper);

    const double coefficient = ReadLeadingNumber(t.coefficient);
    if (coefficient <= 0) {
        m.Ui().ShowError(Message::CoefficientNotPositive);
    } else if (coefficient > 100) {
        m.Ui().ShowError(Message::CoefficientTooLarge);
    } else {
        m.WeightCoefficient = coefficient;
    }
    if (learnt() != before) ++m.NetworkGeneration;  // the learning history starts a new series
}

}  // namespace kalimora
