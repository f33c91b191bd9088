#pragma once
// Windows of the X display: the descendants of a window and the request to close one. Each
// call uses a short-lived connection of its own to $DISPLAY; without a display they find no
// windows. X errors (a window that is gone) are caught, never fatal.
#include <QtGui/qwindowdefs.h>
#include <QtGlobal>
#include <functional>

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

// The X server's screen saver: off sets its timeout to 0, keeping the timeout it had; on gives
// back that timeout, or the server's default when none was kept. True when the server took it.
bool SetX11ScreenSaverActive(bool active);

}  // namespace platform
