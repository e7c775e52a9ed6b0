#include "window/controls/svg_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace kalimora {

namespace {

class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(const QString& path) : path_(path), renderer_(path) {}

    // Drawn as vectors onto the painter's device, which has the pixel ratio
    // of the screen the button is on.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
            QPixmap image = pixmap(rect.size() * ratio, mode, state);
            image.setDevicePixelRatio(ratio);
            painter->drawPixmap(rect, image);
            return;
        }
        renderer_.render(painter, QRectF(rect));
    }

    // Qt asks for the size in device pixels (logical size times the pixel
    // ratio) and sets the ratio on the result itself.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QPixmap image(size);
        image.fill(Qt::transparent);
        if (renderer_.isValid() && !size.isEmpty()) {
            QPainter painter(&image);
            renderer_.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        if (mode == QIcon::Normal || mode == QIcon::Active || qApp == nullptr) return image;
        // Disabled and selected images look as the style makes them for any icon.
        if (auto* app = qobject_cast<QApplication*>(qApp)) {
            QStyleOption option;
            option.palette = QApplication::palette();
            return app->style()->generatedIconPixmap(mode, image, &option);
        }
        return image;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SvgIconEngine(path_); }
    QString key() const override { return QStringLiteral("KalimoraSvg"); }
    bool isNull() override { return !renderer_.isValid(); }

private:
    QString path_;
    QSvgRenderer renderer_;
};

}  // namespace

QIcon SvgIcon(const QString& path) { return QIcon(new SvgIconEngine(path)); }

}  // namespace kalimora
