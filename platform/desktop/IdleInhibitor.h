#pragma once
// Keeps the desktop's own idle screen saver from starting while a show runs: the X server's
// screen saver (and its power saving) is suspended on a connection of this object, and a
// desktop that offers org.freedesktop.ScreenSaver on the session bus is asked to inhibit its
// idle handling. Both end when the object is destroyed (and the X part also when the program
// dies, as the server drops the connection).
//
// As the server's power saving is suspended with its saver, the object powers the monitor
// down itself (DPMS standby, suspend, off) at the user's DPMS timeouts, counted from its start.
#include <QtGui/qwindowdefs.h>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>

struct _XDisplay;

namespace platform {

class IdleInhibitor {
public:
    // Inhibits at once, on the session bus (when the session has one); without suspendX the
    // X server's screen saver is left alone and only the desktop is asked.
    IdleInhibitor(const QString& application, const QString& reason, bool suspendX = true);
    // Inhibits at once, on the given bus (tests use a bus of their own).
    IdleInhibitor(const QString& application, const QString& reason, const QDBusConnection& bus, bool suspendX = true);
    ~IdleInhibitor();
    IdleInhibitor(const IdleInhibitor&) = delete;
    IdleInhibitor& operator=(const IdleInhibitor&) = delete;

    // True when the X server's screen saver is suspended by this object.
    bool XSuspended() const { return display_ != nullptr; }

    // Once the window is viewable (checked every few milliseconds for a while), deactivates
    // the X server's screen saver, which may already be active (it started the show), so that
    // the window is what the screen shows.
    void ResetXSaverWhenViewable(WId window);
    // Deactivates the X server's screen saver now; true when the server took the request.
    bool ResetXSaver();

    // DPMS power levels, as the extension numbers them.
    enum PowerLevel : int { PowerOn = 0, PowerStandby = 1, PowerSuspend = 2, PowerOff = 3 };
    struct PowerTimeouts {
        int standby = 0, suspend = 0, off = 0;  // seconds; 0 is never
    };
    // The level the monitor should be at after elapsedMs of the show.
    static PowerLevel PowerLevelAfter(const PowerTimeouts& timeouts, qint64 elapsedMs);
    // One check during the show, showMs after its start and idleMs after the user's last input:
    // the level to put the monitor at now, if any. The timeouts count from the show's start or
    // from the last input, whichever came later, so that a monitor that input woke (the server
    // turns it on by itself) goes down again after them. forced is the level put last.
    static std::optional<PowerLevel> PowerLevelToForce(const PowerTimeouts& timeouts, qint64 showMs, qint64 idleMs,
                                                       PowerLevel& forced);
    // The user's timeouts, when the server has DPMS switched on and the monitor is capable.
    std::optional<PowerTimeouts> Timeouts() const { return timeouts_; }
    // The level this object put the monitor at last.
    PowerLevel ForcedLevel() const { return forced_; }
    // The cookie of the desktop's inhibition, when a desktop granted one.
    std::optional<uint32_t> DesktopCookie() const { return cookie_; }

private:
    void SuspendX();
    void InhibitDesktop(const QString& application, const QString& reason);
    void StartPowerSaving();
    void SavePower();

    _XDisplay* display_ = nullptr;
    std::optional<PowerTimeouts> timeouts_;
    PowerLevel forced_ = PowerOn;
    QElapsedTimer since_;
    QTimer powerTimer_;
    QTimer viewableTimer_;
    QDBusConnection bus_;
    std::optional<uint32_t> cookie_;
};

}  // namespace platform
