#include "engine/settings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kalimora {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

double ReadLeadingNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

    const std::size_t start = at;
    int integerDigits = 0;  // significant ones, for telling overflow from underflow
    bool anyDigit = false, significant = false;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        anyDigit = true;
        significant = significant || text[at] != '0';
        if (significant) ++integerDigits;
    }
    int leadingFractionZeros = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        for (; at < text.size() && IsDigit(text[at]); ++at) {
            anyDigit = true;
            if (!significant && text[at] == '0') ++leadingFractionZeros;
            significant = significant || text[at] != '0';
        }
    }
    if (!anyDigit) return 0.0;

    long exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t e = at + 1;
        bool negativeExponent = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) negativeExponent = text[e++] == '-';
        if (e < text.size() && IsDigit(text[e])) {
            for (; e < text.size() && IsDigit(text[e]); ++e) exponent = std::min(exponent * 10 + (text[e] - '0'), 100000L);
            if (negativeExponent) exponent = -exponent;
            at = e;
        }
    }

    const std::string_view number = text.substr(start, at - start);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        const long magnitude = integerDigits > 0 ? integerDigits + exponent : exponent - leadingFractionZeros;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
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
    const char* notPositive;
    const char* tooMany;
    const char* notWhole;
};

// A neuron or pass count: positive, at most limit, and whole.
void SaveCount(MainModule& m, std::string_view text, int limit, const CountMessages& messages, Index16& upper) {
    const double v = ReadLeadingNumber(text);
    if (v <= 0) return m.Ui().ShowErrorMessage(messages.notPositive);
    if (v > limit) return m.Ui().ShowErrorMessage(messages.tooMany);
    if (v != std::floor(v)) return m.Ui().ShowErrorMessage(messages.notWhole);
    upper = static_cast<Index16>(v - 1);
}

}  // namespace

void SaveSettings(MainModule& m, const SettingsTexts& t) {
    const int maxNeurons = m.MatrixMaxUpper + 1;
    SaveCount(m, t.inputCount, maxNeurons,
              {"入力層のニューロン数は正の整数を指定してください。", "入力層のニューロン数が多すぎます。",
               "入力層のニューロン数は正の整数を指定してください。。"},
              m.MatrixInputUpper);
    SaveCount(m, t.hiddenCount, maxNeurons,
              {"中間層のニューロン数は正の整数を指定してください。", "中間層のニューロン数が多すぎます。",
               "中間層のニューロン数は正の整数を指定してください。。"},
              m.MatrixHiddenUpper);
    SaveCount(m, t.outputCount, maxNeurons,
              {"出力層のニューロン数は正の整数を指定してください。", "出力層のニューロン数が多すぎます。",
               "出力層のニューロン数は正の整数を指定してください。。"},
              m.MatrixOutputUpper);

    const double threshold = ReadLeadingNumber(t.threshold);
    if (threshold < 0 || threshold > 1) {
        m.Ui().ShowErrorMessage("閾値は0以上1以下を指定してください。");
    } else {
        m.Threshold = threshold;
    }

    SaveCount(m, t.passCount, 1000,
              {"自動学習回数は正の整数を指定してください。", "自動学習回数が多すぎます。",
               "自動学習回数は正の整数を指定してください。"},
              m.AutoStudyLoopUpper);

    const double coefficient = ReadLeadingNumber(t.coefficient);
    if (coefficient <= 0) {
        m.Ui().ShowErrorMessage("重み更新計算の係数は正の値を指定してください。");
    } else if (coefficient > 100) {
        m.Ui().ShowErrorMessage("重み更新計算の係数が大きすぎます。");
    } else {
        m.WeightCoefficient = coefficient;
    }
}

}  // namespace kalimora
