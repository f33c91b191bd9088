// Product helpers for the session: start with the session and the screen-saver switch. Kept
// apart from the file kinds so that a program calling only those links no display code.
#include "platform/KvError.h"
#include "core/tovraLib.h"
#include "platform/system/Autostart.h"
#include "platform/desktop/X11Windows.h"

#include <QCoreApplication>

namespace tovraLib {

void SetAutoRun(bool on)
{
    if (!on) {
        platform::RemoveAutostartEntry(AutoRunId);
        return;
    }
    // The agent of this installation, whichever of the programs calls.
    const QString agent = QCoreApplication::applicationDirPath() + "/Tovra4";
    if (!platform::WriteAutostartEntry(AutoRunId, AutoRunName, agent))
        throw KvError(
            QStringLiteral("Cannot write the autostart entry %1").arg(platform::AutostartEntryPath(AutoRunId)));
}

bool SetScreenSaverActive(bool active)
{
    return platform::SetX11ScreenSaverActive(active);
}

}  // namespace tovraLib
