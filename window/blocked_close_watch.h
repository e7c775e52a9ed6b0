#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

class QWidget;

namespace kalimora {

// While a modal box is up, the window it blocks refuses the window system's
// request to close (the user pressed its close box): Qt drops it without a
// word. For as long as it lives, this hears such a request for window and
// calls onClose, so that the box can give way and the window close. On X11
// only; elsewhere it hears nothing.
class BlockedCloseWatch final : public QAbstractNativeEventFilter {
public:
    BlockedCloseWatch(const QWidget& window, std::function<void()> onClose);
    ~BlockedCloseWatch() override;
    BlockedCloseWatch(const BlockedCloseWatch&) = delete;
    BlockedCloseWatch& operator=(const BlockedCloseWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> onClose_;
    unsigned window_ = 0;
    unsigned protocols_ = 0, deleteWindow_ = 0;  // the atoms WM_PROTOCOLS and WM_DELETE_WINDOW
};

}  // namespace kalimora
