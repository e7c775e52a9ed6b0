/*
 * Asks a window to close by message: the constructor connects and looks up both atoms once, and
 * each request reuses them.
 */
#include "x_close_request.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

struct XCloseRequester::Connection {
    Display* display;
    Atom protocols, deleteWindow;
};

XCloseRequester::XCloseRequester() : connection_(new Connection{XOpenDisplay(nullptr), 0, 0}) {
    if (!connection_->display) {
        std::fputs("no X server\n", stderr);
        std::abort();
    }
    connection_->protocols = XInternAtom(connection_->display, "WM_PROTOCOLS", False);
    connection_->deleteWindow = XInternAtom(connection_->display, "WM_DELETE_WINDOW", False);
}

XCloseRequester::~XCloseRequester() {
    XCloseDisplay(connection_->display);
    delete connection_;
}

void XCloseRequester::RequestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection_->protocols;
    // Format 32 makes Xlib read the data as the longs in l[].
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(connection_->deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(connection_->display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; unflushed, it could wait in this connection's buffer.
    XFlush(connection_->display);
}
