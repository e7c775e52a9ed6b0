#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "engine/main_module.h"
#include "engine/settings.h"
#include "window/command_gate.h"

namespace kalimora {

// Page 3: the layer sizes, threshold, pass count and learning coefficient.
// Nothing takes effect until the save button is pressed.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(MainModule& module, CommandGate& commands, QWidget* parent = nullptr);

    // Fills the six boxes from the current settings.
    void ShowSettings();
    // Checks and applies the six boxes (the save button's click).
    void SaveSettings();

    SettingsTexts BoxTexts() const;
    void SetBoxTexts(const SettingsTexts& texts);

    QLineEdit* MatrixInputSizeTextBox;
    QLineEdit* MatrixHiddenSizeTextBox;
    QLineEdit* MatrixOutputSizeTextBox;
    QLineEdit* ThresholdTextBox;
    QLineEdit* AutoStudyLoopTextBox;
    QLineEdit* WeightCoefficientTextBox;
    QPushButton* SettingCompleteCommandButton;

private:
    MainModule& m_;
    CommandGate& commands_;
};

}  // namespace kalimora
