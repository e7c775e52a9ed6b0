#pragma once

#include <QFont>
#include <QGroupBox>
#include <QLabel>

#include "window/controls/flex_grid.h"
#include "window/controls/twips.h"

namespace kalimora {

// Places on the pages are given in twips from the top-left corner of the tab
// view, tab strip included; a page widget starts below the strip.
inline constexpr int kTabStripTwips = 360;

inline QRect PageRect(int x, int y, int width, int height) { return TwipsRect(x, y - kTabStripTwips, width, height); }

// The font of every grid: a Japanese proportional Gothic, 9 points. The name
// is mapped by font substitution to one that the system has (see fonts.h).
QFont GridFont();

// A captioned frame on a page, at page place (x, y) in twips.
QGroupBox* AddFrame(QWidget* page, const char* name, const char* caption, int x, int y, int width, int height);

// A grid inside a frame, at (240, 360) twips from the frame's corner.
FlexGrid* AddFramedGrid(QGroupBox* frame, const char* name, int width, int height);

// A fixed label at page place (x, y).
QLabel* AddPageLabel(QWidget* parent, const char* name, const char* text, QRect place,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

}  // namespace kalimora
