#pragma once

#include <QString>

#include <optional>
#include <utility>

class QWidget;

namespace kalimora {

enum class ErrorBoxChoice { Ok, StopRun };
// The buttons an error box offers: OK alone, or also the one that stops the
// training run in progress.
enum class ErrorBoxButtons { Ok, OkAndStopRun };

// The modal boxes and the file-open dialog, behind seams that tests replace so
// that nothing modal ever blocks them.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A box with the stop icon, the title "Kalimora" and the buttons given.
    virtual ErrorBoxChoice ShowErrorBox(QWidget* parent, const QString& text, ErrorBoxButtons buttons) = 0;

    // The open dialog, starting with an empty file name. The filter is the
    // description and the pattern with a vertical bar between them
    // ("Data (*.csv)|*.csv"). Returns nothing when the user cancels.
    virtual std::optional<QString> ShowOpen(QWidget* parent, const QString& filter) = 0;
};

// The real boxes and dialog.
class QtDialogs final : public Dialogs {
public:
    // `stopRunButtonText` is the caption of the error box's button that stops a run.
    explicit QtDialogs(QString stopRunButtonText) : stopRunButtonText_(std::move(stopRunButtonText)) {}

    ErrorBoxChoice ShowErrorBox(QWidget* parent, const QString& text, ErrorBoxButtons buttons) override;
    std::optional<QString> ShowOpen(QWidget* parent, const QString& filter) override;

private:
    QString stopRunButtonText_;
};

// "Description|pattern" as the name filter Qt's dialog reads: the description
// with the pattern in brackets, unless the description already ends with it.
QString ToQtNameFilter(const QString& filter);

}  // namespace kalimora
