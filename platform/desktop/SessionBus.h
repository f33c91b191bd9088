#pragma once
// The session bus of a desktop session: an unconnected bus outside one (no bus is started or
// looked for when the environment names none) or before the application object exists.
#include <QDBusConnection>

namespace platform {

QDBusConnection SessionBus();

}  // namespace platform
