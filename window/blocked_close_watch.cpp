/*
 * Watches the raw X11 events Qt receives and runs a callback when the window manager asks one
 * given window to close. The constructor stores the window's id and the two atoms that mark such a
 * request, then registers the object with the application; the filter compares client messages
 * with them, and the destructor unregisters it.
 */
#include "window/blocked_close_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef KALIMORA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace kalimora {

namespace {

#ifdef KALIMORA_HAVE_XCB
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    // Blocks until the server answers; the reply is heap memory that the caller must free.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}
#endif

}  // namespace

BlockedCloseWatch::BlockedCloseWatch(const QWidget& window, std::function<void()> onClose)
    : onClose_(std::move(onClose)) {
#ifdef KALIMORA_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Tested before winId(), which would otherwise create a native window for a widget that has
    // none.
    if (!x11 || !x11->connection() || !window.windowHandle()) return;
    window_ = static_cast<unsigned>(window.winId());
    // Asked of the server once: a diverging run may show box after box.
    static const xcb_atom_t protocols = InternAtom(x11->connection(), "WM_PROTOCOLS");
    static const xcb_atom_t deleteWindow = InternAtom(x11->connection(), "WM_DELETE_WINDOW");
    protocols_ = protocols;
    deleteWindow_ = deleteWindow;
    if (protocols_ == XCB_ATOM_NONE || deleteWindow_ == XCB_ATOM_NONE) return;
    QCoreApplication::instance()->installNativeEventFilter(this);
#else
    (void)window;
#endif
}

BlockedCloseWatch::~BlockedCloseWatch() {
    // The application may already be gone; removing a filter that was not installed does nothing.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool BlockedCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef KALIMORA_HAVE_XCB
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as a window manager's are: 0xA1 & 0x7F
    // gives 33, a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // Other WM_PROTOCOLS messages, such as pings, differ only in the first data word.
    if (client->window == window_ && client->format == 32 && client->type == protocols_ &&
        client->data.data32[0] == deleteWindow_)
        onClose_();
#else
    (void)eventType;
    (void)message;
#endif
    return false;  // Qt goes on with it as it would
}

}  // namespace kalimora
