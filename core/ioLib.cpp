#include "core/ioLib.h"

#include <QDir>
#include <QFileInfo>

namespace ioLib {

bool FolderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString GetWindowsDir()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    const QString dir = base + "/kestrava-vurada";
    if (!QDir().mkpath(dir))
        return {};
    return dir;
}

}  // namespace ioLib
