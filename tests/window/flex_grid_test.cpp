/*
 * Checks the grid control from three sides: its own getters, the Qt model and headers behind the
 * view, and the pixels it paints. Grid coordinates count the fixed row and column while model
 * indexes do not, so with one of each the grid cell (r, c) is model index (r - 1, c - 1); most
 * tests convert between the two. Refills are made either by hiding, writing and showing or between
 * BeginRefill and EndRefill, with signal spies attached around them to count what the view is
 * told. Tests of keys and focus first show the grid and make its window active. One further test
 * measures the width helper without a grid.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "window/cell_presentation.h"
#include "window/controls/flex_grid.h"
#include "window/controls/text_widths.h"
#include "window/texts.h"

using namespace kalimora;

namespace {

// The captions the program's pages pass in.
const FlexGrid::MenuTexts kMenu{QString::fromUtf8(texts::kCopyItem), QString::fromUtf8(texts::kSelectAllItem)};

// What the view shows for grid cell (row, col): an item for a scrolling cell,
// a header label for a cell of the fixed row or column.
QVariant Shown(const FlexGrid& grid, int row, int col, int role = Qt::DisplayRole) {
    const QAbstractItemModel* model = grid.model();
    const int fixedRows = grid.FixedRows(), fixedCols = grid.FixedCols();
    if (row < fixedRows && col < fixedCols) return {};  // the corner is not shown
    // Header sections are numbered without the fixed cells: grid cell (0, 3) is horizontal section
    // 2 and (4, 0) is vertical section 3.
    if (row < fixedRows) return model->headerData(col - fixedCols, Qt::Horizontal, role);
    if (col < fixedCols) return model->headerData(row - fixedRows, Qt::Vertical, role);
    // With one fixed row and column, grid cell (2, 3) is the item at model index (1, 2).
    return model->data(model->index(row - fixedRows, col - fixedCols), role);
}

QString ShownText(const FlexGrid& grid, int row, int col) { return Shown(grid, row, col).toString(); }

// The alignment that the default delegate paints an item with.
class ProbeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::initStyleOption;
};

// Reads the alignment after the delegate has applied its defaults, so a column for which none was
// set gives a usable answer too. Valid for scrolling cells; a header cell would turn into an
// invalid index.
Qt::Alignment PaintedAlignment(const FlexGrid& grid, int row, int col) {
    ProbeDelegate delegate;
    QStyleOptionViewItem option;
    delegate.initStyleOption(&option, grid.model()->index(row - grid.FixedRows(), col - grid.FixedCols()));
    return option.displayAlignment;
}

// A text for each cell; every third one is longer than the 12 bytes that are
// stored inline, and two of them are Japanese.
std::string CellText(int row, int col) {
    // The Japanese prefix and its blank take 19 bytes in UTF-8, well past the inline limit. Cell
    // (1, 2) gets such a text, while (1, 1) gets the three bytes 1:1.
    if ((row + col) % 3 == 0) return "長いテキスト " + std::to_string(row) + ":" + std::to_string(col);
    return std::to_string(row) + ":" + std::to_string(col);
}
// The colour encodes the cell's own position, so a cell that ends up in the wrong place after a
// resize is noticed. Row and column plus 1 must fit into a byte.
CellColor CellColorOf(int row, int col) { return MakeCellColor(row + 1, col + 1, 7); }

// Starts at 0, so the header cells and the corner are written as well.
void Fill(FlexGrid& grid) {
    for (int r = 0; r < grid.Rows(); ++r)
        for (int c = 0; c < grid.Cols(); ++c) {
            grid.SetCell(r, c, CellText(r, c));
            grid.SetCellBackColor(r, c, CellColorOf(r, c));
        }
}

// What a cell needs to show text whole: the text in the grid's font and the
// delegate's margin on either side.
int NeededForText(const FlexGrid& grid, const QString& text) {
    // The style's frame margin plus one pixel, on both sides: a metric of 2 would give 2 * (2 + 1)
    // = 6 pixels.
    const int margin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    // Rounded up, since losing a fraction of a pixel would already clip the text.
    return static_cast<int>(std::ceil(QFontMetricsF(grid.font()).horizontalAdvance(text))) + margin;
}
int NeededForValue(const FlexGrid& grid, double value) {
    return NeededForText(grid, QString::fromStdString(FormatValue(value)));
}

// Waits until the window is on screen, because cell rectangles, header geometry and focus depend
// on that.
void ShowTopLevel(FlexGrid& grid, QSize size = {600, 400}) {
    grid.resize(size);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
}

}  // namespace

class FlexGridTest : public QObject {
    Q_OBJECT

private slots:
    void sizesCountTheFixedRowAndColumn_data();
    void sizesCountTheFixedRowAndColumn();
    void fixedRowAndColumnCanBeSwitchedOff();
    void resizeKeepsTheCellsInside_data();
    void resizeKeepsTheCellsInside();
    void cellWritesGoWhereTheyAreAddressed();
    void backgroundColour_data();
    void backgroundColour();
    void columnAlignment_data();
    void columnAlignment();
    void columnWidthsSurviveAModelReset_data();
    void columnWidthsSurviveAModelReset();
    void clickReportsTheRow_data();
    void clickReportsTheRow();
    void visibleWritesNotifyTheirCell();
    void hiddenRefillResetsOnceWhenShown_data();
    void hiddenRefillResetsOnceWhenShown();
    void emptiedGridRefillsWithHeaders();
    void holdsAFullDataGrid();
    void refillKeepsTheKeyboardFocus();
    void copiedText_data();
    void copiedText();
    void copyReachesTheClipboardByKeyAndMenu();
    void arrowKeysMoveAndShiftArrowsSelect();
    void spaceIsAClickOnTheCurrentCell();
    void refillKeepsTheCurrentCell();
    void keptColumnsStayInViewAndOutOfReach();
    void keptColumnGrowsToAWideTextAndScrolls();
    void widestTextOfAColumn_data();
    void widestTextOfAColumn();
    void columnsFollowTheWidestTextOfEachRefresh();
    void toolTipsAreBuiltOnlyWhenAskedFor();
    void refillInPlaceEndsAsAHiddenRefill_data();
    void refillInPlaceEndsAsAHiddenRefill();
    void refillInPlaceLeavesTheColumnsAlone();
    void numberCellsLookAsTheStyleDrawsThem();
};

void FlexGridTest::sizesCountTheFixedRowAndColumn_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("header cell only") << 1 << 1;
    QTest::newRow("header row only") << 1 << 4;
    QTest::newRow("header column only") << 5 << 1;
    QTest::newRow("one value") << 2 << 2;
    // Sizes include the header row and column, so 8 x 4 weights need 9 x 5 cells.
    QTest::newRow("weights 8 x 4") << 9 << 5;
}

void FlexGridTest::sizesCountTheFixedRowAndColumn() {
    QFETCH(int, rows);
    QFETCH(int, cols);
    // Nothing sets the fixed row and column here: a new grid starts with one of each, as the
    // comparisons below expect.
    FlexGrid grid(kMenu);
    grid.SetRows(rows);
    grid.SetCols(cols);
    QCOMPARE(grid.Rows(), rows);
    QCOMPARE(grid.Cols(), cols);
    QCOMPARE(grid.FixedRows(), 1);
    QCOMPARE(grid.FixedCols(), 1);
    // An empty grid has no header row to subtract, so the count stops at 0 instead of going to -1.
    QCOMPARE(grid.model()->rowCount(), std::max(rows - 1, 0));
    QCOMPARE(grid.model()->columnCount(), std::max(cols - 1, 0));
    QCOMPARE(grid.verticalHeader()->count(), std::max(rows - 1, 0));
    QCOMPARE(grid.horizontalHeader()->count(), std::max(cols - 1, 0));

    Fill(grid);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // The corner belongs to neither header, so Shown has nothing to give for it.
            if (r == 0 && c == 0) continue;
            QCOMPARE(ShownText(grid, r, c), QString::fromStdString(CellText(r, c)));
            QCOMPARE(grid.TextAt(r, c), QString::fromStdString(CellText(r, c)));
        }
}

void FlexGridTest::fixedRowAndColumnCanBeSwitchedOff() {
    FlexGrid grid(kMenu);
    grid.SetRows(3);
    grid.SetCols(4);
    Fill(grid);

    // Turning the fixed row off moves no text. The stored cells stay where they are, and what used
    // to be header labels become items.
    grid.SetFixedRows(0);
    QCOMPARE(grid.model()->rowCount(), 3);
    // isHidden is asked instead of isVisible, because the grid was never shown and isVisible would
    // be false for any child of it.
    QVERIFY(grid.horizontalHeader()->isHidden());
    QCOMPARE(ShownText(grid, 0, 2), QString::fromStdString(CellText(0, 2)));  // row 0 is now an item

    grid.SetFixedCols(0);
    QCOMPARE(grid.model()->columnCount(), 4);
    QVERIFY(grid.verticalHeader()->isHidden());
    // With neither a fixed row nor a fixed column, grid and model coordinates are the same, so
    // even the corner's text is reachable as an item.
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QString::fromStdString(CellText(0, 0)));

    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    QVERIFY(!grid.horizontalHeader()->isHidden());
    QVERIFY(!grid.verticalHeader()->isHidden());
    QCOMPARE(grid.model()->rowCount(), 2);
    QCOMPARE(grid.model()->columnCount(), 3);
    // Section 1 is grid column 2 again, and its text has come through both switches.
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QString::fromStdString(CellText(0, 2)));
    QCOMPARE(grid.model()->headerData(1, Qt::Vertical).toString(), QString::fromStdString(CellText(2, 0)));
}

void FlexGridTest::resizeKeepsTheCellsInside_data() {
    // Each step is columns x rows, written as SetRows then SetCols, so a step
    // that changes only the rows takes the rows-only path of the storage.
    QTest::addColumn<QList<QSize>>("steps");
    // QSize puts the columns first: {4, 8} means 8 rows by 4 columns, starting from 5 rows by 4
    // columns.
    QTest::newRow("rows grow") << QList<QSize>{{4, 8}};
    QTest::newRow("rows shrink, grow back") << QList<QSize>{{4, 3}, {4, 5}};
    QTest::newRow("columns grow") << QList<QSize>{{7, 5}};
    QTest::newRow("columns shrink, grow back") << QList<QSize>{{2, 5}, {4, 5}};
    QTest::newRow("both shrink, both grow") << QList<QSize>{{3, 2}, {6, 6}};
    QTest::newRow("rows grow, columns shrink") << QList<QSize>{{3, 7}};
    // After a step to 0 x 0 nothing may survive, so the whole refilled grid has to be blank.
    QTest::newRow("emptied, refilled") << QList<QSize>{{0, 0}, {4, 5}};
}

void FlexGridTest::resizeKeepsTheCellsInside() {
    QFETCH(QList<QSize>, steps);
    FlexGrid grid(kMenu);
    grid.SetRows(5);
    grid.SetCols(4);
    Fill(grid);
    // Overwrite a long text with a short one and the other way round: only the
    // newest text may survive a resize.
    grid.SetCell(0, 0, "short");
    grid.SetCell(1, 1, "またしても長いテキストです");

    // A cell is kept only if it was inside the grid at every step, so the smallest size passed
    // through decides. With 3 and then 5 rows, min(5, 3, 5) = 3, and rows 3 and 4 must come back
    // empty.
    int keepRows = 5, keepCols = 4;
    for (const QSize& step : steps) {
        grid.SetRows(step.height());
        grid.SetCols(step.width());
        keepRows = std::min(keepRows, step.height());
        keepCols = std::min(keepCols, step.width());
    }
    QCOMPARE(grid.Rows(), steps.back().height());
    QCOMPARE(grid.Cols(), steps.back().width());

    for (int r = 0; r < grid.Rows(); ++r)
        for (int c = 0; c < grid.Cols(); ++c) {
            const bool kept = r < keepRows && c < keepCols;
            QString expected;
            if (kept) {
                // These two cells were overwritten after the fill, so they hold the newer texts
                // and not those of CellText.
                expected = r == 0 && c == 0   ? QStringLiteral("short")
                           : r == 1 && c == 1 ? QStringLiteral("またしても長いテキストです")
                                              : QString::fromStdString(CellText(r, c));
            }
            QVERIFY2(grid.TextAt(r, c) == expected,
                     qPrintable(QStringLiteral("cell %1,%2: '%3'").arg(r).arg(c).arg(grid.TextAt(r, c))));
            // Colours are bound by the same rule as texts: a cell that was cut off and came back
            // has none.
            QCOMPARE(grid.BackColorAt(r, c), kept ? CellColorOf(r, c) : kNoCellColor);
            // Header cells are left out here; the item view shows only cells past the fixed row
            // and column.
            if (r > 0 && c > 0) QCOMPARE(ShownText(grid, r, c), expected);
        }
}

void FlexGridTest::cellWritesGoWhereTheyAreAddressed() {
    FlexGrid grid(kMenu);
    grid.SetRows(4);
    grid.SetCols(4);

    // Text and colour are written to one cell and read back both from the grid and through the
    // model, which have to agree.
    grid.SetCell(2, 3, "0.5000000");
    grid.SetCellBackColor(2, 3, MakeCellColor(255, 221, 221));
    QCOMPARE(grid.TextAt(2, 3), QStringLiteral("0.5000000"));
    QCOMPARE(grid.BackColorAt(2, 3), MakeCellColor(255, 221, 221));
    QCOMPARE(ShownText(grid, 2, 3), QStringLiteral("0.5000000"));
    grid.SetCell(2, 1, "left");
    QCOMPARE(grid.TextAt(2, 1), QStringLiteral("left"));
    // The write to column 1 of the same row must not have touched column 3.
    QCOMPARE(grid.TextAt(2, 3), QStringLiteral("0.5000000"));

    // Writes leave the current cell, the one a click or Space acts on, where
    // it was.
    grid.SetRow(1);
    // Sets the current cell apart from the cells written next, so that a write that moved it would
    // show.
    grid.SetCol(2);
    grid.SetCell(3, 0, "x");
    grid.SetCellBackColor(3, 1, MakeCellColor(170, 170, 255));
    QCOMPARE(grid.Row(), 1);
    QCOMPARE(grid.Col(), 2);
    QCOMPARE(grid.BackColorAt(3, 1), MakeCellColor(170, 170, 255));
    QCOMPARE(grid.TextAt(3, 1), QString());  // a colour write leaves the text alone

    // Header cells are addressed the same way and show as header labels.
    grid.SetCell(0, 2, "2");
    grid.SetCell(3, 0, "3");
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("2"));
    QCOMPARE(grid.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));

    // Cells outside the grid are not there to write.
    for (const auto& [row, col] : {std::pair{4, 0}, std::pair{0, 4}, std::pair{-1, 1}, std::pair{1, -1}}) {
        // 4 is one past the last row or column, and -1 lies before the first. Writes there must be
        // dropped, and reads give an empty text.
        grid.SetCell(row, col, "outside");
        grid.SetCellBackColor(row, col, MakeCellColor(1, 2, 3));
        QCOMPARE(grid.TextAt(row, col), QString());
    }
    // An out-of-range write could land on a neighbour instead: in row-by-row storage with four
    // columns, (0, 4) is where (1, 0) lies. Hence the search through the whole grid.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) QVERIFY(grid.TextAt(r, c) != QStringLiteral("outside"));
}

void FlexGridTest::backgroundColour_data() {
    QTest::addColumn<CellColor>("color");
    QTest::addColumn<bool>("hasBrush");
    // No colour is a state of its own, and the view then gets no brush at all. White is a real
    // colour and does get one.
    QTest::newRow("no colour") << kNoCellColor << false;
    QTest::newRow("lightest red") << MakeCellColor(255, 238, 238) << true;
    QTest::newRow("white") << MakeCellColor(255, 255, 255) << true;
    QTest::newRow("nearly black") << MakeCellColor(0, 0, 1) << true;
    QTest::newRow("pure red") << MakeCellColor(255, 0, 0) << true;
}

void FlexGridTest::backgroundColour() {
    QFETCH(CellColor, color);
    QFETCH(bool, hasBrush);
    FlexGrid grid(kMenu);
    grid.SetRows(3);
    grid.SetCols(3);
    // Written over an earlier colour, so that 0 has to take the colour away.
    grid.SetCellBackColor(1, 2, MakeCellColor(170, 170, 255));
    grid.SetCellBackColor(1, 2, color);

    const QVariant background = Shown(grid, 1, 2, Qt::BackgroundRole);
    QCOMPARE(background.isValid(), hasBrush);
    if (hasBrush) {
        const QColor shown = background.value<QBrush>().color();
        // Takes the packed colour apart as red, green and blue from the high byte down. Nothing
        // may stand above red, since the first shift is not masked.
        QCOMPARE(shown, QColor(static_cast<int>(color >> 16), static_cast<int>((color >> 8) & 0xFF),
                               static_cast<int>(color & 0xFF)));
        QCOMPARE(background.value<QBrush>().style(), Qt::SolidPattern);
    }
    QCOMPARE(grid.BackColorAt(1, 2), color);
    QVERIFY(!Shown(grid, 2, 2, Qt::BackgroundRole).isValid());  // a cell never written has none
}

void FlexGridTest::columnAlignment_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<Qt::Alignment>("alignment");
    // Without a set call the column has to answer with left and vertically centred, both from the
    // getter and in painting.
    QTest::newRow("never set") << false << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("centred") << true << Qt::Alignment(Qt::AlignCenter);
    QTest::newRow("right") << true << Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter);
}

void FlexGridTest::columnAlignment() {
    QFETCH(bool, set);
    QFETCH(Qt::Alignment, alignment);
    FlexGrid grid(kMenu);
    grid.SetRows(4);
    grid.SetCols(4);
    Fill(grid);
    if (set) {
        // Column 0 is set as well because it governs the header column, which is checked further
        // down.
        grid.SetColAlignment(0, alignment);
        grid.SetColAlignment(2, alignment);
    }
    QCOMPARE(grid.ColAlignment(2), alignment);
    QCOMPARE(PaintedAlignment(grid, 3, 2), alignment);
    QCOMPARE(PaintedAlignment(grid, 3, 1),
             Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));  // other columns keep theirs
    // The header column (row numbers) follows column 0; the header row is always centred.
    QCOMPARE(Qt::Alignment(Shown(grid, 2, 0, Qt::TextAlignmentRole).toInt()), alignment);
    // Column 2's alignment applies to its items and not to its caption, whatever was set.
    QCOMPARE(Qt::Alignment(Shown(grid, 0, 2, Qt::TextAlignmentRole).toInt()), Qt::Alignment(Qt::AlignCenter));
}

void FlexGridTest::columnWidthsSurviveAModelReset_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("rows change while shown") << "rows";
    QTest::newRow("rows change while hidden") << "hidden rows";
    QTest::newRow("columns grow") << "columns";
    QTest::newRow("font change") << "font";
}

void FlexGridTest::columnWidthsSurviveAModelReset() {
    QFETCH(QString, change);
    FlexGrid grid(kMenu);
    grid.SetRows(5);
    grid.SetCols(4);
    ShowTopLevel(grid);
    // Fifteen twips make a pixel here: 500 / 15 is 33 after dropping the fraction, and 3000 / 15
    // is 200.
    grid.SetColWidth(0, 500);
    grid.SetColWidth(1, 3000);
    grid.SetColWidth(2, 500);   // narrower than a value needs
    grid.SetColWidth(9, 3000);  // no such column: ignored

    const auto valueNeeds = [&grid] {
        // A value rounded to seven decimals with a minus sign is the least a value column must
        // hold. The font is read on each call, so after a font change the same check asks for more
        // room.
        return QFontMetrics(grid.font()).horizontalAdvance(QStringLiteral("-0.0000000"));
    };
    // Run before and after the change, so that the change is the one thing that could make a width
    // differ.
    const auto check = [&] {
        QCOMPARE(grid.ColWidthPixels(0), 33);   // 500 twips
        QCOMPARE(grid.ColWidthPixels(1), 200);  // 3000 twips
        QVERIFY2(grid.ColWidthPixels(2) >= valueNeeds(), qPrintable(QString::number(grid.ColWidthPixels(2))));
        QVERIFY(grid.ColWidthPixels(3) >= valueNeeds());        // never set: the default, but not too narrow either
        // The view's column 0 is grid column 1, because the fixed column is drawn by the vertical
        // header.
        QCOMPARE(grid.columnWidth(0), grid.ColWidthPixels(1));  // what the view lays out
    };
    check();

    if (change == "rows") {
        grid.SetRows(9);
    } else if (change == "hidden rows") {
        // While hidden, the new row count reaches the view only on showing, which is a different
        // path from a change in plain sight.
        grid.setVisible(false);
        grid.SetRows(9);
        grid.setVisible(true);
    } else if (change == "columns") {
        grid.SetCols(6);
        // Columns 4 and 5 are new and had no width set, so they get the default, widened to hold a
        // value.
        QVERIFY(grid.ColWidthPixels(5) >= valueNeeds());
    } else {
        QFont bigger = grid.font();
        // Six points more make the value text wider. The widths in twips stay 33 and 200 pixels,
        // while columns 2 and 3 have to grow.
        bigger.setPointSize(bigger.pointSize() + 6);
        grid.setFont(bigger);
    }
    check();
}

void FlexGridTest::clickReportsTheRow_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::newRow("first value cell") << "cell" << 1 << 1;
    QTest::newRow("inner cell") << "cell" << 3 << 2;
    QTest::newRow("last cell") << "cell" << 5 << 3;
    QTest::newRow("header row") << "header row" << 0 << 2;
    QTest::newRow("header column") << "header column" << 4 << 0;
    QTest::newRow("corner") << "corner" << 0 << 0;
}

void FlexGridTest::clickReportsTheRow() {
    QFETCH(QString, where);
    QFETCH(int, row);
    QFETCH(int, col);
    FlexGrid grid(kMenu);
    grid.SetRows(6);
    grid.SetCols(4);
    Fill(grid);
    ShowTopLevel(grid);
    // Cell (2, 1) is not a target of any row of the table, so a click that left the current cell
    // alone would fail.
    grid.SetRow(2);
    grid.SetCol(1);

    int rowInHandler = -1;
    // Reads the row inside the handler: the grid must have moved its current cell before it raises
    // Click.
    connect(&grid, &FlexGrid::Click, &grid, [&] { rowInHandler = grid.Row(); });
    QSignalSpy clicks(&grid, &FlexGrid::Click);

    if (where == "corner") {
        // QTableView draws the corner as a button of its own, neither an item nor a header
        // section, so it is found by its type.
        auto* corner = grid.findChild<QAbstractButton*>();
        QVERIFY(corner != nullptr && corner->isVisible());
        QTest::mouseClick(corner, Qt::LeftButton);
    } else if (where == "cell") {
        // visualRect is in the viewport's coordinates, so the click is sent to the viewport too.
        const QRect cell = grid.visualRect(grid.model()->index(row - 1, col - 1));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        QHeaderView* header = where == "header row" ? grid.horizontalHeader() : grid.verticalHeader();
        const int section = where == "header row" ? col - 1 : row - 1;
        // Aims at the middle of the section, away from its edges, where a press could start a
        // resize instead of a click.
        const int along = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        // The offset along the header is x for the header row and y for the header column; the
        // other coordinate is half the header's thickness.
        const QPoint at = header->orientation() == Qt::Horizontal ? QPoint(along, header->height() / 2)
                                                                  : QPoint(header->width() / 2, along);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // Exactly one Click, so a press that is reported by both a header and the view would be
    // caught.
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(rowInHandler, row);
    QCOMPARE(grid.Row(), row);
    QCOMPARE(grid.Col(), col);
}

void FlexGridTest::visibleWritesNotifyTheirCell() {
    FlexGrid grid(kMenu);
    grid.SetRows(5);
    grid.SetCols(5);
    ShowTopLevel(grid);
    // Attached after the grid was sized and shown, so the counts cover the writes below and
    // nothing of the setup.
    QSignalSpy data(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy headers(grid.model(), &QAbstractItemModel::headerDataChanged);
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);

    grid.SetCell(2, 3, "1.0000000");
    grid.SetCellBackColor(2, 3, MakeCellColor(255, 153, 153));
    // The text and the colour are two writes, and on a visible grid each is reported at once.
    QCOMPARE(data.count(), 2);
    for (const QList<QVariant>& signal : data) {
        // Both corners of the reported range are the same index: one cell is repainted, not its
        // row or the whole view.
        QCOMPARE(signal.at(0).toModelIndex(), grid.model()->index(1, 2));
        QCOMPARE(signal.at(1).toModelIndex(), grid.model()->index(1, 2));
    }

    grid.SetCell(0, 4, "4");
    grid.SetCell(3, 0, "3");
    QCOMPARE(headers.count(), 2);
    // Grid column 4 is horizontal section 3, and grid row 3 is vertical section 2.
    QCOMPARE(headers.at(0), (QList<QVariant>{QVariant::fromValue(Qt::Horizontal), 3, 3}));
    QCOMPARE(headers.at(1), (QList<QVariant>{QVariant::fromValue(Qt::Vertical), 2, 2}));
    // A reset would cost the view its selection and current cell, so single writes must not cause
    // one.
    QCOMPARE(resets.count(), 0);
}

void FlexGridTest::hiddenRefillResetsOnceWhenShown_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::newRow("same size") << 61 << 61;  // no structure change: only the writes are pending
    QTest::newRow("new size") << 81 << 71;
}

void FlexGridTest::hiddenRefillResetsOnceWhenShown() {
    QFETCH(int, rows);
    QFETCH(int, cols);
    FlexGrid grid(kMenu);
    grid.SetRows(61);
    grid.SetCols(61);
    Fill(grid);
    ShowTopLevel(grid);

    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy data(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy headers(grid.model(), &QAbstractItemModel::headerDataChanged);

    grid.setVisible(false);
    grid.SetRows(rows);
    // In the row with the same size these two calls change nothing, so the reset on showing has to
    // come from the pending writes alone.
    grid.SetCols(cols);
    int writes = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            grid.SetCell(r, c, FormatValue(-0.25 * r + c));
            grid.SetCellBackColor(r, c, ValueColor(-0.25 * r + c));
            // Text and colour count separately: 61 * 61 * 2 = 7442 for the same size and 81 * 71 *
            // 2 = 11502 for the new one.
            writes += 2;
        }
    // Alignment changes are held back like the writes and are checked after the grid is shown.
    for (int c = 1; c < cols; ++c) grid.SetColAlignment(c, Qt::AlignCenter);
    // Keeps the test meaningful if the sizes above are ever reduced.
    QVERIFY(writes > 7000);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(data.count(), 0);
    QCOMPARE(headers.count(), 0);

    grid.setVisible(true);
    // One reset stands for the thousands of writes, and no notice for a single cell or header may
    // come on top of it.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(data.count(), 0);
    QCOMPARE(headers.count(), 0);

    // The view has caught up with all of it.
    QCOMPARE(grid.verticalHeader()->count(), rows - 1);
    QCOMPARE(grid.horizontalHeader()->count(), cols - 1);
    // For 81 x 71 the last cell holds -0.25 * 80 + 70 = 50, shown as 50.0000000.
    QCOMPARE(ShownText(grid, rows - 1, cols - 1), QString::fromStdString(FormatValue(-0.25 * (rows - 1) + cols - 1)));
    QCOMPARE(ShownText(grid, 0, cols - 1), QString::fromStdString(FormatValue(cols - 1)));
    QCOMPARE(PaintedAlignment(grid, 1, 1), Qt::Alignment(Qt::AlignCenter));

    // Showing again without writes costs nothing more.
    grid.setVisible(false);
    grid.setVisible(true);
    QCOMPARE(resets.count(), 1);
}

void FlexGridTest::emptiedGridRefillsWithHeaders() {
    FlexGrid grid(kMenu);
    grid.SetRows(5);
    grid.SetCols(4);
    Fill(grid);
    ShowTopLevel(grid);

    // Emptied while hidden, as the data page does before a file is loaded.
    grid.setVisible(false);
    // Rows go first and columns second, so the grid passes through a state with no rows but four
    // columns.
    grid.SetRows(0);
    grid.SetCols(0);
    QCOMPARE(grid.Rows(), 0);
    QCOMPARE(grid.Cols(), 0);
    // The model gives the new size at once, even though the grid is hidden and its view has not
    // been told.
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.model()->columnCount(), 0);

    // Refilled with one header row and column again; only the headers are written.
    grid.SetRows(4);
    grid.SetCols(3);
    // Sets the values the grid already has, which must neither hide the headers nor disturb the
    // refill.
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    for (int r = 1; r < 4; ++r) grid.SetCell(r, 0, std::to_string(r));
    for (int c = 1; c < 3; ++c) grid.SetCell(0, c, std::to_string(c));
    grid.setVisible(true);

    QCOMPARE(grid.model()->rowCount(), 3);
    QCOMPARE(grid.model()->columnCount(), 2);
    // The headers had nothing to show while the grid was empty and must be back, not merely not
    // hidden. The grid is on screen, so isVisible can be trusted to tell.
    QVERIFY(grid.horizontalHeader()->isVisible());
    QVERIFY(grid.verticalHeader()->isVisible());
    QCOMPARE(grid.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("2"));
    for (int r = 1; r < 4; ++r)
        for (int c = 1; c < 3; ++c) {
            QCOMPARE(ShownText(grid, r, c), QString());  // nothing of the old contents
            QVERIFY(!Shown(grid, r, c, Qt::BackgroundRole).isValid());
        }
}

// A click refreshes its own grid (hide, refill, show); the keyboard focus
// must still be on it afterwards, not on whatever comes next.
void FlexGridTest::refillKeepsTheKeyboardFocus() {
    QWidget window;
    auto* grid = new FlexGrid(kMenu, &window);
    auto* other = new FlexGrid(kMenu, &window);
    // Placed below the first grid, so that the two do not overlap. The second one is the widget
    // the focus could move on to.
    other->move(0, 200);
    grid->SetRows(3);
    grid->SetCols(2);
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // hasFocus is true only in the active window, so the window has to be made active first.
    QApplication::setActiveWindow(&window);
    grid->setFocus();
    // Activation can arrive through the event loop, so this waits for it instead of checking once.
    QTRY_VERIFY(grid->hasFocus());

    // Qt passes the focus on when a focused widget is hidden, so the grid has to take it back
    // itself when it is shown.
    grid->setVisible(false);
    grid->SetCell(1, 1, "1.0000000");
    grid->setVisible(true);
    QVERIFY(grid->hasFocus());

    other->setVisible(false);  // a grid without the focus does not take it
    other->setVisible(true);
    QVERIFY(grid->hasFocus());
}

void FlexGridTest::holdsAFullDataGrid() {
    // 32,767 data rows of 200 values, with their header row and column.
    constexpr int kRows = 32768, kCols = 201;
    FlexGrid grid(kMenu);
    grid.setVisible(false);
    grid.SetRows(kRows);
    grid.SetCols(kCols);
    grid.SetColWidth(0, 500);
    // Only a few cells near the far corner and one near the start are written; an index that
    // overflowed or was cut short would put them elsewhere.
    grid.SetCell(kRows - 1, 0, std::to_string(kRows - 1));
    grid.SetCell(0, kCols - 1, std::to_string(kCols - 1));
    grid.SetCell(kRows - 1, kCols - 1, FormatValue(-0.1234567));
    grid.SetCellBackColor(kRows - 1, kCols - 1, ValueColor(-0.1234567));
    // A long text is stored in another way than one of up to twelve bytes, so it is tried at the
    // far end as well.
    grid.SetCell(kRows - 1, kCols - 2, "a text longer than twelve bytes");
    grid.SetCell(1, 1, FormatValue(1));
    ShowTopLevel(grid);

    QCOMPARE(grid.model()->rowCount(), kRows - 1);
    QCOMPARE(grid.model()->columnCount(), kCols - 1);
    QCOMPARE(grid.TextAt(kRows - 1, kCols - 1), QStringLiteral("-0.1234567"));
    // -0.1234567 lies between -0.2 and 0, which is the lightest blue.
    QCOMPARE(grid.BackColorAt(kRows - 1, kCols - 1), MakeCellColor(238, 238, 255));
    QCOMPARE(ShownText(grid, kRows - 1, kCols - 1), QStringLiteral("-0.1234567"));
    QCOMPARE(ShownText(grid, kRows - 1, kCols - 2), QStringLiteral("a text longer than twelve bytes"));
    QCOMPARE(ShownText(grid, kRows - 1, 0), QStringLiteral("32767"));
    QCOMPARE(ShownText(grid, 0, kCols - 1), QStringLiteral("200"));
    QCOMPARE(ShownText(grid, 1, 1), QStringLiteral("1.0000000"));
    // The row above the last was not written in this column and must be blank, which also shows
    // that the neighbouring write stayed in its row.
    QCOMPARE(ShownText(grid, kRows - 2, kCols - 1), QString());

    // The row numbers are wider than the 500 twips asked for the header column:
    // the column is widened rather than clipping them.
    QVERIFY(grid.ColWidthPixels(0) >= QFontMetrics(grid.font()).horizontalAdvance(QStringLiteral("32767")));

    // The last row can be scrolled to and shows there.
    grid.scrollTo(grid.model()->index(kRows - 2, kCols - 2));
    // Model row kRows - 2 is grid row 32767, the last one.
    QVERIFY(grid.visualRect(grid.model()->index(kRows - 2, kCols - 2)).intersects(grid.viewport()->rect()));
}

namespace {

// A 3 x 4 grid with headers: values in columns 1 and 2, a text in column 3.
//   row 1:  0.1                   -1e-05      "a"
//   row 2:  0.30000000000000004   1/3         "b c"
void FillCopyGrid(FlexGrid& grid) {
    grid.SetRows(3);
    grid.SetCols(4);
    for (int r = 1; r < 3; ++r) {
        grid.SetCell(r, 0, std::to_string(r));
        // The stored text deliberately differs from the value behind the cell, so copying what is
        // shown instead of the value would be noticed.
        for (int c = 1; c < 3; ++c) grid.SetCell(r, c, "shown " + std::to_string(r) + std::to_string(c));
    }
    grid.SetCell(1, 3, "a");
    grid.SetCell(2, 3, "b c");
    // The source is asked in grid coordinates. Where it gives nothing, as for column 3, the copy
    // falls back to the cell's text.
    grid.SetValueSource([](int row, int col) -> std::optional<double> {
        // 0.1 + 0.2 is not the double nearest to 0.3, so its shortest exact text is
        // 0.30000000000000004. A copy made with fewer digits would lose that.
        const double values[2][2] = {{0.1, -1e-05}, {0.1 + 0.2, 1.0 / 3.0}};
        if (row < 1 || row > 2 || col < 1 || col > 2) return std::nullopt;
        return values[row - 1][col - 1];
    });
}

// Selects the cells (grid coordinates) from "r,c" pairs separated by blanks.
void SelectCells(FlexGrid& grid, const QString& cells) {
    // Starts from nothing, since the pairs are added one at a time. An empty string therefore
    // leaves an empty selection.
    grid.clearSelection();
    for (const QString& cell : cells.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList at = cell.split(u',');
        // The pairs are grid coordinates, and taking 1 off each gives the model index. Select adds
        // to what is there, so separate cells with gaps between them can be chosen.
        grid.selectionModel()->select(grid.model()->index(at[0].toInt() - 1, at[1].toInt() - 1),
                                      QItemSelectionModel::Select);
    }
}

}  // namespace

void FlexGridTest::copiedText_data() {
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QByteArray>("text");
    // No selection gives an empty text, not a lone line end.
    QTest::newRow("nothing") << "" << QByteArray();
    // Even a single value ends with a line end; fields are divided by tabs and rows by line ends.
    QTest::newRow("one value") << "1,1" << QByteArray("0.1\n");
    QTest::newRow("all, values at full precision")
        << "1,1 1,2 1,3 2,1 2,2 2,3" << QByteArray("0.1\t-1e-05\ta\n0.30000000000000004\t0.3333333333333333\tb c\n");
    // The text covers the rectangle around the selection, here 2 x 2. Cells (1, 2) and (2, 1) are
    // not selected and leave empty fields, but their tabs stay, so the columns line up when
    // pasted.
    QTest::newRow("a gap inside the rectangle is an empty field")
        << "1,1 2,2" << QByteArray("0.1\t\n\t0.3333333333333333\n");
    // The rectangle is as narrow as the selection: with one column chosen there are no tabs at
    // all.
    QTest::newRow("one column") << "1,2 2,2" << QByteArray("-1e-05\n0.3333333333333333\n");
}

void FlexGridTest::copiedText() {
    QFETCH(QString, cells);
    QFETCH(QByteArray, text);
    FlexGrid grid(kMenu);
    FillCopyGrid(grid);
    SelectCells(grid, cells);
    QCOMPARE(QByteArray::fromStdString(grid.SelectionText()), text);

    // Every copied value reads back as the very double behind its cell.
    if (cells.contains(u"2,2")) {
        const std::string copied = grid.SelectionText();
        // Finds the start of the value of cell (2, 2), the one text here that begins with 0.333.
        const std::size_t at = copied.find("0.333");
        double back = 0;
        // Parsing stops at the first character that cannot belong to the number, so the line end
        // after it does no harm.
        std::from_chars(copied.data() + at, copied.data() + copied.size(), back);
        QCOMPARE(back, 1.0 / 3.0);
    }
}

void FlexGridTest::copyReachesTheClipboardByKeyAndMenu() {
    FlexGrid grid(kMenu);
    FillCopyGrid(grid);
    ShowTopLevel(grid);
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // A known text is put on the clipboard first, so that a copy that did nothing would show.
    clipboard->setText(QStringLiteral("before"));
    // Selecting everything takes in the six value cells and not the headers, as the expected text
    // shows.
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("0.1\t-1e-05\ta\n0.30000000000000004\t0.3333333333333333\tb c\n"));

    // The context menu offers copying and selecting everything.
    SelectCells(grid, "2,1");
    clipboard->setText(QStringLiteral("before"));
    QStringList offered;
    // The menu runs its own event loop inside sendEvent below, so the code that uses it is queued
    // beforehand and runs while it is open.
    QTimer::singleShot(0, &grid, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        for (QAction* action : menu->actions()) offered << action->text();
        // The first action is the copying one, which the comparison of the captions below
        // confirms.
        menu->actions().at(0)->trigger();
        // Triggering an action from code does not close the menu. Without this call sendEvent
        // would not return.
        menu->close();
    });
    // Model index (1, 0) is grid cell (2, 1), the one just selected.
    const QPoint at = grid.visualRect(grid.model()->index(1, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &event);
    QCOMPARE(offered, QStringList({kMenu.copy, kMenu.selectAll}));
    // Only the selected cell is copied, so opening the menu has not changed the selection.
    QCOMPARE(clipboard->text(), QStringLiteral("0.30000000000000004\n"));
}

void FlexGridTest::arrowKeysMoveAndShiftArrowsSelect() {
    FlexGrid grid(kMenu);
    grid.SetRows(5);
    grid.SetCols(4);
    Fill(grid);
    ShowTopLevel(grid);
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    // Sets a known starting cell, from which one step down and one to the right lead to (1, 1).
    grid.setCurrentIndex(grid.model()->index(0, 0));
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Right);
    QCOMPARE(grid.currentIndex(), grid.model()->index(1, 1));
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    // The two steps with Shift stretch the selection from (1, 1) to (2, 2), which is 2 x 2 cells.
    QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 4);  // (1,1) to (2,2)
    QVERIFY(grid.selectionModel()->isSelected(grid.model()->index(2, 2)));
    QVERIFY(!grid.selectionModel()->isSelected(grid.model()->index(0, 0)));
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    // Five rows and four columns less their headers leave 4 x 3 items.
    QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 4 * 3);
}

void FlexGridTest::spaceIsAClickOnTheCurrentCell() {
    FlexGrid grid(kMenu);
    grid.SetRows(5);
    grid.SetCols(3);
    Fill(grid);
    ShowTopLevel(grid);
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    int rowInHandler = -1;
    connect(&grid, &FlexGrid::Click, &grid, [&] { rowInHandler = grid.Row(); });
    QSignalSpy clicks(&grid, &FlexGrid::Click);

    // Getting the focus can itself make a cell current, so the current cell is taken away again
    // for the first check.
    grid.selectionModel()->clearCurrentIndex();
    QTest::keyClick(&grid, Qt::Key_Space);
    QCOMPARE(clicks.count(), 0);  // no current cell, nothing to click

    grid.setCurrentIndex(grid.model()->index(2, 1));
    QTest::keyClick(&grid, Qt::Key_Space);
    QCOMPARE(clicks.count(), 1);
    // Model index (2, 1) is grid cell (3, 2). The handler must already find the row set when Click
    // arrives.
    QCOMPARE(rowInHandler, 3);
    QCOMPARE(grid.Col(), 2);
}

// A refill (hide, write, show) resets the model; the keyboard carries on from
// the cell it was on, and the focus stays on the grid.
void FlexGridTest::refillKeepsTheCurrentCell() {
    FlexGrid grid(kMenu);
    grid.SetRows(6);
    grid.SetCols(3);
    Fill(grid);
    ShowTopLevel(grid);
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    // Neither the first cell nor the one written during the refill, so a current cell that was
    // reset or followed the write would be noticed.
    grid.setCurrentIndex(grid.model()->index(2, 0));
    grid.setVisible(false);
    grid.SetCell(1, 1, "changed");
    grid.setVisible(true);
    QCOMPARE(grid.currentIndex(), grid.model()->index(2, 0));
    // Checks that the restored cell is also where the keyboard goes on from: one step down leads
    // from row 2 to row 3.
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(grid.currentIndex(), grid.model()->index(3, 0));
}

void FlexGridTest::keptColumnsStayInViewAndOutOfReach() {
    QWidget frame;
    frame.resize(200, 300);
    auto* grid = new FlexGrid(kMenu, &frame);
    grid->setGeometry(16, 24, 100, 250);  // narrower than a value column needs beside a scroll bar
    // Only the header row exists at first. The 100 data rows come with the hidden refill, and with
    // them the need for a vertical scroll bar.
    grid->SetRows(1);
    grid->SetCols(3);
    grid->SetColWidth(0, 500);
    // 900 twips are 60 pixels, taken as the least width; the column is widened to what its values
    // need.
    grid->SetColWidth(1, 900);
    grid->KeepColumnsInView(1);
    grid->setVisible(false);
    grid->SetRows(101);
    for (int r = 1; r < 101; ++r) grid->SetCell(r, 1, FormatValue(-0.5));
    grid->setVisible(true);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Lets layout work that was put off until after showing run before any geometry is read.
    QApplication::processEvents();

    QCOMPARE(grid->model()->columnCount(), 1);  // the column past the kept one is not in the view at all
    QVERIFY(grid->verticalScrollBar()->isVisible());
    // A maximum of 0 means there is nothing to scroll to sideways.
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    // The grid may take more room than it was given, but it has to stay inside its frame.
    QVERIFY(grid->x() >= 0 && grid->geometry().right() < frame.width());
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    QVERIFY(cell.right() < grid->viewport()->width());
    QVERIFY(cell.width() >= QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("-0.5000000")));

    QApplication::setActiveWindow(&frame);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // These keys would move to a further column if there were one. The current cell and the scroll
    // position have to stay.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Right}) QTest::keyClick(grid, key);
    QCOMPARE(grid->currentIndex().column(), 0);
    QCOMPARE(grid->horizontalScrollBar()->value(), 0);

    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    const std::string copied = grid->SelectionText();
    // The value has ten characters and the line end is the eleventh. If a second column were
    // copied too, a tab would stand there.
    QCOMPARE(copied.substr(0, 11), std::string("-0.5000000\n"));  // the hidden column is left out
}

// A value too wide for the room beside the scroll bar: the kept column grows
// to it and the grid scrolls sideways, the current cell still on the values;
// the next refill with narrow values takes the scroll away again.
void FlexGridTest::keptColumnGrowsToAWideTextAndScrolls() {
    QWidget frame;
    frame.resize(200, 300);
    auto* grid = new FlexGrid(kMenu, &frame);
    grid->setGeometry(16, 24, 100, 250);
    grid->SetRows(1);
    grid->SetCols(3);
    grid->SetColWidth(0, 500);
    grid->SetColWidth(1, 900);
    grid->KeepColumnsInView(1);
    // Writes 30 rows of -0.5 with the given value in row 20, so a single cell decides how wide the
    // column has to be.
    const auto refill = [grid](double value) {
        grid->setVisible(false);
        grid->SetRows(31);
        for (int r = 1; r < 31; ++r) grid->SetCell(r, 1, FormatValue(r == 20 ? value : -0.5));
        grid->setVisible(true);
        QApplication::processEvents();
    };
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // -1e15 is written with 25 characters, against 10 for -0.5.
    refill(-1e15);

    QVERIFY(frame.contentsRect().contains(grid->geometry()));  // as wide as the frame allows, no wider
    QVERIFY(grid->horizontalScrollBar()->isVisible());
    QVERIFY(grid->columnWidth(0) >= NeededForValue(*grid, -1e15));
    // The scroll range is exactly the part of the column that does not fit, so its right end can
    // be reached and nothing beyond it.
    QCOMPARE(grid->horizontalScrollBar()->maximum(), grid->columnWidth(0) - grid->viewport()->width());

    QApplication::setActiveWindow(&frame);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // Down is among the keys to check that moving between rows stays on the value column while the
    // grid can scroll sideways.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Down, Qt::Key_Right}) QTest::keyClick(grid, key);
    QCOMPARE(grid->currentIndex().column(), 0);

    refill(-0.25);
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    // The bar can disappear a little after the range has shrunk, so this waits for it.
    QTRY_VERIFY(!grid->horizontalScrollBar()->isVisible());
    QCOMPARE(grid->columnWidth(0), grid->viewport()->width());  // filling the view again
}

void FlexGridTest::widestTextOfAColumn_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("texts");
    const QStringList families = {QStringLiteral("IPAPGothic"), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("DejaVu Serif")};
    // The cases mix signs, lengths, digits of possibly different widths and texts that only look
    // like numbers, since a short cut for numbers must not misjudge any of them.
    const struct {
        const char* name;
        QStringList texts;
    } cases[] = {
        {"nothing", {}},
        {"empty texts", {"", ""}},
        {"a minus first, a wider digit later", {"-1.0000000", "10.0000000"}},
        {"the longest is not the widest", {"-0.5000000", "-.5", "11.5000000"}},
        {"signs and no signs", {"0.5000000", "-0.2500000", "-0.5000000", "0.2500000"}},
        {"row numbers", {"9", "10", "-1", "8"}},
        {"a text of other characters", {"0.5000000", "長いテキスト", "-0.1000000"}},
        {"not quite numbers", {"1.2.3", "--1", "12", "inf", "-nan"}},
        {"long values",
         {QString::fromStdString(FormatValue(-1e15)), QString::fromStdString(FormatValue(1e300)),
          QString::fromStdString(FormatValue(-11.8553))}},
    };
    // Crosses the three fonts with the nine cases, which makes 27 rows; the font is part of the
    // row's name so that a failure tells which one it was.
    for (const QString& family : families) {
        for (const auto& c : cases) QTest::newRow(qPrintable(family + ": " + c.name)) << family << c.texts;
    }
}

// The widest of a column's texts, from a few of them measured, against all
// of them measured: never narrower, and exact where the digits share one
// advance.
void FlexGridTest::widestTextOfAColumn() {
    QFETCH(QString, family);
    QFETCH(QStringList, texts);
    QFont font(family, 9);
    // Qt silently substitutes a missing font. Measuring the substitute would test something other
    // than the row says.
    if (!QFontInfo(font).exactMatch()) QSKIP("font not installed");
    const QFontMetricsF metrics(font);
    // Decides how strict the last check can be: where all digits have the advance of 0, the width
    // depends only on which kinds of characters a text has.
    bool sameDigits = true;
    for (char digit = '1'; digit <= '9'; ++digit)
        sameDigits = sameDigits && metrics.horizontalAdvance(QChar(digit)) == metrics.horizontalAdvance(u'0');

    TextWidths widths(font);
    TextWidths::Widest widest;
    // Filled completely before the first Add, because a later push_back could move the strings
    // while the helper still refers to them.
    std::vector<std::string> kept;  // the texts outlive the Adds
    for (const QString& text : texts) kept.push_back(text.toStdString());
    int exact = 0;
    for (const std::string& text : kept) {
        widest.Add(text, widths);
        // The true maximum, with each text measured in full and rounded up. It stays 0 when there
        // are no texts.
        exact = std::max(exact, static_cast<int>(std::ceil(metrics.horizontalAdvance(QString::fromStdString(text)))));
        QVERIFY(widths.Of(text) >=
                static_cast<int>(std::ceil(metrics.horizontalAdvance(QString::fromStdString(text)))));
    }
    const int width = widest.Width(widths);
    // Too wide costs a little room, but too narrow would clip a text, so this bound holds for each
    // font.
    QVERIFY2(width >= exact, qPrintable(QStringLiteral("%1 for %2").arg(width).arg(exact)));
    // One pixel is allowed for rounding. Where digits differ in width, the result may be larger
    // still and is not bounded here.
    if (sameDigits) QVERIFY2(width <= exact + 1, qPrintable(QStringLiteral("%1 for %2").arg(width).arg(exact)));
}

// Each refill sizes a value column to the widest text it then shows: wider
// than its base for a wide value, back to its base when the values narrow
// again, never narrower than the base. A cell the refill leaves alone still
// counts; a write to the shown grid widens its column at once.
void FlexGridTest::columnsFollowTheWidestTextOfEachRefresh() {
    FlexGrid grid(kMenu);
    grid.SetRows(4);
    grid.SetCols(4);
    grid.SetColWidth(0, 500);
    grid.SetColWidth(1, 3000);  // a wide base: 200 pixels
    grid.SetColWidth(3, 900);   // a narrow one, widened to what a seven-decimal value needs
    ShowTopLevel(grid);
    // Writes one value per column into rows 1 to rows and leaves the rows below alone, which the
    // third refill relies on.
    const auto refill = [&grid](int rows, const std::array<double, 3>& values) {
        grid.setVisible(false);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 3; ++c) grid.SetCell(r, c, FormatValue(values[static_cast<std::size_t>(c - 1)]));
        grid.setVisible(true);
    };
    refill(3, {0.5, 0.5, 0.5});
    // Taken after a refill with narrow values, so these are the base widths that later refills
    // have to return to.
    const int base2 = grid.ColWidthPixels(2), base3 = grid.ColWidthPixels(3);
    QCOMPARE(grid.ColWidthPixels(1), 200);

    refill(3, {-1e15, -1e15, -11.8553});
    // Column 1 keeps its 200 pixels if the wide text fits into them, and otherwise grows to
    // exactly what the text needs.
    QCOMPARE(grid.ColWidthPixels(1), std::max(200, NeededForValue(grid, -1e15)));
    QVERIFY(grid.ColWidthPixels(2) >= NeededForValue(grid, -1e15));
    QVERIFY(grid.ColWidthPixels(3) >= NeededForValue(grid, -11.8553));
    // -11.8553000 is one character longer than the -0.0000000 that the base has room for.
    QVERIFY(grid.ColWidthPixels(3) > base3);

    // Rows 1 and 2 narrow again; row 3 keeps its wide texts.
    refill(2, {0.5, 0.5, 0.5});
    QVERIFY(grid.ColWidthPixels(2) >= NeededForValue(grid, -1e15));
    QVERIFY(grid.ColWidthPixels(3) >= NeededForValue(grid, -11.8553));

    // Row 3 is written too this time, so no wide text remains. The minus signs must not matter, as
    // the base already allows for one.
    refill(3, {-0.5, 0.5, -0.5});
    QCOMPARE(grid.ColWidthPixels(1), 200);
    QCOMPARE(grid.ColWidthPixels(2), base2);
    QCOMPARE(grid.ColWidthPixels(3), base3);

    // The grid is visible here, so no refill follows that could adjust the width later.
    grid.SetCell(2, 3, FormatValue(123456.7));
    QVERIFY(grid.ColWidthPixels(3) >= NeededForValue(grid, 123456.7));
    QCOMPARE(grid.ColWidthPixels(2), base2);
    grid.SetCell(0, 2, "a header much wider than any value");  // header texts leave the value widths alone
    QCOMPARE(grid.ColWidthPixels(2), base2);
}

void FlexGridTest::toolTipsAreBuiltOnlyWhenAskedFor() {
    FlexGrid grid(kMenu);
    // Counts the calls of the source. The test is about when tips are built as much as about what
    // they say.
    int built = 0;
    grid.SetToolTipSource([&](int row, int col) {
        ++built;
        return QStringLiteral("%1:%2").arg(row).arg(col);
    });
    grid.SetRows(4);
    grid.SetCols(3);
    ShowTopLevel(grid);
    grid.setVisible(false);
    // Writing every cell and showing the grid must not ask for a tip, since a large grid would
    // then build one for each cell.
    Fill(grid);
    grid.setVisible(true);
    QApplication::processEvents();
    QCOMPARE(built, 0);
    QCOMPARE(Shown(grid, 2, 1, Qt::ToolTipRole).toString(), QStringLiteral("2:1"));
    QCOMPARE(Shown(grid, 0, 2, Qt::ToolTipRole).toString(), QStringLiteral("0:2"));  // a header cell
    QCOMPARE(Shown(grid, 3, 0, Qt::ToolTipRole).toString(), QStringLiteral("3:0"));
    // One call for each of the three questions above, header cells included.
    QCOMPARE(built, 3);

    // A screen reader reads the same text as the cell's description, built
    // when it asks for it and not before.
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    // The accessible table leaves the headers out, so its cell (1, 1) is grid cell (2, 2).
    QAccessibleInterface* cell = table->cellAt(1, 1);
    QCOMPARE(built, 3);
    QCOMPARE(cell->text(QAccessible::Name), QString::fromStdString(CellText(2, 2)));
    // Reading the name gives the cell's text and builds no tip.
    QCOMPARE(built, 3);
    QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("2:2"));
    QCOMPARE(built, 4);
    const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
    QCOMPARE(headers.size(), 1);
    // The header above accessible column 1 is grid cell (0, 2), and its description comes from the
    // same source.
    QCOMPARE(headers.front()->text(QAccessible::Description), QStringLiteral("0:2"));
    // Takes the header's interface out of Qt's accessibility cache by its id, since the test is
    // done with it.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(headers.front()));
}

namespace {

// Twin grids for comparing the two ways of refilling: 41 x 4 cells with a
// header row and column, a tool tip per cell, one cell selected and another
// current, scrolled down a little.
struct RefillTwin {
    FlexGrid grid{kMenu};
    // The place sets the twins side by side, so that one window does not cover the other.
    explicit RefillTwin(QPoint place) {
        grid.SetRows(41);
        grid.SetCols(4);
        grid.SetColWidth(0, 500);
        grid.SetColAlignment(1, (Qt::AlignRight | Qt::AlignVCenter));
        // The source holds a pointer to this object, so a twin has to stay where it was made. The
        // tip contains the cell's text, so a tip that was not renewed after a refill would differ.
        grid.SetToolTipSource([this](int row, int col) {
            return QStringLiteral("%1:%2 %3").arg(row).arg(col).arg(grid.TextAt(row, col));
        });
        Write(0.0);
        grid.move(place);
        ShowTopLevel(grid, {360, 300});
        grid.setCurrentIndex(grid.model()->index(6, 1));
        // Select adds a cell to the selection without moving the current one, so the selection and
        // the current cell are not the same thing here.
        grid.selectionModel()->select(grid.model()->index(3, 2), QItemSelectionModel::Select);
        // Done last, because setting the current cell can scroll the view by itself.
        grid.verticalScrollBar()->setValue(5);
    }
    // Values from shift in every cell, row numbers in the header column.
    void Write(double shift) {
        for (int r = 1; r < grid.Rows(); ++r) {
            grid.SetCell(r, 0, std::to_string(r));
            for (int c = 1; c < grid.Cols(); ++c) {
                // A shift of 0 gives small values, such as 0.25 * 4 - 1 = 0 in cell (4, 1). Any
                // other shift is multiplied by row and column, so -1234.5 reaches -148140 in cell
                // (40, 3) and needs wider columns.
                const double v = shift == 0.0 ? 0.25 * r - c : shift * r * c;
                grid.SetCell(r, c, FormatValue(v));
                grid.SetCellBackColor(r, c, ValueColor(v));
            }
        }
        // The captions are written again on each call, so a refill also contains header writes
        // that change nothing.
        for (int c = 1; c < grid.Cols(); ++c) grid.SetCell(0, c, "列 " + std::to_string(c));
    }
};

}  // namespace

// What the pages do to refill a grid: the change, as the data rows give it.
enum class RefillChange { NewValues, OneCell, SameValues, NewHeader, NewSize, NewAlignment };
// Lets the enum be kept in a QVariant, which is how the test table holds its columns.
Q_DECLARE_METATYPE(RefillChange)

void FlexGridTest::refillInPlaceEndsAsAHiddenRefill_data() {
    QTest::addColumn<RefillChange>("change");
    // A change of size or alignment is passed on as one model reset; the other changes go out as
    // notices for their cells.
    QTest::addColumn<bool>("reset");
    QTest::newRow("new values") << RefillChange::NewValues << false;
    QTest::newRow("one cell") << RefillChange::OneCell << false;
    QTest::newRow("same values") << RefillChange::SameValues << false;
    QTest::newRow("new header text") << RefillChange::NewHeader << false;
    QTest::newRow("new size") << RefillChange::NewSize << true;
    QTest::newRow("new alignment") << RefillChange::NewAlignment << true;
}

// A refill in place leaves the grid as hiding, refilling and showing it
// does: the same texts, colours, tool tips and accessible texts, the same
// column widths and scroll position, no selection and the same current cell.
// Without a change of size or alignment it tells the view only of the cells
// that changed.
void FlexGridTest::refillInPlaceEndsAsAHiddenRefill() {
    QFETCH(RefillChange, change);
    QFETCH(bool, reset);
    // Both start in the same state. The hidden twin goes the older way and serves as the measure
    // for the other one.
    RefillTwin hidden({0, 0}), inPlace({380, 0});
    // One function changes both twins, so any difference at the end comes from the way of
    // refilling.
    const auto refill = [change](RefillTwin& twin) {
        FlexGrid& grid = twin.grid;
        switch (change) {
        case RefillChange::NewValues: twin.Write(-1234.5); break;  // wider texts too
        case RefillChange::OneCell:
            // Writes the unchanged values first, as a page does that refills everything though
            // little has changed.
            twin.Write(0.0);
            grid.SetCell(9, 2, FormatValue(7.5));
            grid.SetCellBackColor(12, 3, ValueColor(-0.5));
            break;
        case RefillChange::SameValues: twin.Write(0.0); break;
        case RefillChange::NewHeader:
            twin.Write(0.0);
            grid.SetCell(0, 2, "新しい列");
            grid.SetCell(4, 0, "四");
            break;
        case RefillChange::NewSize:
            // Shrinks to 30 data rows. The current cell in model row 6 is still inside, so it has
            // to be kept.
            grid.SetRows(31);
            twin.Write(0.5);
            break;
        case RefillChange::NewAlignment:
            grid.SetColAlignment(2, Qt::AlignCenter);
            twin.Write(0.5);
            break;
        }
    };
    hidden.grid.setVisible(false);
    refill(hidden);
    hidden.grid.setVisible(true);

    FlexGrid& grid = inPlace.grid;
    // Attached after the setup and before BeginRefill, so that a notice sent too early would be
    // caught as well.
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy data(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy headers(grid.model(), &QAbstractItemModel::headerDataChanged);
    grid.BeginRefill();
    refill(inPlace);
    QCOMPARE(resets.count() + data.count() + headers.count(), 0);  // nothing before the end
    grid.EndRefill();
    // Lets delayed layout finish, so that widths and scroll positions are final when the twins are
    // compared.
    QApplication::processEvents();

    QCOMPARE(resets.count(), reset ? 1 : 0);
    if (!reset) {
        // Gives the first and last cell of the k-th notice.
        const auto range = [&](int k) {
            return std::pair(data.at(k).at(0).toModelIndex(), data.at(k).at(1).toModelIndex());
        };
        const QAbstractItemModel* model = grid.model();
        switch (change) {
        case RefillChange::NewValues:
            QCOMPARE(data.count(), 1);
            // 41 x 4 cells less the headers leave model rows 0 to 39 and columns 0 to 2, all of
            // them covered by a single notice.
            QCOMPARE(range(0), std::pair(model->index(0, 0), model->index(39, 2)));
            break;
        case RefillChange::OneCell:  // the bounds of (9, 2) and (12, 3)
            QCOMPARE(data.count(), 1);
            QCOMPARE(range(0), std::pair(model->index(8, 1), model->index(11, 2)));
            break;
        // Writing the text or colour a cell already has does not count as a change, so these
        // refills report no cells.
        default: QCOMPARE(data.count(), 0); break;
        }
        if (change == RefillChange::NewHeader) {
            QCOMPARE(headers.count(), 2);
            // Grid column 2 is horizontal section 1, and grid row 4 is vertical section 3. The
            // captions written twice are reported once, after the refill.
            QCOMPARE(headers.at(0), (QList<QVariant>{QVariant::fromValue(Qt::Horizontal), 1, 1}));
            QCOMPARE(headers.at(1), (QList<QVariant>{QVariant::fromValue(Qt::Vertical), 3, 3}));
        } else {
            QCOMPARE(headers.count(), 0);
        }
    }

    QCOMPARE(grid.Rows(), hidden.grid.Rows());
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    QAccessibleTableInterface* hiddenTable = QAccessible::queryAccessibleInterface(&hidden.grid)->tableInterface();
    for (int r = 0; r < grid.Rows(); ++r) {
        for (int c = 0; c < grid.Cols(); ++c) {
            // Covers what a user sees, hovers over or has read out. For the corner both sides are
            // empty and compare equal.
            for (int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole), int(Qt::TextAlignmentRole),
                             int(Qt::ToolTipRole), int(Qt::AccessibleDescriptionRole)}) {
                QCOMPARE(Shown(grid, r, c, role), Shown(hidden.grid, r, c, role));
            }
            if (r == 0 || c == 0) continue;
            // Accessible cells are addressed without the headers, like model indexes.
            QAccessibleInterface* cell = table->cellAt(r - 1, c - 1);
            QAccessibleInterface* twin = hiddenTable->cellAt(r - 1, c - 1);
            QCOMPARE(cell->text(QAccessible::Name), twin->text(QAccessible::Name));
            QCOMPARE(cell->text(QAccessible::Description), twin->text(QAccessible::Description));
        }
    }
    for (int c = 0; c < grid.Cols(); ++c) QCOMPARE(grid.ColWidthPixels(c), hidden.grid.ColWidthPixels(c));
    // A reset drops the selection by itself, but the refill in place may send none and then has to
    // clear it on its own.
    QVERIFY(!grid.selectionModel()->hasSelection());
    QVERIFY(!hidden.grid.selectionModel()->hasSelection());
    QCOMPARE(grid.currentIndex().row(), hidden.grid.currentIndex().row());
    QCOMPARE(grid.currentIndex().column(), hidden.grid.currentIndex().column());
    // Checked against the fixed index too, because two twins that had both lost their current cell
    // would also compare equal.
    QCOMPARE(grid.currentIndex(), grid.model()->index(6, 1));
    QCOMPARE(grid.verticalScrollBar()->value(), hidden.grid.verticalScrollBar()->value());
    QCOMPARE(grid.horizontalScrollBar()->value(), hidden.grid.horizontalScrollBar()->value());
}

// A refresh that needs no other widths moves no column, not even for a
// moment, and so draws nothing beyond the cells that changed.
void FlexGridTest::refillInPlaceLeavesTheColumnsAlone() {
    QWidget frame;
    frame.resize(400, 500);
    FlexGrid* grid = new FlexGrid(kMenu, &frame);
    grid->setGeometry(10, 10, 150, 400);
    grid->SetRows(31);
    grid->SetCols(3);
    grid->SetColWidth(0, 500);
    grid->SetColWidth(1, 900);
    // Only the first value column stays in the view, though the grid has two.
    grid->KeepColumnsInView(1);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const auto refill = [grid](double shift) {
        grid->BeginRefill();
        for (int r = 1; r < grid->Rows(); ++r) {
            grid->SetCell(r, 0, std::to_string(r));
            grid->SetCell(r, 1, FormatValue(shift + 0.01 * r));
        }
        grid->EndRefill();
    };
    // The first refill lets the widths settle, so that the second one has no reason to change
    // them.
    refill(0.25);
    QApplication::processEvents();
    const int header = grid->ColWidthPixels(0), values = grid->ColWidthPixels(1);

    // A section that was resized and then set back would end with the right width but still be
    // counted here.
    QSignalSpy resized(grid->horizontalHeader(), &QHeaderView::sectionResized);
    // The values now carry a minus sign, which the column's base width already has room for.
    refill(-0.5);
    QApplication::processEvents();
    QCOMPARE(resized.count(), 0);
    QCOMPARE(grid->ColWidthPixels(0), header);
    QCOMPARE(grid->ColWidthPixels(1), values);
    // Row 30 holds -0.5 + 0.01 * 30 = -0.2, so the refill really did write new values.
    QCOMPARE(ShownText(*grid, 30, 1), QString::fromStdString(FormatValue(-0.5 + 0.3)));
}

// Number texts are drawn the quick way, without the font's shaping rules;
// they come out pixel for pixel as the style draws them with its own
// delegate, in every alignment, beside any neighbour character, on a cell
// colour and in the current cell with the focus.
void FlexGridTest::numberCellsLookAsTheStyleDrawsThem() {
    QStringList texts;
    // Twelve characters in all ordered pairs make 144 texts, so any kerning between two of them
    // would show up as a difference.
    const QString chars = QStringLiteral("0123456789.-");
    for (const QChar a : chars)
        for (const QChar b : chars) texts << QString(a) + b;
    for (double v : {0.0, -1e-7, 1.0, -11.8553, 123456.7, -1e15, 0.1234567})
        texts << QString::fromStdString(FormatValue(v));
    texts << QStringLiteral("200") << QStringLiteral("長いテキスト") << QStringLiteral("a.b");  // the last two not numbers
    constexpr int kCols = 6;
    // Rounds the texts up to whole rows and adds the header row: 144 + 7 + 3 = 154 texts give (154
    // + 5) / 6 = 26 rows, plus 1.
    const int rows = static_cast<int>(texts.size() + kCols - 1) / kCols + 1;
    FlexGrid grid(kMenu);
    grid.SetRows(rows);
    grid.SetCols(kCols + 1);
    // Runs for columns 1 and 4, so the six columns go right, centred, left, and the same again.
    for (int c = 1; c <= kCols; c += 3) {
        grid.SetColAlignment(c, (Qt::AlignRight | Qt::AlignVCenter));
        grid.SetColAlignment(c + 1, Qt::AlignCenter);  // the third keeps the default, left
    }
    for (int k = 0; k < texts.size(); ++k) {
        // Fills row by row from cell (1, 1): text 7 goes to row 1 + 7 / 6 = 2 and column 1 + 7 % 6
        // = 2.
        const int row = 1 + k / kCols, col = 1 + k % kCols;
        grid.SetCell(row, col, texts[k].toStdString());
        // Every fourth cell has no colour, and the others run through values from -1.0 to 0.8, so
        // texts are drawn on both red and blue shades as well as on the plain background.
        grid.SetCellBackColor(row, col, k % 4 == 0 ? kNoCellColor : ValueColor(0.3 * (k % 7) - 1.0));
    }
    ShowTopLevel(grid, {780, 18 * rows + 60});
    QApplication::setActiveWindow(&grid);
    // The current cell is drawn differently when the grid has the focus, and that look is part of
    // the comparison.
    grid.setFocus();
    // Current but not selected: a selected cell is tinted, which is the grid's own.
    grid.selectionModel()->setCurrentIndex(grid.model()->index(2, 1), QItemSelectionModel::NoUpdate);
    // The last cell has to be on screen, as cells outside the viewport would not appear in the
    // pictures and so go untested.
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.model()->index(rows - 2, kCols - 1))));

    // Taken with the grid's own delegate, before it is replaced. Nothing else may change between
    // the two pictures.
    const QImage quick = grid.viewport()->grab().toImage();
    // From here on the style draws the cells in Qt's standard way, which gives the picture to
    // compare with.
    grid.setItemDelegate(new QStyledItemDelegate(&grid));
    const QImage styled = grid.viewport()->grab().toImage();
    // Checked first, so that both images can be read with the same coordinates.
    QCOMPARE(quick.size(), styled.size());
    for (int y = 0; y < quick.height(); ++y) {
        for (int x = 0; x < quick.width(); ++x) {
            if (quick.pixel(x, y) == styled.pixel(x, y)) continue;
            // Stops at the first difference and names the text of the cell that covers the pixel,
            // which is more use than a bare position.
            QFAIL(qPrintable(QStringLiteral("the cell \"%1\" differs at (%2, %3)")
                                 .arg(grid.indexAt(QPoint(x, y)).data().toString())
                                 .arg(x)
                                 .arg(y)));
        }
    }
}

// Supplies main with a QApplication, which widgets need. The moc file below it belongs to the
// Q_OBJECT class declared in this source file.
QTEST_MAIN(FlexGridTest)
#include "flex_grid_test.moc"
