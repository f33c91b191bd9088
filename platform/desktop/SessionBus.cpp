#include "platform/desktop/SessionBus.h"

#include <QCoreApplication>

namespace platform {

QDBusConnection SessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QCoreApplication::instance())
        return QDBusConnection(QStringLiteral("kestrava-no-session-bus"));
    return QDBusConnection::sessionBus();
}

}  // namespace platform
