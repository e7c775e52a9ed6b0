#include "window/settings_page.h"

#include <algorithm>

#include "window/page_layout.h"

namespace kalimora {

namespace {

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

const SettingRow kRows[] = {
    {840, "Label1", "入力層のニューロン数", "MatrixInputSizeTextBox", &SettingsPage::MatrixInputSizeTextBox, "Label5",
     495, "入力層のニューロンの個数を設定します。学習データを読み込んだ場合、自動的に設定されます。"},
    {1440, "Label2", "中間層のニューロン数", "MatrixHiddenSizeTextBox", &SettingsPage::MatrixHiddenSizeTextBox, "Label6",
     615,
     "中間層のニューロンの個数を設定します。学習がうまくできない場合はニューロン数を増やすと学習ができるようになりますが、"
     "増やしすぎると学習が遅くなったり、プラトーや局所解に陥りやすくなります。"},
    {2160, "Label3", "出力層のニューロン数", "MatrixOutputSizeTextBox", &SettingsPage::MatrixOutputSizeTextBox, "Label7",
     375, "出力層のニューロンの個数を設定します。教師信号データを読み込んだ場合、自動的に設定されます。"},
    {2760, "Label4", "閾値", "ThresholdTextBox", &SettingsPage::ThresholdTextBox, "Label8", 255,
     "閾値の値を設定します。通常は 0.5 に設定します。"},
    {3240, "Label10", "自動学習ループ回数", "AutoStudyLoopTextBox", &SettingsPage::AutoStudyLoopTextBox, "Label11", 615,
     "自動学習時のループ回数を指定します。学習ファイルのそれぞれの行を、指定した回数分だけ学習します。"
     "小さな値を指定すると十分な学習結果が得られない場合があります。また、大きな値を指定すると計算が非常に時間がかかります。"},
    {4080, "Label12", "重み更新計算の係数", "WeightCoefficientTextBox", &SettingsPage::WeightCoefficientTextBox,
     "Label13", 615,
     "重みを更新する際の係数を指定します。この係数の与え方で学習の進み具合などが決定されます。"
     "適当な値を設定した場合、学習が行われなかったりオーバーフローすることがあるので注意が必要です。"
     "初期値は 0.2 になっています。値の指定は正の数を指定してください。"},
};

}  // namespace

SettingsPage::SettingsPage(MainModule& module, QWidget* parent) : QWidget(parent), m_(module) {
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
        this->*row.box = box;
        QLabel* explanation =
            AddPageLabel(this, row.explanationName, row.explanation, PageRect(4440, row.y, 6975, row.explanationHeight),
                         Qt::AlignLeft | Qt::AlignTop);
        explanation->setWordWrap(true);
        // Room for the wrapped text where the font runs wider than planned,
        // without reaching the next setting's row.
        explanation->setFixedHeight(std::max(explanation->height(), explanation->heightForWidth(explanation->width())));
    }
    AddPageLabel(this, "Label9",
                 "設定を終了したら、「設定を保存する」ボタンを押してください。ボタンを押さない場合、設定の変更は反映されません。",
                 PageRect(480, 7320, 8895, 255));
    SettingCompleteCommandButton = new QPushButton(QStringLiteral("設定を保存する"), this);
    SettingCompleteCommandButton->setObjectName(QStringLiteral("SettingCompleteCommandButton"));
    SettingCompleteCommandButton->setAccessibleName(SettingCompleteCommandButton->text());
    SettingCompleteCommandButton->setGeometry(PageRect(9600, 7200, 1815, 375));
    connect(SettingCompleteCommandButton, &QPushButton::clicked, this, &SettingsPage::SaveSettings);
}

void SettingsPage::ShowSettings() { SetBoxTexts(CurrentSettingsTexts(m_)); }

void SettingsPage::SaveSettings() { kalimora::SaveSettings(m_, BoxTexts()); }

SettingsTexts SettingsPage::BoxTexts() const {
    const auto text = [](const QLineEdit* box) { return box->text().toStdString(); };
    return SettingsTexts{text(MatrixInputSizeTextBox), text(MatrixHiddenSizeTextBox), text(MatrixOutputSizeTextBox),
                         text(ThresholdTextBox),       text(AutoStudyLoopTextBox),   text(WeightCoefficientTextBox)};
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
