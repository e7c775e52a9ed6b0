// What the user does during a long training run, sent through a real X
// server as a window manager or the user's own hands send it: a close
// request (WM_DELETE_WINDOW), a click on a tab and a key. Each must be
// answered at the yield that follows it, whether the passes run beside the
// window or on its thread, and whether an error box of the run comes up
// first or is up when the close comes. Every case is tried many times, at
// moments spread over a pass, so that a race shows.
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/training/auto_study.h"
#include "window/controls/dialogs.h"
#include "window/fonts.h"
#include "window/main_window.h"
#include "window/texts.h"
#include "x_close_request.h"

using namespace kalimora;
using Clock = std::chrono::steady_clock;

namespace {

#ifdef KALIMORA_SANITIZED
constexpr int kTries = 6;     // each pass is many times slower
constexpr int kRows = 400;
#else
constexpr int kTries = 20;
constexpr int kRows = 3000;
#endif
constexpr int kWidth = 200;

// The user's hands, through the server's test extension.
void Xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    if (std::system(command.c_str()) != 0) qWarning("%s failed", command.c_str());
}

// Passes on the window to the real window, noting when each yield begins.
class YieldClock final : public WindowPort {
public:
    explicit YieldClock(MainWindow& window) : window_(window) {}
    void ShowError(Message message) override { window_.ShowError(message); }
    void SetStatus(Message message, int number) override {
        if (message == Message::AutoStudyEnd) endedAt = Clock::now();
        window_.SetStatus(message, number);
    }
    void YieldToEvents() override {
        {
            std::lock_guard lock(mutex_);
            yields_.push_back(Clock::now());
        }
        window_.YieldToEvents();
    }
    void SelectPage(Page page) override { window_.SelectPage(page); }
    void ShowLayerValues() override { window_.ShowLayerValues(); }
    void RunBesideWindow(const std::function<void()>& work) override { window_.RunBesideWindow(work); }
    void ShowRunGoing(bool going) override { window_.ShowRunGoing(going); }

    // Yields that began after sent and no later than answered.
    int YieldsBetween(Clock::time_point sent, Clock::time_point answered) {
        std::lock_guard lock(mutex_);
        int count = 0;
        for (Clock::time_point t : yields_) count += t > sent && t <= answered;
        return count;
    }
    int Yields() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(yields_.size());
    }

    Clock::time_point endedAt;  // when the run said it had ended

private:
    MainWindow& window_;
    std::mutex mutex_;
    std::vector<Clock::time_point> yields_;
};

// Watches the window for the close: its close event reaches the window, or
// the run ends without it.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(QWidget* window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close && !closed) {
            closed = true;
            at = Clock::now();
        }
        return false;
    }
    bool closed = false;
    Clock::time_point at;
};

DataMatrix RandomMatrix(int rows, int columns, std::uint64_t seed, bool lastRowOverflows) {
    DataMatrix m;
    m.RowUpper = static_cast<Index16>(rows - 1);
    m.ColumnUpper = static_cast<Index16>(columns - 1);
    m.Values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    std::mt19937_64 random(seed);
    for (double& v : m.Values) v = (random() >> 63) == 0 ? 0.0 : 1.0;
    if (lastRowOverflows)
        for (int c = 0; c < columns; ++c)
            m(static_cast<std::size_t>(rows - 1), static_cast<std::size_t>(c)) = std::numeric_limits<double>::max();
    return m;
}

enum class Where { BesideWindow, WindowThread };

}  // namespace

Q_DECLARE_METATYPE(Where)

class InputDuringRunTest : public QObject {
    Q_OBJECT

    QtDialogs dialogs{QString::fromUtf8(texts::kStopRunButtonText)};
    DataMatrix study = RandomMatrix(kRows, kWidth, 1, false);
    DataMatrix overflowingStudy = RandomMatrix(kRows, kWidth, 1, true);
    DataMatrix teach = RandomMatrix(kRows, kWidth, 2, false);
    std::mt19937 random{2027};

    struct Session {
        std::unique_ptr<MainModule> module = std::make_unique<MainModule>();
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<YieldClock> clock;
    };

    // A 200-200-200 network on the data, a run of many passes ahead, the
    // window shown and active.
    std::unique_ptr<Session> Open(Where where, const DataMatrix& studyData) {
        auto s = std::make_unique<Session>();
        s->module->Random.Seed(7);
        s->window = std::make_unique<MainWindow>(*s->module, dialogs);
        InstallDataSet(*s->module, DataSet::Study, studyData);
        InstallDataSet(*s->module, DataSet::Teach, teach);
        s->module->MatrixHiddenUpper = kWidth - 1;
        s->module->AutoStudyLoopUpper = 199;
        // One thread: passes long enough that an answer at the next yield
        // and one at the end of the run are far apart.
        s->module->Engine.SetRequestedThreads(1);
        if (where == Where::WindowThread) s->module->Engine.SetBesideWindowWeights(INFINITY);
        s->clock = std::make_unique<YieldClock>(*s->window);
        s->module->Window = s->clock.get();
        s->window->show();
        s->window->activateWindow();
        if (!QTest::qWaitForWindowActive(s->window.get())) qWarning("the window did not become active");
        return s;
    }

    // How long one pass takes here, from the yields of a short run.
    double PassSeconds(Where where) {
        auto s = Open(where, study);
        s->module->AutoStudyLoopUpper = 2;
        const auto start = Clock::now();
        s->window->MenuAutoStudyStart()->trigger();
        return std::chrono::duration<double>(Clock::now() - start).count() / 3;
    }

    // Sends input at a moment spread over the second pass of a run, waits
    // for the run to end, and checks that at most two yields began between
    // the sending and the answer (one, unless the input reached the window
    // just as a yield began).
    void CheckAnsweredAtTheNextYield(Session& s, double passSeconds, const std::function<void()>& send,
                                     const std::function<bool()>& answered, Clock::time_point& answeredAt,
                                     int tryNumber) {
        std::atomic<bool> started{false};
        std::atomic<Clock::time_point::rep> sentAt{0};
        std::uniform_real_distribution<double> moment(1.0, 2.0);
        const double delay = moment(random) * passSeconds;
        std::thread sender([&] {
            while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            sentAt = Clock::now().time_since_epoch().count();
            send();
        });
        QTimer::singleShot(0, s.window.get(), [&] { started = true; });
        s.window->MenuAutoStudyStart()->trigger();
        sender.join();
        const Clock::time_point sent{Clock::duration(sentAt.load())};
        const int yields = s.clock->Yields();
        QVERIFY2(answered(), qPrintable(QStringLiteral("try %1: not answered in a run of %2 passes (sent %3 s in)")
                                            .arg(tryNumber)
                                            .arg(yields)
                                            .arg(delay)));
        const int between = s.clock->YieldsBetween(sent, answeredAt);
        QVERIFY2(between <= 2, qPrintable(QStringLiteral("try %1: answered after %2 yields, %3 s after it was sent")
                                              .arg(tryNumber)
                                              .arg(between)
                                              .arg(std::chrono::duration<double>(answeredAt - sent).count())));
    }

private slots:
    void initTestCase() {
        InstallFonts();
        QVERIFY(QGuiApplication::platformName() == QStringLiteral("xcb"));
    }

    void aCloseRequestEndsTheRunAtTheNextYield_data() {
        QTest::addColumn<Where>("where");
        QTest::newRow("passes beside the window") << Where::BesideWindow;
        QTest::newRow("passes on the window's thread") << Where::WindowThread;
    }
    void aCloseRequestEndsTheRunAtTheNextYield() {
        QFETCH(Where, where);
        const double passSeconds = PassSeconds(where);
        qInfo("one pass: %.3f s", passSeconds);
        XCloseRequester x;
        for (int t = 1; t <= kTries; ++t) {
            auto s = Open(where, study);
            CloseWatch watch(s->window.get());
            const unsigned long id = s->window->winId();
            CheckAnsweredAtTheNextYield(
                *s, passSeconds, [&] { x.RequestClose(id); }, [&] { return watch.closed; }, watch.at, t);
            QVERIFY(!s->window->isVisible());
            QVERIFY(!s->module->AutoStudy.Running);
        }
    }

    void aClickOnATabIsAnsweredAtTheNextYield_data() { aCloseRequestEndsTheRunAtTheNextYield_data(); }
    void aClickOnATabIsAnsweredAtTheNextYield() {
        QFETCH(Where, where);
        const double passSeconds = PassSeconds(where);
        for (int t = 1; t <= kTries / 2; ++t) {
            auto s = Open(where, study);
            QTabBar* tabs = s->window->SSTab()->tabBar();
            const QPoint target = tabs->mapToGlobal(tabs->tabRect(static_cast<int>(Page::Weights)).center());
            bool answered = false;
            Clock::time_point at;
            connect(s->window->SSTab(), &TabView::Click, s->window.get(), [&] {
                if (answered) return;
                answered = s->window->CurrentPage() == Page::Weights;
                at = Clock::now();
                RequestAutoStudyStop(*s->module);  // nothing more to see in this run
            });
            // From elsewhere, so that the window sees the pointer come in; and
            // long enough after the last try's click not to make a double click.
            QTest::qWait(QApplication::doubleClickInterval() + 100);
            Xdotool("mousemove --sync 0 0 mousemove --sync " + std::to_string(target.x()) + " " +
                    std::to_string(target.y()));
            CheckAnsweredAtTheNextYield(
                *s, passSeconds, [&] { Xdotool("click 1"); }, [&] { return answered; }, at, t);
        }
    }

    void aKeyIsAnsweredAtTheNextYield_data() { aCloseRequestEndsTheRunAtTheNextYield_data(); }
    void aKeyIsAnsweredAtTheNextYield() {
        QFETCH(Where, where);
        const double passSeconds = PassSeconds(where);
        for (int t = 1; t <= kTries / 2; ++t) {
            auto s = Open(where, study);
            auto* file = s->window->findChild<QMenu*>(QStringLiteral("MenuFile"));
            QVERIFY(file);
            bool answered = false;
            Clock::time_point at;
            connect(file, &QMenu::aboutToShow, s->window.get(), [&] {
                answered = true;
                at = Clock::now();
                RequestAutoStudyStop(*s->module);
                QTimer::singleShot(0, file, &QMenu::close);
            });
            // The pointer on the window, which then has the keyboard with
            // or without a window manager.
            const QPoint centre = s->window->mapToGlobal(s->window->rect().center());
            Xdotool("mousemove --sync 0 0 mousemove --sync " + std::to_string(centre.x()) + " " +
                    std::to_string(centre.y()));
            CheckAnsweredAtTheNextYield(
                *s, passSeconds, [&] { Xdotool("key alt+f"); }, [&] { return answered; }, at, t);
        }
    }

    // The stop, by Esc or by a click on its menu item: the run ends as a
    // finished run does, and a pass beside the window ends after the row it
    // was on, before the next yield.
    void theStopEndsTheRunInThePassItCameIn_data() {
        QTest::addColumn<Where>("where");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Esc, passes beside the window") << Where::BesideWindow << true;
        QTest::newRow("Esc, passes on the window's thread") << Where::WindowThread << true;
        QTest::newRow("menu item, passes beside the window") << Where::BesideWindow << false;
    }
    void theStopEndsTheRunInThePassItCameIn() {
        QFETCH(Where, where);
        QFETCH(bool, byKey);
        const double passSeconds = PassSeconds(where);
        int endedMidPass = 0;
        for (int t = 1; t <= kTries / 2; ++t) {
            auto s = Open(where, study);
            MainWindow& w = *s->window;
            auto* menu = w.findChild<QMenu*>(QStringLiteral("MenuAutoStudy"));
            QVERIFY(menu);
            const QPoint title = w.menuBar()->mapToGlobal(w.menuBar()->actionGeometry(menu->menuAction()).center());
            std::atomic<bool> menuShown{false};
            std::atomic<int> itemX{0}, itemY{0};
            connect(menu, &QMenu::aboutToShow, &w, [&] {
                // Placed once shown: then the item's place is known.
                QTimer::singleShot(50, menu, [&] {
                    const QPoint item = menu->mapToGlobal(menu->actionGeometry(w.MenuAutoStudyStop()).center());
                    itemX = item.x();
                    itemY = item.y();
                    menuShown = true;
                });
            });
            const QPoint centre = w.mapToGlobal(w.rect().center());
            Xdotool("mousemove --sync 0 0 mousemove --sync " + std::to_string(centre.x()) + " " +
                    std::to_string(centre.y()));
            // The menu opened before the run, its item greyed until the run
            // starts; the click on it comes during the run.
            if (!byKey) {
                Xdotool("mousemove --sync " + std::to_string(title.x()) + " " + std::to_string(title.y()) + " click 1");
                QTRY_VERIFY(menuShown);
                QVERIFY(!w.MenuAutoStudyStop()->isEnabled());
            }
            const auto send = [&] {
                if (byKey) return Xdotool("key Escape");
                Xdotool("mousemove --sync " + std::to_string(itemX) + " " + std::to_string(itemY) + " click 1");
            };
            CheckAnsweredAtTheNextYield(
                *s, passSeconds, send, [&] { return s->clock->endedAt != Clock::time_point{}; }, s->clock->endedAt, t);
            const LearningSeries& series = s->module->History.Series().back();
            QVERIFY2(series.Passes() < 200, qPrintable(QStringLiteral("try %1: the run went on").arg(t)));
            QCOMPARE(w.StatusText(), QString::fromUtf8(texts::MessageText(Message::AutoStudyEnd)));
            QCOMPARE(w.CurrentPage(), Page::Layers);
            QVERIFY(!w.MenuAutoStudyStop()->isEnabled());
            if (series.Points().back().rows < kRows) ++endedMidPass;
        }
        // A stop that reaches the window at a yield rightly ends the run
        // there; one that comes during a pass beside the window ends it after
        // its current row, and most come then.
        if (where == Where::BesideWindow)
            QVERIFY2(endedMidPass * 2 >= kTries / 2,
                     qPrintable(QStringLiteral("%1 of %2 runs ended in the middle of a pass")
                                    .arg(endedMidPass)
                                    .arg(kTries / 2)));
        else
            QCOMPARE(endedMidPass, 0);
    }

    // A pass that overflows in its last row is taken again row by row, and
    // the row's error box comes up. A close sent before the box ends the run
    // there and then, with no box; a close sent while the box is up closes
    // the box and ends the run.
    void aCloseBeforeOrDuringAnErrorBoxEndsTheRun_data() {
        QTest::addColumn<bool>("whileTheBoxIsUp");
        QTest::newRow("sent before the box") << false;
        QTest::newRow("sent while the box is up") << true;
    }
    void aCloseBeforeOrDuringAnErrorBoxEndsTheRun() {
        QFETCH(bool, whileTheBoxIsUp);
        XCloseRequester x;
        const double passSeconds = PassSeconds(Where::BesideWindow);
        for (int t = 1; t <= kTries; ++t) {
            auto s = Open(Where::BesideWindow, overflowingStudy);
            CloseWatch watch(s->window.get());
            const unsigned long id = s->window->winId();
            std::atomic<bool> boxUp{false}, started{false};
            int boxes = 0;
            QElapsedTimer boxShown;
            // Runs inside each box's own event loop: notes the box, and
            // answers it if the close never comes.
            QTimer poll;
            connect(&poll, &QTimer::timeout, s->window.get(), [&] {
                started = true;
                QWidget* box = QApplication::activeModalWidget();
                if (!box) return;
                if (!boxUp.exchange(true)) boxShown.start();
                if (boxShown.elapsed() > 5000) {
                    ++boxes;
                    RequestAutoStudyStop(*s->module);
                    box->close();
                }
            });
            poll.start(10);
            std::uniform_real_distribution<double> moment(0.2, 0.9);
            const double delay = moment(random) * passSeconds;
            Clock::time_point sent;
            std::thread sender([&] {
                while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (whileTheBoxIsUp) {
                    while (!boxUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                } else {
                    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
                }
                sent = Clock::now();
                x.RequestClose(id);
            });
            s->window->MenuAutoStudyStart()->trigger();
            sender.join();
            poll.stop();
            QVERIFY2(watch.closed, qPrintable(QStringLiteral("try %1: the close was lost").arg(t)));
            QVERIFY2(boxes == 0, qPrintable(QStringLiteral("try %1: the box stayed up after the close").arg(t)));
            if (!whileTheBoxIsUp)
                QVERIFY2(!boxUp, qPrintable(QStringLiteral("try %1: a box came up after the close").arg(t)));
            QVERIFY2(s->clock->YieldsBetween(sent, watch.at) <= 2,
                     qPrintable(QStringLiteral("try %1: the close waited %2 yields").arg(t).arg(
                         s->clock->YieldsBetween(sent, watch.at))));
            QVERIFY(!s->module->AutoStudy.Running);
        }
    }
};

QTEST_MAIN(InputDuringRunTest)
#include "input_during_run_test.moc"
