#include "platform/desktop/X11Connection.h"

namespace platform {
namespace {

int g_lastXError = 0;

int KeepXError(Display*, XErrorEvent* e)
{
    g_lastXError = e->error_code;
    return 0;
}

}  // namespace

X11Connection::X11Connection(const char* name) : display_(XOpenDisplay(name))
{
    if (display_) {
        g_lastXError = 0;
        previous_ = XSetErrorHandler(KeepXError);
    }
}

X11Connection::~X11Connection()
{
    if (!display_)
        return;
    XSync(display_, False);
    XSetErrorHandler(previous_);
    XCloseDisplay(display_);
}

bool X11Connection::Sync()
{
    g_lastXError = 0;
    XSync(display_, False);
    return g_lastXError == 0;
}

void X11Connection::ClearError()
{
    g_lastXError = 0;
}

int X11Connection::LastError() const
{
    return g_lastXError;
}

}  // namespace platform
