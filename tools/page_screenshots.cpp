// Takes a picture of each page of the window after a short session: the
// given study and teach files opened, the network trained, one input
// switched and the forward command run; then, given the examples' folder,
// the learning page after runs on two sets of points of the plane and on a
// 200-200-200 network, and showing an earlier pass of one of them. Used to
// make the README's pictures.
//   usage: page_screenshots OUTPUT_DIR STUDY_FILE TEACH_FILE [EXAMPLES_DIR]
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QCursor>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>

#include "engine/main_module.h"
#include "window/controls/dialogs.h"
#include "window/fonts.h"
#include "window/main_window.h"

namespace {

// Answers the open dialog from a list instead of asking anyone.
class ListedFiles final : public kalimora::Dialogs {
public:
    std::deque<QString> files;
    kalimora::ErrorBoxChoice ShowErrorBox(QWidget*, const QString& text, kalimora::ErrorBoxButtons) override {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
        return kalimora::ErrorBoxChoice::Ok;
    }
    std::optional<QString> ShowOpen(QWidget*, const QString&) override {
        if (files.empty()) return std::nullopt;
        QString next = files.front();
        files.pop_front();
        return next;
    }
};

// The learning page after a run from the weights of seed 1, in a window of
// its own: an example's files, or random 0/1 rows when study is empty; with
// shownPass set, showing the network after that pass of the run.
struct Scene {
    const char* picture;
    const char* study;
    const char* teach;
    int hidden, passes;
    double coefficient;
    int shownPass = -1;
};

void SaveLearningScene(const QDir& out, const QDir& examples, const Scene& scene) {
    ListedFiles dialogs;
    auto module = std::make_unique<kalimora::MainModule>();
    kalimora::MainWindow window(*module, dialogs);
    window.show();
    if (scene.study != nullptr) {
        dialogs.files = {examples.filePath(QString::fromLatin1(scene.study)),
                         examples.filePath(QString::fromLatin1(scene.teach))};
        window.MenuOpenStudyData()->trigger();
        window.MenuOpenTeachData()->trigger();
    } else {
        module->Random.Seed(7);
        for (kalimora::DataSet set : {kalimora::DataSet::Study, kalimora::DataSet::Teach}) {
            kalimora::DataMatrix data;
            data.RowUpper = 999;
            data.ColumnUpper = 199;
            data.Values.resize(1000 * 200);
            for (double& v : data.Values) v = module->Random.Next() < 0.5 ? 0.0 : 1.0;
            kalimora::InstallDataSet(*module, set, std::move(data));
        }
    }
    module->MatrixHiddenUpper = static_cast<kalimora::Index16>(scene.hidden - 1);
    module->AutoStudyLoopUpper = static_cast<kalimora::Index16>(scene.passes - 1);
    module->WeightCoefficient = scene.coefficient;
    module->Random.Seed(1);
    window.MenuMatrixWeightReset()->trigger();
    window.MenuAutoStudyStart()->trigger();
    window.SelectPage(kalimora::Page::Learning);
    if (scene.shownPass >= 0) window.LearningProgressPage()->PickPass(scene.shownPass);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200) QApplication::processEvents();
    const QString path = out.filePath(QString::fromLatin1(scene.picture));
    if (!window.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
}

void SaveLearningScenes(const QDir& out, const QDir& examples) {
    for (const Scene& scene : {Scene{"page5-circle.png", "circle-study.csv", "circle-teach.csv", 8, 1000, 1.0},
                               Scene{"page5-spiral.png", "spiral-study.csv", "spiral-teach.csv", 30, 1000, 2.0},
                               Scene{"page5-wide.png", nullptr, nullptr, 200, 30, 0.2},
                               Scene{"page5-rewind.png", "circle-study.csv", "circle-teach.csv", 8, 1000, 1.0, 120}})
        SaveLearningScene(out, examples, scene);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR STUDY_FILE TEACH_FILE [EXAMPLES_DIR]\n", argv[0]);
        return 2;
    }
    kalimora::InstallFonts();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    ListedFiles dialogs;
    dialogs.files = {QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])};

    auto module = std::make_unique<kalimora::MainModule>();
    module->Random.Seed(2026);
    kalimora::MainWindow window(*module, dialogs);
    window.show();

    const auto save = [&](int page, const char* name) {
        window.SelectPage(static_cast<kalimora::Page>(page));
        // The status line paints its newest text a moment later.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100) QApplication::processEvents();
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!window.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    };
    // The toolbar alone, each visible button numbered below it from 1, as
    // the READMEs count them (the separators are not buttons).
    const auto saveToolbar = [&](const char* name) {
        kalimora::Toolbar* bar = window.ToolbarButtons();
        const QPixmap shot = bar->grab();
        const qreal scale = shot.devicePixelRatio();
        int right = 0;
        for (QAction* action : bar->actions())
            if (QWidget* button = bar->widgetForAction(action); button && !action->isSeparator())
                right = std::max(right, button->geometry().right() + 8);
        constexpr int kBand = 22;
        QPixmap picture(QSize(right, bar->height() + kBand) * scale);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(0, 0, shot);
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        int number = 0;
        for (QAction* action : bar->actions()) {
            QWidget* button = bar->widgetForAction(action);
            if (!button || action->isSeparator()) continue;
            const QRect badge(button->geometry().center().x() - 9, bar->height() + 2, 18, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(30, 90, 200));
            painter.drawEllipse(badge);
            painter.setPen(Qt::white);
            painter.drawText(badge, Qt::AlignCenter, QString::number(++number));
        }
        painter.end();
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!picture.save(path)) std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    };
    saveToolbar("toolbar.png");
    save(0, "page0-start.png");
    window.MenuOpenStudyData()->trigger();
    window.MenuOpenTeachData()->trigger();
    save(2, "page2-data.png");
    module->AutoStudyLoopUpper = 999;
    module->WeightCoefficient = 1.0;
    window.MenuAutoStudyStart()->trigger();
    save(0, "page0-trained.png");
    // The tool tip of hidden neuron 2 over the trained layer page, as the
    // screen shows it: the tip is a window of its own.
    const auto saveHiddenTip = [&](const char* name) {
        window.SelectPage(kalimora::Page::Layers);
        kalimora::FlexGrid* hidden = window.LayerValuesPage()->MatrixHiddenLayerFlexGrid;
        const QPoint at = hidden->visualRect(hidden->model()->index(1, 0)).center();
        const QPoint global = hidden->viewport()->mapToGlobal(at);
        QCursor::setPos(global);
        // The pointer's arrival, and the window taking the keyboard, may hide
        // a tip: both are over before it is asked for, and it is asked for
        // again until it shows.
        window.activateWindow();
        QElapsedTimer arrive;
        arrive.start();
        while (arrive.elapsed() < 300) QApplication::processEvents();
        for (int tries = 0; tries < 10 && !QToolTip::isVisible(); ++tries) {
            QHelpEvent help(QEvent::ToolTip, at, global);
            QApplication::sendEvent(hidden->viewport(), &help);
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 200) QApplication::processEvents();
        }
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) QApplication::processEvents();
        if (!QToolTip::isVisible())
            std::fprintf(stderr, "the tool tip did not show (%d chars, active %d)\n",
                         int(hidden->model()->data(hidden->model()->index(1, 0), Qt::ToolTipRole).toString().size()),
                         QApplication::activeWindow() != nullptr);
        const QRect place = window.geometry();
        const QPixmap shot = window.screen()->grabWindow(0, place.x(), place.y(), place.width(), place.height());
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!shot.save(path)) std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
        QToolTip::hideText();
    };
    // After a forward pass, so that the tip can show the terms of the sum.
    window.MenuForwardCalculation()->trigger();
    saveHiddenTip("tooltip-hidden.png");
    save(1, "page1-weights.png");
    save(3, "page3-settings.png");
    save(4, "page4-version.png");
    // New weights and the default 100 passes at 0.2: the new curve beside
    // the first run's, which shows faintly behind it.
    window.MenuMatrixWeightReset()->trigger();
    module->AutoStudyLoopUpper = 99;
    module->WeightCoefficient = 0.2;
    window.MenuAutoStudyStart()->trigger();
    save(5, "page5-learning.png");
    if (argc == 5) SaveLearningScenes(out, QDir(QString::fromLocal8Bit(argv[4])));
    return 0;
}
