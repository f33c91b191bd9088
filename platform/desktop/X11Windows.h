#pragma once
// Windows of the X display: the descendants of a window and the request to close one. Each
// call uses a short-lived connection of its own to $DISPLAY; without a display they find no
// windows. X errors (a window that is gone) are caught, never fatal.
#include <QtGui/qwindowdefs.h>
#include <QList>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace platform {

// Calls visit with every descendant of the window, each before its own children, as long as
// visit returns true.
void EnumChildWindows(WId parent, const std::function<bool(WId)>& visit);

// Asks the owner of the window to close it (the WM_DELETE_WINDOW message of the window
// manager protocol), without waiting. False without a display or when the window is gone.
bool PostCloseWindow(WId window);

// The process of a window, as the two calls below find it: the one the window names
// (_NET_WM_PID), or where it names none (most Xt, Tk and plain Xlib programs), the one whose
// connection to the X server made it (X-Resource extension), which the server knows of local
// programs only.

// The process id of the program whose window is active, as the window manager announces it
// (_NET_ACTIVE_WINDOW on the root window, that window's process); 0 when no window is active,
// its process is not known, there is no such window manager or no display.
qint64 ActiveWindowProcess();
// A test's stand-in for ActiveWindowProcess; an empty function puts the real one back.
void SetActiveWindowProcessForTesting(std::function<qint64()> query);

// The X server's screen-saver timeout in seconds (0: the screen saver is switched off);
// nothing without a display.
std::optional<int> X11ScreenSaverTimeout();
// Sets that timeout, keeping the server's other screen-saver settings; -1 asks for the
// server's default. True when the server took it.
bool SetX11ScreenSaverTimeout(int seconds);

// The desktop windows of a file manager that draws the desktop icons
// (_NET_WM_WINDOW_TYPE_DESKTOP): hides or shows them again. The number of windows changed;
// 0 when there is none (or no display).
int SetDesktopIconWindowsVisible(bool visible);

// Marks a window of this program (before or after it is shown) as one without a task-bar or
// pager entry (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER). False without a display.
bool SetSkipTaskbar(WId window);

// The top-level windows of programs that the predicate accepts by their process id (the
// window's process, as above): those the window manager lists (_NET_CLIENT_LIST), or without a
// window manager the mapped children of the root window. Empty without a display.
QList<WId> ProgramWindows(const std::function<bool(qint64 pid)>& accept);

// Brings a window of another program in front: asks the window manager to activate it, as a
// pager would (_NET_ACTIVE_WINDOW), and raises it. With a window of this program to go over,
// it is also made that window's transient (WM_TRANSIENT_FOR), which window managers keep in
// front of it also when it takes no focus (the keyboard then stays with this program's
// window). False without a display or when it is gone.
bool BringWindowForward(WId window, WId over = 0);

}  // namespace platform
