#include "platform/system/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString SharedFilesFolder(const QString& programFolder)
{
    const QString programs = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    if (QFileInfo(programs + QStringLiteral("/Language")).isDir())
        return programs;
    const QString shared = QDir::cleanPath(programs + QStringLiteral("/../../share/kestrava-vurada"));
    if (QFileInfo(shared).isDir())
        return shared;
    return programs;
}

}  // namespace platform
