#pragma once

#include <QTableView>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/controls/text_widths.h"

class QAction;

namespace kalimora {

class FlexGridModel;

// An RGB cell colour packed as 0x00RRGGBB; 0 means the cell has no colour of
// its own and is drawn with the grid's normal background.
using CellColor = std::uint32_t;
inline constexpr CellColor kNoCellColor = 0;
constexpr CellColor MakeCellColor(int red, int green, int blue) {
    return static_cast<CellColor>((red << 16) | (green << 8) | blue);
}


// A table of text cells in the manner of a classic grid control: the caller
// sets the size, selects a current cell and writes its text or colour.
// Rows and columns count the fixed header ones; the leading FixedRows rows
// and FixedCols columns are drawn as headers that do not scroll.
//
// The user can select cells (mouse, Shift+arrows, Ctrl+A) and copy them as
// tab-separated text (Ctrl+C or the context menu); arrow keys move the
// current cell and Space raises Click for it, as a click on it would.
//
// Cells live in compact storage behind a model, never as a widget or item
// per cell, so 32,768 x 201 cells fit. While the grid is hidden, writes only
// touch the storage; showing it again refreshes the view once.
class FlexGrid : public QTableView {
    Q_OBJECT
public:
    // The captions of the context menu's two items, with their mnemonics.
    struct MenuTexts {
        QString copy;
        QString selectAll;
    };

    explicit FlexGrid(const MenuTexts& menu, QWidget* parent = nullptr);
    ~FlexGrid() override;

    int Rows() const;
    int Cols() const;
    void SetRows(int rows);  // keeps the cells that stay inside
    void SetCols(int cols);
    int FixedRows() const;
    int FixedCols() const;
    void SetFixedRows(int rows);  // 0 or 1
    void SetFixedCols(int cols);  // 0 or 1

    // A column's base width; a value column grows past it, at each refresh,
    // to the widest text it shows, so that no value is ever cut short.
    void SetColWidth(int col, int twips);  // 15 twips are one pixel at 96 dpi
    int ColWidthPixels(int col) const;
    // A column's alignment; left and centred vertically unless set.
    void SetColAlignment(int col, Qt::Alignment alignment);
    Qt::Alignment ColAlignment(int col) const;

    // The current cell: the one a click or Space raises Click for.
    int Row() const;
    int Col() const;
    void SetRow(int row);
    void SetCol(int col);

    // A cell's text (UTF-8) and background.
    void SetCell(int row, int col, std::string_view text);
    void SetCellBackColor(int row, int col, CellColor color);

    // Reading back, for the refresh routines' tests.
    QString TextAt(int row, int col) const;
    CellColor BackColorAt(int row, int col) const;

    // Shows columns 0 to lastCol and nothing after them: later columns are
    // not part of the view at all (nor of what a screen reader is told), the
    // last shown column fills the view, and the grid widens within its parent
    // when the columns and a vertical scroll bar need more room than it has.
    // Only a text too wide even for that makes the grid scroll sideways. -1
    // switches it off.
    void KeepColumnsInView(int lastCol);
    // The width the grid needs to show its kept columns whole beside a
    // vertical scroll bar, as of the last sizing (its width when it keeps none).
    int KeptColumnsWidth() const;

    // The tool tip of a cell, asked for only when the pointer rests on it; a
    // screen reader gets the same text as the cell's description, when it
    // asks. Row and column are grid coordinates, headers included.
    using ToolTipSource = std::function<QString(int row, int col)>;
    void SetToolTipSource(ToolTipSource source);

    // The exact value behind a cell's text, for copying; nothing for a cell
    // that holds no number (its text is copied as it is).
    using ValueSource = std::function<std::optional<double>(int row, int col)>;
    void SetValueSource(ValueSource source);

    // The selected cells as tab-separated text, one line per row of the
    // selection's bounding rectangle (each ending in '\n'): a value as its
    // shortest text that reads back as the same double, a cell without one
    // as its text, an unselected cell inside the rectangle as an empty field.
    // Hidden columns are left out.
    std::string SelectionText() const;
    // Puts SelectionText on the clipboard (nothing when nothing is selected).
    void CopySelection();

    QAction* CopyAction;
    QAction* SelectAllAction;

    // Visible: hiding the grid defers the view's updates until it is shown
    // again, so a refill costs one refresh of the view.
    void setVisible(bool visible) override;

    // A refill in place: between BeginRefill and EndRefill the writes touch
    // only the storage, as while the grid is hidden, and EndRefill brings the
    // view up to date once, leaving it as showing a hidden grid again does.
    // The grid stays on the screen, so nothing around it (its frame, its
    // scroll bars) is drawn again; a refill that keeps the size and the
    // alignments redraws only the cells whose text or colour changed.
    void BeginRefill();
    void EndRefill();

signals:
    // A click on a cell or a header; Row() then gives the clicked row, 0 for the
    // header row.
    void Click();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void updateGeometries() override;

private:
    static constexpr int kDefaultWidth = -1;
    void ApplyColumnWidths();
    int CellPadding() const;
    int ValueWidth();
    int NeededWidth(int col) const;
    void MeasureWidestTexts();
    void FitShownColumns();
    void FillLastKeptColumn();

    ValueSource values_;
    TextWidths textWidths_;
    // Per column, the width of the widest text its value rows show, as of the
    // last refresh (grown since by writes to a shown grid, never shrunk).
    std::vector<int> widestText_;
    bool widestStale_ = true;
    int valueWidth_ = 0;  // ValueWidth and CellPadding as of the last sizing
    int padding_ = 0;
    bool widthsPending_ = false;  // asked for while the grid was being refilled
    int keepLastCol_ = -1;
    bool hiding_ = false;
    bool refilling_ = false;
    bool fitting_ = false;
    // The current cell outlives a refill (a model reset), so that the
    // keyboard carries on where it was.
    int keptCurrentRow_ = -1;
    int keptCurrentCol_ = -1;

    FlexGridModel* model_;
    std::vector<int> colWidths_;  // pixels per column, kDefaultWidth when never set
    int row_ = 0;
    int col_ = 0;
};

}  // namespace kalimora
