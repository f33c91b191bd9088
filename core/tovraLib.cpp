#include "core/tovraLib.h"

#include "core/KvError.h"
#include "core/ioLib.h"
#include "platform/Autostart.h"
#include "platform/Launcher.h"
#include "platform/Mixer.h"
#include "platform/Registry.h"
#include "platform/X11Windows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <map>
#include <memory>

namespace tovraLib {
namespace {

// The extension of the last path component, the full stop included, in lower case.
QString LowerExtension(const QString& path)
{
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot).toLower();
}

// The windows of the host, filled by CollectChildWindow during one ShowSaverPreview.
QStringList g_childWindows;

// The screen saver running in each preview host.
std::map<WId, std::unique_ptr<platform::ILaunchedProcess>>& Previews()
{
    static std::map<WId, std::unique_ptr<platform::ILaunchedProcess>> previews;
    static const bool endedOnQuit = [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { Previews().clear(); });
        return true;
    }();
    Q_UNUSED(endedOnQuit);
    return previews;
}

}  // namespace

uint8_t GetFileKind(const QString& path)
{
    const QString ext = LowerExtension(path);
    if (ext == ".scr")
        return fkScreenSaver;
    if (ext == ".swf")
        return fkFlash;
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".gif")
        return fkPicture;
    if (ext == ".mp3" || ext == ".mp2" || ext == ".mp1" || ext == ".wav" || ext == ".mid" || ext == ".midi")
        return fkMusic;
    return ioLib::FolderExists(path) ? fkFolder : fkOther;
}

bool IsFileKind(const QString& path, uint8_t kind)
{
    if (kind < fkScreenSaver || kind > fkMusic)
        return false;
    return GetFileKind(path) == kind;
}

QString FileKindName(uint8_t kind)
{
    switch (kind) {
        case fkScreenSaver:
            return QStringLiteral("screensaver");
        case fkFlash:
            return QStringLiteral("flash");
        case fkPicture:
            return QStringLiteral("picture");
        case fkMusic:
            return QStringLiteral("music");
        default:
            return QStringLiteral("unkown");
    }
}

QString GetInstalledPath(bool write)
{
    QString path = platform::Registry::ReadString(InstalledPathKey, InstalledPathValue).value_or(QString());
    if (path.isEmpty() && write) {
        path = QCoreApplication::applicationDirPath();
        platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, path);
    }
    return path;
}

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

bool SetWaveMute(bool mute)
{
    return platform::Mixer().SetWaveMute(mute);
}

bool CollectChildWindow(WId window, qintptr /*extra*/)
{
    g_childWindows << QString::number(window);
    return true;
}

void ShowSaverPreview(const QString& file, WId host)
{
    Previews().erase(host);  // ends the screen saver that drew there before
    g_childWindows.clear();
    platform::EnumChildWindows(host, [](WId w) { return CollectChildWindow(w, 0); });
    for (const QString& entry : std::as_const(g_childWindows)) {
        const WId w = WId(entry.toULongLong());
        if (w != 0 && w != host)
            platform::PostCloseWindow(w);
    }
    g_childWindows.clear();
    if (file.isEmpty())
        return;
    // The file itself, as an argument vector: never a search of PATH, never a shell.
    auto saver = platform::Launcher().Start(QFileInfo(file).absoluteFilePath(), {"/p", QString::number(host)});
    if (saver)
        Previews()[host] = std::move(saver);
}

}  // namespace tovraLib
