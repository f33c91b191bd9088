#include "platform/desktop/SessionBus.h"

namespace platform {

QDBusConnection SessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QDBusConnection(QStringLiteral("kestrava-no-session-bus"));
    return QDBusConnection::sessionBus();
}

}  // namespace platform
