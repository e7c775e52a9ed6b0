#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace kalimora {

// One persistent text across the bottom of the window. It is a label in the
// status bar rather than a temporary message, so that hovering over a menu
// item (which shows its own tips there) never erases it.
//
// A training run sets a new text every pass, up to thousands a second, and
// laying out and painting each would cost far more than the pass. So every
// text is the line's text at once (StatusText, and the name a screen reader
// reads and hears announced), while the label shows the newest text at most
// kShowsPerSecond times a second, and always the last one.
class StatusLine : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kShowsPerSecond = 30;

    // `accessibleName` is what a screen reader calls the line.
    explicit StatusLine(const QString& accessibleName, QWidget* parent = nullptr);

    void SetStatusText(const QString& text);
    QString StatusText() const { return text_; }
    // The text the label shows now.
    QString ShownText() const { return label_->text(); }

private:
    void ShowText();

    QLabel* label_;
    QString text_;
    QElapsedTimer sinceShown_;
    QTimer showLater_;
};

}  // namespace kalimora
