/*
 * Registers the substitutes for kGridFontFamily in order of preference, then sets that family at 9
 * points as the application font.
 */
#include "window/fonts.h"

#include <QApplication>
#include <QFont>

namespace kalimora {

void InstallFonts() {
    const QString family = QString::fromUtf8(kGridFontFamily);
    QFont::insertSubstitutions(family, {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
    QApplication::setFont(QFont(family, 9));
}

}  // namespace kalimora
