#include "platform/desktop/DesktopPicture.h"

#include "platform/picture/Bands.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

QPoint CentredAt(const QRect& monitor, const QSize& picture)
{
    return QPoint(monitor.x() + (monitor.width() - picture.width()) / 2,
                  monitor.y() + (monitor.height() - picture.height()) / 2);
}

bool AllBgr888(const QVector<MonitorWallpaper>& monitors)
{
    return std::all_of(monitors.begin(), monitors.end(), [](const MonitorWallpaper& m) {
        return m.bitmap.isNull() || m.bitmap.format() == QImage::Format_BGR888;
    });
}

// Whether two monitors share pixels (mirrored monitors, or monitors a user split overlapping).
bool AnyOverlap(const QVector<MonitorWallpaper>& monitors)
{
    for (int i = 0; i < monitors.size(); ++i)
        for (int j = i + 1; j < monitors.size(); ++j)
            if (monitors[i].monitor.intersects(monitors[j].monitor))
                return true;
    return false;
}

// Where a centred picture lies on the screen: the whole of it, and the part on its monitor.
QRect CentredPicture(const MonitorWallpaper& m)
{
    return QRect(CentredAt(m.monitor, m.bitmap.size()), m.bitmap.size());
}

// One row of a 24-bit picture (bytes B, G, R) as RGB32 pixels.
void Bgr888ToRgb32(const uchar* src, int n, QRgb* dst)
{
    int x = 0;
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // Four bytes at a time hold B, G, R and the next pixel's blue, which the alpha replaces;
        // the last pixel is read on its own, not to read past the row.
        for (; x + 1 < n; ++x) {
            uint32_t v;
            std::memcpy(&v, src + 3 * x, 4);
            dst[x] = v | 0xFF000000u;
        }
    }
    for (; x < n; ++x) dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
}

// The screen (RGB32) in the colour with each monitor's 24-bit picture centred on it, drawn row by
// row in bands on several threads: every pixel is written once or twice while its row is at hand,
// once where a picture covers the whole row.
void DrawCentredBgr888(const QVector<MonitorWallpaper>& monitors, QImage& screen, QRgb color)
{
    struct Placed {
        const QImage* picture;
        QRect area;  // on the screen
        QPoint at;   // the picture's top left corner on the screen
    };
    QVector<Placed> placed;
    for (const MonitorWallpaper& m : monitors) {
        const QRect picture = CentredPicture(m);
        const QRect area = picture.intersected(m.monitor).intersected(screen.rect());
        if (!m.bitmap.isNull() && !area.isEmpty())
            placed.append({&m.bitmap, area, picture.topLeft()});
    }
    uchar* bits = screen.bits();  // taken once: scanLine() may not be called from several threads
    const qsizetype stride = screen.bytesPerLine();
    const int width = screen.width();
    RunInBands(screen.height(), ThreadsForBytes(screen.sizeInBytes()), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
            const bool covered = std::any_of(placed.begin(), placed.end(), [&](const Placed& p) {
                return y >= p.area.top() && y <= p.area.bottom() && p.area.left() == 0 && p.area.width() == width;
            });
            if (!covered)
                std::fill(row, row + width, color);
            for (const Placed& p : placed) {
                if (y < p.area.top() || y > p.area.bottom())
                    continue;
                const uchar* src = p.picture->constScanLine(y - p.at.y()) + 3 * (p.area.left() - p.at.x());
                Bgr888ToRgb32(src, p.area.width(), row + p.area.left());
            }
        }
    });
}

}  // namespace

QString HtmlColor(uint32_t colorref)
{
    return QStringLiteral("#%1%2%3")
        .arg(colorref & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colorref >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colorref >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

WallpaperPlacement PlacementOf(const QString& tileWallpaper, const QString& wallpaperStyle)
{
    if (tileWallpaper.trimmed() == "1")
        return WallpaperPlacement::Tile;
    if (wallpaperStyle.trimmed() == "2")
        return WallpaperPlacement::Stretch;
    return WallpaperPlacement::Centre;
}

QRgb BackgroundRgb(uint32_t colorref)
{
    return qRgb(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

QRect WallpaperArea(const QVector<MonitorWallpaper>& monitors, WallpaperPlacement placement)
{
    QRect area;
    for (const MonitorWallpaper& m : monitors)
        if (!m.bitmap.isNull())
            area |= placement == WallpaperPlacement::Centre ? CentredPicture(m).intersected(m.monitor) : m.monitor;
    return area;
}

void RenderDesktopPicture(const QVector<MonitorWallpaper>& monitors, QImage& part, const QPoint& origin,
                          WallpaperPlacement placement, uint32_t colorref)
{
    QVector<MonitorWallpaper> moved = monitors;
    for (MonitorWallpaper& m : moved) m.monitor.translate(-origin);
    RenderDesktopPicture(moved, part, placement, colorref);
}

void RenderDesktopPicture(const QVector<MonitorWallpaper>& monitors, QImage& screen, WallpaperPlacement placement,
                          uint32_t colorref)
{
    const QRgb color = BackgroundRgb(colorref);
    const bool overlap = AnyOverlap(monitors);
    if (placement == WallpaperPlacement::Centre && AllBgr888(monitors) && screen.format() == QImage::Format_RGB32 &&
        !overlap) {
        DrawCentredBgr888(monitors, screen, color);
        return;
    }
    screen.fill(QColor::fromRgb(color));
    QPainter p(&screen);
    // The first monitor (the primary) is drawn last, over its own area whole, colour included, so
    // that it shows its own wallpaper where monitors overlap.
    for (auto it = monitors.rbegin(); it != monitors.rend(); ++it) {
        const MonitorWallpaper& mw = *it;
        const QRect& m = mw.monitor;
        if (overlap && it != monitors.rbegin())
            p.fillRect(m, QColor::fromRgb(color));
        if (mw.bitmap.isNull())
            continue;
        const QImage picture = mw.bitmap.convertToFormat(QImage::Format_RGB32);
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

void RenderDesktopPicture(const QImage& wallpaper, QImage& screen, const QVector<QRect>& monitors,
                          WallpaperPlacement placement, uint32_t colorref)
{
    QVector<MonitorWallpaper> each;
    for (const QRect& m : monitors) each.append({m, wallpaper});
    RenderDesktopPicture(each, screen, placement, colorref);
}

}  // namespace platform
