// The real window on a scaled screen (QT_SCALE_FACTOR, set by the test's
// environment) in a real X server: every page is captured from the screen,
// and no label, caption, box or tab may be cut, nor any toolbar image be a
// bitmap blown up from a smaller one. The captures stay in the build folder.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <map>
#include <memory>

#include "window/fonts.h"
#include "window/main_window.h"
#include "window/scripted_dialogs.h"

using namespace kalimora;

namespace {

// Pixels that are clearly ink rather than the background or the faint edge
// of anti-aliasing.
bool IsInk(QRgb pixel, QRgb background) {
    return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
               std::abs(qBlue(pixel) - qBlue(background)) >
           96;
}

QRgb MostCommonColour(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (const auto& [colour, count] : counts) {
        if (count > most) best = colour, most = count;
    }
    return best;
}

int InkPixels(const QImage& image, QRgb background) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ink += IsInk(image.pixel(x, y), background) ? 1 : 0;
    }
    return ink;
}

// Mean difference per channel between image at (x, y) and the patch, over
// the pixels that the mask covers fully (where the background, whatever
// the style paints there, cannot show through).
double Difference(const QImage& image, int x0, int y0, const QImage& patch, const QImage& mask) {
    double sum = 0;
    int counted = 0;
    for (int y = 0; y < patch.height(); ++y) {
        for (int x = 0; x < patch.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) != 255) continue;
            const QRgb a = image.pixel(x0 + x, y0 + y), b = patch.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            ++counted;
        }
    }
    return counted == 0 ? 1e9 : sum / (3.0 * counted);
}

// The best match of the patch anywhere in the image.
double BestDifference(const QImage& image, const QImage& patch, const QImage& mask) {
    double best = 1e9;
    for (int y = 0; y + patch.height() <= image.height(); ++y) {
        for (int x = 0; x + patch.width() <= image.width(); ++x)
            best = std::min(best, Difference(image, x, y, patch, mask));
    }
    return best;
}

// Where both images are fully opaque.
QImage BothOpaque(const QImage& a, const QImage& b) {
    QImage mask(a.size(), QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const bool opaque = qAlpha(a.pixel(x, y)) == 255 && qAlpha(b.pixel(x, y)) == 255;
            mask.setPixel(x, y, opaque ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
        }
    }
    return mask;
}

}  // namespace

class HighDpiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainModule> module;
    std::unique_ptr<testing::ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    qreal ratio = 1.0;

    // The screen's pixels under the window, as the X server shows them.
    QImage Capture() {
        QApplication::processEvents();
        QTest::qWait(100);
        QApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The physical pixels of a widget's rectangle in a capture.
    QImage Part(const QImage& capture, const QWidget* widget) const {
        const QRect logical(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        const QRect physical(QPoint(static_cast<int>(std::ceil(logical.left() * ratio)),
                                    static_cast<int>(std::ceil(logical.top() * ratio))),
                             QPoint(static_cast<int>(std::floor((logical.right() + 1) * ratio)) - 1,
                                    static_cast<int>(std::floor((logical.bottom() + 1) * ratio)) - 1));
        return capture.copy(physical);
    }
    // How much ink the label's text has when nothing cuts it: the same text
    // drawn by a label that has all the room it wants.
    int UncutInk(const QLabel* label, QRgb background) const {
        QLabel free(label->text());
        free.setFont(label->font());
        free.setAlignment(label->alignment());
        free.setWordWrap(label->wordWrap());
        free.setPalette(label->palette());
        const QSize size = label->wordWrap() ? QSize(label->width(), free.heightForWidth(label->width()) + 20)
                                             : free.sizeHint() + QSize(20, 20);
        free.resize(size);
        QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        free.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return InkPixels(image, background);
    }

private slots:
    void initTestCase() {
        InstallFonts();
        const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
        QVERIFY2(!factor.isEmpty(), "run with QT_SCALE_FACTOR set");
        module = std::make_unique<MainModule>();
        module->Random.Seed(3);
        dialogs = std::make_unique<testing::ScriptedDialogs>();
        window = std::make_unique<MainWindow>(*module, *dialogs);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ratio = window->devicePixelRatio();
        QCOMPARE(ratio, factor.toDouble());
    }

    void cleanupTestCase() { window.reset(); }

    // The fixed window keeps its size in device-independent pixels and
    // covers that many more screen pixels.
    void windowScalesAsAWhole() {
        const QImage capture = Capture();
        QCOMPARE(capture.width(), static_cast<int>(std::lround(window->width() * ratio)));
        QCOMPARE(capture.height(), static_cast<int>(std::lround(window->height() * ratio)));
        QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
        for (const char* arrow : {"ScrollLeftButton", "ScrollRightButton"}) {
            const auto* button = window->SSTab()->tabBar()->findChild<QToolButton*>(QLatin1String(arrow));
            QVERIFY2(button == nullptr || !button->isVisible(), "the tabs need scroll arrows: a tab is cut");
        }
        const QFontMetrics metrics(window->SSTab()->tabBar()->font());
        for (int tab = 0; tab < window->SSTab()->count(); ++tab) {
            QVERIFY2(
                window->SSTab()->tabBar()->tabRect(tab).width() >= metrics.horizontalAdvance(window->SSTab()->tabText(tab)),
                qPrintable(window->SSTab()->tabText(tab) + " is cut"));
        }
    }

    // The learning page's curve, picture and map paint into the screen's own
    // pixels (their lines and dots are drawn at that resolution, not drawn
    // small and blown up); the page's capture is kept with the others.
    void learningPageDrawsAtTheScreensResolution() {
        window->SelectPage(Page::Learning);
        LearningPage* page = window->LearningProgressPage();
        for (QWidget* part : std::initializer_list<QWidget*>{page->Curve, page->Picture, page->Map}) {
            const QPixmap drawn = part->grab();
            QCOMPARE(drawn.devicePixelRatio(), ratio);
            QCOMPARE(drawn.width(), static_cast<int>(std::lround(part->width() * ratio)));
        }
        window->SelectPage(Page::Layers);
    }

    void noLabelOrBoxIsCut_data() {
        QTest::addColumn<int>("page");
        for (int page = 0; page < kPageCount; ++page) QTest::newRow(qPrintable(QString::number(page))) << page;
    }
    void noLabelOrBoxIsCut() {
        QFETCH(int, page);
        window->SelectPage(static_cast<Page>(page));
        const QImage capture = Capture();
        const QString name = QStringLiteral(KALIMORA_SCREENSHOT_DIR "/scale-%1-page-%2.png").arg(ratio).arg(page);
        QVERIFY(capture.save(name));

        // Every frame, grid, box and button lies inside its page or frame.
        QWidget* content = window->SSTab()->widget(page);
        const QRect area(QPoint(0, 0), content->size());
        for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(area.contains(child->geometry()), qPrintable(child->objectName() + " is cut by the page"));
            for (QWidget* inner : child->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (inner->isWindow()) continue;
                QVERIFY2(QRect(QPoint(0, 0), child->size()).contains(inner->geometry()),
                         qPrintable(inner->objectName() + " is cut by " + child->objectName()));
            }
        }
        // Each label shows all of its text on the screen: as much ink as
        // the same text drawn with room to spare.
        for (QLabel* label : content->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            const QSize needed =
                label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width())) : label->sizeHint();
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->objectName() + " is too small for its text"));
            const QImage shown = Part(capture, label);
            const QRgb background = MostCommonColour(shown);
            const int ink = InkPixels(shown, background), uncut = UncutInk(label, background);
            QVERIFY2(uncut > 0, qPrintable(label->objectName() + " draws nothing"));
            QVERIFY2(ink >= uncut * 95 / 100, qPrintable(QStringLiteral("%1 shows %2 of %3 ink pixels: its text is cut")
                                                             .arg(label->objectName())
                                                             .arg(ink)
                                                             .arg(uncut)));
        }
        // Frame captions, box texts and the button's caption fit.
        for (QGroupBox* frame : content->findChildren<QGroupBox*>()) {
            QStyleOptionGroupBox option;
            option.initFrom(frame);
            option.text = frame->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect caption =
                frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
            QVERIFY2(caption.width() >= frame->fontMetrics().horizontalAdvance(frame->title()) &&
                         QRect(QPoint(0, 0), frame->size()).contains(caption),
                     qPrintable(frame->title() + " is cut"));
        }
        for (QLineEdit* box : content->findChildren<QLineEdit*>()) {
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) < box->width() - 4 &&
                         box->fontMetrics().height() <= box->height() - 2,
                     qPrintable(box->objectName() + " cuts " + box->text()));
        }
        for (QPushButton* button : content->findChildren<QPushButton*>()) {
            QVERIFY2(
                button->sizeHint().width() <= button->width() && button->fontMetrics().height() <= button->height() - 4,
                qPrintable(button->objectName() + " cuts its caption"));
        }
    }

    // The toolbar images are drawn at the screen's pixel ratio: on the
    // screen each matches the picture drawn at full resolution, not one
    // drawn at the base size and blown up.
    void toolbarImagesAreSharp_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("file");
        QTest::newRow("open study") << 1 << "open-study";
        QTest::newRow("open teach") << 2 << "open-teach";
        QTest::newRow("reset weights") << 4 << "reset-weights";
        QTest::newRow("forward") << 6 << "forward";
        QTest::newRow("backward") << 7 << "backward";
        QTest::newRow("auto study") << 9 << "auto-study";
    }
    void toolbarImagesAreSharp() {
        QFETCH(int, index);
        QFETCH(QString, file);
        QAction* action = window->ToolbarButtons()->Button(index);
        const QSize logical = window->ToolbarButtons()->iconSize();
        const QSize device = (QSizeF(logical) * ratio).toSize();
        const QPixmap pixmap = action->icon().pixmap(logical, ratio);
        QCOMPARE(pixmap.size(), device);
        QCOMPARE(pixmap.devicePixelRatio(), ratio);

        QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(file));
        QVERIFY(renderer.isValid());
        QImage sharp(device, QImage::Format_ARGB32_Premultiplied);
        sharp.fill(Qt::transparent);
        {
            QPainter painter(&sharp);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
        }
        QImage base(logical, QImage::Format_ARGB32_Premultiplied);
        base.fill(Qt::transparent);
        {
            QPainter painter(&base);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(logical)));
        }
        const QImage blown = base.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

        window->SelectPage(Page::Layers);
        const QImage shown = Part(Capture(), window->ToolbarButtons()->widgetForAction(action));
        const QImage mask = BothOpaque(sharp, blown);
        const double toSharp = BestDifference(shown, sharp, mask);
        const double toBlown = BestDifference(shown, blown, mask);
        QVERIFY2(toSharp < 2.0 && toSharp < toBlown / 2,
                 qPrintable(QStringLiteral("differs by %1 from the sharp image, %2 from the blown-up one")
                                .arg(toSharp)
                                .arg(toBlown)));
    }
};

QTEST_MAIN(HighDpiTest)
#include "high_dpi_test.moc"
