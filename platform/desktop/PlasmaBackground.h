#pragma once
// KDE Plasma draws each desktop's wallpaper itself; its shell takes a script over D-Bus
// (org.kde.PlasmaShell.evaluateScript) that sets every desktop's image wallpaper.
#include "platform/desktop/DesktopPicture.h"

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// The script that makes every desktop show the bitmap with Plasma's image wallpaper, placed as
// given (the image's fill mode), over the colour (0x00BBGGRR) when one is given (without it each
// desktop keeps its own); a desktop on a screen of the geometry of one of the monitors given
// shows that monitor's file instead.
QString PlasmaWallpaperScript(const QString& bitmapPath, const QVector<MonitorFile>& monitors,
                              WallpaperPlacement placement, std::optional<uint32_t> colorref);

// Hands the script to the shell on the bus; false when it did not answer or reported an error.
bool ApplyPlasmaBackground(const QDBusConnection& bus, const QString& bitmapPath, const QVector<MonitorFile>& monitors,
                           WallpaperPlacement placement, std::optional<uint32_t> colorref);

}  // namespace platform
