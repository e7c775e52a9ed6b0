#include "window/layer_page.h"

#include <algorithm>
#include <string>

#include "window/cell_presentation.h"
#include "window/page_layout.h"

namespace kalimora {

namespace {

constexpr int kFrameWidth = 2175, kFrameHeight = 7215, kGridWidth = 1695, kGridHeight = 6615;

// Hides the grid, writes one numbered row per neuron and shows it again.
void FillLayerGrid(FlexGrid& grid, const LayerVector& values, Index16 upper) {
    grid.setVisible(false);
    grid.SetRows(upper + 2);
    for (int k = 0; k <= upper; ++k) {
        const double v = values[static_cast<std::size_t>(k)];
        SetCellText(grid, k + 1, 0, std::to_string(k + 1));
        SetCellText(grid, k + 1, 1, FormatValue(v));
        SetCellBackColor(grid, k + 1, 1, ValueColor(v));
    }
    grid.setVisible(true);
}

}  // namespace

bool LookUpTeachSignal(MainModule& m) {
    if (!m.StudyDataLoaded || !m.TeachDataLoaded || m.MatrixStudyData.RowUpper != m.MatrixTeachData.RowUpper) {
        return false;
    }
    const auto columns = static_cast<std::size_t>(m.StudyColumnUpper) + 1;
    for (std::size_t r = 0; r < m.MatrixStudyData.RowCount(); ++r) {
        const auto study = m.MatrixStudyData.Row(r);
        if (std::equal(study.begin(), study.begin() + static_cast<std::ptrdiff_t>(columns), m.MatrixInputLayer.begin())) {
            const auto teach = m.MatrixTeachData.Row(r);
            std::copy(teach.begin(), teach.begin() + m.TeachColumnUpper + 1, m.MatrixTeachLayer.begin());
            return true;
        }
    }
    return false;
}

LayerPage::LayerPage(MainModule& module, QWidget* parent) : QWidget(parent), m_(module) {
    struct Place {
        const char* frame;
        const char* caption;
        int x;
        const char* grid;
        FlexGrid** slot;
    };
    const Place places[] = {
        {"Frame1", "入力層", 240, "MatrixInputLayerFlexGrid", &MatrixInputLayerFlexGrid},
        {"Frame2", "中間層", 2640, "MatrixHiddenLayerFlexGrid", &MatrixHiddenLayerFlexGrid},
        {"Frame3", "出力層", 4920, "MatrixOutputLayerFlexGrid", &MatrixOutputLayerFlexGrid},
        {"Frame4", "結果(閾値処理後)", 7320, "MatrixResultLayerFlexGrid", &MatrixResultLayerFlexGrid},
        {"Frame9", "教師信号", 9600, "MatrixTeachLayerFlexGrid", &MatrixTeachLayerFlexGrid},
    };
    for (const Place& p : places) {
        QGroupBox* frame = AddFrame(this, p.frame, p.caption, p.x, 480, kFrameWidth, kFrameHeight);
        *p.slot = AddFramedGrid(frame, p.grid, kGridWidth, kGridHeight);
    }
    connect(MatrixInputLayerFlexGrid, &FlexGrid::Click, this, &LayerPage::OnInputClick);
    connect(MatrixTeachLayerFlexGrid, &FlexGrid::Click, this, &LayerPage::OnTeachClick);
}

void LayerPage::SetUpGrids() {
    for (FlexGrid* grid : {MatrixInputLayerFlexGrid, MatrixHiddenLayerFlexGrid, MatrixOutputLayerFlexGrid,
                           MatrixResultLayerFlexGrid, MatrixTeachLayerFlexGrid}) {
        grid->SetRows(1);
        grid->SetCols(3);
        grid->SetColWidth(0, 500);
        grid->SetColAlignment(0, kAlignCenterCenter);
        grid->SetColWidth(1, 900);
        grid->SetColAlignment(1, kAlignRightCenter);
        SetCellText(*grid, 0, 1, "活性値");
        // Column 2 is never written: the values stay whole in view instead.
        grid->KeepColumnsInView(1);
    }
}

void LayerPage::ShowLayerValues() {
    FillLayerGrid(*MatrixInputLayerFlexGrid, m_.MatrixInputLayer, m_.MatrixInputUpper);
    FillLayerGrid(*MatrixHiddenLayerFlexGrid, m_.MatrixHiddenLayer, m_.MatrixHiddenUpper);
    FillLayerGrid(*MatrixOutputLayerFlexGrid, m_.MatrixOutputLayer, m_.MatrixOutputUpper);
    FillLayerGrid(*MatrixResultLayerFlexGrid, m_.MatrixResultLayer, m_.MatrixOutputUpper);

    const bool found = LookUpTeachSignal(m_);
    FlexGrid& teach = *MatrixTeachLayerFlexGrid;
    teach.setVisible(false);
    teach.SetRows(m_.MatrixOutputUpper + 2);
    for (int k = 0; k <= m_.MatrixOutputUpper; ++k) {
        SetCellText(teach, k + 1, 0, std::to_string(k + 1));
        if (found) {
            const double v = m_.MatrixTeachLayer[static_cast<std::size_t>(k)];
            SetCellText(teach, k + 1, 1, FormatValue(v));
            SetCellBackColor(teach, k + 1, 1, ValueColor(v));
        } else {
            SetCellText(teach, k + 1, 1, "");
            SetCellBackColor(teach, k + 1, 1, kNoCellColor);
        }
    }
    teach.setVisible(true);
}

void LayerPage::OnInputClick() {
    const int row = MatrixInputLayerFlexGrid->Row();
    if (row > 0) {
        double& value = m_.MatrixInputLayer[static_cast<std::size_t>(row - 1)];
        value = ToggledValue(value);
    }
    ShowLayerValues();  // also after a click on the header row
}

void LayerPage::OnTeachClick() {
    const int row = MatrixTeachLayerFlexGrid->Row();
    if (row <= 0) return;
    double& value = m_.MatrixTeachLayer[static_cast<std::size_t>(row - 1)];
    value = ToggledValue(value);
    ShowLayerValues();
}

}  // namespace kalimora
