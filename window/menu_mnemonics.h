#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMenuBar;

namespace kalimora {

// Alt and a letter that more than one title of the menu bar underlines (the
// file and the forward menus both take F): from a closed menu bar it always
// opens the first of those menus, and while one of them is open it opens the
// next. Qt's own handling takes turns between them on every press, open or
// not, so the same keys would open the file menu once and the forward menu
// the next time.
class RepeatedMnemonics : public QObject {
public:
    // Watches the application's key presses for bar, as long as both live.
    explicit RepeatedMnemonics(QMenuBar* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu titles of the bar that underline key, in bar order.
    QList<QAction*> TitlesFor(int key) const;

    QMenuBar* bar_;
};

}  // namespace kalimora
