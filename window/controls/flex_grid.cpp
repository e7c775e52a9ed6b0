#include "window/controls/flex_grid.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <cmath>

#include "window/controls/flex_grid_model.h"
#include "window/controls/twips.h"

namespace kalimora {

namespace {
constexpr int kDefaultColumnTwips = 1200;
constexpr int kRowHeightPixels = 18;
}  // namespace

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), model_(new FlexGridModel(this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    // The corner cell belongs to the header row: a click on it is a click on
    // row 0. (With nothing selectable, the button selects nothing.)
    setCornerButtonEnabled(true);
    if (auto* corner = findChild<QAbstractButton*>()) {
        connect(corner, &QAbstractButton::clicked, this, [this] {
            row_ = 0;
            col_ = 0;
            emit Click();
        });
    }
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setHighlightSections(false);
        header->setSectionsClickable(true);
    }
    horizontalHeader()->setDefaultSectionSize(TwipsToPixels(kDefaultColumnTwips));
    horizontalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeightPixels);
    verticalHeader()->setMinimumSectionSize(kRowHeightPixels);
    horizontalHeader()->setFixedHeight(kRowHeightPixels + 2);
    verticalHeader()->setFixedWidth(TwipsToPixels(kDefaultColumnTwips));

    connect(model_, &QAbstractItemModel::modelReset, this, &FlexGrid::ApplyColumnWidths);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        row_ = index.row() + model_->FixedRows();
        col_ = index.column() + model_->FixedCols();
        emit Click();
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        row_ = 0;
        col_ = section + model_->FixedCols();
        emit Click();
    });
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        row_ = section + model_->FixedRows();
        col_ = 0;
        emit Click();
    });
}

FlexGrid::~FlexGrid() = default;

int FlexGrid::Rows() const { return model_->Rows(); }
int FlexGrid::Cols() const { return model_->Cols(); }
int FlexGrid::FixedRows() const { return model_->FixedRows(); }
int FlexGrid::FixedCols() const { return model_->FixedCols(); }

void FlexGrid::SetRows(int rows) {
    const bool moreDigits = QString::number(rows).size() != QString::number(model_->Rows()).size();
    model_->Resize(rows, model_->Cols());
    if (moreDigits) ApplyColumnWidths();
    row_ = std::min(row_, std::max(0, rows - 1));
}

void FlexGrid::SetCols(int cols) {
    model_->Resize(model_->Rows(), cols);
    col_ = std::min(col_, std::max(0, cols - 1));
    colWidths_.resize(static_cast<std::size_t>(std::max(cols, 0)), kDefaultWidth);
}

// A model reset makes the header forget its section sizes; the widths set
// through SetColWidth belong to the grid and are laid on again.
//
// The widths were planned for a narrower Japanese font than most systems
// have, so no column is made narrower than a seven-decimal value needs, nor
// the header column narrower than its largest row number: nothing is clipped.
void FlexGrid::ApplyColumnWidths() {
    const QFontMetrics metrics(font());
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 6;
    const int valueWidth = metrics.horizontalAdvance(QStringLiteral("-0.0000000")) + padding;
    const int numberWidth = metrics.horizontalAdvance(QString(QString::number(std::max(Rows() - 1, 1)).size(), u'0')) + padding;
    horizontalHeader()->setMinimumSectionSize(valueWidth);
    horizontalHeader()->setDefaultSectionSize(std::max(TwipsToPixels(kDefaultColumnTwips), valueWidth));

    const int fixed = model_->FixedCols();
    for (int c = 0; c < static_cast<int>(colWidths_.size()); ++c) {
        const int width = colWidths_[static_cast<std::size_t>(c)];
        if (c < fixed) {
            const int wanted = width == kDefaultWidth ? TwipsToPixels(kDefaultColumnTwips) : width;
            verticalHeader()->setFixedWidth(std::max(wanted, numberWidth));
        } else if (width != kDefaultWidth) {
            horizontalHeader()->resizeSection(c - fixed, std::max(width, valueWidth));
        }
    }
}

void FlexGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyColumnWidths();
}

void FlexGrid::SetFixedRows(int rows) {
    model_->SetFixed(rows, model_->FixedCols());
    horizontalHeader()->setVisible(model_->FixedRows() > 0);
    ApplyColumnWidths();
}

void FlexGrid::SetFixedCols(int cols) {
    model_->SetFixed(model_->FixedRows(), cols);
    verticalHeader()->setVisible(model_->FixedCols() > 0);
    ApplyColumnWidths();
}

void FlexGrid::SetColWidth(int col, int twips) {
    if (col < 0 || col >= model_->Cols()) return;
    colWidths_[static_cast<std::size_t>(col)] = TwipsToPixels(twips);
    ApplyColumnWidths();
}

int FlexGrid::ColWidthPixels(int col) const {
    if (col < model_->FixedCols()) return verticalHeader()->width();
    return horizontalHeader()->sectionSize(col - model_->FixedCols());
}

void FlexGrid::SetColAlignment(int col, int code) { model_->SetAlignment(col, code); }
int FlexGrid::ColAlignment(int col) const { return model_->Alignment(col); }

int FlexGrid::Row() const { return row_; }
int FlexGrid::Col() const { return col_; }
void FlexGrid::SetRow(int row) { row_ = row; }
void FlexGrid::SetCol(int col) { col_ = col; }
void FlexGrid::SetText(std::string_view text) { model_->SetText(row_, col_, text); }
void FlexGrid::SetCellBackColor(CellColor color) { model_->SetColor(row_, col_, color); }

QString FlexGrid::TextAt(int row, int col) const { return model_->Text(row, col); }
CellColor FlexGrid::BackColorAt(int row, int col) const { return model_->Color(row, col); }

void FlexGrid::setVisible(bool visible) {
    // A hidden grid is being refilled: let the writes go to the storage only.
    if (!visible) model_->SetDeferred(true);
    QTableView::setVisible(visible);
    if (visible) model_->SetDeferred(false);
}

}  // namespace kalimora
