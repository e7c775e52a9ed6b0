#pragma once

#include <string>
#include <string_view>

#include "engine/main_module.h"

namespace kalimora {

// The six settings boxes as text, in the order they are checked.
struct SettingsTexts {
    std::string inputCount;
    std::string hiddenCount;
    std::string outputCount;
    std::string threshold;
    std::string passCount;
    std::string coefficient;

    friend bool operator==(const SettingsTexts&, const SettingsTexts&) = default;
};

// text with the full-width forms that a Japanese input method types for
// numbers (the digits, '.', '+', '-', 'e', 'E' and the ideographic space)
// replaced by their ASCII forms; every other byte is kept as it is, so a
// full-width comma stays what it was and still ends a number.
std::string NarrowFullWidthNumberForms(std::string_view text);

// The number at the start of text, read with '.' as the decimal point
// whatever the locale (full-width forms read as their ASCII ones): leading blanks, an optional sign, digits, an optional
// fraction and an optional exponent; reading stops at the first character
// that does not fit. Text that does not start with a number reads as 0
// ("12abc" is 12, "abc" is 0). A number beyond the double range reads as an
// infinity of its sign, which every box rejects; one too small to hold
// reads as 0.
double ReadLeadingNumber(std::string_view text);

// x rounded to 15 significant digits, as its shortest decimal text with '.'
// as the decimal point (0.5 gives "0.5", 0.2 gives "0.2"). A double that needs
// more digits to be told apart (0.1 + 0.2) shows as its 15-digit neighbour
// ("0.3"), which is what the box then holds.
std::string ShortestDecimal(double x);

// What the boxes show for the current settings.
SettingsTexts CurrentSettingsTexts(const MainModule& module);

// Checks the boxes in order. A box that fails shows its message through the
// module's window and leaves its setting unchanged; the boxes that pass are
// applied even when others fail.
void SaveSettings(MainModule& module, const SettingsTexts& texts);

}  // namespace kalimora
