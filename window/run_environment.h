#pragma once

#include <QTemporaryDir>

class QCoreApplication;

namespace kalimora {

// Loads Qt's own Japanese texts (the open dialog, the text boxes' context
// menus, standard buttons) and makes Japanese Qt's default locale, so that
// nothing in the window is English. Returns
// false when the translation file is not installed; the window then still
// works, with Qt's English texts.
bool InstallQtTranslations(QCoreApplication& app);

// Qt keeps state of its own between runs: the open dialog writes its history,
// last folder and view state to the user's settings and reads them back next
// time. The program keeps nothing, so for as long as this object lives Qt's
// settings go to a private temporary folder, which is removed with it.
// Create it before anything uses QSettings.
class RunScopedSettings {
public:
    RunScopedSettings();
    RunScopedSettings(const RunScopedSettings&) = delete;
    RunScopedSettings& operator=(const RunScopedSettings&) = delete;

    QString Folder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
};

}  // namespace kalimora
