/*
 * Stores a grid's cells row by row in one flat array and presents them to Qt's model/view, with
 * the leading fixed row and column as header labels and the rest as items. Setters take grid
 * coordinates, which count the fixed row and column; signals and Qt's overrides use model
 * coordinates, lower by the fixed counts. A write is announced at once, or, during a deferral,
 * only recorded and announced when the deferral ends. Changes of size, fixed counts or last shown
 * column run between BeginStructureChange and EndStructureChange, which reset the model or leave
 * that to the deferral's end.
 */
#include "window/controls/flex_grid_model.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <cstring>

#include "window/controls/grid_index.h"

namespace kalimora {

void FlexGridModel::BeginStructureChange() {
    if (deferred_) {
        // No reset is opened here, so resetting_ stays false and the matching EndStructureChange
        // does nothing.
        pendingReset_ = true;
        pendingStructure_ = true;
        return;
    }
    beginResetModel();
    resetting_ = true;
}

void FlexGridModel::EndStructureChange() {
    if (resetting_) {
        // Cleared before endResetModel, whose signal runs the connected slots at once: a cell
        // written by one of them is then announced normally.
        resetting_ = false;
        endResetModel();
    }
}

void FlexGridModel::SetDeferred(bool deferred) {
    // A repeated call must not get past this point, or it would wipe the changes recorded so far
    // in the deferral.
    if (deferred == deferred_) return;
    deferred_ = deferred;
    if (deferred_) {
        pendingStructure_ = false;
        changedRows_ = changedCols_ = changedHeaderCols_ = changedHeaderRows_ = Bounds{};
    }
    if (!deferred_ && pendingReset_) {
        pendingReset_ = false;
        // The storage already holds the new state, so the empty reset serves only to make the view
        // read everything again.
        beginResetModel();
        endResetModel();
    }
}

bool FlexGridModel::EndDeferralInPlace() {
    if (!deferred_) return false;
    // The recorded bounds may no longer fit the new layout, so they are dropped in favour of a
    // full reset. pendingStructure_ is set only together with pendingReset_, so SetDeferred does
    // carry out that reset.
    if (pendingStructure_) {
        SetDeferred(false);
        return true;
    }
    deferred_ = false;
    pendingReset_ = false;
    // The range is the bounding rectangle of the changes. With one fixed row and column, writes to
    // grid cells (3, 5) and (7, 2) give rows 3 to 7 and columns 2 to 5, announced as model cells
    // (2, 1) to (6, 4), unchanged ones between them included.
    if (changedRows_.first >= 0) {
        emit dataChanged(index(changedRows_.first - fixedRows_, changedCols_.first - fixedCols_),
                         index(changedRows_.last - fixedRows_, changedCols_.last - fixedCols_));
    }
    if (changedHeaderCols_.first >= 0) {
        emit headerDataChanged(Qt::Horizontal, changedHeaderCols_.first - fixedCols_,
                               changedHeaderCols_.last - fixedCols_);
    }
    if (changedHeaderRows_.first >= 0) {
        emit headerDataChanged(Qt::Vertical, changedHeaderRows_.first - fixedRows_,
                               changedHeaderRows_.last - fixedRows_);
    }
    return false;
}

void FlexGridModel::Resize(int rows, int cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    if (rows == rows_ && cols == cols_) return;
    BeginStructureChange();
    if (cols == cols_) {  // rows only: the layout of the kept cells stays
        const std::size_t size = GridIndex(rows) * GridIndex(cols);
        // Cells cut off at the end take their long texts with them, so that no entry is left for a
        // cell that a later growth creates empty.
        std::erase_if(longTexts_, [size](const auto& entry) { return entry.first >= size; });
        cells_.resize(size, Cell{});
        rows_ = rows;
        EndStructureChange();
        return;
    }
    std::vector<Cell> cells(GridIndex(rows) * GridIndex(cols), Cell{});
    std::unordered_map<std::size_t, std::string> longTexts;
    // A new column count moves nearly every cell: going from 5 to 6 columns, cell (2, 3) moves
    // from 13 to 15. Long texts are keyed by that position and must be rekeyed alongside. IndexOf
    // still needs the old cols_ here, so the members are updated only after the loop.
    const int keepRows = std::min(rows, rows_), keepCols = std::min(cols, cols_);
    for (int r = 0; r < keepRows; ++r) {
        for (int c = 0; c < keepCols; ++c) {
            const std::size_t from = IndexOf(r, c);
            const std::size_t to =
                GridIndex(r) * GridIndex(cols) + GridIndex(c);
            cells[to] = cells_[from];
            if (cells[to].length == kLongText) longTexts.emplace(to, std::move(longTexts_[from]));
        }
    }
    cells_ = std::move(cells);
    longTexts_ = std::move(longTexts);
    rows_ = rows;
    cols_ = cols;
    alignments_.resize(GridIndex(cols), kDefaultAlignment);
    EndStructureChange();
}

void FlexGridModel::SetFixed(int fixedRows, int fixedCols) {
    fixedRows = std::clamp(fixedRows, 0, 1);
    fixedCols = std::clamp(fixedCols, 0, 1);
    if (fixedRows == fixedRows_ && fixedCols == fixedCols_) return;
    // No cell moves; the same storage is merely divided differently between headers and items.
    BeginStructureChange();
    fixedRows_ = fixedRows;
    fixedCols_ = fixedCols;
    EndStructureChange();
}

void FlexGridModel::SetAlignment(int col, Qt::Alignment alignment) {
    if (col < 0 || col >= cols_) return;
    alignments_[GridIndex(col)] = alignment;
    // The bounds record only text and colour, so an alignment set during a deferral makes it end
    // in a full reset.
    if (deferred_) pendingReset_ = pendingStructure_ = true;
    if (!deferred_ && rows_ > 0 && Shown(col)) {
        if (col < fixedCols_) {
            emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
        } else if (rowCount() > 0) {
            emit dataChanged(index(0, col - fixedCols_), index(rowCount() - 1, col - fixedCols_),
                             {Qt::TextAlignmentRole});
        }
    }
}

void FlexGridModel::SetLastShownCol(int col) {
    col = std::max(col, -1);
    if (col == lastShownCol_) return;
    BeginStructureChange();
    lastShownCol_ = col;
    EndStructureChange();
}

Qt::Alignment FlexGridModel::Alignment(int col) const {
    return col >= 0 && col < cols_ ? alignments_[GridIndex(col)] : kDefaultAlignment;
}

void FlexGridModel::SetText(int row, int col, std::string_view text) {
    if (!Contains(row, col)) return;
    const std::size_t at = IndexOf(row, col);
    Cell& cell = cells_[at];
    // An unchanged text stays out of the bounds, so EndDeferralInPlace does not have it redrawn.
    // Once a structure change is pending everything is read again anyway, and the comparison would
    // gain nothing.
    if (deferred_ && !pendingStructure_ && TextView(row, col) == text) {
        pendingReset_ = true;  // as any write while hidden
        return;
    }
    // Keeps the rule that longTexts_ has an entry exactly for the cells whose length is kLongText;
    // the lookups with at() rely on it.
    if (cell.length == kLongText) longTexts_.erase(at);
    // The limit counts UTF-8 bytes, not characters: 12 bytes still fit in the cell, 13 go to the
    // side table.
    if (text.size() <= kInlineText) {
        std::memcpy(cell.text, text.data(), text.size());
        cell.length = static_cast<std::uint8_t>(text.size());
    } else {
        cell.length = kLongText;
        longTexts_[at] = std::string(text);
    }
    CellChanged(row, col);
}

void FlexGridModel::SetColor(int row, int col, CellColor color) {
    if (!Contains(row, col)) return;
    Cell& cell = cells_[IndexOf(row, col)];
    if (deferred_ && !pendingStructure_ && MakeCellColor(cell.red, cell.green, cell.blue) == color) {
        pendingReset_ = true;  // as any write while hidden
        return;
    }
    cell.red = static_cast<std::uint8_t>((color >> 16) & 0xFF);
    cell.green = static_cast<std::uint8_t>((color >> 8) & 0xFF);
    cell.blue = static_cast<std::uint8_t>(color & 0xFF);
    CellChanged(row, col);
}

QString FlexGridModel::Text(int row, int col) const {
    if (!Contains(row, col)) return {};
    const std::size_t at = IndexOf(row, col);
    const Cell& cell = cells_[at];
    if (cell.length == kLongText) return QString::fromStdString(longTexts_.at(at));
    return QString::fromUtf8(cell.text, cell.length);
}

std::string_view FlexGridModel::TextView(int row, int col) const {
    if (!Contains(row, col)) return {};
    const std::size_t at = IndexOf(row, col);
    const Cell& cell = cells_[at];
    if (cell.length == kLongText) return longTexts_.at(at);
    return std::string_view(cell.text, cell.length);
}

CellColor FlexGridModel::Color(int row, int col) const {
    if (!Contains(row, col)) return kNoCellColor;
    const Cell& cell = cells_[IndexOf(row, col)];
    return MakeCellColor(cell.red, cell.green, cell.blue);
}

void FlexGridModel::CellChanged(int row, int col) {
    // A reset makes the view read everything again, and columns past the last shown one have no
    // model index to announce.
    if (resetting_ || !Shown(col)) return;
    if (deferred_) {
        // Even a refill that keeps the size has to reach the view when shown.
        pendingReset_ = true;
        // The corner cell, in both the fixed row and the fixed column, belongs to neither header's
        // sections nor the items, so it matches no branch here or below.
        if (row < fixedRows_ && col >= fixedCols_) {
            changedHeaderCols_.Add(col);
        } else if (col < fixedCols_ && row >= fixedRows_) {
            changedHeaderRows_.Add(row);
        } else if (row >= fixedRows_ && col >= fixedCols_) {
            changedRows_.Add(row);
            changedCols_.Add(col);
        }
        return;
    }
    if (row < fixedRows_ && col >= fixedCols_) {
        emit headerDataChanged(Qt::Horizontal, col - fixedCols_, col - fixedCols_);
    } else if (col < fixedCols_ && row >= fixedRows_) {
        emit headerDataChanged(Qt::Vertical, row - fixedRows_, row - fixedRows_);
    } else if (row >= fixedRows_ && col >= fixedCols_) {
        const QModelIndex at = index(row - fixedRows_, col - fixedCols_);
        emit dataChanged(at, at);
    }
}

int FlexGridModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, hence 0 for a valid parent. The lower bound matters for an empty
    // grid, where one fixed row would give -1.
    return parent.isValid() ? 0 : std::max(0, rows_ - fixedRows_);
}

int FlexGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, ShownCols() - fixedCols_);
}


QVariant FlexGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int row = index.row() + fixedRows_, col = index.column() + fixedCols_;
    switch (role) {
    case Qt::DisplayRole: return Text(row, col);
    case Qt::BackgroundRole: {
        const CellColor color = Color(row, col);
        // Without a brush the view paints its normal background. Black packs to the same 0 and so
        // counts as no colour.
        if (color == kNoCellColor) return {};
        return QBrush(QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                             static_cast<int>(color & 0xFF)));
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(Alignment(col));
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: return toolTips_ ? QVariant(toolTips_(row, col)) : QVariant();
    default: return {};
    }
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const bool horizontal = orientation == Qt::Horizontal;
    // An empty result also keeps Qt's default section numbers from appearing when there is no
    // fixed row or column.
    if ((horizontal && fixedRows_ == 0) || (!horizontal && fixedCols_ == 0)) return {};
    // With one fixed row and column, horizontal section 0 is grid cell (0, 1) and vertical section
    // 0 is cell (1, 0).
    const int row = horizontal ? 0 : section + fixedRows_;
    const int col = horizontal ? section + fixedCols_ : 0;
    switch (role) {
    case Qt::DisplayRole: return Text(row, col);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(horizontal ? Qt::Alignment(Qt::AlignCenter) : Alignment(0));
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        // Text checks its own range, but the owner's function is not asked about sections past the
        // shown columns or the last row.
        if (!toolTips_ || (horizontal ? col >= ShownCols() : row >= rows_)) return {};
        return toolTips_(row, col);
    default: return {};
    }
}

}  // namespace kalimora
