#include "core/tovraLib.h"

#include "core/ioLib.h"
#include "platform/KvError.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QString FileKindFilter(uint8_t kind)
{
    switch (kind) {
        case fkScreenSaver:
            return QStringLiteral("Screensaver Files(*.SCR)|*.scr");
        case fkFlash:
            return QStringLiteral("Flash Files(*.SWF)|*.swf");
        case fkPicture:
            return QStringLiteral(
                "All (*.jpg;*.jpeg;*.bmp;*gif)|*.jpg;*.jpeg;*.bmp;*gif|JPEG Image File (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
                "Bitmaps (*.bmp)|*.bmp|GIF Image File(*.gif)|*.gif");
        default:
            return QString();
    }
}

bool IsOwnScreenSaver(const QString& path)
{
    // Letters A-Z only: the check must not depend on the locale's case rules.
    QString lower = path;
    for (QChar& c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return lower.contains(QLatin1String("tovrasaver.scr"));
}

QString GetInstalledPath(bool write)
{
    QString path = platform::Registry::ReadString(InstalledPathKey, InstalledPathValue).value_or(QString());
    // No installer keeps the value up to date here: a folder that no longer holds the agent
    // (the programs were moved, or another installation is run) is replaced as an empty one is.
    const bool stale = !path.isEmpty() && !QFileInfo(path + QStringLiteral("/Tovra4")).isFile();
    if ((path.isEmpty() || stale) && write) {
        path = platform::ProgramFolder();
        platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, path);
    }
    return path;
}

namespace {

// The installation's own "Data/configuration.dat" when its programs use it; empty otherwise.
// The user's own installation always uses it, whatever state the file or its folder is in at
// the moment, so that a fault is reported on that file and no edit goes elsewhere; another
// installation uses it while it is there and its folder may be written (one shared by its
// users), and otherwise leaves each user a copy of their own.
QString InstalledConfigurationFile(const QString& installFolder)
{
    if (installFolder.isEmpty())
        return {};
    const QString data = installFolder + QStringLiteral("/Data");
    const QString own = data + QStringLiteral("/configuration.dat");
    const bool shared = QFileInfo(own).isFile() && QFileInfo(data).isWritable();
    return shared || platform::IsUsersOwnInstallation(installFolder) ? own : QString();
}

const QString FileInWindowsDir = QStringLiteral("/Data/configuration.dat");

}  // namespace

QString ConfigurationFile(const QString& installFolder)
{
    // Named in the data folder even when that cannot be made: making the file then reports it.
    return ConfigurationFileOf(installFolder, QProcessEnvironment::systemEnvironment());
}

QString ConfigurationFileOf(const QString& installFolder, const QProcessEnvironment& environment)
{
    const QString own = InstalledConfigurationFile(installFolder);
    return own.isEmpty() ? WindowsDirOf(environment) + FileInWindowsDir : own;
}

void EnsureUserConfiguration(const QString& installFolder)
{
    if (!InstalledConfigurationFile(installFolder).isEmpty())
        return;  // the installation's own file: never made or replaced from a copy
    const QString file = ConfigurationFile(installFolder);
    if (QFileInfo::exists(file))
        return;
    const QString tmpl = platform::SharedFilesFolder(installFolder) + QStringLiteral("/Data/configuration.dat");
    if (!QFileInfo(tmpl).isFile())
        return;  // nothing to copy: opening the file reports it
    const QString folder = QFileInfo(file).absolutePath();
    // Copied beside and renamed, so that a copy cut short is never taken for the configuration.
    const QString part = file + QStringLiteral(".part%1").arg(QCoreApplication::applicationPid());
    QFile::remove(part);
    const bool made = QDir().mkpath(folder) && QFile::copy(tmpl, part) &&
                      QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner) && QFile::rename(part, file);
    QFile::remove(part);
    // Another of the programs may have made it at the same moment.
    if (!made && !QFileInfo::exists(file))
        throw KvError(QStringLiteral("Cannot create the configuration file ") + file);
}

}  // namespace tovraLib
