#pragma once

#include <QRect>

namespace kalimora {

// Lengths on screen are given in twips, 1/1440 inch: 15 twips are one pixel at
// 96 dpi. Qt's device-independent pixels take care of other screens.
constexpr int TwipsToPixels(int twips) { return (twips + 7) / 15; }

constexpr QRect TwipsRect(int x, int y, int width, int height) {
    return QRect(TwipsToPixels(x), TwipsToPixels(y), TwipsToPixels(width), TwipsToPixels(height));
}

}  // namespace kalimora
