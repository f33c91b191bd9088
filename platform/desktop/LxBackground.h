#pragma once
// LXQt's and LXDE's desktops are drawn by their file managers (pcmanfm-qt, pcmanfm), which
// take a new wallpaper from their own command line and hand it to the running instance.
#include "platform/desktop/DesktopPicture.h"
#include "platform/desktop/DesktopSession.h"

#include <QString>
#include <QStringList>

namespace platform {

// The program and its arguments that set the family's wallpaper to the bitmap, placed as given;
// empty for other families.
QStringList LxWallpaperCommand(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement);

// Starts that command; false when there is none or it could not be started.
bool ApplyLxBackground(DesktopFamily family, const QString& bitmapPath, WallpaperPlacement placement);

}  // namespace platform
