#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <optional>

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

// The time from one live redraw of the curve during a run to the next, in
// ms, after one that took costMs: a hundred times that, so that redraws take
// about 1 % of the run, but at least kLeastRedrawInterval (ten redraws a
// second at the most) and at most kMostRedrawInterval (one a second at the
// least, on a slow or busy machine).
inline constexpr double kLeastRedrawInterval = 100, kMostRedrawInterval = 1000;
double LiveRedrawInterval(double costMs);

// Page 5: how learning goes.
class LearningPage : public QWidget {
    Q_OBJECT
public:
    LearningPage(MainModule& module, const WeightPage& weights, QWidget* parent = nullptr);

    // The page's three views, in the order of their keys Ctrl+1, Ctrl+2 and
    // Ctrl+3.
    enum class View { Curve, Picture, Map };
    static constexpr int kViews = 3;

    // Everything from the module as it is now.
    void ShowLearning();
    // Shows view over the whole page, its frame and all in it, the other two
    // hidden; Restore puts the three back side by side as they were.
    // ToggleEnlarged does the one or the other, as the view's corner button,
    // its key, a double-click on it and Enter on it do.
    void Enlarge(View view);
    void Restore();
    void ToggleEnlarged(View view);
    std::optional<View> Enlarged() const { return enlarged_; }
    QGroupBox* Frame(View view) const { return frames_[std::size_t(view)]; }
    QWidget* ViewWidget(View view) const;
    // From the training run's yields while the page shows: the curve, every
    // LiveRedrawInterval, the first once the run has gone on that long (a
    // short run pays nothing), and once more at the run's last pass if it
    // has been drawn live.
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
    // In the top right corner of each view's frame, by View.
    std::array<QToolButton*, kViews> EnlargeButtons{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowEnlargeButton(View view);
    void PlaceEnlargeButton(View view);
    // Esc puts an enlarged view back only while no training run goes on:
    // during a run it stops the run.
    bool EscapeRestores() const;
    void ShowCurve();
    void ShowMap();
    int HiddenMapEntries() const;
    void RefreshChosenMap();

    MainModule& m_;
    std::array<QGroupBox*, kViews> frames_{};
    std::array<QRect, kViews> places_{};  // each frame's place side by side
    std::optional<View> enlarged_;
    QElapsedTimer sinceCurve_;
    bool inRun_ = false;  // a run's yields have reached the page since it was last shown whole
    bool redrawnInRun_ = false;
    int runLastPass_ = 0;  // the pass of the current series at which the run ends
    double redrawInterval_ = kLeastRedrawInterval;
};

}  // namespace kalimora
