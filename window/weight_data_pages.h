#pragma once

#include <QLabel>
#include <QWidget>

#include <optional>
#include <string>

#include "engine/main_module.h"
#include "window/controls/flex_grid.h"
#include "window/explanations.h"

namespace kalimora {

// Page 1: both weight matrices, one row per receiving neuron and one column
// per sending neuron, as far as the current layer sizes reach.
class WeightPage : public QWidget {
    Q_OBJECT
public:
    WeightPage(MainModule& module, QWidget* parent = nullptr);

    void SetUpGrids();
    void ShowWeightMatrices();

    // The weight to compare value with in its explanation, as its grid cell
    // does: the time before the page showed value, or, when the page shows
    // another value now, that one.
    std::optional<double> WeightBefore(WeightLink link, int receiving, int sending, double value) const;

    FlexGrid* MatrixInputHiddenWeightFlexGrid;
    FlexGrid* MatrixHiddenOutputWeightFlexGrid;

private:
    // The weights of one grid as the page showed them last time and the time
    // before, for the tool tips' change and for copying.
    struct Shown {
        WeightMatrix now, before;
        int rows = 0, cols = 0;              // value rows and columns shown now
        int rowsBefore = 0, colsBefore = 0;  // and the time before (0: never)
    };
    static void Remember(Shown& shown, const WeightMatrix& weights, int rows, int cols);
    void SetUpExplanations(FlexGrid* grid, const Shown& shown, WeightLink link);

    MainModule& m_;
    Shown inputHidden_, hiddenOutput_;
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
    // not loaded. False, with the grid as it was, for a data set with more
    // rows than the 16-bit row numbers reach.
    bool ShowStudyData();
    bool ShowTeachData();

    FlexGrid* MatrixStudyDataFlexGrid;
    FlexGrid* MatrixTeachDataFlexGrid;
    QLabel* Label17;
    QLabel* Label18;

    // The name of the file a grid shows, for its tool tips.
    void SetFileName(bool study, std::string name);

private:
    void SetUpExplanations(FlexGrid* grid, bool study);

    MainModule& m_;
    std::string studyFile_, teachFile_;
};

}  // namespace kalimora
