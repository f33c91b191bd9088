// A stand-in screen saver for end-to-end tests: a window of one colour over the whole screen,
// asking the window manager for full screen, until it is ended.
//   kv_colour_saver RRGGBB [--ignore-term] [--no-focus] [--no-pid] [--no-input] [other arguments, as a screen saver
//   gets them]
// With --ignore-term it takes no notice of SIGTERM; with --no-focus it asks the window manager
// not to give it the focus when it maps (_NET_WM_USER_TIME 0), as programs started without user
// input may, so that it opens wherever the window manager puts such windows; with --no-pid its
// window does not name its process (_NET_WM_PID), as most Xt, Tk and plain Xlib programs; with
// --no-input it takes no keyboard input (WM_HINTS), as Xt programs by default, so that window
// managers give it no focus.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv_colour_saver RRGGBB [--ignore-term]\n");
        return 2;
    }
    const unsigned long rgb = std::strtoul(argv[1], nullptr, 16);
    bool noFocus = false, noPid = false, noInput = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-term") == 0)
            std::signal(SIGTERM, SIG_IGN);
        noFocus = noFocus || std::strcmp(argv[i], "--no-focus") == 0;
        noPid = noPid || std::strcmp(argv[i], "--no-pid") == 0;
        noInput = noInput || std::strcmp(argv[i], "--no-input") == 0;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    const int screen = DefaultScreen(d);
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, unsigned(DisplayWidth(d, screen)),
                                         unsigned(DisplayHeight(d, screen)), 0, 0, rgb);
    const long pid = long(getpid());
    if (!noPid)
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom fullScreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&fullScreen), 1);
    if (noFocus) {
        const long never = 0;
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&never), 1);
    }
    if (noInput) {
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = False;
        XSetWMHints(d, w, &hints);
    }
    XStoreName(d, w, "colour saver");
    XSelectInput(d, w, ExposureMask);
    XMapRaised(d, w);
    XFlush(d);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == Expose)
            XClearWindow(d, w);
    }
}
