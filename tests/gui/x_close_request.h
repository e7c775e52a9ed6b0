#pragma once

// A connection of its own to the X server, from which to ask a window to
// close as a window manager does when the user presses its close box
// (WM_PROTOCOLS / WM_DELETE_WINDOW). Kept apart from Qt's headers, which
// Xlib's macros would break. Use it from one thread.
class XCloseRequester {
public:
    XCloseRequester();  // the server of DISPLAY; aborts the test without one
    ~XCloseRequester();
    XCloseRequester(const XCloseRequester&) = delete;
    XCloseRequester& operator=(const XCloseRequester&) = delete;

    void RequestClose(unsigned long window);

private:
    struct Connection;
    Connection* connection_;
};
