#include "window/controls/tab_view.h"

namespace kalimora {

TabView::TabView(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this](int page) {
        const int previous = previous_;
        previous_ = page;
        // Adding the first page selects it; that is set-up, not a page change.
        if (previous >= 0) emit Click(previous);
    });
}

}  // namespace kalimora
