#include "window/controls/toolbar.h"

#include <QAction>
#include <QToolButton>
#include <QWidget>

namespace kalimora {

Toolbar::Toolbar(const QString& moreButtonName, QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The button that shows buttons the bar has no room for (never needed at
    // the window's fixed size), named for a screen reader all the same.
    if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(moreButtonName);
    }
}

int Toolbar::AddButton(QAction* command, const QIcon& icon, const QString& toolTip) {
    const int index = ++count_;
    // One action serves the menu item and the button; the menu keeps its
    // items without images, the button shows only the image.
    command->setIcon(icon);
    command->setIconVisibleInMenu(false);
    command->setToolTip(toolTip);
    addAction(command);
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(command))) {
        // The buttons show only images; a screen reader says the tip.
        button->setAccessibleName(toolTip);
        connect(button, &QToolButton::clicked, this, [this, index] { emit ButtonClick(index); });
    }
    buttons_[index] = command;
    return index;
}

int Toolbar::AddSeparator() {
    addSeparator();
    return ++count_;
}

QAction* Toolbar::Button(int index) const {
    const auto found = buttons_.find(index);
    return found == buttons_.end() ? nullptr : found->second;
}

bool Toolbar::IsSeparator(int index) const { return index >= 1 && index <= count_ && !buttons_.contains(index); }

}  // namespace kalimora
