#include "window/controls/dialogs.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include <QMessageBox>
#include <QPushButton>

namespace kalimora {

namespace {

// Qt's own sizes cut the file list's size, type and date columns short. Those
// three take the width their texts need, the name takes the rest, and the
// dialog is wide enough for all four in its font and tall enough for a dozen
// files.
void ShowWholeColumns(QFileDialog& dialog) {
    if (auto* list = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    const QFontMetrics metrics(dialog.font());
    const QSize planned(metrics.horizontalAdvance(QLatin1Char('0')) * 110, metrics.height() * 30);
    dialog.resize(dialog.sizeHint().expandedTo(planned));
}

// Gives the keyboard back to the window the dialog was shown over. A window
// manager does this on its own; without one (a bare X server, a kiosk) the
// keys would go nowhere once the dialog closed.
void ReturnKeyboardTo(QWidget* parent) {
    if (parent == nullptr) return;
    QWidget* window = parent->window();
    if (window->isVisible() && !window->isActiveWindow()) window->activateWindow();
}

}  // namespace

ErrorBoxChoice QtDialogs::ShowErrorBox(QWidget* parent, const QString& text, ErrorBoxButtons buttons) {
    const bool offerStopRun = buttons == ErrorBoxButtons::OkAndStopRun;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kalimora"), text, QMessageBox::Ok, parent);
    QPushButton* stop =
        offerStopRun ? box.addButton(stopRunButtonText_, QMessageBox::ActionRole) : nullptr;
    // Enter, Escape and the title bar's close button all mean OK: only the
    // stop button itself stops a run.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // Where the style gives standard buttons an icon, OK would have one and
    // the stop button none; the two choices look alike.
    if (stop != nullptr) box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
    ReturnKeyboardTo(parent);
    return stop != nullptr && box.clickedButton() == stop ? ErrorBoxChoice::StopRun : ErrorBoxChoice::Ok;
}

std::optional<QString> QtDialogs::ShowOpen(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(ToQtNameFilter(filter));
    dialog.selectFile(QString());
    ShowWholeColumns(dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ReturnKeyboardTo(parent);
    if (!accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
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
