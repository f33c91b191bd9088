#pragma once
// The picture a desktop shows: the wallpaper bitmap placed on each monitor over the background
// colour.
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>
#include <cstdint>

namespace platform {

enum class WallpaperPlacement { Centre, Tile, Stretch };

// Placement from the registry values: "TileWallpaper" "1" tiles, else "WallpaperStyle" "2"
// stretches, anything else centres.
WallpaperPlacement PlacementOf(const QString& tileWallpaper, const QString& wallpaperStyle);

// A monitor (in screen pixels) and the wallpaper bitmap made for its size.
struct MonitorWallpaper {
    QRect monitor;
    QImage bitmap;
};

// A monitor and the file of the wallpaper made for it.
struct MonitorFile {
    QRect monitor;
    QString path;
};

// A colour (0x00BBGGRR) as "#rrggbb".
QString HtmlColor(uint32_t colorref);

// Draws the whole screen (QImage::Format_RGB32) in the background colour (0x00BBGGRR), with each
// monitor's wallpaper on it: centred (cropped when larger), tiled from the monitor's top left
// corner, or stretched over it. A null wallpaper leaves the colour.
void RenderDesktopPicture(const QVector<MonitorWallpaper>& monitors, QImage& screen, WallpaperPlacement placement,
                          uint32_t colorref);
// The same, for the part of the screen whose top left corner is origin (part holds the pixels
// of the screen from there on).
void RenderDesktopPicture(const QVector<MonitorWallpaper>& monitors, QImage& part, const QPoint& origin,
                          WallpaperPlacement placement, uint32_t colorref);
// The part of the screen the wallpapers cover (the smallest rectangle around them; empty when
// there is none): outside it there is only the background colour. A centred picture covers
// what of it lies on its monitor; a tiled or stretched one, its monitor.
QRect WallpaperArea(const QVector<MonitorWallpaper>& monitors, WallpaperPlacement placement);
// The background colour (0x00BBGGRR) as a QRgb.
QRgb BackgroundRgb(uint32_t colorref);
// The same wallpaper on every monitor.
void RenderDesktopPicture(const QImage& wallpaper, QImage& screen, const QVector<QRect>& monitors,
                          WallpaperPlacement placement, uint32_t colorref);

}  // namespace platform
