/*
 * Lays out six captioned text boxes from one table and carries their texts to and from the
 * engine's settings. The constructor sets the box pointers that the other methods follow.
 * ShowSettings copies the current settings into the boxes; a click on the button takes the six
 * texts and hands them through the command gate to the engine's SaveSettings. The page itself does
 * not check what was typed.
 */
#include "window/settings_page.h"

#include <algorithm>

#include "window/page_layout.h"
#include "window/texts.h"

namespace kalimora {

namespace {

// One line of the page: caption, box and explanation share the top edge y, in twips from the tab
// view's corner. The pointer to member lets one loop fill a different field of the page for each
// row.
struct SettingRow {
    int y;
    const char* captionName;
    const char* caption;
    const char* boxName;
    QLineEdit* SettingsPage::*box;
    const char* explanationName;
    int explanationHeight;
    const char* explanation;
};

// Each y plus its explanationHeight stays less than the next y, so the explanations don't overlap
// at their planned heights: 840 + 495 = 1335, and the next row starts at 1440. Keep this when
// adding or moving a row.
const SettingRow kRows[] = {
    {840, "Label1", texts::kInputCountCaption, "MatrixInputSizeTextBox", &SettingsPage::MatrixInputSizeTextBox,
     "Label5", 495, texts::kInputCountExplanation},
    {1440, "Label2", texts::kHiddenCountCaption, "MatrixHiddenSizeTextBox", &SettingsPage::MatrixHiddenSizeTextBox,
     "Label6", 615, texts::kHiddenCountExplanation},
    {2160, "Label3", texts::kOutputCountCaption, "MatrixOutputSizeTextBox", &SettingsPage::MatrixOutputSizeTextBox,
     "Label7", 375, texts::kOutputCountExplanation},
    {2760, "Label4", texts::kThresholdCaption, "ThresholdTextBox", &SettingsPage::ThresholdTextBox, "Label8", 255,
     texts::kThresholdExplanation},
    {3240, "Label10", texts::kPassCountCaption, "AutoStudyLoopTextBox", &SettingsPage::AutoStudyLoopTextBox, "Label11",
     615, texts::kPassCountExplanation},
    {4080, "Label12", texts::kCoefficientCaption, "WeightCoefficientTextBox", &SettingsPage::WeightCoefficientTextBox,
     "Label13", 615, texts::kCoefficientExplanation},
};

}  // namespace

SettingsPage::SettingsPage(MainModule& module, CommandGate& commands, QWidget* parent)
    : QWidget(parent), m_(module), commands_(commands) {
    for (const SettingRow& row : kRows) {
        QLabel* caption = AddPageLabel(this, row.captionName, row.caption, PageRect(480, row.y, 1815, 255));
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromUtf8(row.boxName));
        // A screen reader names the box by its caption and reads the
        // explanation as its description.
        caption->setBuddy(box);
        box->setAccessibleName(caption->text());
        box->setAccessibleDescription(QString::fromUtf8(row.explanation));
        box->setGeometry(PageRect(2520, row.y, 1455, 270));
        box->setAlignment(Qt::AlignRight);
        // The box fields have no initial value, so a box left out of kRows would leave BoxTexts
        // and SetBoxTexts following an indeterminate pointer.
        this->*row.box = box;
        QLabel* explanation =
            AddPageLabel(this, row.explanationName, row.explanation, PageRect(4440, row.y, 6975, row.explanationHeight),
                         Qt::AlignLeft | Qt::AlignTop);
        // Set before heightForWidth is asked below, which would otherwise measure the text without
        // wrapping.
        explanation->setWordWrap(true);
        // Room for the wrapped text where the font runs wider than planned,
        // without reaching the next setting's row.
        explanation->setFixedHeight(std::max(explanation->height(), explanation->heightForWidth(explanation->width())));
    }
    AddPageLabel(this, "Label9", texts::kSaveSettingsHint, PageRect(480, 7320, 8895, 255));
    SettingCompleteCommandButton = new QPushButton(QString::fromUtf8(texts::kSaveSettingsButton), this);
    SettingCompleteCommandButton->setObjectName(QStringLiteral("SettingCompleteCommandButton"));
    SettingCompleteCommandButton->setAccessibleName(SettingCompleteCommandButton->text());
    SettingCompleteCommandButton->setGeometry(PageRect(9600, 7200, 1815, 375));
    // The boxes as they were at the press, even when the command has to wait.
    connect(SettingCompleteCommandButton, &QPushButton::clicked, this, [this] {
        // The qualified name picks the free function; inside the class the bare name finds the
        // member, which takes no arguments.
        commands_.Run([this, texts = BoxTexts()] { kalimora::SaveSettings(m_, texts); });
    });
}

// Overwrites whatever was typed and not yet saved.
void SettingsPage::ShowSettings() { SetBoxTexts(CurrentSettingsTexts(m_)); }

// Applies the boxes at once, without the command gate that the button's click goes through.
void SettingsPage::SaveSettings() { kalimora::SaveSettings(m_, BoxTexts()); }

SettingsTexts SettingsPage::BoxTexts() const {
    const auto text = [](const QLineEdit* box) { return box->text().toStdString(); };
    // Filled by position, and the six values are all strings, so two swapped here would still
    // compile and end up under each other's setting.
    return SettingsTexts{text(MatrixInputSizeTextBox), text(MatrixHiddenSizeTextBox), text(MatrixOutputSizeTextBox),
                         text(ThresholdTextBox),       text(AutoStudyLoopTextBox),    text(WeightCoefficientTextBox)};
}

void SettingsPage::SetBoxTexts(const SettingsTexts& t) {
    MatrixInputSizeTextBox->setText(QString::fromStdString(t.inputCount));
    MatrixHiddenSizeTextBox->setText(QString::fromStdString(t.hiddenCount));
    MatrixOutputSizeTextBox->setText(QString::fromStdString(t.outputCount));
    ThresholdTextBox->setText(QString::fromStdString(t.threshold));
    AutoStudyLoopTextBox->setText(QString::fromStdString(t.passCount));
    WeightCoefficientTextBox->setText(QString::fromStdString(t.coefficient));
}

}  // namespace kalimora
