#pragma once

#include <QLabel>
#include <QStatusBar>

namespace kalimora {

// One persistent text across the bottom of the window. It is a label in the
// status bar rather than a temporary message, so that hovering over a menu
// item (which shows its own tips there) never erases it.
class StatusLine : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void SetStatusText(const QString& text) { label_->setText(text); }
    QString StatusText() const { return label_->text(); }

private:
    QLabel* label_;
};

}  // namespace kalimora
