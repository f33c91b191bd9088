#pragma once
// Keeps the desktop's own idle screen saver from starting while a show runs: the X server's
// screen saver (and its power saving) is suspended on a connection of this object, and a
// desktop that offers org.freedesktop.ScreenSaver on the session bus is asked to inhibit its
// idle handling. Both end when the object is destroyed (and the X part also when the program
// dies, as the server drops the connection).
#include <QDBusConnection>
#include <QString>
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
    // The cookie of the desktop's inhibition, when a desktop granted one.
    std::optional<uint32_t> DesktopCookie() const { return cookie_; }

private:
    void SuspendX();
    void InhibitDesktop(const QString& application, const QString& reason);

    _XDisplay* display_ = nullptr;
    QDBusConnection bus_;
    std::optional<uint32_t> cookie_;
};

}  // namespace platform
