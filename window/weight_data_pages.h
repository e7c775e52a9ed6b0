#pragma once

#include <QLabel>
#include <QWidget>

#include "engine/main_module.h"
#include "window/controls/flex_grid.h"

namespace kalimora {

// Page 1: both weight matrices, one row per receiving neuron and one column
// per sending neuron, as far as the current layer sizes reach.
class WeightPage : public QWidget {
    Q_OBJECT
public:
    WeightPage(MainModule& module, QWidget* parent = nullptr);

    void SetUpGrids();
    void ShowWeightMatrices();

    FlexGrid* MatrixInputHiddenWeightFlexGrid;
    FlexGrid* MatrixHiddenOutputWeightFlexGrid;

private:
    MainModule& m_;
};

// Page 2: the loaded study and teach data side by side, each grid with a
// placeholder text behind it that shows while the grid is hidden.
class DataPage : public QWidget {
    Q_OBJECT
public:
    DataPage(MainModule& module, QWidget* parent = nullptr);

    // Hides and empties both grids, so that the placeholders show.
    void SetUpGrids();
    // Refresh a grid from its data set, or hide and empty it when the set is
    // not loaded. Throws std::overflow_error for a data set with more rows
    // than the 16-bit row numbers reach.
    void ShowStudyData();
    void ShowTeachData();

    FlexGrid* MatrixStudyDataFlexGrid;
    FlexGrid* MatrixTeachDataFlexGrid;
    QLabel* Label17;
    QLabel* Label18;

private:
    MainModule& m_;
};

}  // namespace kalimora
