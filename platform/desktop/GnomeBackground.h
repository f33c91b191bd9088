#pragma once
// Desktops of the GNOME family draw their own background over the root window; they take the
// wallpaper from their background settings, set here through gsettings.
#include "platform/desktop/DesktopPicture.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

enum class DesktopFamily {
    Other,
    Gnome,     // GNOME, Unity, Budgie, Pantheon: org.gnome.desktop.background
    Cinnamon,  // org.cinnamon.desktop.background
    Mate,      // org.mate.background
};

// The family named by an XDG_CURRENT_DESKTOP value (a colon-separated list).
DesktopFamily DesktopFamilyOf(const QString& xdgCurrentDesktop);

// The gsettings argument lists that set the family's background to the bitmap, placed as
// given, over the colour (0x00BBGGRR); none for DesktopFamily::Other.
QList<QStringList> GnomeBackgroundCommands(DesktopFamily family, const QString& bitmapPath,
                                           WallpaperPlacement placement, uint32_t colorref);

// Runs the commands of the current desktop (XDG_CURRENT_DESKTOP) when it is of the family and
// gsettings is there; failures are only logged.
void ApplyGnomeBackground(const QString& bitmapPath, WallpaperPlacement placement, uint32_t colorref);

}  // namespace platform
