#pragma once

#include <QFont>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "window/controls/grid_index.h"

namespace kalimora {

// How wide cell texts are in a font, in whole pixels (rounded up), found for
// a whole column of texts by measuring only a few of them.
//
// A text of digits with at most one '-' and one '.' (every value's text, and
// the row and column numbers) is measured as the same text with each digit
// replaced by the widest digit. That is never narrower than the text itself,
// and is exact in a font whose digits share one advance, as most fonts' do.
// Among such texts with the same count of '-' and of '.', the one with the
// most digits is then the widest, so a column needs one measurement per kind.
// The longest text in characters is not always the widest: "-0.5000000" has
// more characters than "10.500000", yet a '-' is narrower than a digit.
// Any other text is measured as it is.
class TextWidths {
public:
    explicit TextWidths(const QFont& font) { SetFont(font); }
    void SetFont(const QFont& font);

    // The width of one text (UTF-8).
    int Of(std::string_view text);

    // The widest of many texts: Add each one, then ask for Width. The texts
    // added must stay alive until then (only the longest of a kind is kept).
    class Widest {
    public:
        // Inline: it runs for every cell of a refreshed grid.
        void Add(std::string_view text, TextWidths& widths) {
            const int kind = NumberKind(text);
            if (kind >= 0) {
                std::string_view& longest = numbers_[GridIndex(kind)];
                if (text.size() > longest.size()) longest = text;
            } else if (!text.empty()) {
                AddOther(text, widths);
            }
        }
        int Width(TextWidths& widths) const;

    private:
        void AddOther(std::string_view text, TextWidths& widths);
        std::array<std::string_view, 4> numbers_{};  // by one '-' (2) and one '.' (1)
        int others_ = 0;
    };

private:
    // The kind of a number's text, 0 to 3: 2 when it has a '-', plus 1 when
    // it has a '.'; -1 for a text of any other shape (and the empty text).
    // Counted through a table, without a branch per character: a digit adds
    // nothing, a '.' 1, a '-' 1 << 8 and anything else 1 << 16.
    static int NumberKind(std::string_view text) {
        if (text.empty() || text.size() > 255) return text.empty() ? -1 : LongNumberKind(text);
        std::uint32_t counts = 0;
        for (const char ch : text) counts += kCharCounts[static_cast<unsigned char>(ch)];
        if (counts > 0x101 || (counts & 0xFF) > 1) return -1;  // not a number, two '-' or two '.'
        return static_cast<int>(2 * (counts >> 8) + (counts & 1));
    }
    static int LongNumberKind(std::string_view text);
    static constexpr std::array<std::uint32_t, 256> kCharCounts = [] {
        std::array<std::uint32_t, 256> counts{};
        for (auto& count : counts) count = 1u << 16;
        for (unsigned char digit = '0'; digit <= '9'; ++digit) counts[digit] = 0;
        counts[static_cast<unsigned char>('.')] = 1;
        counts[static_cast<unsigned char>('-')] = 1u << 8;
        return counts;
    }();
    int Measure(const std::string& key, bool latin1);

    QFont font_;
    char widestDigit_ = '0';
    // Measured texts, numbers by their widened form; dropped when the font
    // changes, and when they grow too many.
    std::unordered_map<std::string, int> measured_;
};

}  // namespace kalimora
