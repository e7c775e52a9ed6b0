#include "window/learning_page.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

#include "engine/training/pass_archive.h"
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

// The corner buttons' images: four corners pointing out (enlarge) or in
// (put back), drawn at the pixel ratios screens have.
QIcon CornerIcon(bool out, const QColor& colour) {
    QIcon icon;
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        constexpr int kSide = 12;
        QPixmap pixmap(QSize(kSide, kSide) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // One corner, turned about the middle for the others.
        painter.translate(kSide / 2.0, kSide / 2.0);
        for (int turn = 0; turn < 4; ++turn) {
            const double at = out ? -5 : -1.5, arm = out ? 3.5 : -3.5;
            painter.drawPolyline(QPolygonF{{at, at + arm}, {at, at}, {at + arm, at}});
            painter.rotate(90);
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QKeySequence ViewKey(LearningPage::View view) { return QKeySequence(Qt::CTRL | (Qt::Key_1 + int(view))); }

// What the views read of a network: its sizes and settings, its weights and
// vectors, and with two inputs, where the maps place the rows, the data
// (copied only when it is another set than to holds; a set of many rows and
// columns is large, and without the maps nothing reads it).
constexpr std::uint64_t kNoData = ~std::uint64_t{0};
void TakeNetwork(const MainModule& from, const MainModule& live, MainModule& to, std::uint64_t& toData) {
    if (from.MatrixInputUpper != 1) {
        if (toData != kNoData) {
            to.MatrixStudyData = DataMatrix{};
            to.MatrixTeachData = DataMatrix{};
            to.StudyDataLoaded = to.TeachDataLoaded = false;
            toData = kNoData;
        }
    } else if (toData != from.DataGeneration) {
        to.MatrixStudyData = from.MatrixStudyData;
        to.MatrixTeachData = from.MatrixTeachData;
        to.StudyColumnUpper = from.StudyColumnUpper;
        to.TeachColumnUpper = from.TeachColumnUpper;
        to.StudyDataLoaded = from.StudyDataLoaded;
        to.TeachDataLoaded = from.TeachDataLoaded;
        to.DataGeneration = toData = from.DataGeneration;
    }
    to.MatrixInputUpper = from.MatrixInputUpper;
    to.MatrixHiddenUpper = from.MatrixHiddenUpper;
    to.MatrixOutputUpper = from.MatrixOutputUpper;
    to.Threshold = from.Threshold;
    to.WeightCoefficient = from.WeightCoefficient;
    to.MatrixInputHiddenWeight = from.MatrixInputHiddenWeight;
    to.MatrixHiddenOutputWeight = from.MatrixHiddenOutputWeight;
    for (LayerVector MainModule::*v : {&MainModule::MatrixInputLayer, &MainModule::MatrixHiddenSum,
                                       &MainModule::MatrixHiddenLayer, &MainModule::MatrixOutputSum,
                                       &MainModule::MatrixOutputLayer, &MainModule::MatrixResultLayer,
                                       &MainModule::MatrixTeachLayer})
        to.*v = from.*v;
    to.Engine.SetKernels(live.Engine.Kernels());
}

}  // namespace

LearningPage::LearningPage(MainModule& module, const WeightPage& weights, QWidget* parent)
    : QWidget(parent), m_(module) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(LearningPageAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    // The map has the right column to itself, the whole height of the page:
    // a square of its points more than 300 px a side, with its axes and
    // legend beside it. The curve and the network share the left column,
    // the curve with the row that picks a pass under it.
    QGroupBox* curveFrame = AddFrame(this, "FrameCurve", texts::kCurveCaption, 120, 420, 5235, 4590);
    QGroupBox* pictureFrame = AddFrame(this, "FramePicture", texts::kPictureCaption, 120, 5130, 5235, 2685);
    QGroupBox* mapFrame = AddFrame(this, "FrameMap", texts::kMapCaption, 5475, 420, 6420, 7395);

    auto* curveLayout = new QVBoxLayout(curveFrame);
    curveLayout->setContentsMargins(6, 2, 6, 4);
    curveLayout->setSpacing(2);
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
    // The pass whose network the picture and the map show, in one short row.
    auto* pickRow = new QHBoxLayout;
    pickRow->setSpacing(4);
    PassBox = new QSpinBox;
    PassBox->setObjectName(QStringLiteral("PassBox"));
    PassBox->setRange(0, 99999);  // wide enough for the passes of most series, then set
    PassBox->setMinimumWidth(PassBox->sizeHint().width());
    PassBox->setRange(0, 0);
    // A number typed is picked when it is whole (Enter, or the box left):
    // each digit would be a rebuild of its own.
    PassBox->setKeyboardTracking(false);
    PassBox->setAccessibleName(Text(texts::kPassBoxName));
    // Its line, where the number is typed, by the same name.
    if (auto* line = PassBox->findChild<QLineEdit*>()) line->setAccessibleName(Text(texts::kPassBoxName));
    PassBox->setToolTip(Text(texts::kPassBoxDescription));
    PassBox->setAccessibleDescription(Text(texts::kPassBoxDescription));
    NowButton = new QToolButton;
    NowButton->setObjectName(QStringLiteral("NowButton"));
    NowButton->setText(Text(texts::kNowButton));
    NowButton->setToolTip(Text(texts::kNowButtonName));
    NowButton->setAccessibleName(Text(texts::kNowButtonName));
    RestoreButton = new QPushButton(Text(texts::kRestorePassButton));
    RestoreButton->setObjectName(QStringLiteral("RestoreButton"));
    RestoreButton->setToolTip(Text(texts::kRestorePassDescription));
    RestoreButton->setAccessibleDescription(Text(texts::kRestorePassDescription));
    pickRow->addWidget(PassBox);
    pickRow->addWidget(NowButton);
    pickRow->addWidget(RestoreButton);
    pickRow->addStretch(1);
    curveLayout->addWidget(LogScaleBox);
    curveLayout->addWidget(Curve, 1);
    curveLayout->addLayout(pickRow);
    curveLayout->addWidget(CurveFigures);
    curveLayout->addWidget(CurveNote);
    connect(PassBox, &QSpinBox::valueChanged, this, [this](int pass) { PickPass(pass); });
    connect(NowButton, &QToolButton::clicked, this, [this] { ShowNow(); });
    connect(RestoreButton, &QPushButton::clicked, this, [this] {
        if (!wanted_) return;
        const int pass = *wanted_;
        if (onRestore) return onRestore(pass);
        RestorePass(m_, pass);
        ShowLearning();
    });
    Curve->onPassPick = [this](int pass) { PickPass(pass); };
    connect(LogScaleBox, &QCheckBox::toggled, this, [this](bool on) {
        Curve->SetLogScale(on);
        ShowCurve();
    });

    auto* pictureLayout = new QVBoxLayout(pictureFrame);
    pictureLayout->setContentsMargins(6, 2, 6, 4);
    pictureLayout->setSpacing(2);
    Picture = new NetworkPicture(m_, weights);
    PictureNote = new QLabel;
    PictureNote->setObjectName(QStringLiteral("PictureNote"));
    PictureNote->setWordWrap(true);
    pictureLayout->addWidget(Picture, 1);
    pictureLayout->addWidget(PictureNote);

    auto* mapLayout = new QVBoxLayout(mapFrame);
    mapLayout->setContentsMargins(6, 2, 6, 4);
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
    ShownPassNote = new QLabel(Text(texts::kShownNowNote));
    ShownPassNote->setObjectName(QStringLiteral("ShownPassNote"));
    ShownPassNote->setWordWrap(true);
    mapLayout->addLayout(boxRow);
    mapLayout->addWidget(Map, 1);
    mapLayout->addWidget(MapNote);
    mapLayout->addWidget(ShownPassNote);
    mapLayout_ = mapLayout;
    mapBoxRow_ = boxRow;
    connect(MapRowsBox, &QCheckBox::toggled, Map, &DecisionMapView::SetRowsShown);
    connect(MapOutputBox, &QComboBox::currentIndexChanged, this, [this](int) { RefreshChosenMap(); });
    // A click on a hidden or output neuron shows its map large.
    Picture->onNeuronClick = [this](int layer, int k) {
        const int entry = layer == 2 ? k : layer == 1 ? m_.MatrixOutputUpper + 1 + k : -1;
        if (entry >= 0 && entry < MapOutputBox->count()) MapOutputBox->setCurrentIndex(entry);
    };
    // Each view can take the whole page, and give it back.
    frames_ = {curveFrame, pictureFrame, mapFrame};
    for (int k = 0; k < kViews; ++k) {
        const auto view = View(k);
        places_[std::size_t(k)] = frames_[std::size_t(k)]->geometry();
        auto* button = new QToolButton(frames_[std::size_t(k)]);
        EnlargeButtons[std::size_t(k)] = button;
        button->setObjectName(QStringLiteral("EnlargeButton%1").arg(k + 1));
        button->setAutoRaise(true);
        button->setIconSize(QSize(12, 12));
        // On the frame's own ground, whatever it is.
        button->setAutoFillBackground(true);
        button->setBackgroundRole(QPalette::Window);
        connect(button, &QToolButton::clicked, this, [this, view] { ToggleEnlarged(view); });
        auto* key = new QShortcut(ViewKey(view), this);
        connect(key, &QShortcut::activated, this, [this, view] { ToggleEnlarged(view); });
        frames_[std::size_t(k)]->installEventFilter(this);
        ShowEnlargeButton(view);
        PlaceEnlargeButton(view);
    }
    // Focused from the keyboard too, where Enter enlarges them.
    Picture->setFocusPolicy(Qt::StrongFocus);
    Map->setFocusPolicy(Qt::StrongFocus);
    for (QObject* watched : std::initializer_list<QObject*>{Curve, Curve->viewport(), Picture, Map})
        watched->installEventFilter(this);
    // The frames have their places already: their contents get theirs now,
    // not only when the page first shows.
    for (QLayout* layout : std::initializer_list<QLayout*>{curveLayout, pictureLayout, mapLayout}) layout->activate();
    sinceCurve_.start();
}

QWidget* LearningPage::ViewWidget(View view) const {
    const std::array<QWidget*, kViews> views{Curve, Picture, Map};
    return views[std::size_t(view)];
}

void LearningPage::ShowEnlargeButton(View view) {
    QToolButton* button = EnlargeButtons[std::size_t(view)];
    const bool enlarged = enlarged_ == view;
    const QString caption = frames_[std::size_t(view)]->title();
    const QString key = ViewKey(view).toString(QKeySequence::PortableText);
    button->setIcon(CornerIcon(!enlarged, palette().color(QPalette::WindowText)));
    button->setToolTip(Text(enlarged ? texts::kRestoreViewTip : texts::kEnlargeViewTip).arg(key));
    button->setAccessibleName(Text(enlarged ? texts::kRestoreViewName : texts::kEnlargeViewName).arg(caption));
}

// Right in the caption's row, above the frame's line.
void LearningPage::PlaceEnlargeButton(View view) {
    QGroupBox* frame = frames_[std::size_t(view)];
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect caption = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    const int side = std::max(caption.height(), 16);
    EnlargeButtons[std::size_t(view)]->setGeometry(frame->width() - side - 2, std::max(caption.top(), 0), side, side);
}

void LearningPage::Enlarge(View view) {
    if (enlarged_ == view) return;
    // The whole page: where the three lie side by side.
    QRect whole;
    for (const QRect& place : places_) whole |= place;
    const std::optional<View> before = enlarged_;
    enlarged_ = view;
    for (int k = 0; k < kViews; ++k) {
        QGroupBox* frame = frames_[std::size_t(k)];
        frame->setGeometry(View(k) == view ? whole : places_[std::size_t(k)]);
        frame->setVisible(View(k) == view);
    }
    if (before) ShowEnlargeButton(*before);
    ShowEnlargeButton(view);
    PictureNote->setText(PictureNotes());
    PlaceShownPassNote();
    // The curve is not redrawn while it is hidden.
    if (view == View::Curve) ShowCurve();
    ViewWidget(view)->setFocus(Qt::OtherFocusReason);
}

void LearningPage::Restore() {
    if (!enlarged_) return;
    const View view = *enlarged_;
    enlarged_.reset();
    for (int k = 0; k < kViews; ++k) {
        frames_[std::size_t(k)]->setGeometry(places_[std::size_t(k)]);
        frames_[std::size_t(k)]->setVisible(true);
    }
    ShowEnlargeButton(view);
    PictureNote->setText(PictureNotes());
    PlaceShownPassNote();
    ShowCurve();
}

// Under the map, where the page has room below its square; with the map
// over the whole page, whose square then takes all its height, in the
// chooser's row.
void LearningPage::PlaceShownPassNote() {
    const bool inRow = enlarged_ == View::Map;
    if (inRow == (mapBoxRow_->indexOf(ShownPassNote) >= 0)) return;
    mapLayout_->removeWidget(ShownPassNote);
    mapBoxRow_->removeWidget(ShownPassNote);
    ShownPassNote->setWordWrap(!inRow);
    if (inRow)
        mapBoxRow_->insertWidget(2, ShownPassNote, 1, Qt::AlignCenter);
    else
        mapLayout_->addWidget(ShownPassNote);
    // At once, as the frame's new size was: not at the next turn of events.
    mapLayout_->activate();
}

void LearningPage::ToggleEnlarged(View view) {
    if (enlarged_ == view)
        Restore();
    else
        Enlarge(view);
}

bool LearningPage::EscapeRestores() const { return enlarged_.has_value() && !m_.AutoStudy.Running; }

bool LearningPage::eventFilter(QObject* watched, QEvent* event) {
    for (int k = 0; k < kViews; ++k)
        if (watched == frames_[std::size_t(k)] && event->type() == QEvent::Resize) PlaceEnlargeButton(View(k));
    const auto viewOf = [this](QObject* object) -> std::optional<View> {
        if (object == Curve || object == Curve->viewport()) return View::Curve;
        if (object == Picture) return View::Picture;
        if (object == Map) return View::Map;
        return std::nullopt;
    };
    const std::optional<View> view = viewOf(watched);
    if (!view) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // On a neuron a double-click is the two clicks it came with (each a
        // press of its own), and no third.
        if (*view != View::Picture || Picture->NeuronAt(mouse->position()).layer < 0) ToggleEnlarged(*view);
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched != Curve->viewport()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            ToggleEnlarged(*view);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool LearningPage::event(QEvent* event) {
    // Esc is ours, not a shortcut's, while it puts a view back.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        EscapeRestores()) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LearningPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && EscapeRestores()) {
        Restore();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LearningPage::ShowCurve() {
    Curve->Refresh();
    const LearningSeries* current = m_.History.Current(CurrentSeriesKey(m_));
    const QString figures = LatestPassText(current);
    // One line, unless the figures of a long run over many rows are longer
    // than the column is wide: a label that wraps is laid out anew at every
    // change of its text, and a run changes it with every redraw.
    CurveFigures->setWordWrap(CurveFigures->fontMetrics().horizontalAdvance(figures) >
                              CurveFigures->contentsRect().width());
    CurveFigures->setText(figures);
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

QString LearningPage::ShownPassText() const {
    if (!shown_) return Text(texts::kShownNowNote);
    if (*shown_ == 0) return Text(texts::kShownStartNote);
    return Text(texts::kShownPassNote).arg(*shown_);
}

QString LearningPage::PictureNotes() const {
    // What the lines mean, always; what a thin picture leaves out, when it
    // is; and, enlarged over the map's line that says it, which pass it shows.
    QStringList notes;
    if (enlarged_ == View::Picture && shown_) notes << ShownPassText();
    notes << Text(texts::kPictureLegend);
    if (Picture->Thin())
        notes << Text(texts::kPictureThinLinksNote)
                     .arg(NetworkPicture::kFewNeurons)
                     .arg(NetworkPicture::kLinksPerNeuron)
                     .arg(Picture->DrawnLinks());
    return notes.join(QLatin1Char('\n'));
}

void LearningPage::ShowNetwork() {
    Picture->Refresh();
    PictureNote->setText(PictureNotes());
    ShownPassNote->setText(ShownPassText());
    ShowMap();
}

void LearningPage::ShowLearning() {
    inRun_ = false;
    Curve->ExpectPasses(0);
    ShowCurve();
    // The network as it is now, whatever pass was picked before.
    wanted_.reset();
    shown_.reset();
    Picture->SetShownModule(nullptr);
    Map->SetShownModule(nullptr);
    ShowPicker();
    ShowNetwork();
}

bool LearningPage::CanPick() const {
    PassArchive& archive = m_.Engine.Archive();
    return !m_.AutoStudy.Running && !archive.Empty() && archive.Key() == CurrentSeriesKey(m_) &&
           m_.StudyDataLoaded && m_.TeachDataLoaded && archive.LastPass() > archive.FirstPass();
}

void LearningPage::ShowPicker() {
    const bool can = CanPick();
    const PassArchive& archive = m_.Engine.Archive();
    const LearningCurve::PassRange range =
        can ? LearningCurve::PassRange{archive.FirstPass(), archive.LastPass()} : LearningCurve::PassRange{};
    Curve->SetPickRange(range);
    Curve->SetMarker(can ? wanted_ : std::nullopt);
    {
        const QSignalBlocker quiet(PassBox);
        const LearningSeries* current = m_.History.Current(CurrentSeriesKey(m_));
        const int latest = current ? current->Passes() : 0;
        PassBox->setRange(can ? range.first : latest, can ? range.last : latest);
        PassBox->setValue(can ? wanted_.value_or(range.last) : latest);
    }
    // A control of the picker that goes grey with the keyboard hands it to
    // the curve, where the keys pick on, rather than to the next in line.
    const auto enable = [this](QWidget* control, bool on) {
        if (!on && control->hasFocus()) Curve->setFocus(Qt::OtherFocusReason);
        control->setEnabled(on);
    };
    enable(PassBox, can);
    enable(NowButton, can && wanted_.has_value());
    enable(RestoreButton, can && wanted_.has_value());
}

void LearningPage::PickPass(int pass) {
    if (!CanPick()) return;
    const PassArchive& archive = m_.Engine.Archive();
    pass = std::clamp(pass, archive.FirstPass(), archive.LastPass());
    if (wanted_ == pass) return;
    wanted_ = pass;
    ShowPicker();
    if (!rebuilding_) CatchUp();
}

void LearningPage::ShowNow() {
    if (!wanted_) return;
    wanted_.reset();
    ShowPicker();
    if (!rebuilding_) CatchUp();
}

void LearningPage::SetShown(std::optional<int> pass) {
    shown_ = pass;
    Picture->SetShownModule(pass ? picked_.get() : nullptr);
    Map->SetShownModule(pass ? picked_.get() : nullptr);
    ShowNetwork();
}

void LearningPage::CatchUp() {
    // A rebuild beside the window lets events run, and with them further
    // picks: each only notes its pass, and this goes on to the latest.
    while (wanted_ != shown_) {
        if (!wanted_) {
            SetShown(std::nullopt);
            continue;
        }
        const int pass = *wanted_;
        PassArchive& archive = m_.Engine.Archive();
        const MainModule* built = nullptr;
        const auto rebuild = [&] { built = archive.Rebuild(m_, pass); };
        {
            rebuilding_ = true;
            const auto done = qScopeGuard([this] { rebuilding_ = false; });
            if (runBeside && archive.RebuildIsLong(m_, pass))
                runBeside(rebuild);
            else
                rebuild();
        }
        if (!built) {
            wanted_.reset();  // no longer to be had: the network as it is now
            continue;
        }
        if (wanted_ != pass) continue;  // picked again meanwhile
        if (!picked_) picked_ = std::make_unique<MainModule>();
        TakeNetwork(*built, m_, *picked_, pickedData_);
        SetShown(pass);
    }
    ShowPicker();
}

void LearningPage::OnRunGoing(bool going) {
    if (going && (wanted_ || shown_)) {
        wanted_.reset();
        if (!rebuilding_) SetShown(std::nullopt);
    }
    ShowPicker();
}

double LiveRedrawInterval(double costMs) {
    if (!(costMs >= 0)) return kLeastRedrawInterval;
    return std::clamp(100 * costMs, kLeastRedrawInterval, kMostRedrawInterval);
}

void LearningPage::OnPass() {
    if (!isVisible()) return;
    if (!inRun_) {
        inRun_ = true;
        redrawnInRun_ = false;
        redrawInterval_ = kLeastRedrawInterval;
        sinceCurve_.restart();
        // The passes the series will have when the run ends, for the axis.
        const LearningSeries* current = m_.History.Current(CurrentSeriesKey(m_));
        runLastPass_ = (current ? current->Passes() - 1 : 0) + m_.AutoStudyLoopUpper + 1;
        Curve->ExpectPasses(runLastPass_);
        return;
    }
    // Behind another view enlarged, the curve waits until it shows again.
    if (!Curve->isVisible() || Curve->ShownVersion() == m_.History.Version()) return;
    if (static_cast<double>(sinceCurve_.elapsed()) < redrawInterval_) {
        if (!redrawnInRun_) return;
        const LearningSeries* current = m_.History.Current(CurrentSeriesKey(m_));
        if (!current || current->Passes() < runLastPass_) return;
    }
    QElapsedTimer took;
    took.start();
    ShowCurve();
    redrawnInRun_ = true;
    // What the redraw costs: its figures now, its paint (a moment later, as
    // the run yields) as the last one's.
    redrawInterval_ = LiveRedrawInterval(double(took.nsecsElapsed()) / 1e6 + Curve->LastPaintMs());
}

}  // namespace kalimora
