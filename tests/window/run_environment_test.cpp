// What the program keeps from Qt's defaults: Qt's own texts in Japanese, the
// open dialog's columns in full, the error box's buttons alike, and nothing
// left in the user's home folder after a run.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "window/controls/dialogs.h"
#include "window/fonts.h"
#include "window/run_environment.h"
#include "window/texts.h"

using namespace kalimora;

namespace {

// Qt's English texts that the Japanese translation replaces.
const QStringList kEnglishTexts{"Open",  "&Open", "Cancel", "&Cancel", "Look in:", "File name:", "Files of type:",
                                "&Undo", "&Redo", "Cu&t",   "&Copy",   "&Paste",   "Delete",     "Select All"};

// Runs check on the modal widget of type T as soon as it shows, then closes
// it the way close does; a widget that never shows fails the test.
template <typename T>
void WhenShown(std::function<void(T*)> check, std::function<void(T*)> close) {
    // On a busy machine a dialog can take seconds to show, and a close given
    // while its file list still loads can go unheeded: wait long, and close
    // that dialog again until it is gone, so that no test hangs on it.
    struct Watch {
        int ticks = 0;
        bool taken = false;
        QPointer<T> dialog;
    };
    auto* poll = new QTimer(qApp);  // gone with the application if still waiting
    auto watch = std::make_shared<Watch>();
    QObject::connect(poll, &QTimer::timeout, [poll, watch, check, close] {
        if (!watch->taken) {
            auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            if (widget != nullptr && widget->isVisible()) {
                watch->taken = true;
                watch->dialog = widget;
                watch->ticks = 0;
                check(widget);
                close(widget);
                return;
            }
            if (++watch->ticks < 6000) return;
            qWarning("the dialog never showed");
        } else if (watch->dialog != nullptr && watch->dialog->isVisible()) {
            if (++watch->ticks % 20 == 0) close(watch->dialog);  // again every 200 ms
            return;
        }
        poll->deleteLater();
        poll->stop();
    });
    poll->start(10);
}

class StandardButtonIconsStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QStringList FilesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
}

}  // namespace

class RunEnvironmentTest : public QObject {
    Q_OBJECT

public:
    explicit RunEnvironmentTest(QString home) : home_(std::move(home)) {}

private:
    QString home_;
    std::optional<RunScopedSettings> settings_;
    QTemporaryDir files_;
    QtDialogs dialogs_{QString::fromUtf8(texts::kStopRunButtonText)};

    QString WriteFile(const QString& name) {
        const QString path = files_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write a test file");
        file.write("1,0\n0,1\n");
        return path;
    }

private slots:
    void initTestCase() {
        settings_.emplace();
        QVERIFY(InstallQtTranslations(*qApp));
        InstallFonts();
        WriteFile(QStringLiteral("study.csv"));
    }

    void qtOwnTextsAreJapanese() {
        QStringList shown;
        WhenShown<QFileDialog>(
            [&](QFileDialog* dialog) {
                for (auto* button : dialog->findChildren<QPushButton*>()) shown << button->text();
                for (auto* label : dialog->findChildren<QLabel*>()) shown << label->text();
            },
            [](QFileDialog* dialog) { dialog->reject(); });
        const auto chosen = dialogs_.ShowOpen(nullptr, QStringLiteral("学習データファイル(*.csv)|*.csv"));
        QVERIFY(!chosen);

        QLineEdit box;
        std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) shown << action->text().section(u'\t', 0, 0);
        }
        QVERIFY(shown.size() > 8);
        for (const QString& text : shown) {
            QVERIFY2(!kEnglishTexts.contains(text), qPrintable(text));
        }
        QVERIFY(shown.contains(QStringLiteral("キャンセル")));
    }

    // Every column of the file list is wide enough for each of its texts.
    void openDialogShowsWholeColumns() {
        QString cut;
        int columnsChecked = 0;
        WhenShown<QFileDialog>(
            [&](QFileDialog* dialog) {
                dialog->setDirectory(files_.path());
                auto* list = dialog->findChild<QTreeView*>();
                QVERIFY(list != nullptr);
                QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) == 1);
                QApplication::processEvents();
                QHeaderView* header = list->header();
                const QModelIndex file = list->model()->index(0, 0, list->rootIndex());
                for (int column = 0; column < header->count(); ++column) {
                    if (header->isSectionHidden(column)) continue;
                    ++columnsChecked;
                    const QModelIndex cell = file.siblingAtColumn(column);
                    const int needed = list->sizeHintForIndex(cell).width();
                    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
                    if (header->sectionSize(column) < needed || right > list->viewport()->width()) {
                        cut += QStringLiteral("%1 ").arg(cell.data().toString());
                    }
                }
            },
            [](QFileDialog* dialog) { dialog->reject(); });
        dialogs_.ShowOpen(nullptr, QStringLiteral("学習データファイル(*.csv)|*.csv"));
        QCOMPARE(columnsChecked, 4);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // On desktops whose style puts icons on standard buttons, OK had one and
    // the stop button none.
    void errorBoxButtonsLookAlike() {
        QApplication::setStyle(new StandardButtonIconsStyle);
        bool checked = false;
        WhenShown<QMessageBox>(
            [&](QMessageBox* box) {
                const QList<QAbstractButton*> buttons = box->buttons();
                QCOMPARE(buttons.size(), 2);
                QCOMPARE(buttons[0]->icon().isNull(), buttons[1]->icon().isNull());
                checked = true;
            },
            [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        QCOMPARE(dialogs_.ShowErrorBox(nullptr, QStringLiteral("オーバーフローしました。"), ErrorBoxButtons::OkAndStopRun), ErrorBoxChoice::Ok);
        QVERIFY(checked);
    }

    // The open dialog used to leave its history and last folder behind in the
    // home folder: after an open, a cancel and the end of the run nothing is
    // there, and the run's own settings folder is gone too.
    void nothingIsLeftInTheHomeFolder() {
        const QString study = files_.filePath(QStringLiteral("study.csv"));
        // Typed into the file name box, as a user would: selectFile leaves a
        // box that has the focus as it is, and accept then has nothing to
        // open, however often it is given.
        WhenShown<QFileDialog>([](QFileDialog*) {},
                               [&](QFileDialog* dialog) {
                                   if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                                       name->setText(study);
                                   else
                                       dialog->selectFile(study);
                                   QMetaObject::invokeMethod(dialog, "accept");
                               });
        QCOMPARE(dialogs_.ShowOpen(nullptr, QStringLiteral("学習データファイル(*.csv)|*.csv")), std::optional(study));
        WhenShown<QFileDialog>([](QFileDialog*) {}, [](QFileDialog* dialog) { dialog->reject(); });
        QVERIFY(!dialogs_.ShowOpen(nullptr, QStringLiteral("学習データファイル(*.csv)|*.csv")));

        const QString runFolder = settings_->Folder();
        QVERIFY(QDir(runFolder).exists());
        settings_.reset();  // the end of the run
        QVERIFY(!QDir(runFolder).exists());
        const QStringList left = FilesBelow(home_);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
};

// The home folder is a fresh one, set before Qt looks at it.
int main(int argc, char* argv[]) {
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) qunsetenv(name);
    QApplication app(argc, argv);
    RunEnvironmentTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "run_environment_test.moc"
