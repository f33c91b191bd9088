/*
 * Keeps the session from blanking while the object lives, by means set up in the constructor and
 * undone in the destructor. It sends an Inhibit call to the desktop's org.freedesktop.ScreenSaver
 * service and returns the cookie on destruction. Optionally it suspends the X server's own screen
 * saver through the MIT-SCREEN-SAVER extension on a display it keeps open. While that display is
 * held and DPMS is enabled, a one-second timer applies the server's DPMS timeouts by hand.
 * ResetXSaverWhenViewable polls a foreign window until it is shown and then resets the X saver.
 */
#include "platform/desktop/IdleInhibitor.h"

#include "platform/desktop/SessionBus.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <algorithm>
#include "platform/desktop/ForeignWindow.h"

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
constexpr int kCallTimeoutMs = 1000;
constexpr int kPowerCheckMs = 1000;
constexpr int kViewableCheckMs = 20;
constexpr int kViewableWaitMs = 10000;

}  // namespace

IdleInhibitor::IdleInhibitor(const QString& application, const QString& reason, bool suspendX)
    : IdleInhibitor(application, reason, SessionBus(), suspendX)
{
}

IdleInhibitor::IdleInhibitor(const QString& application, const QString& reason, const QDBusConnection& bus,
                             bool suspendX)
    : bus_(bus)
{
    // SuspendX runs first because StartPowerSaving needs the display_ it opens; without suspendX
    // no power saving is done.
    if (suspendX)
        SuspendX();
    InhibitDesktop(application, reason);
    StartPowerSaving();
}

IdleInhibitor::~IdleInhibitor()
{
    powerTimer_.stop();
    viewableTimer_.stop();
    // A cookie is only set when Inhibit succeeded, so the service is only called back then.
    if (cookie_) {
        QDBusInterface saver(kService, kPath, kService, bus_);
        saver.setTimeout(kCallTimeoutMs);
        saver.call(QStringLiteral("UnInhibit"), *cookie_);
    }
    // The suspension is lifted explicitly before the connection goes.
    if (display_) {
        XScreenSaverSuspend(display_, False);
        XCloseDisplay(display_);
    }
}

void IdleInhibitor::SuspendX()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    // Suspend needs version 1.1 of the extension; an older server leaves display_ null, which also
    // turns off power saving.
    if (!XScreenSaverQueryExtension(d, &event, &error) || !XScreenSaverQueryVersion(d, &major, &minor) ||
        (major == 1 && minor < 1)) {
        XCloseDisplay(d);
        return;
    }
    XScreenSaverSuspend(d, True);
    // XSync makes the suspension take effect before the constructor goes on.
    XSync(d, False);
    display_ = d;
}

void IdleInhibitor::ResetXSaverWhenViewable(WId window)
{
    QElapsedTimer waited;
    waited.start();
    // A new call drops the previous window's slot, so only one window is polled at a time.
    viewableTimer_.disconnect();
    QObject::connect(&viewableTimer_, &QTimer::timeout, [this, window, waited] {
        const ForeignWindowState state = QueryForeignWindow(window);
        if (state == ForeignWindowState::Viewable)
            ResetXSaver();
        // Polling ends once the window is shown or gone, or after 10 seconds of it staying hidden,
        // about 500 checks at 20 ms.
        if (state != ForeignWindowState::Hidden || waited.hasExpired(kViewableWaitMs))
            viewableTimer_.stop();
    });
    viewableTimer_.start(kViewableCheckMs);
}

bool IdleInhibitor::ResetXSaver()
{
    // Uses the held display when there is one, else a connection opened just for this call.
    Display* d = display_ ? display_ : XOpenDisplay(nullptr);
    if (!d)
        return false;
    XForceScreenSaver(d, ScreenSaverReset);
    XSync(d, False);
    if (d != display_)
        XCloseDisplay(d);
    return true;
}

IdleInhibitor::PowerLevel IdleInhibitor::PowerLevelAfter(const PowerTimeouts& timeouts, qint64 elapsedMs)
{
    // A timeout of 0 means the level is disabled, so it is never reached; with standby 60, suspend
    // 0 and off 600, 100000 ms gives PowerStandby and 600000 ms gives PowerOff.
    const auto reached = [elapsedMs](int seconds) { return seconds > 0 && elapsedMs >= qint64(seconds) * 1000; };
    // Checked from the deepest level down, so the deepest level reached wins.
    if (reached(timeouts.off))
        return PowerOff;
    if (reached(timeouts.suspend))
        return PowerSuspend;
    if (reached(timeouts.standby))
        return PowerStandby;
    return PowerOn;
}

void IdleInhibitor::StartPowerSaving()
{
    if (!display_)
        return;
    int event = 0, error = 0;
    if (!DPMSQueryExtension(display_, &event, &error) || !DPMSCapable(display_))
        return;
    CARD16 level = 0;
    BOOL enabled = False;
    CARD16 standby = 0, suspend = 0, off = 0;
    // Nothing is forced when DPMS is off or its timeouts cannot be read.
    if (!DPMSInfo(display_, &level, &enabled) || !enabled || !DPMSGetTimeouts(display_, &standby, &suspend, &off))
        return;
    timeouts_ = PowerTimeouts{standby, suspend, off};
    since_.start();
    QObject::connect(&powerTimer_, &QTimer::timeout, [this] { SavePower(); });
    powerTimer_.start(kPowerCheckMs);
}

std::optional<IdleInhibitor::PowerLevel> IdleInhibitor::PowerLevelToForce(const PowerTimeouts& timeouts, qint64 showMs,
                                                                          qint64 idleMs, PowerLevel& forced)
{
    // The smaller of showing time and user idle time decides, so input restarts the count: idle 5
    // s after a 700 s show counts as 5 s.
    const PowerLevel wanted = PowerLevelAfter(timeouts, std::min(showMs, idleMs));
    const PowerLevel before = forced;
    forced = wanted;  // below the last level: input woke the monitor
    // A level is forced only when it deepens: repeated ticks at standby return nothing, and a drop
    // after input is recorded without being forced.
    if (wanted > before)
        return wanted;
    return std::nullopt;
}

void IdleInhibitor::SavePower()
{
    qint64 idleMs = since_.elapsed();
    // When the idle query fails, the time since power saving began stands in for the idle time.
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info))
            idleMs = qint64(info->idle);
        XFree(info);
    }
    if (const std::optional<PowerLevel> level = PowerLevelToForce(*timeouts_, since_.elapsed(), idleMs, forced_)) {
        DPMSForceLevel(display_, CARD16(*level));
        XFlush(display_);
    }
}

void IdleInhibitor::InhibitDesktop(const QString& application, const QString& reason)
{
    if (!bus_.isConnected() || !bus_.interface())
        return;
    // Inhibit is only called when the service is on the bus, so a desktop without it is not called
    // at all.
    const QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(kService);
    if (!registered.isValid() || !registered.value())
        return;
    QDBusInterface saver(kService, kPath, kService, bus_);
    saver.setTimeout(kCallTimeoutMs);
    // Waits at most kCallTimeoutMs; a failed or late reply leaves cookie_ empty, so the destructor
    // sends no UnInhibit.
    const QDBusReply<uint32_t> reply = saver.call(QStringLiteral("Inhibit"), application, reason);
    if (reply.isValid())
        cookie_ = reply.value();
}

}  // namespace platform
