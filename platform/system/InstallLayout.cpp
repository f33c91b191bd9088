/*
 * Finds the running program's folder through /proc/<pid>/exe, falling back on Qt's folder, and
 * from it the shared-files folder and whether an installation is the user's own. Both of these
 * test for a Language folder beside the programs. The owner check compares against the real user
 * id unless a test has set an override, which is kept in a function-local static.
 */
#include "platform/system/InstallLayout.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

bool SharedFilesBeside(const QString& programs)
{
    return QFileInfo(programs + QStringLiteral("/Language")).isDir();
}

std::optional<uint>& InstallationUserOverride()
{
    static std::optional<uint> uid;
    return uid;
}

}  // namespace

QString ProgramFileOf(qint64 pid)
{
    QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QLatin1String deleted(" (deleted)");
    // The kernel appends " (deleted)" to the link's target once the file is removed or replaced,
    // and chopping it leaves the path.
    if (program.endsWith(deleted))
        program.chop(deleted.size());
    return program;
}

QString ProgramFolder()
{
    const QString program = ProgramFileOf(QCoreApplication::applicationPid());
    return program.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(program).path();
}

QString SharedFilesFolder(const QString& programFolder)
{
    const QString programs = programFolder.isEmpty() ? ProgramFolder() : programFolder;
    if (SharedFilesBeside(programs))
        return programs;
    // For programs in <prefix>/lib/kestrava-vurada this gives <prefix>/share/kestrava-vurada.
    const QString shared = QDir::cleanPath(programs + QStringLiteral("/../../share/kestrava-vurada"));
    if (QFileInfo(shared).isDir())
        return shared;
    return programs;
}

bool IsUsersOwnInstallation(const QString& programFolder)
{
    if (programFolder.isEmpty())
        return false;
    const QFileInfo folder(programFolder);
    const uint user = InstallationUserOverride().value_or(getuid());
    return folder.isDir() && folder.ownerId() == user && SharedFilesBeside(programFolder);
}

void SetInstallationUserForTesting(std::optional<uint> uid)
{
    InstallationUserOverride() = uid;
}

}  // namespace platform
