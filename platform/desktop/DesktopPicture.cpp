#include "platform/desktop/DesktopPicture.h"

#include "platform/picture/Bands.h"

#include <QPainter>
#include <algorithm>

namespace platform {

namespace {

QPoint CentredAt(const QRect& monitor, const QSize& picture)
{
    return QPoint(monitor.x() + (monitor.width() - picture.width()) / 2,
                  monitor.y() + (monitor.height() - picture.height()) / 2);
}

// The screen (RGB32) in the colour with a 24-bit picture centred on each monitor, drawn row by
// row in bands on several threads: every pixel is written once or twice while its row is at hand.
void DrawCentredBgr888(const QImage& picture, QImage& screen, const QVector<QRect>& monitors, QRgb color)
{
    struct Placed {
        QRect area;  // on the screen
        QPoint at;   // the picture's top left corner on the screen
    };
    QVector<Placed> placed;
    for (const QRect& m : monitors) {
        const QPoint at = CentredAt(m, picture.size());
        const QRect area = QRect(at, picture.size()).intersected(m).intersected(screen.rect());
        if (!area.isEmpty())
            placed.append({area, at});
    }
    uchar* bits = screen.bits();  // taken once: scanLine() may not be called from several threads
    const qsizetype stride = screen.bytesPerLine();
    const int width = screen.width();
    RunInBands(screen.height(), ThreadsForBytes(screen.sizeInBytes()), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
            std::fill(row, row + width, color);
            for (const Placed& p : placed) {
                if (y < p.area.top() || y > p.area.bottom())
                    continue;
                const uchar* src = picture.constScanLine(y - p.at.y()) + 3 * (p.area.left() - p.at.x());
                QRgb* dst = row + p.area.left();
                for (int x = 0; x < p.area.width(); ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
            }
        }
    });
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
    const QRgb color = qRgb(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
    if (placement == WallpaperPlacement::Centre && wallpaper.format() == QImage::Format_BGR888 &&
        screen.format() == QImage::Format_RGB32) {
        DrawCentredBgr888(wallpaper, screen, monitors, color);
        return;
    }
    screen.fill(QColor::fromRgb(color));
    if (wallpaper.isNull())
        return;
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
                p.setBrushOrigin(m.topLeft());
                p.fillRect(m, QBrush(picture));
                break;
            case WallpaperPlacement::Stretch:
                p.drawImage(m.topLeft(), picture.size() == m.size() ? picture
                                                                    : picture.scaled(m.size(), Qt::IgnoreAspectRatio,
                                                                                     Qt::SmoothTransformation));
                break;
        }
        p.restore();
    }
}

}  // namespace platform
