/*
 * Paints a desktop background into a screen image: the fill colour first, then the wallpaper on
 * each monitor rectangle, centred, tiled or stretched. A centred 24-bit picture is copied by hand
 * into the screen's pixels. Every other case goes through one QPainter, clipped to each monitor in
 * turn.
 */
#include "platform/DesktopPicture.h"

#include <QPainter>

namespace platform {

namespace {

QPoint CentredAt(const QRect& monitor, const QSize& picture)
{
    // The offsets turn negative when the picture is larger than the monitor: 2000 wide on 1920
    // starts at -40, and the clip keeps the middle.
    return QPoint(monitor.x() + (monitor.width() - picture.width()) / 2,
                  monitor.y() + (monitor.height() - picture.height()) / 2);
}

// Copies a 24-bit picture into an RGB32 one at the given place, inside clip only.
void BlitBgr888(const QImage& picture, QImage& screen, const QPoint& at, const QRect& clip)
{
    // Only the part inside the picture, the clip and the screen is walked, so both scan lines stay
    // in range.
    const QRect area = QRect(at, picture.size()).intersected(clip).intersected(screen.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* src = picture.constScanLine(y - at.y()) + 3 * (area.left() - at.x());
        auto* dst = reinterpret_cast<QRgb*>(screen.scanLine(y)) + area.left();
        // Each source pixel's three bytes run blue, green, red, so they are read back to front.
        for (int x = 0; x < area.width(); ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
    }
}

}  // namespace

WallpaperPlacement PlacementOf(const QString& tileWallpaper, const QString& wallpaperStyle)
{
    if (tileWallpaper.trimmed() == "1")
        return WallpaperPlacement::Tile;
    if (wallpaperStyle.trimmed() == "2")
        return WallpaperPlacement::Stretch;
    return WallpaperPlacement::Centre;
}

void RenderDesktopPicture(const QImage& wallpaper, QImage& screen, const QVector<QRect>& monitors,
                          WallpaperPlacement placement, uint32_t colorref)
{
    // Red is in colorref's lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128,
    // blue 255.
    screen.fill(QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF)));
    if (wallpaper.isNull())
        return;
    if (placement == WallpaperPlacement::Centre && wallpaper.format() == QImage::Format_BGR888) {
        for (const QRect& m : monitors) BlitBgr888(wallpaper, screen, CentredAt(m, wallpaper.size()), m);
        return;
    }
    const QImage picture = wallpaper.convertToFormat(QImage::Format_RGB32);
    QPainter p(&screen);
    for (const QRect& m : monitors) {
        p.save();
        p.setClipRect(m);
        switch (placement) {
            case WallpaperPlacement::Centre:
                p.drawImage(CentredAt(m, picture.size()), picture);
                break;
            case WallpaperPlacement::Tile:
                // Each monitor's tiling starts with a whole picture at its own top-left corner.
                p.setBrushOrigin(m.topLeft());
                p.fillRect(m, QBrush(picture));
                break;
            case WallpaperPlacement::Stretch:
                // A picture already the monitor's size is drawn as it is, without scaling.
                p.drawImage(m.topLeft(), picture.size() == m.size() ? picture
                                                                    : picture.scaled(m.size(), Qt::IgnoreAspectRatio,
                                                                                     Qt::SmoothTransformation));
                break;
        }
        // Restoring clears this monitor's clip and brush origin before the next one.
        p.restore();
    }
}

}  // namespace platform
