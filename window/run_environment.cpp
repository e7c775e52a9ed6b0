#include "window/run_environment.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace kalimora {

bool InstallQtTranslations(QCoreApplication& app) {
    // Japanese whatever the user's locale: the window itself is Japanese only.
    // Qt's default locale names the dialog's file types and dates; no number
    // the program shows goes through it.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    auto* translator = new QTranslator(&app);
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

RunScopedSettings::RunScopedSettings() {
    // Without a temporary folder, a path below a device that no folder can be
    // made in: Qt's writes then fail quietly instead of landing elsewhere.
    const QString path = folder_.isValid() ? folder_.path() : QStringLiteral("/dev/null/kalimora");
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, path);
        }
    }
}

}  // namespace kalimora
