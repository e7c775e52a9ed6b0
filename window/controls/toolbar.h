#pragma once

#include <QToolBar>

#include <map>

namespace kalimora {

// A toolbar whose buttons are numbered from 1 in the order they are added,
// separators included. ButtonClick reports the Index of a clicked button;
// separators raise nothing.
class Toolbar : public QToolBar {
    Q_OBJECT
public:
    explicit Toolbar(QWidget* parent = nullptr);

    int AddButton(const QIcon& icon, const QString& toolTip);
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
