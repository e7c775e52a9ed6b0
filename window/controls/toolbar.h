#pragma once

#include <QToolBar>

#include <map>

namespace kalimora {

// A toolbar whose buttons are numbered from 1 in the order they are added,
// separators included. Each button is a command's own action, the one its
// menu item triggers too. ButtonClick reports the index of a clicked button
// (not of the menu item); separators raise nothing.
class Toolbar : public QToolBar {
    Q_OBJECT
public:
    // `moreButtonName` names the button for buttons the bar has no room for.
    explicit Toolbar(const QString& moreButtonName, QWidget* parent = nullptr);

    // Shows command as a button with the image and the tool tip.
    int AddButton(QAction* command, const QIcon& icon, const QString& toolTip);
    int AddSeparator();
    // The action of button index, or null for a separator or an unknown index.
    QAction* Button(int index) const;
    int ButtonCount() const { return count_; }
    bool IsSeparator(int index) const;

signals:
    void ButtonClick(int index);

private:
    std::map<int, QAction*> buttons_;
    int count_ = 0;
};

}  // namespace kalimora
