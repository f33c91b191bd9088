#pragma once
// Windows of the X display: the descendants of a window and the request to close one. Each
// call uses a short-lived connection of its own to $DISPLAY; without a display they find no
// windows. X errors (a window that is gone) are caught, never fatal.
#include <QtGui/qwindowdefs.h>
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

// The process id of the program whose window is active, as the window manager announces it
// (_NET_ACTIVE_WINDOW on the root window, that window's _NET_WM_PID); 0 when no window is
// active, the window names no process, there is no such window manager or no display.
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

}  // namespace platform
