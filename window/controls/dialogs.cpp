#include "window/controls/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kalimora {

ErrorBoxChoice QtDialogs::ShowErrorBox(QWidget* parent, const QString& text, bool offerStopRun) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kalimora"), text, QMessageBox::Ok, parent);
    QPushButton* stop = offerStopRun ? box.addButton(QString::fromUtf8(kStopRunButtonText), QMessageBox::ActionRole) : nullptr;
    // Enter, Escape and the title bar's close button all mean OK: only the
    // stop button itself stops a run.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return stop != nullptr && box.clickedButton() == stop ? ErrorBoxChoice::StopRun : ErrorBoxChoice::Ok;
}

std::optional<QString> QtDialogs::ShowOpen(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(ToQtNameFilter(filter));
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

QString ToQtNameFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0) return filter;
    const QString description = filter.left(bar);
    const QString pattern = filter.mid(bar + 1);
    if (description.endsWith(u'(' + pattern + u')')) return description;
    return description + QStringLiteral(" (") + pattern + u')';
}

}  // namespace kalimora
