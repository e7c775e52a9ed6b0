#pragma once

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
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
    // A training run has started or ended: meanwhile the views show the
    // network as it is, and no pass can be picked (the run changes the
    // passes kept).
    void OnRunGoing(bool going);

    // The picture and the map show the network after pass `pass` of the
    // current series (within the passes kept), rebuilt from the passes the
    // engine keeps; ShowNow puts them back to the network as it is now. A
    // long rebuild runs by runBeside; picks made meanwhile are shown after
    // it, the latest only.
    void PickPass(int pass);
    void ShowNow();
    // Whether a pass can be picked: passes are kept of the current series,
    // its data is loaded and no run goes on.
    bool CanPick() const;
    // The pass picked, and the pass whose network the views show (they
    // differ only while a rebuild runs); none: the network as it is now.
    std::optional<int> PickedPass() const { return wanted_; }
    std::optional<int> ShownPass() const { return shown_; }
    bool Rebuilding() const { return rebuilding_; }
    // Runs a long rebuild on another thread while the window goes on
    // answering (the window's RunBesideWindow); unset, it runs here.
    std::function<void(const std::function<void()>&)> runBeside;
    // The restore button's command for the pass picked, which the window
    // runs through its command gate; unset, the page restores the pass itself.
    std::function<void(int pass)> onRestore;

    QCheckBox* LogScaleBox;
    LearningCurve* Curve;
    // The latest pass's figures, as the curve's description says them.
    QLabel* CurveFigures;
    QLabel* CurveNote;
    // Under the curve: the pass picked, back to now, and back to that pass's weights.
    QSpinBox* PassBox;
    QToolButton* NowButton;
    QPushButton* RestoreButton;
    NetworkPicture* Picture;
    QLabel* PictureNote;
    QComboBox* MapOutputBox;
    QCheckBox* MapRowsBox;
    DecisionMapView* Map;
    QLabel* MapNote;
    // Under the map: which network the picture and the map show.
    QLabel* ShownPassNote;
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
    // The picture, its notes and the map, of the network they show.
    void ShowNetwork();
    QString PictureNotes() const;
    QString ShownPassText() const;
    // The picker's controls and the curve's marker as the pick stands.
    void ShowPicker();
    // Rebuilds and shows the pass picked until the views show it.
    void CatchUp();
    void SetShown(std::optional<int> pass);
    void PlaceShownPassNote();

    MainModule& m_;
    std::array<QGroupBox*, kViews> frames_{};
    QVBoxLayout* mapLayout_ = nullptr;
    QHBoxLayout* mapBoxRow_ = nullptr;
    std::array<QRect, kViews> places_{};  // each frame's place side by side
    std::optional<View> enlarged_;
    QElapsedTimer sinceCurve_;
    bool inRun_ = false;  // a run's yields have reached the page since it was last shown whole
    std::optional<int> wanted_, shown_;
    bool rebuilding_ = false;
    // The network after the pass shown, the page's own copy: the engine's
    // rebuilt one is the engine's to change with the next rebuild.
    std::unique_ptr<MainModule> picked_;
    std::uint64_t pickedData_ = ~std::uint64_t{0};  // the DataGeneration picked_ holds, if any
    bool redrawnInRun_ = false;
    int runLastPass_ = 0;  // the pass of the current series at which the run ends
    double redrawInterval_ = kLeastRedrawInterval;
};

}  // namespace kalimora
