#include "platform/system/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

QString ProgramFileOf(qint64 pid)
{
    QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QLatin1String deleted(" (deleted)");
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
    if (QFileInfo(programs + QStringLiteral("/Language")).isDir())
        return programs;
    const QString shared = QDir::cleanPath(programs + QStringLiteral("/../../share/kestrava-vurada"));
    if (QFileInfo(shared).isDir())
        return shared;
    return programs;
}

}  // namespace platform
