#pragma once

#include <QString>

#include <optional>
#include <utility>

class QWidget;

namespace kalimora {

enum class ErrorBoxChoice { Ok, StopRun };

// The modal boxes and the file-open dialog, behind seams that tests replace so
// that nothing modal ever blocks them.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A box with the stop icon, the title "Kalimora" and one OK button; while
    // a training run is in progress it also offers to stop the run.
    virtual ErrorBoxChoice ShowErrorBox(QWidget* parent, const QString& text, bool offerStopRun) = 0;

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

    ErrorBoxChoice ShowErrorBox(QWidget* parent, const QString& text, bool offerStopRun) override;
    std::optional<QString> ShowOpen(QWidget* parent, const QString& filter) override;

private:
    QString stopRunButtonText_;
};

// "Description|pattern" as the name filter Qt's dialog reads: the description
// with the pattern in brackets, unless the description already ends with it.
QString ToQtNameFilter(const QString& filter);

}  // namespace kalimora
