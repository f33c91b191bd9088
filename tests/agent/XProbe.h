#pragma once
// Looks at an X display from a test: programs' windows and the root window's background.
// (Kept apart from the tests so that Xlib's macros stay out of them.)
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvtest {

class XProbe {
public:
    explicit XProbe(const QString& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool IsOpen() const { return display_ != nullptr; }
    // True when a top-level window of the process (by _NET_WM_PID; also one that a window
    // manager framed) is mapped and viewable.
    // With a role, only the window of that role (WM_WINDOW_ROLE) counts.
    bool ProcessWindowViewable(qint64 pid, const QString& role = QString());
    // The pixel of the root background pixmap (_XROOTPMAP_ID) at (x, y); nothing without one.
    std::optional<QRgb> RootBackgroundPixel(int x, int y);
    // The pixel that the screen shows at (x, y); nothing when it cannot be read.
    std::optional<QRgb> ScreenPixel(int x, int y);

    // The X server's screen-saver timeout in seconds, and setting it.
    int ScreenSaverTimeout();
    void SetScreenSaverTimeout(int seconds);

    // A mapped top-level window typed as a file manager's desktop (_NET_WM_WINDOW_TYPE_DESKTOP).
    unsigned long CreateDesktopWindow();
    bool IsMapped(unsigned long window);

    // Whether a top-level window of the process (by _NET_WM_PID) is viewable, or iconified as
    // the window manager keeps it (WM_STATE Iconic).
    bool ProcessWindowViewableOrIconic(qint64 pid, const QString& role = QString());
    // The WM_WINDOW_ROLE values of the process's top-level windows (also those that a window
    // manager framed).
    QStringList ProcessWindowRoles(qint64 pid);

    // Whether the process's window of that role has the state in its _NET_WM_STATE.
    bool RoleWindowHasState(qint64 pid, const QString& role, const char* state);
    // Whether some client owns the selection (such as a tray host's "_NET_SYSTEM_TRAY_S0").
    bool SelectionOwned(const char* selection);
    // The titles (_NET_WM_NAME, as the window manager shows them) of the process's windows of
    // that role.
    QStringList RoleWindowTitles(qint64 pid, const QString& role);
    // Where the viewable window of the process with the role shows on the screen (its own area,
    // without the window manager's frame); none when there is no such window.
    std::optional<QRect> RoleWindowRect(qint64 pid, const QString& role);
    // The centre, on the screen, of the process's icon that a tray host embeds: a viewable
    // window of the process nested below two other windows (the host's panel in its frame).
    std::optional<QPoint> TrayIconCentre(qint64 pid);

private:
    // The client windows of the process (of the role, when one is given): top-level windows
    // and those one level below them.
    QList<unsigned long> ProcessWindows(qint64 pid, const QString& role = QString());
    QString Role(unsigned long window);
    void* display_ = nullptr;
};

}  // namespace kvtest
