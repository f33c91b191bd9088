// Product helpers for the session: start with the session and the screen-saver switch. Kept
// apart from the file kinds so that a program calling only those links no display code.
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "platform/desktop/IdleInhibitor.h"
#include "platform/desktop/X11Windows.h"
#include "platform/system/Autostart.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/Registry.h"
#include "platform/system/WindowMessenger.h"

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
    const QString agent = platform::ProgramFolder() + "/Tovra4";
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

QString KeptScreenSaverTimeoutValueOfDisplay()
{
    return KeptScreenSaverTimeoutValue + QLatin1Char('-') + platform::DisplayScope();
}

namespace {

struct KeptTimeout {
    QString name;  // the registry value that holds it
    int seconds = -1;
};

// The timeout kept for this display: in its own value, else in the one that an older version
// kept for all displays; nothing when none holds one.
std::optional<KeptTimeout> KeptScreenSaverTimeout()
{
    for (const QString& name : {KeptScreenSaverTimeoutValueOfDisplay(), KeptScreenSaverTimeoutValue}) {
        bool valid = false;
        const int seconds = platform::Registry::ReadString(InstalledPathKey, name).value_or(QString()).toInt(&valid);
        if (valid)
            return KeptTimeout{name, seconds};
    }
    return std::nullopt;
}

}  // namespace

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
        platform::Registry::WriteString(InstalledPathKey, KeptScreenSaverTimeoutValueOfDisplay(),
                                        QString::number(*timeout));
        return platform::SetX11ScreenSaverTimeout(0);
    }
    ReleaseDesktopInhibit();
    if (!timeout)
        return false;
    if (*timeout != 0) {
        platform::Registry::DeleteValue(InstalledPathKey, KeptScreenSaverTimeoutValueOfDisplay());
        return true;
    }
    const std::optional<KeptTimeout> kept = KeptScreenSaverTimeout();
    // -1: the server's default, when no timeout of the user's was kept.
    if (!platform::SetX11ScreenSaverTimeout(kept && kept->seconds > 0 ? kept->seconds : -1))
        return false;
    if (kept)
        platform::Registry::DeleteValue(InstalledPathKey, kept->name);
    return true;
}

}  // namespace tovraLib
