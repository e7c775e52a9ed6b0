#include "window/controls/tab_view.h"

#include <QTabBar>
#include <QToolButton>

namespace kalimora {

TabView::TabView(const QString& scrollLeftName, const QString& scrollRightName, QWidget* parent)
    : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this](int page) {
        const int previous = previous_;
        previous_ = page;
        // Adding the first page selects it; that is set-up, not a page change.
        if (previous >= 0) emit Click(previous);
    });
    // The tab strip's scroll arrows, named for a screen reader.
    if (auto* left = tabBar()->findChild<QToolButton*>(QStringLiteral("ScrollLeftButton"))) {
        left->setAccessibleName(scrollLeftName);
    }
    if (auto* right = tabBar()->findChild<QToolButton*>(QStringLiteral("ScrollRightButton"))) {
        right->setAccessibleName(scrollRightName);
    }
}

}  // namespace kalimora
