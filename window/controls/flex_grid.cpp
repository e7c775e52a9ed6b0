#include "window/controls/flex_grid.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <charconv>
#include <climits>
#include <cmath>

#include "window/controls/grid_index.h"
#include "window/controls/flex_grid_model.h"
#include "window/controls/twips.h"

namespace kalimora {

namespace {
constexpr int kDefaultColumnTwips = 1200;
constexpr int kRowHeightPixels = 18;

// A header whose thickness the grid sets itself. The table asks its headers
// for a size hint at every layout, and Qt's lays out the text of up to 200
// sections to find a thickness that the fixed one then overrides: most of
// the time of showing five refilled layer grids.
class FixedThicknessHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

    QSize sizeHint() const override {
        if (orientation() == Qt::Vertical && minimumWidth() == maximumWidth()) return {minimumWidth(), length()};
        if (orientation() == Qt::Horizontal && minimumHeight() == maximumHeight()) return {length(), minimumHeight()};
        return QHeaderView::sizeHint();
    }
};

// A selected cell keeps its value's colour under a tint of the highlight,
// instead of the highlight hiding it.
class TintedSelectionDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, plain, index);
        if (option.state & QStyle::State_Selected) {
            QColor tint = option.palette.color(QPalette::Highlight);
            tint.setAlpha(90);
            painter->fillRect(option.rect, tint);
        }
    }

protected:
    // A number's text (digits, '.' and '-') is drawn without the font's
    // shaping rules, which change nothing in such a text and take most of
    // the time of drawing a cell.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (IsNumberText(option->text)) {
            option->font.setStyleStrategy(QFont::StyleStrategy(option->font.styleStrategy() | QFont::PreferNoShaping));
        }
    }

private:
    static bool IsNumberText(const QString& text) {
        if (text.isEmpty()) return false;
        for (const QChar ch : text) {
            if ((ch < u'0' || ch > u'9') && ch != u'.' && ch != u'-') return false;
        }
        return true;
    }
};

}  // namespace

FlexGrid::FlexGrid(const MenuTexts& menu, QWidget* parent)
    : QTableView(parent), textWidths_(font()), model_(new FlexGridModel(this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setItemDelegate(new TintedSelectionDelegate(this));
    setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the grid for the next control; the arrow keys move inside.
    setTabKeyNavigation(false);
    // The corner cell belongs to the header row: a click on it is a click on
    // row 0 (and, as in any table view, selects everything).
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

    setHorizontalHeader(new FixedThicknessHeader(Qt::Horizontal, this));
    setVerticalHeader(new FixedThicknessHeader(Qt::Vertical, this));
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

    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = currentIndex();
        keptCurrentRow_ = current.isValid() ? current.row() : -1;
        keptCurrentCol_ = current.isValid() ? current.column() : -1;
    });
    // A reset ends every refill: the columns are sized to what it wrote.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        widestStale_ = true;
        ApplyColumnWidths();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        const QModelIndex kept = model_->index(keptCurrentRow_, keptCurrentCol_);
        if (!kept.isValid() || isColumnHidden(kept.column())) return;
        // Back on the cell it was on, without scrolling the view to it.
        const bool scroll = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(kept, QItemSelectionModel::NoUpdate);
        setAutoScroll(scroll);
    });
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

    CopyAction = new QAction(menu.copy, this);
    CopyAction->setShortcut(QKeySequence::Copy);
    SelectAllAction = new QAction(menu.selectAll, this);
    SelectAllAction->setShortcut(QKeySequence::SelectAll);
    for (QAction* action : {CopyAction, SelectAllAction}) {
        // Only while this grid (or one of its headers) has the focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
    }
    connect(CopyAction, &QAction::triggered, this, &FlexGrid::CopySelection);
    connect(SelectAllAction, &QAction::triggered, this, &QAbstractItemView::selectAll);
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
    colWidths_.resize(GridIndex(std::max(cols, 0)), kDefaultWidth);
    model_->Resize(model_->Rows(), cols);
    col_ = std::min(col_, std::max(0, cols - 1));
}

// The room a cell leaves beside its text.
int FlexGrid::CellPadding() const { return 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 6; }

// What a seven-decimal value needs, with the cell's margins.
int FlexGrid::ValueWidth() { return textWidths_.Of("-0.0000000") + CellPadding(); }

// The room a value column takes: its base width, but never less than a
// seven-decimal value needs nor less than its widest text.
int FlexGrid::NeededWidth(int col) const {
    const auto at = GridIndex(col);
    const int base = at < colWidths_.size() ? colWidths_[at] : kDefaultWidth;
    const int widest = at < widestText_.size() ? widestText_[at] : 0;  // not measured yet
    return std::max({base == kDefaultWidth ? horizontalHeader()->defaultSectionSize() : base, valueWidth_,
                     widest > 0 ? widest + padding_ : 0});
}

// One pass over the texts the refresh wrote, measuring a few of them.
void FlexGrid::MeasureWidestTexts() {
    const int fixed = model_->FixedCols();
    const int shown = model_->ShownCols();
    std::vector<TextWidths::Widest> widest(GridIndex(std::max(shown - fixed, 0)));
    model_->VisitValueTexts(
        [&](int col, std::string_view text) { widest[GridIndex(col - fixed)].Add(text, textWidths_); });
    widestText_.assign(colWidths_.size(), 0);
    for (std::size_t k = 0; k < widest.size(); ++k) {
        widestText_[k + GridIndex(fixed)] = widest[k].Width(textWidths_);
    }
    widestStale_ = false;
}

// A model reset makes the header forget its section sizes; the widths set
// through SetColWidth belong to the grid and are laid on again, and each
// value column is made as wide as its widest text.
//
// The widths were planned for a narrower Japanese font than most systems
// have, so no column is made narrower than a seven-decimal value needs, nor
// the header column narrower than its largest row number: nothing is clipped.
// While the grid is being refilled, this waits for the refill to end.
void FlexGrid::ApplyColumnWidths() {
    if (model_->Deferred()) {
        widthsPending_ = true;
        return;
    }
    widthsPending_ = false;
    if (widestStale_) MeasureWidestTexts();
    const QFontMetrics metrics(font());
    padding_ = CellPadding();
    valueWidth_ = ValueWidth();
    const int numberWidth =
        metrics.horizontalAdvance(QString(QString::number(std::max(Rows() - 1, 1)).size(), u'0')) + padding_;
    horizontalHeader()->setMinimumSectionSize(valueWidth_);
    // Setting the default size, even to the one it has, makes every section
    // that size for a moment, and the grid draws itself again: only when it
    // changes.
    const int defaultSize = std::max(TwipsToPixels(kDefaultColumnTwips), valueWidth_);
    if (horizontalHeader()->defaultSectionSize() != defaultSize) horizontalHeader()->setDefaultSectionSize(defaultSize);

    const int fixed = model_->FixedCols();
    const int shown = std::min(model_->ShownCols(), static_cast<int>(colWidths_.size()));
    for (int c = 0; c < fixed && c < static_cast<int>(colWidths_.size()); ++c) {
        const int width = colWidths_[GridIndex(c)];
        const int wanted = width == kDefaultWidth ? TwipsToPixels(kDefaultColumnTwips) : width;
        verticalHeader()->setFixedWidth(std::max(wanted, numberWidth));
    }
    QHeaderView* header = horizontalHeader();
    for (int c = fixed; c < shown; ++c) {
        if (c == keepLastCol_) continue;  // FillLastKeptColumn sizes it, without a narrower moment first
        const int width = NeededWidth(c);
        if (header->sectionSize(c - fixed) != width) header->resizeSection(c - fixed, width);
    }
    if (keepLastCol_ >= 0) FitShownColumns();
}

void FlexGrid::KeepColumnsInView(int lastCol) {
    keepLastCol_ = std::max(lastCol, -1);
    model_->SetLastShownCol(keepLastCol_);
    ApplyColumnWidths();
}

// The grid widens (within its parent) to show the kept columns beside a
// vertical scroll bar; the last of them then fills whatever room is left.
int FlexGrid::KeptColumnsWidth() const {
    if (keepLastCol_ < 0) return width();
    int columns = 0;
    for (int c = model_->FixedCols(); c < model_->ShownCols(); ++c) columns += NeededWidth(c);
    int around = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    if (!verticalHeader()->isHidden()) around += verticalHeader()->width();
    return around + columns;
}

void FlexGrid::FitShownColumns() {
    const int needed = KeptColumnsWidth();
    if (needed > width()) {
        // Wider to the right, and to the left too where the frame has no
        // more room on the right.
        QRect place(pos(), QSize(needed, height()));
        if (const QWidget* parent = parentWidget()) {
            const QRect inside = parent->contentsRect().adjusted(1, 0, -1, 0);
            place.setWidth(std::min(needed, inside.width()));
            place.moveLeft(std::clamp(x(), inside.left(), inside.right() + 1 - place.width()));
        }
        setGeometry(place);
    }
    horizontalHeader()->setMinimumSectionSize(8);
    FillLastKeptColumn();
}

// The last kept column takes the view's whole width beside the others, so
// that nothing lies past it to scroll to; only a text wider than that room
// makes it wider still, and the grid scroll sideways, rather than cut.
void FlexGrid::FillLastKeptColumn() {
    QHeaderView* header = horizontalHeader();
    const int section = keepLastCol_ - model_->FixedCols();
    if (section < 0 || section >= header->count()) return;
    int others = 0;
    for (int s = 0; s < section; ++s) others += header->sectionSize(s);
    const int size = std::max(viewport()->width() - others, NeededWidth(keepLastCol_));
    if (header->sectionSize(section) != size) header->resizeSection(section, size);
}

// Called whenever the scroll bars come or go and the view changes its size.
void FlexGrid::updateGeometries() {
    QTableView::updateGeometries();
    if (keepLastCol_ < 0 || fitting_) return;
    fitting_ = true;
    FillLastKeptColumn();
    fitting_ = false;
}

void FlexGrid::SetToolTipSource(ToolTipSource source) { model_->SetToolTipSource(std::move(source)); }

void FlexGrid::SetValueSource(ValueSource source) { values_ = std::move(source); }

std::string FlexGrid::SelectionText() const {
    const QItemSelection selection = selectionModel()->selection();
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        left = std::min(left, range.left());
        bottom = std::max(bottom, range.bottom());
        right = std::max(right, range.right());
    }
    if (bottom < 0) return {};

    // One flag per cell of the bounding rectangle: ranges may overlap.
    const auto width = GridIndex(right - left + 1);
    std::vector<char> selected(GridIndex(bottom - top + 1) * width, 0);
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            char* line = selected.data() + GridIndex(r - top) * width;
            std::fill(line + (range.left() - left), line + (range.right() - left + 1), 1);
        }
    }
    std::vector<int> columns;
    for (int c = left; c <= right; ++c) {
        if (!isColumnHidden(c)) columns.push_back(c);
    }

    const int fixedRows = model_->FixedRows(), fixedCols = model_->FixedCols();
    std::string text;
    text.reserve(GridIndex(bottom - top + 1) * (columns.size() * 12 + 1));
    char buffer[32];
    for (int r = top; r <= bottom; ++r) {
        if (isRowHidden(r)) continue;
        const char* line = selected.data() + GridIndex(r - top) * width;
        bool first = true;
        for (int c : columns) {
            if (!first) text += '\t';
            first = false;
            if (!line[c - left]) continue;
            const int row = r + fixedRows, col = c + fixedCols;
            if (const std::optional<double> value = values_ ? values_(row, col) : std::nullopt) {
                // Shortest round trip: the text reads back as this very double.
                const auto written = std::to_chars(buffer, buffer + sizeof buffer, *value);
                text.append(buffer, written.ptr);
            } else {
                text += model_->TextView(row, col);
            }
        }
        text += '\n';
    }
    return text;
}

void FlexGrid::CopySelection() {
    const std::string text = SelectionText();
    if (text.empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void FlexGrid::keyPressEvent(QKeyEvent* event) {
    // Space is a click on the current cell.
    if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            row_ = current.row() + model_->FixedRows();
            col_ = current.column() + model_->FixedCols();
            emit Click();
        }
        event->accept();
        return;
    }
    // Ctrl+C normally reaches CopyAction as a shortcut; should it come as a
    // key press, the view's own copy would take the current cell's text only.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void FlexGrid::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    CopyAction->setEnabled(selectionModel()->hasSelection());
    menu.addAction(CopyAction);
    menu.addAction(SelectAllAction);
    menu.exec(event->globalPos());
    CopyAction->setEnabled(true);
    event->accept();
}

void FlexGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        textWidths_.SetFont(font());
        widestStale_ = true;
        ApplyColumnWidths();
    }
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
    colWidths_[GridIndex(col)] = TwipsToPixels(twips);
    ApplyColumnWidths();
}

int FlexGrid::ColWidthPixels(int col) const {
    if (col < model_->FixedCols()) return verticalHeader()->width();
    return horizontalHeader()->sectionSize(col - model_->FixedCols());
}

void FlexGrid::SetColAlignment(int col, Qt::Alignment alignment) { model_->SetAlignment(col, alignment); }
Qt::Alignment FlexGrid::ColAlignment(int col) const { return model_->Alignment(col); }

int FlexGrid::Row() const { return row_; }
int FlexGrid::Col() const { return col_; }
void FlexGrid::SetRow(int row) { row_ = row; }
void FlexGrid::SetCol(int col) { col_ = col; }
void FlexGrid::SetCell(int row, int col, std::string_view text) {
    model_->SetText(row, col, text);
    // A write to a shown grid widens its column at once when the text needs
    // it (a narrower text waits for the next refresh to narrow it). A refill
    // of a hidden grid sizes the columns once, when it is shown.
    if (model_->Deferred() || widestStale_ || row < model_->FixedRows() || col < model_->FixedCols() ||
        col >= model_->ShownCols() || col >= static_cast<int>(widestText_.size()))
        return;
    const int width = textWidths_.Of(text);
    int& widest = widestText_[GridIndex(col)];
    if (width <= widest) return;
    widest = width;
    ApplyColumnWidths();
}
void FlexGrid::SetCellBackColor(int row, int col, CellColor color) { model_->SetColor(row, col, color); }

QString FlexGrid::TextAt(int row, int col) const { return model_->Text(row, col); }
CellColor FlexGrid::BackColorAt(int row, int col) const { return model_->Color(row, col); }

void FlexGrid::setVisible(bool visible) {
    // A hidden grid is being refilled: let the writes go to the storage only.
    if (!visible) model_->SetDeferred(true);
    hiding_ = !visible;
    QTableView::setVisible(visible);
    hiding_ = false;
    if (visible && !refilling_) {
        model_->SetDeferred(false);  // a pending refill resets the model, which sizes the columns
        if (widthsPending_) ApplyColumnWidths();
    }
}

void FlexGrid::BeginRefill() {
    refilling_ = true;
    model_->SetDeferred(true);
}

void FlexGrid::EndRefill() {
    refilling_ = false;
    if (isHidden()) return;  // still hidden: showing it brings the view up to date
    if (model_->EndDeferralInPlace()) {
        if (widthsPending_) ApplyColumnWidths();  // the reset has sized the columns
        return;
    }
    // Only cells changed: the grid ends as a reset would have left it, with
    // the selection gone, the current cell kept and the columns sized to
    // what the refill wrote.
    selectionModel()->clearSelection();
    widestStale_ = true;
    ApplyColumnWidths();
}

// Hiding the focused grid for a refill asks it to pass the focus on; it keeps
// it instead (and its current cell), since it is shown again at once.
bool FlexGrid::focusNextPrevChild(bool next) {
    if (hiding_) return true;
    return QTableView::focusNextPrevChild(next);
}

}  // namespace kalimora
