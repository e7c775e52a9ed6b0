#include "window/menu_mnemonics.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace kalimora {

RepeatedMnemonics::RepeatedMnemonics(QMenuBar* bar) : QObject(bar), bar_(bar) { qApp->installEventFilter(this); }

QList<QAction*> RepeatedMnemonics::TitlesFor(int key) const {
    QList<QAction*> titles;
    const QKeySequence wanted(Qt::ALT | key);
    for (QAction* title : bar_->actions()) {
        if (title->menu() != nullptr && title->isVisible() && title->isEnabled() &&
            QKeySequence::mnemonic(title->text()) == wanted)
            titles << title;
    }
    return titles;
}

bool RepeatedMnemonics::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Alt pressed alone would close an open menu before the letter comes:
    // while a menu whose key another title shares is open, it stays open.
    if (key->key() == Qt::Key_Alt && type == QEvent::KeyPress) {
        QWidget* popup = QApplication::activePopupWidget();
        for (QAction* title : bar_->actions()) {
            if (title->menu() != nullptr && title->menu() == popup) {
                const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
                if (!mnemonic.isEmpty() && TitlesFor(mnemonic[0].key()).size() > 1) return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    if (key->modifiers() != Qt::AltModifier || key->key() < Qt::Key_A || key->key() > Qt::Key_Z)
        return QObject::eventFilter(watched, event);
    // Only keys meant for this window: its own widgets or its menus.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget->window() != bar_->window() && qobject_cast<QMenu*>(widget) == nullptr))
        return QObject::eventFilter(watched, event);
    const QList<QAction*> titles = TitlesFor(key->key());
    if (titles.size() < 2) return QObject::eventFilter(watched, event);

    if (type == QEvent::ShortcutOverride) {
        event->accept();  // the key press comes here, not to the menu bar's shortcuts
        return true;
    }
    qsizetype current = -1;  // the open one of these menus, if any
    for (qsizetype k = 0; k < titles.size(); ++k)
        if (titles.at(k)->menu()->isVisible()) current = k;
    if (current >= 0) titles.at(current)->menu()->close();
    bar_->setActiveAction(titles.at((current + 1) % titles.size()));
    return true;
}

}  // namespace kalimora
