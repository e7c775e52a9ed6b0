#include "window/controls/status_line.h"

namespace kalimora {

namespace {

constexpr int kShowIntervalMs = 1000 / StatusLine::kShowsPerSecond;

}  // namespace

StatusLine::StatusLine(const QString& accessibleName, QWidget* parent)
    : QStatusBar(parent), label_(new QLabel(this)) {
    setSizeGripEnabled(false);
    // What a screen reader calls the line; the text itself is the name of the
    // label inside, and a new text is announced as a change of that name.
    setAccessibleName(accessibleName);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addWidget(label_, 1);
    showLater_.setSingleShot(true);
    connect(&showLater_, &QTimer::timeout, this, &StatusLine::ShowText);
}

void StatusLine::SetStatusText(const QString& text) {
    text_ = text;
    label_->setAccessibleName(text);
    if (showLater_.isActive()) return;
    const qint64 since = sinceShown_.isValid() ? sinceShown_.elapsed() : kShowIntervalMs;
    if (since >= kShowIntervalMs) {
        ShowText();
    } else {
        showLater_.start(static_cast<int>(kShowIntervalMs - since));
    }
}

void StatusLine::ShowText() {
    if (label_->text() != text_) label_->setText(text_);
    sinceShown_.start();
}

}  // namespace kalimora
