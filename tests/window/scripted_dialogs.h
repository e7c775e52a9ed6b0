#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

#include "window/controls/dialogs.h"

namespace kalimora::testing {

// Dialogs that never block: error boxes are recorded and answered with the
// scripted choice, and the open dialog returns the next scripted path (or a
// cancel when the script holds nothing or an empty optional).
class ScriptedDialogs final : public Dialogs {
public:
    QStringList errorBoxes;
    QList<bool> stopOffered;
    std::function<ErrorBoxChoice(const QString&)> answerErrorBox;
    std::deque<std::optional<QString>> openAnswers;
    QStringList openFilters;

    ErrorBoxChoice ShowErrorBox(QWidget*, const QString& text, ErrorBoxButtons buttons) override {
        errorBoxes << text;
        stopOffered << (buttons == ErrorBoxButtons::OkAndStopRun);
        return answerErrorBox ? answerErrorBox(text) : ErrorBoxChoice::Ok;
    }

    std::optional<QString> ShowOpen(QWidget*, const QString& filter) override {
        openFilters << filter;
        if (openAnswers.empty()) return std::nullopt;
        const bool cancelled = !openAnswers.front().has_value();
        const QString path = cancelled ? QString() : *openAnswers.front();
        openAnswers.pop_front();
        if (cancelled) return std::nullopt;
        return path;
    }
};

}  // namespace kalimora::testing
