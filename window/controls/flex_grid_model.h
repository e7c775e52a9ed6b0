#pragma once

#include <QAbstractTableModel>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "window/controls/grid_index.h"
#include "window/controls/flex_grid.h"

namespace kalimora {

// Compact cell storage for FlexGrid, shown through Qt's model/view. A cell is
// 16 bytes: short texts (every formatted value up to 12 bytes) sit inline,
// longer ones in a side table. The model shows the non-fixed cells as items
// and the fixed row and column as header labels.
//
// Columns past the last shown one stay in the storage but are left out of
// the model, so that neither the view nor a screen reader counts them.
class FlexGridModel final : public QAbstractTableModel {
public:
    explicit FlexGridModel(QObject* parent) : QAbstractTableModel(parent) {}

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    void Resize(int rows, int cols);
    void SetFixed(int fixedRows, int fixedCols);
    // Left and centred vertically unless set.
    static constexpr Qt::Alignment kDefaultAlignment{Qt::AlignLeft | Qt::AlignVCenter};
    void SetAlignment(int col, Qt::Alignment alignment);
    Qt::Alignment Alignment(int col) const;
    // Columns 0 to col are shown; -1 shows them all.
    void SetLastShownCol(int col);
    int ShownCols() const { return lastShownCol_ < 0 ? cols_ : std::min(cols_, lastShownCol_ + 1); }

    void SetText(int row, int col, std::string_view text);
    void SetColor(int row, int col, CellColor color);
    QString Text(int row, int col) const;
    std::string_view TextView(int row, int col) const;  // UTF-8, valid until the cell changes
    CellColor Color(int row, int col) const;

    // Calls visit(col, text) for every non-empty text of a shown, non-fixed
    // cell, row by row; the texts stay valid until a cell changes.
    template <typename Visit>
    void VisitValueTexts(Visit&& visit) const;

    // Tool tips (and the same text as a cell's accessible description) come
    // from the grid's owner, built only when asked for.
    void SetToolTipSource(FlexGrid::ToolTipSource source) { toolTips_ = std::move(source); }

    // While deferred, writes only touch the storage; the view learns of all
    // of them at once when the grid is shown again.
    void SetDeferred(bool deferred);
    bool Deferred() const { return deferred_; }
    // Ends a deferral as SetDeferred(false) does when the size, the fixed row
    // and column or the alignments changed meanwhile. Otherwise the view is
    // told only of the cells whose text or colour changed (one range each for
    // the value cells, the header row and the header column), so that what
    // stayed the same (the row numbers) is not drawn again. True when the
    // model was reset.
    bool EndDeferralInPlace();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static constexpr std::size_t kInlineText = 12;
    static constexpr std::uint8_t kLongText = 0xFF;
    struct Cell {
        char text[kInlineText];
        std::uint8_t length;  // kLongText: the text is in longTexts_
        std::uint8_t red, green, blue;
    };
    static_assert(sizeof(Cell) == 16);

    std::size_t IndexOf(int row, int col) const {
        return GridIndex(row) * GridIndex(cols_) + GridIndex(col);
    }
    bool Contains(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
    bool Shown(int col) const { return col < ShownCols(); }
    void BeginStructureChange();
    void EndStructureChange();
    void CellChanged(int row, int col);

    int rows_ = 0;
    int cols_ = 0;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int lastShownCol_ = -1;
    std::vector<Cell> cells_;
    std::unordered_map<std::size_t, std::string> longTexts_;
    std::vector<Qt::Alignment> alignments_;  // per column
    FlexGrid::ToolTipSource toolTips_;
    bool deferred_ = false;
    bool pendingReset_ = false;
    // While deferred: a change that needs a reset, and the bounds (grid
    // coordinates) of the cells whose text or colour changed.
    struct Bounds {
        int first = -1, last = -1;
        void Add(int at) {
            first = first < 0 ? at : std::min(first, at);
            last = std::max(last, at);
        }
    };
    bool pendingStructure_ = false;
    Bounds changedRows_, changedCols_, changedHeaderCols_, changedHeaderRows_;
    bool resetting_ = false;
};

template <typename Visit>
void FlexGridModel::VisitValueTexts(Visit&& visit) const {
    const int shown = ShownCols();
    for (int r = fixedRows_; r < rows_; ++r) {
        const Cell* line = cells_.data() + IndexOf(r, 0);
        for (int c = fixedCols_; c < shown; ++c) {
            const Cell& cell = line[c];
            if (cell.length == 0) continue;
            if (cell.length == kLongText) {
                visit(c, std::string_view(longTexts_.at(IndexOf(r, c))));
            } else {
                visit(c, std::string_view(cell.text, cell.length));
            }
        }
    }
}

}  // namespace kalimora
