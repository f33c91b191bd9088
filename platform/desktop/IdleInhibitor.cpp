#include "platform/desktop/IdleInhibitor.h"

#include "platform/desktop/SessionBus.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
constexpr int kCallTimeoutMs = 1000;

}  // namespace

IdleInhibitor::IdleInhibitor(const QString& application, const QString& reason, bool suspendX)
    : IdleInhibitor(application, reason, SessionBus(), suspendX)
{
}

IdleInhibitor::IdleInhibitor(const QString& application, const QString& reason, const QDBusConnection& bus,
                             bool suspendX)
    : bus_(bus)
{
    if (suspendX)
        SuspendX();
    InhibitDesktop(application, reason);
}

IdleInhibitor::~IdleInhibitor()
{
    if (cookie_) {
        QDBusInterface saver(kService, kPath, kService, bus_);
        saver.setTimeout(kCallTimeoutMs);
        saver.call(QStringLiteral("UnInhibit"), *cookie_);
    }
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
    if (!XScreenSaverQueryExtension(d, &event, &error) || !XScreenSaverQueryVersion(d, &major, &minor) ||
        (major == 1 && minor < 1)) {
        XCloseDisplay(d);
        return;
    }
    XScreenSaverSuspend(d, True);
    XSync(d, False);
    display_ = d;
}

void IdleInhibitor::InhibitDesktop(const QString& application, const QString& reason)
{
    if (!bus_.isConnected() || !bus_.interface())
        return;
    const QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(kService);
    if (!registered.isValid() || !registered.value())
        return;
    QDBusInterface saver(kService, kPath, kService, bus_);
    saver.setTimeout(kCallTimeoutMs);
    const QDBusReply<uint32_t> reply = saver.call(QStringLiteral("Inhibit"), application, reason);
    if (reply.isValid())
        cookie_ = reply.value();
}

}  // namespace platform
