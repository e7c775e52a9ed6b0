#pragma once

namespace kalimora {

// The family that the grids and the window ask for. Systems without it get a
// Japanese Gothic of their own through font substitution.
inline constexpr const char* kGridFontFamily = "ＭＳ Ｐゴシック";

// Maps kGridFontFamily to the Japanese fonts a Debian system has (IPA P
// Gothic, then Noto Sans CJK JP) and makes it the application font, so that
// every Japanese text renders with real glyphs. Call once the application
// object exists.
void InstallFonts();

}  // namespace kalimora
