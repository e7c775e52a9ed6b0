#include "window/layer_page.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <string>

#include "engine/index.h"
#include "window/cell_presentation.h"
#include "window/page_layout.h"
#include "window/texts.h"

namespace kalimora {

namespace {

constexpr int kFrameWidth = 2175, kFrameHeight = 7215, kGridWidth = 1695, kGridHeight = 6615;

// Writes one numbered row per neuron, the view brought up to date once.
void FillLayerGrid(FlexGrid& grid, const LayerVector& values, Index16 upper) {
    grid.BeginRefill();
    grid.SetRows(upper + 2);
    for (int k = 0; k <= upper; ++k) {
        const double v = values[ToIndex(k)];
        grid.SetCell(k + 1, 0, std::to_string(k + 1));
        grid.SetCell(k + 1, 1, FormatValue(v));
        grid.SetCellBackColor(k + 1, 1, ValueColor(v));
    }
    grid.EndRefill();
}

}  // namespace

LayerPage::LayerPage(MainModule& module, CommandGate& commands, QWidget* parent)
    : QWidget(parent), m_(module), commands_(commands) {
    struct Place {
        const char* frame;
        const char* caption;
        int x;
        const char* grid;
        FlexGrid** slot;
    };
    const Place places[] = {
        {"Frame1", texts::kInputLayerCaption, 240, "MatrixInputLayerFlexGrid", &MatrixInputLayerFlexGrid},
        {"Frame2", texts::kHiddenLayerCaption, 2640, "MatrixHiddenLayerFlexGrid", &MatrixHiddenLayerFlexGrid},
        {"Frame3", texts::kOutputLayerCaption, 4920, "MatrixOutputLayerFlexGrid", &MatrixOutputLayerFlexGrid},
        {"Frame4", texts::kResultLayerCaption, 7320, "MatrixResultLayerFlexGrid", &MatrixResultLayerFlexGrid},
        {"Frame9", texts::kTeachLayerCaption, 9600, "MatrixTeachLayerFlexGrid", &MatrixTeachLayerFlexGrid},
    };
    // The frames on a canvas the page scrolls across when they grow past it.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("LayerValuesScrollArea"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    // The grids end above where a sideways scroll bar would begin, so that
    // only the frames' lower edges go under it: the page never scrolls down.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("LayerValuesCanvas"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const Place& p = places[i];
        QGroupBox* frame = AddFrame(canvas_, p.frame, p.caption, p.x, 480, kFrameWidth, kFrameHeight);
        *p.slot = AddFramedGrid(frame, p.grid, kGridWidth, kGridHeight);
        columns_[i] = Column{frame, *p.slot, frame->geometry(), (*p.slot)->geometry()};
    }
    scroll_->setWidget(canvas_);
    // The row is the one clicked, even when the command has to wait.
    connect(MatrixInputLayerFlexGrid, &FlexGrid::Click, this, [this] {
        commands_.Run([this, row = MatrixInputLayerFlexGrid->Row()] { OnInputClick(row); });
    });
    connect(MatrixTeachLayerFlexGrid, &FlexGrid::Click, this, [this] {
        commands_.Run([this, row = MatrixTeachLayerFlexGrid->Row()] { OnTeachClick(row); });
    });
    SetUpExplanations();
}

// Tool tips and copied values, looked up only when asked for. A value cell
// (row k + 1, column 1) explains neuron k; header cells explain the colours.
void LayerPage::SetUpExplanations() {
    using Explain = std::string (*)(const MainModule&, const LayerPage&, int);
    // Ties a grid to its explanation and to the page's copy of the values it shows. The
    // explanations are plain function pointers, so their lambdas capture nothing and get the
    // module and the page as arguments.
    struct Source {
        FlexGrid* grid;
        Explain explain;
        const LayerVector* shown;
    };
    const Source sources[] = {
        {MatrixInputLayerFlexGrid, [](const MainModule& m, const LayerPage&, int k) { return ExplainInput(m, k); },
         &shownInput_},
        {MatrixHiddenLayerFlexGrid, [](const MainModule& m, const LayerPage&, int k) { return ExplainHidden(m, k); },
         &shownHidden_},
        {MatrixOutputLayerFlexGrid, [](const MainModule& m, const LayerPage&, int k) { return ExplainOutput(m, k); },
         &shownOutput_},
        {MatrixResultLayerFlexGrid, [](const MainModule& m, const LayerPage&, int k) { return ExplainResult(m, k); },
         &shownResult_},
        {MatrixTeachLayerFlexGrid,
         [](const MainModule& m, const LayerPage& page, int k) { return ExplainTeach(m, page.lookup_, k); },
         &shownTeach_},
    };
    for (const Source& source : sources) {
        FlexGrid* grid = source.grid;
        // The table is gone when this function returns, but the callbacks stay with the grid. They
        // therefore capture the grid, the function and the pointer to the copy by value, never a
        // reference to source.
        grid->SetToolTipSource([this, grid, explain = source.explain](int row, int col) {
            if (row == 0 || col == 0) return QString::fromStdString(ColourLegend());
            // Column 2 and rows past the end have nothing to explain.
            if (col != 1 || row >= grid->Rows()) return QString();
            return QString::fromStdString(explain(m_, *this, row - 1));
        });
        const bool teach = grid == MatrixTeachLayerFlexGrid;
        grid->SetValueSource([this, grid, shown = source.shown, teach](int row, int col) -> std::optional<double> {
            if (row < 1 || col != 1 || row >= grid->Rows()) return std::nullopt;
            // Without a matching row the teaching cells are blank, so no value is offered even
            // though shownTeach_ holds one.
            if (teach && lookup_.outcome != TeachLookup::Outcome::Found) return std::nullopt;
            // Read from the copy, so the value agrees with the text in the cell even if the module
            // has changed since the refill.
            return (*shown)[ToIndex(row - 1)];
        });
    }
}

void LayerPage::SetUpGrids() {
    for (FlexGrid* grid : {MatrixInputLayerFlexGrid, MatrixHiddenLayerFlexGrid, MatrixOutputLayerFlexGrid,
                           MatrixResultLayerFlexGrid, MatrixTeachLayerFlexGrid}) {
        grid->SetRows(1);
        grid->SetCols(3);
        grid->SetColWidth(0, 500);
        grid->SetColAlignment(0, Qt::AlignCenter);
        grid->SetColWidth(1, 900);
        grid->SetColAlignment(1, (Qt::AlignRight | Qt::AlignVCenter));
        grid->SetCell(0, 1, texts::kActivationHeader);
        // Column 2 is never written: the values stay whole in view instead.
        grid->KeepColumnsInView(1);
    }
}

void LayerPage::ShowLayerValues() {
    shownInput_ = m_.MatrixInputLayer;
    shownHidden_ = m_.MatrixHiddenLayer;
    shownOutput_ = m_.MatrixOutputLayer;
    shownResult_ = m_.MatrixResultLayer;
    FillLayerGrid(*MatrixInputLayerFlexGrid, m_.MatrixInputLayer, m_.MatrixInputUpper);
    FillLayerGrid(*MatrixHiddenLayerFlexGrid, m_.MatrixHiddenLayer, m_.MatrixHiddenUpper);
    FillLayerGrid(*MatrixOutputLayerFlexGrid, m_.MatrixOutputLayer, m_.MatrixOutputUpper);
    FillLayerGrid(*MatrixResultLayerFlexGrid, m_.MatrixResultLayer, m_.MatrixOutputUpper);

    lookup_ = LookUpTeachSignal(m_);
    const bool found = lookup_.outcome == TeachLookup::Outcome::Found;
    shownTeach_ = m_.MatrixTeachLayer;
    FlexGrid& teach = *MatrixTeachLayerFlexGrid;
    teach.BeginRefill();
    teach.SetRows(m_.MatrixOutputUpper + 2);
    for (int k = 0; k <= m_.MatrixOutputUpper; ++k) {
        teach.SetCell(k + 1, 0, std::to_string(k + 1));
        if (found) {
            const double v = m_.MatrixTeachLayer[ToIndex(k)];
            teach.SetCell(k + 1, 1, FormatValue(v));
            teach.SetCellBackColor(k + 1, 1, ValueColor(v));
        } else {
            teach.SetCell(k + 1, 1, "");
            teach.SetCellBackColor(k + 1, 1, kNoCellColor);
        }
    }
    teach.EndRefill();
    FitFramesToGrids();
}

void LayerPage::FitFramesToGrids() {
    int shift = 0;
    for (const Column& c : columns_) {
        // A grid may first widen within its frame, as far as the frame's
        // edges (FlexGrid::KeepColumnsInView); the frame grows only by what
        // that room lacks.
        const int margins = c.frame->width() - c.frame->contentsRect().width() + 2;
        const int gridWidth = std::max(c.plannedGrid.width(), c.grid->KeptColumnsWidth());
        const int grow = std::max(0, gridWidth - (c.plannedFrame.width() - margins));
        const QRect frame = c.plannedFrame.translated(shift, 0).adjusted(0, 0, grow, 0);
        if (c.frame->geometry() != frame) c.frame->setGeometry(frame);
        // Wider to the right, and to the left too where the frame has no more room.
        const QRect inside = c.frame->contentsRect().adjusted(1, 0, -1, 0);
        const int left = std::clamp(c.plannedGrid.x(), inside.left(), inside.right() + 1 - gridWidth);
        const QRect grid(left, c.plannedGrid.y(), gridWidth, c.plannedGrid.height());
        if (c.grid->geometry() != grid) c.grid->setGeometry(grid);
        shift += grow;
    }
    // The page grows by what the frames grew: as planned it scrolls nowhere.
    // (Measured on the scroll area, not on its view, which a sideways scroll
    // bar coming or going makes lower or higher.)
    const int bar = shift > 0 ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    const QSize size(scroll_->width() + shift, scroll_->height() - bar);
    if (canvas_->size() != size) canvas_->resize(size);
}

void LayerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitFramesToGrids();
}

void LayerPage::OnInputClick(int row) {
    if (row > 0) {
        // Row 1 is neuron 0. Only the input changes here; the hidden, output and result values
        // stay as they were, and their tool tips can then report that they no longer fit.
        double& value = m_.MatrixInputLayer[ToIndex(row - 1)];
        value = ToggledValue(value);
    }
    ShowLayerValues();  // also after a click on the header row
}

void LayerPage::OnTeachClick(int row) {
    // Unlike a click on the input grid, one on the header row does nothing here, not even a
    // refill.
    if (row <= 0) return;
    double& value = m_.MatrixTeachLayer[ToIndex(row - 1)];
    // Toggled whether or not the lookup found a row, so a click on a blank cell changes the
    // module's value as well.
    value = ToggledValue(value);
    ShowLayerValues();
}

}  // namespace kalimora
