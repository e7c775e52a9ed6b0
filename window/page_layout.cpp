/*
 * Builds the frames, grids and labels that the pages are made of, each a child of the widget
 * passed in, which then deletes it. A frame's place goes through PageRect, which takes off the 360
 * twips of the tab strip; a grid's place counts from its frame's corner, so it uses TwipsRect
 * directly.
 */
#include "window/page_layout.h"

#include "window/fonts.h"
#include "window/texts.h"

namespace kalimora {

QFont GridFont() {
    QFont font(QString::fromUtf8(kGridFontFamily), 9);
    font.setWeight(QFont::Normal);
    return font;
}

QGroupBox* AddFrame(QWidget* page, const char* name, const char* caption, int x, int y, int width, int height) {
    auto* frame = new QGroupBox(QString::fromUtf8(caption), page);
    frame->setObjectName(QString::fromUtf8(name));
    frame->setGeometry(PageRect(x, y, width, height));
    return frame;
}

FlexGrid* AddFramedGrid(QGroupBox* frame, const char* name, int width, int height) {
    auto* grid = new FlexGrid({QString::fromUtf8(texts::kCopyItem), QString::fromUtf8(texts::kSelectAllItem)}, frame);
    grid->setObjectName(QString::fromUtf8(name));
    grid->setGeometry(TwipsRect(240, 360, width, height));
    grid->setFont(GridFont());
    // A screen reader names the grid after its frame.
    grid->setAccessibleName(frame->title());
    return grid;
}

QLabel* AddPageLabel(QWidget* parent, const char* name, const char* text, QRect place, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    // Used as it comes: the caller converts it, with PageRect on a page or TwipsRect inside a
    // frame.
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

}  // namespace kalimora
