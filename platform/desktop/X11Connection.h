#pragma once
// A short-lived connection of its own to $DISPLAY (or the named display) for one piece of
// work. X errors during its life (a window that is gone, a bad id) are recorded instead of
// ending the program, as Xlib's default handler would.
#include <X11/Xlib.h>

namespace platform {

class X11Connection {
public:
    explicit X11Connection(const char* name = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }
    // Waits for the server to handle what was sent; true when it raised no error since the
    // last Sync or ClearError.
    bool Sync();
    void ClearError();
    // The error code recorded last, 0 for none.
    int LastError() const;

private:
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

}  // namespace platform
