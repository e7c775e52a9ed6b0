/*
 * Turns cell texts into pixel widths with few font measurements. Of sorts a text as a number or
 * something else, rewrites a number's digits to the widest one and passes the result to Measure,
 * whose cache is emptied by SetFont and by the size limit. Widest measures other texts as they are
 * added, but its numbers only when Width is called.
 */
#include "window/controls/text_widths.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>

namespace kalimora {

namespace {
// Enough for every number shape and a few other texts; a grid of varied
// texts just measures again.
constexpr std::size_t kMeasuredLimit = 4096;
}  // namespace

void TextWidths::SetFont(const QFont& font) {
    font_ = font;
    measured_.clear();
    const QFontMetricsF metrics(font_);
    qreal widest = -1;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const qreal advance = metrics.horizontalAdvance(QChar(digit));
        if (advance > widest) {
            widest = advance;
            widestDigit_ = digit;
        }
    }
}

// Takes the texts over 255 characters, where NumberKind's packed counts could spill over: 256 dots
// would add up to 0x100 and read as one '-'.
int TextWidths::LongNumberKind(std::string_view text) {
    int minus = 0, dots = 0;
    for (const char ch : text) {
        if (ch == '-') {
            ++minus;
        } else if (ch == '.') {
            ++dots;
        } else if (ch < '0' || ch > '9') {
            return -1;
        }
    }
    if (minus > 1 || dots > 1) return -1;
    return 2 * minus + dots;
}

int TextWidths::Measure(const std::string& key, bool latin1) {
    if (const auto found = measured_.find(key); found != measured_.end()) return found->second;
    const QString text = latin1 ? QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()))
                                : QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text)));
    // Emptied before the insert, so the map never holds more than kMeasuredLimit texts.
    if (measured_.size() >= kMeasuredLimit) measured_.clear();
    measured_.emplace(key, width);
    return width;
}

int TextWidths::Of(std::string_view text) {
    if (text.empty()) return 0;
    if (NumberKind(text) < 0) return Measure(std::string(text), false);
    // "-3.14" becomes "-0.00" when '0' is the widest digit, so it shares one cache entry with
    // "-2.71".
    std::string widened(text);
    for (char& ch : widened) {
        if (ch >= '0' && ch <= '9') ch = widestDigit_;
    }
    return Measure(widened, true);
}

void TextWidths::Widest::AddOther(std::string_view text, TextWidths& widths) {
    others_ = std::max(others_, widths.Of(text));
}

int TextWidths::Widest::Width(TextWidths& widths) const {
    int width = others_;
    for (const std::string_view text : numbers_) width = std::max(width, widths.Of(text));
    return width;
}

}  // namespace kalimora
