#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>

#include "engine/main_module.h"
#include "window/decision_map_view.h"
#include "window/learning_curve.h"
#include "window/network_picture.h"
#include "window/weight_data_pages.h"

namespace kalimora {

// The map's output chooser: a combo box that a screen reader knows by its
// label and whose value is the output chosen. (Qt's own interface of a
// combo box on Linux gives its current text as its name.)
class OutputChooser final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

// Page 5: how learning goes.
class LearningPage : public QWidget {
    Q_OBJECT
public:
    LearningPage(MainModule& module, const WeightPage& weights, QWidget* parent = nullptr);

    // Everything from the module as it is now.
    void ShowLearning();
    // From the training run's yields while the page shows: the curve, at
    // most about 20 times a second.
    void OnPass();

    QCheckBox* LogScaleBox;
    LearningCurve* Curve;
    // The latest pass's figures, as the curve's description says them.
    QLabel* CurveFigures;
    QLabel* CurveNote;
    NetworkPicture* Picture;
    QLabel* PictureNote;
    QComboBox* MapOutputBox;
    QCheckBox* MapRowsBox;
    DecisionMapView* Map;
    QLabel* MapNote;

private:
    void ShowCurve();
    void ShowMap();
    int HiddenMapEntries() const;
    void RefreshChosenMap();

    MainModule& m_;
    QElapsedTimer sinceCurve_;
    bool inRun_ = false;  // a run's yields have reached the page since it was last shown whole
};

}  // namespace kalimora
