#include "window/controls/status_line.h"

namespace kalimora {

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent), label_(new QLabel(this)) {
    setSizeGripEnabled(false);
    setAccessibleName(QString::fromUtf8(kAccessibleName));
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addWidget(label_, 1);
}

}  // namespace kalimora
