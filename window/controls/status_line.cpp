#include "window/controls/status_line.h"

#include "window/texts.h"

namespace kalimora {

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent), label_(new QLabel(this)) {
    setSizeGripEnabled(false);
    // What a screen reader calls the line; the text itself is the name of the
    // label inside, and a new text is announced as a change of that name.
    setAccessibleName(QString::fromUtf8(texts::kStatusLineName));
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addWidget(label_, 1);
}

}  // namespace kalimora
