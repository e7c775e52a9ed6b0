#pragma once

#include <QWidget>

#include <array>

#include "engine/main_module.h"
#include "engine/teach_lookup.h"
#include "window/command_gate.h"
#include "window/controls/flex_grid.h"
#include "window/explanations.h"

QT_BEGIN_NAMESPACE
class QGroupBox;
class QScrollArea;
QT_END_NAMESPACE

namespace kalimora {

// An input or teacher value switched by a click: exactly 1 becomes 0, any
// other value becomes 1.
inline double ToggledValue(double value) { return value == 1.0 ? 0.0 : 1.0; }

// Page 0: input, hidden, output, result and teach values side by side.
// Clicking an input row switches that input neuron; clicking a teach row
// switches that teacher value.
class LayerPage : public QWidget {
    Q_OBJECT
public:
    LayerPage(MainModule& module, CommandGate& commands, QWidget* parent = nullptr);

    // One header row and column, "活性値" over the values.
    void SetUpGrids();
    // Refreshes all five grids; may set the teach layer (LookUpTeachSignal).
    void ShowLayerValues();
    // What a click on input neuron's row does, from elsewhere.
    void SwitchInput(int neuron) { OnInputClick(neuron + 1); }

    FlexGrid* MatrixInputLayerFlexGrid;
    FlexGrid* MatrixHiddenLayerFlexGrid;
    FlexGrid* MatrixOutputLayerFlexGrid;
    FlexGrid* MatrixResultLayerFlexGrid;
    FlexGrid* MatrixTeachLayerFlexGrid;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Widens each frame to what its grid needs to show every value whole,
    // the frames to its right moving along; when they pass the page's width
    // the page scrolls sideways, not a grid.
    void FitFramesToGrids();
    // The value row of the grid clicked (0 for the header).
    void OnInputClick(int row);
    void OnTeachClick(int row);
    void SetUpExplanations();

    MainModule& m_;
    CommandGate& commands_;
    QScrollArea* scroll_;
    QWidget* canvas_;  // the frames, inside scroll_
    struct Column {
        QGroupBox* frame;
        FlexGrid* grid;
        QRect plannedFrame;  // as planned, in pixels of the canvas
        QRect plannedGrid;   // in the frame
    };
    std::array<Column, 5> columns_;
    // What the last refresh showed: the teach lookup, and the values behind
    // the cells for copying (the teach values only when found).
    TeachLookup lookup_;
    LayerVector shownInput_{}, shownHidden_{}, shownOutput_{}, shownResult_{}, shownTeach_{};
};

}  // namespace kalimora
