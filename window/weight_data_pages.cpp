/*
 * Builds and fills the grids of two pages, one for the weight matrices and one for the study and
 * teach data. The constructors create the grids and register callbacks that answer tool tip and
 * value requests later, while the Show methods copy the module's current numbers into the cells.
 * WeightPage answers from its own copies of the last two showings, so it can report a change.
 * DataPage keeps no copy and reads the module at the time of the request, so it first checks that
 * the grid still matches the data.
 */
#include "window/weight_data_pages.h"

#include <stdexcept>
#include <string>

#include "engine/index.h"
#include "window/cell_presentation.h"
#include "window/page_layout.h"
#include "window/texts.h"

namespace kalimora {

namespace {

// Hides the grid and fills it with one numbered row per receiving neuron and
// one numbered, centred column per sending neuron.
void FillWeightGrid(FlexGrid& grid, const WeightMatrix& weights, Index16 receivingUpper, Index16 sendingUpper) {
    grid.setVisible(false);
    // The upper limits are last indices, not counts: receivingUpper 2 means 3 neurons, and with
    // the header row that makes 4 grid rows.
    grid.SetRows(receivingUpper + 2);
    grid.SetCols(sendingUpper + 2);
    for (int r = 0; r <= receivingUpper; ++r) grid.SetCell(r + 1, 0, std::to_string(r + 1));
    for (int s = 0; s <= sendingUpper; ++s) {
        grid.SetColAlignment(s + 1, Qt::AlignCenter);
        grid.SetCell(0, s + 1, std::to_string(s + 1));
    }
    // The limits set the range, not the matrix size, so weights must hold at least receivingUpper
    // + 1 rows of sendingUpper + 1 values.
    for (int r = 0; r <= receivingUpper; ++r) {
        const auto row = weights[ToIndex(r)];
        for (int s = 0; s <= sendingUpper; ++s) {
            const double v = row[ToIndex(s)];
            grid.SetCell(r + 1, s + 1, FormatValue(v));
            grid.SetCellBackColor(r + 1, s + 1, ValueColor(v));
        }
    }
    grid.setVisible(true);
}

// Returns false only when a loaded set has too many rows. That test comes before the first change
// to the grid, so a refused set leaves the old cells in place. A set that is not loaded empties
// the grid and counts as success.
bool FillDataGrid(FlexGrid& grid, bool loaded, const DataMatrix& data, Index16 columnUpper) {
    if (!loaded) {
        grid.setVisible(false);
        grid.SetRows(0);
        grid.SetCols(0);
        return true;
    }
    // Row numbers are 16-bit: numbering a row past 32,767 overflows.
    if (data.RowCount() > ToIndex(kMaxDataRows)) return false;

    grid.setVisible(false);
    const int rows = static_cast<int>(data.RowCount());
    // rows is a count but columnUpper a last index, hence + 1 here and + 2 below: 100 rows with
    // columnUpper 4 give a grid of 101 by 6.
    grid.SetRows(rows + 1);
    grid.SetCols(columnUpper + 2);
    grid.SetFixedRows(1);  // needed again after the grid was emptied
    grid.SetFixedCols(1);
    grid.SetColWidth(0, 500);
    grid.SetColAlignment(0, Qt::AlignCenter);
    for (int r = 0; r < rows; ++r) grid.SetCell(r + 1, 0, std::to_string(r + 1));
    for (int c = 0; c <= columnUpper; ++c) grid.SetCell(0, c + 1, std::to_string(c + 1));
    for (int r = 0; r < rows; ++r) {
        const auto row = data.Row(ToIndex(r));
        for (int c = 0; c <= columnUpper; ++c) {
            const double v = row[ToIndex(c)];
            grid.SetCell(r + 1, c + 1, FormatValue(v));
            grid.SetCellBackColor(r + 1, c + 1, ValueColor(v));
        }
    }
    grid.setVisible(true);
    return true;
}

}  // namespace

WeightPage::WeightPage(MainModule& module, QWidget* parent) : QWidget(parent), m_(module) {
    QGroupBox* top = AddFrame(this, "Frame5", texts::kInputHiddenWeightCaption, 240, 480, 11415, 3495);
    MatrixInputHiddenWeightFlexGrid = AddFramedGrid(top, "MatrixInputHiddenWeightFlexGrid", 10935, 2895);
    QGroupBox* bottom = AddFrame(this, "Frame6", texts::kHiddenOutputWeightCaption, 240, 4200, 11415, 3495);
    MatrixHiddenOutputWeightFlexGrid = AddFramedGrid(bottom, "MatrixHiddenOutputWeightFlexGrid", 10935, 2895);
    SetUpExplanations(MatrixInputHiddenWeightFlexGrid, inputHidden_, WeightLink::InputHidden);
    SetUpExplanations(MatrixHiddenOutputWeightFlexGrid, hiddenOutput_, WeightLink::HiddenOutput);
}

void WeightPage::Remember(Shown& shown, const WeightMatrix& weights, int rows, int cols) {
    // The swap moves the last showing into before, and the stale matrix it leaves in now is
    // overwritten below. The old sizes must be saved before rows and cols change. Call this once
    // per showing: a second call with the same weights makes before equal to now and loses the
    // change.
    std::swap(shown.now, shown.before);
    shown.rowsBefore = shown.rows;
    shown.colsBefore = shown.cols;
    shown.now = weights;
    shown.rows = rows;
    shown.cols = cols;
}

// The callbacks hold a reference to shown, so they follow each later Remember without being
// registered again. Grid row and column 0 are headers, so cell (3, 2) stands for receiving index 2
// and sending index 1. Until the first showing the sizes are 0 and value cells get an empty tip.
void WeightPage::SetUpExplanations(FlexGrid* grid, const Shown& shown, WeightLink link) {
    grid->SetToolTipSource([&shown, link](int row, int col) {
        if (row == 0 || col == 0) return QString::fromStdString(ColourLegend());
        if (row > shown.rows || col > shown.cols) return QString();
        const auto r = ToIndex(row - 1), c = ToIndex(col - 1);
        std::optional<double> before;
        // If a layer has grown since the last showing, the new cells have no earlier weight. With
        // rowsBefore 3, row 4 gets none, which also keeps the index inside the smaller matrix.
        if (row <= shown.rowsBefore && col <= shown.colsBefore) before = shown.before[r][c];
        return QString::fromStdString(ExplainWeight(link, row - 1, col - 1, shown.now[r][c], before));
    });
    grid->SetValueSource([&shown](int row, int col) -> std::optional<double> {
        if (row < 1 || col < 1 || row > shown.rows || col > shown.cols) return std::nullopt;
        return shown.now[ToIndex(row - 1)][ToIndex(col - 1)];
    });
}

// Indices are zero-based here and must not be negative, as only the upper end is checked. With now
// 0.5 and before 0.2, value 0.5 yields 0.2, while value 0.7 yields 0.5. The comparison is exact,
// so value must be the unrounded weight.
std::optional<double> WeightPage::WeightBefore(WeightLink link, int receiving, int sending, double value) const {
    const Shown& shown = link == WeightLink::InputHidden ? inputHidden_ : hiddenOutput_;
    const auto r = static_cast<std::size_t>(receiving), c = static_cast<std::size_t>(sending);
    if (receiving >= shown.rows || sending >= shown.cols) return std::nullopt;
    if (shown.now[r][c] != value) return shown.now[r][c];
    if (receiving < shown.rowsBefore && sending < shown.colsBefore) return shown.before[r][c];
    return std::nullopt;
}

// FillWeightGrid does not set the width or alignment of column 0, so they come from here.
void WeightPage::SetUpGrids() {
    for (FlexGrid* grid : {MatrixInputHiddenWeightFlexGrid, MatrixHiddenOutputWeightFlexGrid}) {
        grid->SetRows(2);
        grid->SetCols(2);
        grid->SetColWidth(0, 500);
        grid->SetColAlignment(0, Qt::AlignCenter);
    }
}

void WeightPage::ShowWeightMatrices() {
    // Remember takes counts and FillWeightGrid last indices, but both must describe the same
    // matrix and limits, or the tips would not fit the cells. The hidden layer gives the rows of
    // the first matrix and the columns of the second.
    Remember(inputHidden_, m_.MatrixInputHiddenWeight, m_.MatrixHiddenUpper + 1, m_.MatrixInputUpper + 1);
    Remember(hiddenOutput_, m_.MatrixHiddenOutputWeight, m_.MatrixOutputUpper + 1, m_.MatrixHiddenUpper + 1);
    FillWeightGrid(*MatrixInputHiddenWeightFlexGrid, m_.MatrixInputHiddenWeight, m_.MatrixHiddenUpper,
                   m_.MatrixInputUpper);
    FillWeightGrid(*MatrixHiddenOutputWeightFlexGrid, m_.MatrixHiddenOutputWeight, m_.MatrixOutputUpper,
                   m_.MatrixHiddenUpper);
}

DataPage::DataPage(MainModule& module, QWidget* parent) : QWidget(parent), m_(module) {
    QGroupBox* study = AddFrame(this, "Frame7", texts::kStudyDataCaption, 240, 480, 5655, 7215);
    // The label is created before the grid because Qt stacks later siblings on top, so a visible
    // grid covers it.
    Label17 =
        AddPageLabel(study, "Label17", texts::kStudyDataPlaceholder, TwipsRect(840, 2880, 3975, 255), Qt::AlignCenter);
    MatrixStudyDataFlexGrid = AddFramedGrid(study, "MatrixStudyDataFlexGrid", 5175, 6615);

    QGroupBox* teach = AddFrame(this, "Frame8", texts::kTeachDataCaption, 6120, 480, 5655, 7215);
    Label18 =
        AddPageLabel(teach, "Label18", texts::kTeachDataPlaceholder, TwipsRect(840, 2880, 3975, 255), Qt::AlignCenter);
    MatrixTeachDataFlexGrid = AddFramedGrid(teach, "MatrixTeachDataFlexGrid", 5175, 6615);
    SetUpExplanations(MatrixStudyDataFlexGrid, true);
    SetUpExplanations(MatrixTeachDataFlexGrid, false);
}

void DataPage::SetFileName(bool study, std::string name) { (study ? studyFile_ : teachFile_) = std::move(name); }

void DataPage::SetUpExplanations(FlexGrid* grid, bool study) {
    // The file name is read when a tip is requested, so SetFileName takes effect without refilling
    // the grid.
    grid->SetToolTipSource([this, grid, study](int row, int col) {
        if (row == 0 || col == 0) return QString::fromStdString(ColourLegend());
        if (row >= grid->Rows() || col >= grid->Cols()) return QString();
        return QString::fromStdString(ExplainDataCell(study, study ? studyFile_ : teachFile_, row - 1, col - 1));
    });
    // The data a grid shows stays in the module until a load replaces it, and
    // a load refills the grid; a grid of another size shows other data.
    grid->SetValueSource([this, grid, study](int row, int col) -> std::optional<double> {
        const DataMatrix& shown = study ? m_.MatrixStudyData : m_.MatrixTeachData;
        // The + 1 is the header: 100 by 5 values match a grid of 101 by 6. An emptied grid has 0
        // rows and can never match.
        if (static_cast<int>(shown.RowCount()) + 1 != grid->Rows() ||
            static_cast<int>(shown.ColumnCount()) + 1 != grid->Cols())
            return std::nullopt;
        if (row < 1 || col < 1 || row >= grid->Rows() || col >= grid->Cols()) return std::nullopt;
        return shown(ToIndex(row - 1), ToIndex(col - 1));
    });
}

// Removing all columns is fine here because FillDataGrid sets the fixed cells, width and alignment
// again on each fill.
void DataPage::SetUpGrids() {
    for (FlexGrid* grid : {MatrixStudyDataFlexGrid, MatrixTeachDataFlexGrid}) {
        grid->setVisible(false);
        grid->SetRows(0);
        grid->SetCols(0);
    }
}

bool DataPage::ShowStudyData() {
    return FillDataGrid(*MatrixStudyDataFlexGrid, m_.StudyDataLoaded, m_.MatrixStudyData, m_.StudyColumnUpper);
}

bool DataPage::ShowTeachData() {
    return FillDataGrid(*MatrixTeachDataFlexGrid, m_.TeachDataLoaded, m_.MatrixTeachData, m_.TeachColumnUpper);
}

}  // namespace kalimora
