/*
 * Drives the window's Qt controls and its error box as a user or caller would, and checks the
 * signals, indexes, names and texts that come back. Most tests build a widget, attach a
 * QSignalSpy, act on the widget and then count what the spy caught, so the point at which a spy is
 * attached decides which signals are counted. Slots ending in _data fill a table, and the test of
 * the same name runs once per row and fetches its columns by name. Tests share no widgets and can
 * run singly. Mouse clicks need the window exposed first, because tab and button rectangles depend
 * on the finished layout.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "window/controls/dialogs.h"
#include "window/controls/status_line.h"
#include "window/controls/tab_view.h"
#include "window/controls/toolbar.h"
#include "window/texts.h"

using namespace kalimora;

namespace {

// Names of the controls' inner buttons, as a caller passes them in.
const QString kScrollLeft = QStringLiteral("scroll left");
const QString kScrollRight = QStringLiteral("scroll right");
const QString kMoreButtons = QStringLiteral("more buttons");

// A tab view with five pages, shown, on page 0.
std::unique_ptr<TabView> FivePages() {
    auto tabs = std::make_unique<TabView>(kScrollLeft, kScrollRight);
    // The first page added to a tab widget becomes its current one, which is why the view starts
    // on page 0. addTab also takes the new page over, so nothing here deletes it.
    for (const char* caption : {"0", "1", "2", "3", "4"}) tabs->addTab(new QWidget, QString::fromUtf8(caption));
    tabs->resize(500, 300);
    tabs->show();
    return tabs;
}

// Buttons 1, 2, 4, 6, 7, 9, 10 with separators at 3, 5 and 8.
void AddNumberedButtons(Toolbar& toolbar) {
    // Indexes start at 1 and separators use one up too, so the button after the separator at 3 is
    // number 4. The comparisons check the returned index at each step.
    for (int index = 1; index <= 10; ++index) {
        if (index == 3 || index == 5 || index == 8) {
            // A failing QCOMPARE returns from this helper only. A caller that goes on to use the
            // bar can ask QTest::currentTestFailed().
            QCOMPARE(toolbar.AddSeparator(), index);
        } else {
            // The tool bar is the action's parent, so the action is deleted together with it.
            auto* command = new QAction(&toolbar);
            QCOMPARE(toolbar.AddButton(command, QIcon(), QStringLiteral("button %1").arg(index)), index);
        }
    }
}

}  // namespace

// Qt Test finds its tests through the meta object. A new test must be declared under private
// slots, and a data slot must carry the exact name of its test plus _data or it is not paired with
// it.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void tabViewRaisesClickOnAPageChange_data();
    void tabViewRaisesClickOnAPageChange();
    void tabViewClickRunsBeforeSetTabReturns();
    void tabViewRaisesClickForAUserClickOnATab();
    void innerButtonsTakeTheNamesPassedIn();
    void toolbarNumbersButtonsAndSeparators();
    void toolbarButtonClickReportsTheIndex_data();
    void toolbarButtonClickReportsTheIndex();
    void statusLineKeepsItsTextOverATemporaryMessage();
    void nameFilter_data();
    void nameFilter();
    void errorBoxStopsARunOnlyByItsStopButton_data();
    void errorBoxStopsARunOnlyByItsStopButton();
};

// A row lists the pages written in turn and the page left behind at each real change. Writing 4
// and then 0 from page 0 leaves first 0 and then 4, hence {0, 4}; writing 3 twice changes the page
// once, hence {0}.
void ControlsTest::tabViewRaisesClickOnAPageChange_data() {
    QTest::addColumn<QList<int>>("writes");
    QTest::addColumn<QList<int>>("previousPages");  // one per Click raised
    QTest::newRow("another page") << QList<int>{2} << QList<int>{0};
    QTest::newRow("the page already selected") << QList<int>{0} << QList<int>{};
    QTest::newRow("same page twice") << QList<int>{3, 3} << QList<int>{0};
    QTest::newRow("away and back") << QList<int>{4, 0} << QList<int>{0, 4};
    // The view has pages 0 to 4, so 7 must neither change the page nor raise Click.
    QTest::newRow("no such page") << QList<int>{7} << QList<int>{};
}

void ControlsTest::tabViewRaisesClickOnAPageChange() {
    QFETCH(QList<int>, writes);
    QFETCH(QList<int>, previousPages);
    const auto tabs = FivePages();
    // Attached after the pages were added and shown, so the spy counts nothing but the writes
    // below.
    QSignalSpy clicks(tabs.get(), &TabView::Click);
    int expectedTab = 0;
    for (int page : writes) {
        tabs->SetTab(page);
        // Follows the expected page by the rule under test: an index outside 0 to count() - 1
        // leaves the selection where it was.
        if (page >= 0 && page < tabs->count()) expectedTab = page;
    }
    QCOMPARE(tabs->Tab(), expectedTab);
    // Compared before the loop, which indexes the spy by k and needs one recorded signal for each
    // expected page.
    QCOMPARE(clicks.count(), previousPages.size());
    for (qsizetype k = 0; k < previousPages.size(); ++k) QCOMPARE(clicks.at(k).at(0).toInt(), previousPages.at(k));
}

void ControlsTest::tabViewClickRunsBeforeSetTabReturns() {
    const auto tabs = FivePages();
    QList<int> seen;  // Tab() as the handler sees it
    // Sender and receiver live in one thread, so the handler runs inside the emit. It reads Tab()
    // there, which shows that the new page is already current when Click is raised.
    connect(tabs.get(), &TabView::Click, tabs.get(), [&] { seen << tabs->Tab(); });
    tabs->SetTab(1);
    // No event loop has run since SetTab, so a Click that was merely queued would leave the list
    // empty here.
    QCOMPARE(seen, QList<int>{1});
    tabs->SetTab(3);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(seen, (QList<int>{1, 3}));
}

void ControlsTest::tabViewRaisesClickForAUserClickOnATab() {
    // A tab view holding its pages before it was shown raised nothing while
    // they were added.
    TabView tabs(kScrollLeft, kScrollRight);
    // Attached before the pages are added, unlike in the tests above, so that a Click raised while
    // filling or showing the view would be counted.
    QSignalSpy clicks(&tabs, &TabView::Click);
    for (const char* caption : {"0", "1", "2", "3", "4"}) tabs.addTab(new QWidget, QString::fromUtf8(caption));
    tabs.resize(500, 300);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QCOMPARE(clicks.count(), 0);

    QTabBar* bar = tabs.tabBar();
    // tabRect is in the tab bar's coordinates, so the click goes to the bar and not to the view
    // around it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    QCOMPARE(tabs.Tab(), 3);
    QCOMPARE(clicks.count(), 1);
    // The signal's argument is the page that was left, page 0, not the one clicked.
    QCOMPARE(clicks.at(0).at(0).toInt(), 0);

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());  // already selected
    QCOMPARE(clicks.count(), 1);
}

// The controls know no texts of their own: a screen reader hears what the
// caller passed in.
void ControlsTest::innerButtonsTakeTheNamesPassedIn() {
    const TabView tabs(kScrollLeft, kScrollRight);
    // Qt itself gives these object names to the inner buttons. The buttons exist from construction
    // on, so the view need not be shown to find them.
    const auto* left = tabs.tabBar()->findChild<QToolButton*>(QStringLiteral("ScrollLeftButton"));
    const auto* right = tabs.tabBar()->findChild<QToolButton*>(QStringLiteral("ScrollRightButton"));
    // Ends the test before a null pointer is used, should a button not be found under its name.
    QVERIFY(left != nullptr && right != nullptr);
    QCOMPARE(left->accessibleName(), kScrollLeft);
    QCOMPARE(right->accessibleName(), kScrollRight);

    const Toolbar toolbar(kMoreButtons);
    const auto* more = toolbar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(more != nullptr);
    QCOMPARE(more->accessibleName(), kMoreButtons);

    const StatusLine status(QStringLiteral("status"));
    QCOMPARE(status.accessibleName(), QStringLiteral("status"));
}

void ControlsTest::toolbarNumbersButtonsAndSeparators() {
    Toolbar toolbar(kMoreButtons);
    AddNumberedButtons(toolbar);
    // A failure inside the helper returned from the helper only, and the checks below rely on a
    // complete bar.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(toolbar.ButtonCount(), 10);
    for (int index = 1; index <= 10; ++index) {
        const bool separator = index == 3 || index == 5 || index == 8;
        QCOMPARE(toolbar.IsSeparator(index), separator);
        // A separator keeps its place in the numbering, but there is no button to hand out for it,
        // so Button gives null at 3, 5 and 8.
        QCOMPARE(toolbar.Button(index) == nullptr, separator);
        if (!separator) QCOMPARE(toolbar.Button(index)->toolTip(), QStringLiteral("button %1").arg(index));
    }
    // The values just outside 1 to 10, and a negative one, must be answered without touching an
    // item.
    for (int outside : {0, -1, 11}) {
        QCOMPARE(toolbar.Button(outside), nullptr);
        QVERIFY(!toolbar.IsSeparator(outside));
    }
    // The numbering follows the order on the bar, separators included.
    const QList<QAction*> actions = toolbar.actions();
    QCOMPARE(actions.size(), 10);
    for (int index = 1; index <= 10; ++index) {
        QCOMPARE(actions.at(index - 1)->isSeparator(), toolbar.IsSeparator(index));
        if (!toolbar.IsSeparator(index)) QCOMPARE(actions.at(index - 1), toolbar.Button(index));
    }
}

void ControlsTest::toolbarButtonClickReportsTheIndex_data() {
    QTest::addColumn<int>("index");
    // One row for each position, separators included, because the test expects silence from those.
    for (int index = 1; index <= 10; ++index) QTest::addRow("position %d", index) << index;
}

void ControlsTest::toolbarButtonClickReportsTheIndex() {
    QFETCH(int, index);
    QMainWindow window;
    // The window is the tool bar's parent and deletes it, so the bar must not be a local object.
    auto* toolbar = new Toolbar(kMoreButtons, &window);
    window.addToolBar(toolbar);
    AddNumberedButtons(*toolbar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(toolbar, &Toolbar::ButtonClick);

    // Click whatever stands at that place on the bar, separators too.
    QAction* action = toolbar->actions().at(index - 1);
    QWidget* widget = toolbar->widgetForAction(action);
    QVERIFY(widget != nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    // A mouse click does not trigger a separator's action, so it is triggered by hand as well.
    // Even then ButtonClick must not be raised.
    if (action->isSeparator()) action->trigger();

    if (toolbar->IsSeparator(index)) {
        QCOMPARE(clicks.count(), 0);
    } else {
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(0).toInt(), index);
    }
}

void ControlsTest::statusLineKeepsItsTextOverATemporaryMessage() {
    QMainWindow window;
    auto* status = new StatusLine(QString::fromUtf8(texts::kStatusLineName));
    window.setStatusBar(status);
    window.resize(500, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The label is the status line's permanent carrier of the text, while showMessage draws over
    // it.
    auto* label = status->findChild<QLabel*>();
    QVERIFY(label != nullptr);

    status->SetStatusText(QStringLiteral("学習データファイルを読み込んでください。"));
    status->showMessage(QStringLiteral("a menu item's tip"));
    QCOMPARE(status->StatusText(), QStringLiteral("学習データファイルを読み込んでください。"));
    status->clearMessage();
    QCOMPARE(status->StatusText(), QStringLiteral("学習データファイルを読み込んでください。"));
    // QStatusBar hides its normal widgets while a temporary message is up, so visibility has to be
    // checked along with the text.
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), status->StatusText());

    // A text set while a message covers the line shows once the message goes;
    // a timed message goes by itself.
    status->showMessage(QStringLiteral("another tip"), 20);
    status->SetStatusText(QStringLiteral("自動学習を終了しました。"));
    // Runs the event loop while it waits; the 20 ms timer that ends the message could not fire
    // otherwise.
    QTRY_VERIFY(status->currentMessage().isEmpty());
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("自動学習を終了しました。"));
}

// The input is a description and a pattern divided by a bar. The pattern is appended in
// parentheses unless the description already ends with it.
void ControlsTest::nameFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qtFilter");
    QTest::newRow("description ends with the pattern")
        << QStringLiteral("学習データファイル(*.csv)|*.csv") << QStringLiteral("学習データファイル(*.csv)");
    QTest::newRow("teach file") << QStringLiteral("教師信号データファイル(*.csv)|*.csv")
                                << QStringLiteral("教師信号データファイル(*.csv)");
    QTest::newRow("description without the pattern")
        << QStringLiteral("Data files|*.csv") << QStringLiteral("Data files (*.csv)");
    // Parentheses alone do not count as the pattern: (*.txt) is not *.csv, so the real pattern is
    // added behind it.
    QTest::newRow("description with another pattern")
        << QStringLiteral("Text (*.txt)|*.csv") << QStringLiteral("Text (*.txt) (*.csv)");
    QTest::newRow("no bar") << QStringLiteral("Data (*.csv)") << QStringLiteral("Data (*.csv)");
}

void ControlsTest::nameFilter() {
    QFETCH(QString, filter);
    QFETCH(QString, qtFilter);
    QCOMPARE(ToQtNameFilter(filter), qtFilter);
}

// The real box: Enter, Escape and the title bar's close button all mean OK;
// only a click on the stop button stops the run.
void ControlsTest::errorBoxStopsARunOnlyByItsStopButton_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("offerStop");
    // Held as an int, so that neither the table nor QCOMPARE has to know the enum.
    QTest::addColumn<int>("choice");
    QTest::newRow("escape") << "escape" << true << static_cast<int>(ErrorBoxChoice::Ok);
    QTest::newRow("enter") << "enter" << true << static_cast<int>(ErrorBoxChoice::Ok);
    QTest::newRow("close") << "close" << true << static_cast<int>(ErrorBoxChoice::Ok);
    QTest::newRow("stop button") << "stop" << true << static_cast<int>(ErrorBoxChoice::StopRun);
    QTest::newRow("no run: one button") << "enter" << false << static_cast<int>(ErrorBoxChoice::Ok);
}

void ControlsTest::errorBoxStopsARunOnlyByItsStopButton() {
    QFETCH(QString, answer);
    QFETCH(bool, offerStop);
    QFETCH(int, choice);
    QStringList buttons;
    QString title;
    // ShowErrorBox blocks until the box is answered, so the answer is queued beforehand and runs
    // once the box's own event loop turns. The captured locals are still alive at that point.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        // Title and button texts are read before the answer, since answering closes the box.
        title = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        if (answer == "escape") QTest::keyClick(box, Qt::Key_Escape);
        if (answer == "enter") QTest::keyClick(box, Qt::Key_Return);
        if (answer == "close") box->close();
        if (answer == "stop") {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(texts::kStopRunButtonText)) b->click();
        }
    });
    QtDialogs dialogs(QString::fromUtf8(texts::kStopRunButtonText));
    const ErrorBoxChoice got = dialogs.ShowErrorBox(nullptr, QStringLiteral("エラー"), offerStop ? ErrorBoxButtons::OkAndStopRun : ErrorBoxButtons::Ok);
    QCOMPARE(static_cast<int>(got), choice);
    QCOMPARE(title, QStringLiteral("Kalimora"));
    // The stop button is offered only for a run; without one the box has a single button.
    QCOMPARE(buttons.size(), offerStop ? 2 : 1);
}

// Supplies main with a QApplication. The moc file is included below it because the class with
// Q_OBJECT is declared in this source file.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
