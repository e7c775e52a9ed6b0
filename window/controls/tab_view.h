#pragma once

#include <QTabWidget>

namespace kalimora {

// The tabbed page control. Click is raised after the selected page changed,
// by a click on a tab or by writing Tab, and not when the page written is the
// one already selected; it runs before SetTab returns.
class TabView : public QTabWidget {
    Q_OBJECT
public:
    // The names a screen reader gives the tab strip's scroll arrows.
    TabView(const QString& scrollLeftName, const QString& scrollRightName, QWidget* parent = nullptr);

    int Tab() const { return currentIndex(); }
    void SetTab(int page) { setCurrentIndex(page); }

signals:
    void Click(int previousPage);

private:
    int previous_ = -1;
};

}  // namespace kalimora
