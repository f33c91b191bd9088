#include "platform/desktop/LxBackground.h"

#include "platform/system/Launcher.h"

namespace platform {

QStringList LxWallpaperCommand(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement)
{
    QString program;
    if (family == DesktopFamily::Lxqt)
        program = QStringLiteral("pcmanfm-qt");
    else if (family == DesktopFamily::Lxde)
        program = QStringLiteral("pcmanfm");
    else
        return {};
    // Both know these three modes by the same names.
    const QString mode = placement == WallpaperPlacement::Tile      ? QStringLiteral("tile")
                         : placement == WallpaperPlacement::Stretch ? QStringLiteral("stretch")
                                                                    : QStringLiteral("center");
    // One argument each, "--option=value": a file name can never be taken for an option.
    return {program, "--set-wallpaper=" + bitmapPath, "--wallpaper-mode=" + mode};
}

bool ApplyLxBackground(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement)
{
    QStringList command = LxWallpaperCommand(family, bitmapPath, placement);
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    if (!Launcher().StartDetached(program, command)) {
        qWarning("%s could not be started to set the wallpaper", qPrintable(program));
        return false;
    }
    return true;
}

}  // namespace platform
