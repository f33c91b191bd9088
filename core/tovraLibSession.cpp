// Product helpers for the session: start with the session and the screen-saver switch. Kept
// apart from the file kinds so that a program calling only those links no display code.
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "platform/desktop/IdleInhibitor.h"
#include "platform/desktop/X11Windows.h"
#include "platform/system/Autostart.h"
#include "platform/system/Registry.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tovraLib {
namespace {

// While the screen saver is switched off: the desktop's own idle handling is held too
// (GNOME, KDE, Xfce), for as long as the program runs.
platform::IdleInhibitor* g_desktopInhibit = nullptr;

void ReleaseDesktopInhibit()
{
    delete g_desktopInhibit;
    g_desktopInhibit = nullptr;
}

void HoldDesktopInhibit()
{
    if (g_desktopInhibit || !QCoreApplication::instance())
        return;
    g_desktopInhibit = new platform::IdleInhibitor(AppName, QStringLiteral("Screen saver switched off"), false);
    static const bool releasedAtExit = [] {
        qAddPostRoutine(ReleaseDesktopInhibit);
        return true;
    }();
    Q_UNUSED(releasedAtExit);
}

}  // namespace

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

void KeepAutoRunCurrent()
{
    const QString program = platform::AutostartEntryProgram(AutoRunId);
    if (QFileInfo(program).fileName() == QLatin1String("Tovra4") && QFileInfo(program).isAbsolute() &&
        !QFileInfo::exists(program))
        SetAutoRun(true);
}

bool SetScreenSaverActive(bool active)
{
    const std::optional<int> timeout = platform::X11ScreenSaverTimeout();
    if (!active) {
        HoldDesktopInhibit();
        if (!timeout)
            return false;
        if (*timeout == 0)
            return true;
        // The user's timeout is kept where a restart of the program finds it again.
        platform::Registry::WriteString(InstalledPathKey, KeptScreenSaverTimeoutValue, QString::number(*timeout));
        return platform::SetX11ScreenSaverTimeout(0);
    }
    ReleaseDesktopInhibit();
    if (!timeout)
        return false;
    if (*timeout != 0) {
        platform::Registry::DeleteValue(InstalledPathKey, KeptScreenSaverTimeoutValue);
        return true;
    }
    bool valid = false;
    const int kept =
        platform::Registry::ReadString(InstalledPathKey, KeptScreenSaverTimeoutValue).value_or(QString()).toInt(&valid);
    // -1: the server's default, when no timeout of the user's was kept.
    if (!platform::SetX11ScreenSaverTimeout(valid && kept > 0 ? kept : -1))
        return false;
    platform::Registry::DeleteValue(InstalledPathKey, KeptScreenSaverTimeoutValue);
    return true;
}

}  // namespace tovraLib
