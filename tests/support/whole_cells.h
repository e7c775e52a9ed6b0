#pragma once

// Whether a grid cell shows its whole text: the delegate cuts a text short
// (with "…") when it is wider than the cell less its margins.
#include <QApplication>
#include <QHeaderView>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

#include "window/controls/flex_grid.h"

namespace kalimora::testing {

// The room the delegate leaves beside a text (its margin on either side).
inline int TextMargin(const FlexGrid* grid) {
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
}

inline int TextWidth(const FlexGrid* grid, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(grid->font()).horizontalAdvance(text)));
}

// Empty when the whole text of grid cell (row, col) can be seen: in view
// whole after scrolling to it, or, for a cell wider than the view, its left
// and its right end in turn by scrolling sideways. Else what is wrong.
inline QString CutIn(FlexGrid* grid, int row, int col) {
    const QModelIndex index = grid->model()->index(row - grid->FixedRows(), col - grid->FixedCols());
    const QString text = grid->TextAt(row, col);
    const QString where = QStringLiteral("%1 row %2 col %3 (%4): ").arg(grid->objectName()).arg(row).arg(col).arg(text);
    const int needed = TextWidth(grid, text) + TextMargin(grid);
    QScrollBar* sideways = grid->horizontalScrollBar();
    grid->scrollTo(index);
    QApplication::processEvents();
    const QRect view = grid->viewport()->rect();
    QRect cell = grid->visualRect(index);
    if (cell.width() < needed) {
        return where + QStringLiteral("the cell is %1 of %2 pixels wide").arg(cell.width()).arg(needed);
    }
    if (cell.width() <= view.width()) {
        const QRect shown = cell.intersected(view);
        if (shown.width() < needed)
            return where + QStringLiteral("%1 of %2 pixels in view").arg(shown.width()).arg(needed);
        if (QFontMetrics(grid->font()).elidedText(text, Qt::ElideRight, shown.width() - TextMargin(grid)) != text)
            return where + "elided";
        return {};
    }
    // Wider than the view: a scroll bar to reach both ends.
    if (!sideways->isVisible()) return where + "wider than the view, yet no horizontal scroll bar";
    const int left = sideways->value() + cell.left();
    const int right = left + cell.width() - view.width();
    if (left < sideways->minimum() || right > sideways->maximum()) {
        return where + QStringLiteral("the scroll bar reaches %1 to %2, the cell needs %3 to %4")
                           .arg(sideways->minimum())
                           .arg(sideways->maximum())
                           .arg(left)
                           .arg(right);
    }
    sideways->setValue(left);
    cell = grid->visualRect(index);
    if (cell.left() != 0) return where + QStringLiteral("its left end stays at %1").arg(cell.left());
    sideways->setValue(right);
    cell = grid->visualRect(index);
    if (cell.right() != view.right()) return where + QStringLiteral("its right end stays at %1").arg(cell.right());
    return {};
}

// The first value cell of the grid that is cut, or empty.
inline QString FirstCutValue(FlexGrid* grid) {
    for (int row = grid->FixedRows(); row < grid->Rows(); ++row) {
        for (int col = grid->FixedCols(); col < grid->FixedCols() + grid->model()->columnCount(); ++col) {
            if (QString cut = CutIn(grid, row, col); !cut.isEmpty()) return cut;
        }
    }
    return {};
}

// Empty when every value cell in view shows its whole text, the header of
// the values is in view and the grid cannot scroll sideways; else what is
// wrong.
inline QString ValuesHiddenIn(const FlexGrid* grid) {
    QApplication::processEvents();  // the layout that follows a refill
    const QString name = grid->objectName() + ": ";
    if (grid->horizontalScrollBar()->isVisible()) return name + "a horizontal scroll bar shows";
    if (grid->horizontalScrollBar()->maximum() != 0) {
        return name + QStringLiteral("the view can scroll sideways by %1 pixels")
                          .arg(grid->horizontalScrollBar()->maximum());
    }
    if (grid->currentIndex().isValid() && grid->currentIndex().column() != 0)
        return name + "current cell off the values";
    const QRect view = grid->viewport()->rect();
    const QFontMetrics metrics(grid->font());
    const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    const QHeaderView* header = grid->horizontalHeader();
    const int headerLeft = header->sectionViewportPosition(0);
    if (headerLeft < 0 || headerLeft + header->sectionSize(0) > header->viewport()->width()) {
        return name + "the header of the values is cut";
    }
    int seen = 0;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        if (!cell.intersects(view)) continue;
        ++seen;
        const QString text = grid->TextAt(row + 1, 1);
        const QRect shown = cell.intersected(view);
        if (shown.width() != cell.width() || shown.width() < metrics.horizontalAdvance(text) + margin) {
            return name + QStringLiteral("row %1 (%2) shows %3 of %4 pixels")
                              .arg(row + 1)
                              .arg(text)
                              .arg(shown.width())
                              .arg(metrics.horizontalAdvance(text) + margin);
        }
    }
    if (seen == 0 && grid->model()->rowCount() > 0) return name + "no value row in view";
    if (!grid->parentWidget()->contentsRect().contains(grid->geometry())) return name + "reaches out of its frame";
    return {};
}

}  // namespace kalimora::testing
