#pragma once
// The desktop: its screen, its wallpaper and its background colour.
//
// The wallpaper settings live in the registry stand-in under "Control Panel\DeskTop":
// "Wallpaper" (path of a Windows bitmap), "TileWallpaper" ("1" tiles) and "WallpaperStyle"
// ("2" stretches; otherwise the picture is centred). SetDeskWallpaper shows what they say.
#include "platform/desktop/DesktopPicture.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

inline const QString DesktopKey = QStringLiteral("Control Panel\\DeskTop");
inline const QString WallpaperValue = QStringLiteral("Wallpaper");
inline const QString TileWallpaperValue = QStringLiteral("TileWallpaper");
inline const QString WallpaperStyleValue = QStringLiteral("WallpaperStyle");

// Composes the wallpaper of each of the monitors given (the primary first), as the change that
// showed it did for the monitors of its time; raises KvError when it cannot.
using WallpaperComposer = std::function<QVector<MonitorWallpaper>(const QVector<QRect>& monitors)>;

class IDesktop {
public:
    virtual ~IDesktop() = default;
    // Size of the primary screen in device pixels.
    virtual QSize PrimaryScreenSize() = 0;
    // The monitors in device pixels, in the desktop's coordinates, the primary first; never empty.
    virtual QVector<QRect> Monitors() = 0;
    // Shows the bitmap the wallpaper values name, placed as they say, over the background colour.
    // backgroundColor (0x00BBGGRR), when given, is a colour found for the picture: it becomes the
    // background colour, set with the picture in one hand-over to the desktop; without it the
    // desktop keeps the colour it has. bitmap is that bitmap when the caller has it in memory
    // (24-bit, QImage::Format_BGR888), which spares reading the file back; a null image has the
    // file read. perMonitor, when given, holds the wallpaper made for each monitor's own size,
    // which that monitor shows where the desktop lets each monitor have its own; otherwise every
    // monitor shows bitmap. compose, when given, makes the wallpaper anew for other monitors: a
    // desktop that draws the picture itself (the X root window) calls it when the screen's size
    // or its monitors change; without it each monitor then shows the bitmap as it is.
    virtual void SetDeskWallpaper(const QImage& bitmap, const QVector<MonitorWallpaper>& perMonitor,
                                  std::optional<uint32_t> backgroundColor = std::nullopt,
                                  const WallpaperComposer& compose = {}) = 0;
    // Sets the desktop background colour (0x00BBGGRR) and shows it around the wallpaper.
    virtual void SetBackgroundColor(uint32_t colorref) = 0;
    // Sets the colour of the desktop icon texts (0x00BBGGRR).
    virtual void SetIconTextColor(uint32_t colorref) = 0;
    // At the start of a session: where no desktop keeps a picture of its own (the X root window
    // alone) and no program has put one on the root window, shows the bitmap the wallpaper values
    // name again, as the desktop would at log-in. Nothing happens otherwise.
    virtual void ShowStoredWallpaper() = 0;
};

// The desktop in use: the X11 desktop unless a test put another in place.
IDesktop& Desktop();
// Puts a desktop in place for tests (not owned); nullptr restores the real one.
void SetDesktopForTesting(IDesktop* desktop);

}  // namespace platform
