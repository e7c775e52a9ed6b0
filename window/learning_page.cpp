#include "window/learning_page.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QGroupBox>

#include <algorithm>

#include "window/page_layout.h"
#include "window/texts.h"

namespace kalimora {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

// A chart or picture, named and described, with no parts of its own for a
// reader: what it shows is drawn, and its description and tips say it. (A
// chart view's viewport would otherwise be an unnamed child.)
class DrawingAccessible final : public QAccessibleWidget {
public:
    DrawingAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// The output chooser: named by its label, its value the output chosen, its
// list the one child, opened as a combo box is (QAccessibleWidget is the
// action interface too).
class ChooserAccessible final : public QAccessibleWidget {
public:
    explicit ChooserAccessible(OutputChooser* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Box()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == Box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) Box()->showPopup();
    }

private:
    OutputChooser* Box() const { return static_cast<OutputChooser*>(widget()); }
};

// Asked first for an object's own class, before Qt's factory is asked for
// the classes it derives from.
QAccessibleInterface* LearningPageAccessible(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || className != QLatin1String(object->metaObject()->className())) return nullptr;
    if (qobject_cast<LearningCurve*>(object)) return new DrawingAccessible(widget, QAccessible::Chart);
    if (qobject_cast<DecisionMapView*>(object)) return new DrawingAccessible(widget, QAccessible::Chart);
    if (qobject_cast<NetworkPicture*>(object)) return new DrawingAccessible(widget, QAccessible::Graphic);
    if (auto* box = qobject_cast<OutputChooser*>(object)) return new ChooserAccessible(box);
    return nullptr;
}

}  // namespace

LearningPage::LearningPage(MainModule& module, const WeightPage& weights, QWidget* parent)
    : QWidget(parent), m_(module) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(LearningPageAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    QGroupBox* curveFrame = AddFrame(this, "FrameCurve", texts::kCurveCaption, 240, 480, 6600, 7215);
    // The map takes the larger share of the right column: its axes, legend
    // and points need room to be read, and the network draws in less.
    QGroupBox* pictureFrame = AddFrame(this, "FramePicture", texts::kPictureCaption, 6960, 480, 4815, 2415);
    QGroupBox* mapFrame = AddFrame(this, "FrameMap", texts::kMapCaption, 6960, 2985, 4815, 4710);

    auto* curveLayout = new QVBoxLayout(curveFrame);
    LogScaleBox = new QCheckBox(Text(texts::kLogScaleBox));
    LogScaleBox->setObjectName(QStringLiteral("LogScaleBox"));
    LogScaleBox->setChecked(true);
    LogScaleBox->setAccessibleDescription(Text(texts::kLogScaleBoxDescription));
    Curve = new LearningCurve(m_);
    CurveFigures = new QLabel;
    CurveFigures->setObjectName(QStringLiteral("CurveFigures"));
    // What the error is, where its figure is read.
    CurveFigures->setToolTip(Text(texts::kErrorExplanation));
    CurveFigures->setAccessibleDescription(Text(texts::kErrorExplanation));
    CurveNote = new QLabel;
    CurveNote->setObjectName(QStringLiteral("CurveNote"));
    CurveNote->setWordWrap(true);
    curveLayout->addWidget(LogScaleBox);
    curveLayout->addWidget(Curve, 1);
    curveLayout->addWidget(CurveFigures);
    curveLayout->addWidget(CurveNote);
    connect(LogScaleBox, &QCheckBox::toggled, this, [this](bool on) {
        Curve->SetLogScale(on);
        ShowCurve();
    });

    auto* pictureLayout = new QVBoxLayout(pictureFrame);
    Picture = new NetworkPicture(m_, weights);
    PictureNote = new QLabel;
    PictureNote->setObjectName(QStringLiteral("PictureNote"));
    PictureNote->setWordWrap(true);
    pictureLayout->addWidget(Picture, 1);
    pictureLayout->addWidget(PictureNote);

    auto* mapLayout = new QVBoxLayout(mapFrame);
    mapLayout->setContentsMargins(6, 4, 6, 6);
    mapLayout->setSpacing(2);
    auto* boxRow = new QHBoxLayout;
    auto* boxLabel = new QLabel(Text(texts::kMapOutputBox));
    MapOutputBox = new OutputChooser;
    MapOutputBox->setObjectName(QStringLiteral("MapOutputBox"));
    // Named by its label, not by the output it shows.
    MapOutputBox->setAccessibleName(boxLabel->text());
    MapOutputBox->setAccessibleDescription(Text(texts::kMapOutputBoxDescription));
    boxLabel->setBuddy(MapOutputBox);
    boxRow->addWidget(boxLabel);
    boxRow->addWidget(MapOutputBox);
    boxRow->addStretch(1);
    MapRowsBox = new QCheckBox(Text(texts::kMapRowsBox));
    MapRowsBox->setObjectName(QStringLiteral("MapRowsBox"));
    MapRowsBox->setChecked(true);
    MapRowsBox->setAccessibleDescription(Text(texts::kMapRowsBoxDescription));
    boxRow->addWidget(MapRowsBox);
    Map = new DecisionMapView(m_);
    MapNote = new QLabel;
    MapNote->setObjectName(QStringLiteral("MapNote"));
    MapNote->setWordWrap(true);
    mapLayout->addLayout(boxRow);
    mapLayout->addWidget(Map, 1);
    mapLayout->addWidget(MapNote);
    connect(MapRowsBox, &QCheckBox::toggled, Map, &DecisionMapView::SetRowsShown);
    connect(MapOutputBox, &QComboBox::currentIndexChanged, this, [this](int) { RefreshChosenMap(); });
    // A click on a hidden or output neuron shows its map large.
    Picture->onNeuronClick = [this](int layer, int k) {
        const int entry = layer == 2 ? k : layer == 1 ? m_.MatrixOutputUpper + 1 + k : -1;
        if (entry >= 0 && entry < MapOutputBox->count()) MapOutputBox->setCurrentIndex(entry);
    };
    // The frames have their places already: their contents get theirs now,
    // not only when the page first shows.
    for (QLayout* layout : std::initializer_list<QLayout*>{curveLayout, pictureLayout, mapLayout}) layout->activate();
    sinceCurve_.start();
}

void LearningPage::ShowCurve() {
    Curve->Refresh();
    const LearningSeries* current = m_.History.Current(CurrentSeriesKey(m_));
    CurveFigures->setText(LatestPassText(current));
    QStringList notes;
    if (current && current->NotFinitePasses() > 0)
        notes << Text(texts::kCurveNotFiniteNote).arg(current->NotFinitePasses());
    if (current && current->Thinned()) notes << Text(texts::kCurveThinnedNote);
    CurveNote->setText(notes.join(QLatin1Char('\n')));
    CurveNote->setVisible(!notes.isEmpty());
    sinceCurve_.restart();
}

// The chooser's entries: the outputs, then, where the picture draws each
// hidden neuron's own map, the hidden neurons.
int LearningPage::HiddenMapEntries() const {
    const int hidden = m_.MatrixHiddenUpper + 1;
    return m_.MatrixInputUpper == 1 && hidden <= NetworkPicture::kFewNeurons ? hidden : 0;
}

void LearningPage::RefreshChosenMap() {
    const int outputs = m_.MatrixOutputUpper + 1, chosen = MapOutputBox->currentIndex();
    if (m_.MatrixInputUpper != 1 || chosen < 0)
        Map->Refresh(-1);
    else if (chosen < outputs)
        Map->Refresh(chosen);
    else
        Map->RefreshHidden(chosen - outputs);
}

void LearningPage::ShowMap() {
    const int outputs = m_.MatrixOutputUpper + 1, hidden = HiddenMapEntries();
    if (MapOutputBox->count() != outputs + hidden) {
        const QSignalBlocker quiet(MapOutputBox);
        const int chosen = std::max(MapOutputBox->currentIndex(), 0);
        MapOutputBox->clear();
        for (int o = 1; o <= outputs; ++o) MapOutputBox->addItem(QString::number(o));
        for (int h = 1; h <= hidden; ++h) MapOutputBox->addItem(Text(texts::kHiddenMapItem).arg(h));
        MapOutputBox->setCurrentIndex(chosen < outputs + hidden ? chosen : 0);
    }
    const bool two = m_.MatrixInputUpper == 1;
    MapOutputBox->setEnabled(two);
    MapRowsBox->setEnabled(two);
    Map->setVisible(two);
    MapNote->setText(two ? QString() : Text(texts::kMapNeedsTwoInputs).arg(m_.MatrixInputUpper + 1));
    MapNote->setVisible(!two);
    RefreshChosenMap();
}

void LearningPage::ShowLearning() {
    inRun_ = false;
    Curve->ExpectPasses(0);
    ShowCurve();
    Picture->Refresh();
    // What the lines mean, always; what a thin picture leaves out, when it is.
    QStringList notes{Text(texts::kPictureLegend)};
    if (Picture->Thin())
        notes << Text(texts::kPictureThinLinksNote)
                     .arg(NetworkPicture::kFewNeurons)
                     .arg(NetworkPicture::kLinksPerNeuron)
                     .arg(Picture->DrawnLinks());
    PictureNote->setText(notes.join(QLatin1Char('\n')));
    ShowMap();
}

void LearningPage::OnPass() {
    if (!isVisible()) return;
    // 50 ms: about 20 redraws a second at most, the first only once a run
    // has gone on that long, so that a short run pays nothing.
    if (!inRun_) {
        inRun_ = true;
        sinceCurve_.restart();
        // The passes the series will have when the run ends, for the axis.
        const LearningSeries* current = m_.History.Current(CurrentSeriesKey(m_));
        Curve->ExpectPasses((current ? current->Passes() - 1 : 0) + m_.AutoStudyLoopUpper + 1);
        return;
    }
    if (Curve->ShownVersion() == m_.History.Version() || sinceCurve_.elapsed() < 50) return;
    ShowCurve();
}

}  // namespace kalimora
