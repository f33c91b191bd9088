/*
 * Turns a picture file into the desktop wallpaper. SetWallpaper runs the steps in order:
 * ComposeFile loads the picture, decoded no smaller than the largest monitor needs, and composes
 * the primary monitor's bitmap, then one for each monitor of another size. FindDominantColor
 * optionally fills the shared DesktopColor and IconTextColor. SaveWallpaperBitmap replaces the
 * bitmap file, and ApplyWallpaper writes the registry values and hands the bitmap, the colour and
 * a recomposer to the desktop. Every bitmap is Format_BGR888, three bytes a pixel, which the raw
 * row copies rely on.
 */
#include "core/wallpaperLib.h"

#include "core/colorLib.h"
#include "core/ioLib.h"
#include "platform/KvError.h"
#include "platform/desktop/Desktop.h"
#include "platform/picture/Halftone.h"
#include "platform/picture/PictureFit.h"
#include "platform/system/Registry.h"
#include "platform/system/ReplaceFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <cmath>
#include <cstring>

namespace wallpaperLib {

// Written by FindDominantColor and read by ApplyWallpaper, so the colour is current only when the
// scan runs before the hand-over.
uint32_t DesktopColor = 0;
uint32_t IconTextColor = 0;

namespace {

// Does nothing without a QCoreApplication instance, so the library also works where no application
// object exists.
void ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// A dot counts only after the last slash: "/a.b/Photo.JPG" gives ".jpg", while "/a.b/photo" gives
// empty.
QString LowerExtension(const QString& file)
{
    const int slash = file.lastIndexOf('/');
    const int dot = file.lastIndexOf('.');
    return dot > slash ? file.mid(dot).toLower() : QString();
}

// A null image for a non-empty size means the allocation failed; an empty size legitimately gives
// a null image.
QImage NewBitmap(const QSize& size)
{
    QImage image(size, QImage::Format_BGR888);
    if (image.isNull() && !size.isEmpty())
        throw KvError("Out of system resources");
    return image;
}

// The one-pixel frame along the edge of the whole bitmap, in the border colour; the class
// library's clear brush (clNone) draws none and leaves the new bitmap's white.
void DrawFrame(QImage& image, const QString& borderColor)
{
    const TColor color = StringToColor(borderColor);
    if (color == clNone) {
        image.fill(Qt::white);
        return;
    }
    const uint32_t rgb = ColorToRGB(color);
    // The value's top byte goes to offset 0, the byte FindDominantColor reads as blue, matching
    // the BGR888 memory order.
    const uchar bgr[3] = {uchar(rgb >> 16), uchar(rgb >> 8), uchar(rgb)};
    const int w = image.width(), h = image.height();
    auto put = [&](int x, int y) { std::memcpy(image.scanLine(y) + 3 * x, bgr, 3); };
    for (int x = 0; x < w; ++x) {
        put(x, 0);
        put(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        put(0, y);
        put(w - 1, y);
    }
}

// Rows are clipped to the target's right and bottom edges. Example: a 100-pixel-wide source at x 1
// in an 80-wide target copies 79 pixels a row; a negative width copies nothing.
void CopyUnscaled(const QImage& source, QImage& target, int atX, int atY)
{
    const int w = std::min(source.width(), target.width() - atX);
    for (int y = 0; y < source.height() && atY + y < target.height(); ++y)
        std::memcpy(target.scanLine(atY + y) + 3 * atX, source.constScanLine(y), size_t(std::max(w, 0)) * 3);
}

// Whether a picture of w x h (border included) is shrunk or enlarged to fit the screen.
bool ScaledToScreen(const TWallpaper& wallpaper, int w, int h, const QSize& screen)
{
    // Example: on a 1920x1080 screen, a framed 1000x1080 picture counts as screen-sized because
    // its height reaches the screen, while 1000x1000 stays at its own size.
    const bool screenSized = w >= screen.width() || h >= screen.height();
    return wallpaper.AutoResize && screenSized && w > 0 && h > 0 && !screen.isEmpty();
}

// The composed picture (frame included) fitted to the screen: a pixel inside the frame at least.
QSize FittedWithFrame(int w, int h, const QSize& screen, int frame)
{
    return platform::FittedSize(QSize(w, h), screen, frame + 1);
}

void RemoveReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::WriteUser);
}

bool SomethingAt(const QString& path)
{
    const QFileInfo info(path);
    // A dangling symbolic link counts as something too, which exists() alone misses because it
    // follows the link.
    return info.exists() || info.isSymLink();
}

}  // namespace

QString WallpaperBitmapPath()
{
    return GetWindowsDir() + "/KvWalllpaper.bmp";
}

void SetWallpaper(const QString& file, const TWallpaper& wallpaper)
{
    TBitmap target;
    const QVector<platform::MonitorWallpaper> perMonitor =
        ComposeFile(file, wallpaper, platform::Desktop().Monitors(), &target);
    if (wallpaper.AutoColor)
        FindDominantColor(target);
    SaveWallpaperBitmap(target);
    // The desktop makes it again from the file when its monitors change; the options are this
    // change's, whatever they become meanwhile.
    TWallpaper options = wallpaper;
    options.WallpaperRLs.clear();
    ApplyWallpaper(wallpaper, target, perMonitor,
                   [file, options](const QVector<QRect>& monitors) { return ComposeFile(file, options, monitors); });
}

QVector<platform::MonitorWallpaper> ComposeFile(const QString& file, const TWallpaper& wallpaper,
                                                const QVector<QRect>& monitors, TBitmap* primary)
{
    TBitmap source, target;
    // Decoded at no less than the largest monitor's wallpaper needs.
    LoadPicture(file, source, [&](const QSize& full) {
        // Each monitor's composed size is merged by width and height separately, so the decode is
        // large enough for all monitors at once.
        QSize largest;
        for (const QRect& m : monitors) largest = largest.expandedTo(ComposedPictureSize(wallpaper, full, m.size()));
        return largest;
    });
    // monitors must not be empty; its first entry is the primary, whose size the main bitmap is
    // composed for.
    ComposeWallpaper(wallpaper, source, target, monitors.first().size());
    QVector<platform::MonitorWallpaper> perMonitor = ComposeForMonitors(wallpaper, source, target, monitors);
    if (primary)
        *primary = std::move(target);
    return perMonitor;
}

QVector<platform::MonitorWallpaper> ComposeForMonitors(const TWallpaper& wallpaper, const TBitmap& source,
                                                       const TBitmap& primary, const QVector<QRect>& monitors)
{
    QVector<platform::MonitorWallpaper> perMonitor;
    for (const QRect& m : monitors) {
        // A monitor of the primary's size shares the primary's pixels, because QImage copies are
        // implicitly shared; other sizes are composed again from source.
        TBitmap own = primary;
        if (m.size() != monitors.first().size())
            ComposeWallpaper(wallpaper, source, own, m.size());
        perMonitor.append({m, own.Pixels});
    }
    return perMonitor;
}

void LoadPicture(const QString& file, TBitmap& bitmap, const platform::ShrinkTarget& shrinkTo)
{
    try {
        const QString ext = LowerExtension(file);
        TBitmap loaded;
        if (ext == ".jpg" || ext == ".jpeg")
            loaded.Pixels = platform::ReadJpeg(file, &loaded.Size, shrinkTo);
        else if (ext == ".gif")
            loaded.Pixels = platform::ReadGif(file, &loaded.Size, shrinkTo);
        else
            loaded.Pixels = platform::ReadBmp(file, &loaded.Size, shrinkTo);
        // Assigned only after a complete read, so after a failure the caller's bitmap is
        // unchanged; any failure other than PictureTooLarge becomes the invalid-image message.
        bitmap = std::move(loaded);
    } catch (const platform::PictureTooLarge&) {
        throw KvError(file + " is too large to show: the picture needs more memory than is available.");
    } catch (...) {
        throw KvError(file + " is not a valid Bmp/Jpeg/Gif image!");
    }
}

QSize ComposedPictureSize(const TWallpaper& wallpaper, const QSize& picture, const QSize& screen)
{
    const int frame = wallpaper.Border ? 2 : 0;
    const int w = picture.width() + frame;
    const int h = picture.height() + frame;
    if (!ScaledToScreen(wallpaper, w, h, screen))
        return picture;
    // Example: with a border, 3000x2000 on 1920x1080 is fitted with its frame, then 2 is taken off
    // each side's total to leave the picture's own pixels.
    return FittedWithFrame(w, h, screen, frame) - QSize(frame, frame);
}

void ComposeWallpaper(const TWallpaper& wallpaper, const TBitmap& source, TBitmap& target, const QSize& screen)
{
    const int frame = wallpaper.Border ? 2 : 0;
    const int w = source.Width() + frame;
    const int h = source.Height() + frame;
    const QSize onScreen = screen.isEmpty() ? platform::Desktop().PrimaryScreenSize() : screen;
    const bool scaled = ScaledToScreen(wallpaper, w, h, onScreen);
    const QSize size = scaled ? FittedWithFrame(w, h, onScreen, frame) : QSize(w, h);
    target.Size = size;
    if (!scaled && !wallpaper.Border && source.Pixels.size() == size &&
        source.Pixels.format() == QImage::Format_BGR888) {
        // Only when nothing changes: no scaling, no frame, full decode and the right format.
        target.Pixels = source.Pixels;  // the picture as it is: its pixels are shared, not copied
        return;
    }
    target.Pixels = NewBitmap(size);
    if (wallpaper.Border && !size.isEmpty())
        DrawFrame(target.Pixels, wallpaper.BorderColor);
    const QRect inside = wallpaper.Border ? QRect(1, 1, size.width() - 2, size.height() - 2) : QRect(QPoint(), size);
    // A picture decoded at reduced scale holds fewer pixels than Size, so it is stretched into
    // place even when not scaled; a bitmap of 2 pixels or less across leaves nothing inside a
    // frame.
    if (!scaled && source.Pixels.size() == source.Size)
        CopyUnscaled(source.Pixels, target.Pixels, inside.x(), inside.y());
    else if (!inside.isEmpty())
        platform::StretchHalftone(source.Pixels, target.Pixels, inside);
}

void FindDominantColor(const TBitmap& bitmap)
{
    // There are 4096 bins of 16 levels a channel. The winner is the pixel whose count first passed
    // the previous best, so on a tie the earlier bin keeps it; an empty bitmap leaves white.
    uint16_t bins[16][16][16];
    std::memset(bins, 0, sizeof bins);
    uint16_t best = 0;
    uint32_t red = 255, green = 255, blue = 255;
    const QImage& image = bitmap.Pixels;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3) {
            uint16_t& bin = bins[p[2] >> 4][p[1] >> 4][p[0] >> 4];
            ++bin;  // wraps from 65535 to 0
            if (bin > best) {
                best = bin;
                blue = p[0];
                green = p[1];
                red = p[2];
            }
        }
        ProcessMessages();
    }
    DesktopColor = red | (green << 8) | (blue << 16);
    // A channel of exactly 125 counts as neither. Example: 200,30,30 gives strong 1 and weak 2, so
    // black text; 200,200,30 gives white.
    const int strong = (red > 125) + (green > 125) + (blue > 125);
    const int weak = (red < 125) + (green < 125) + (blue < 125);
    IconTextColor = strong == 1 && weak == 2 ? 0 : 0xFFFFFF;
}

void SaveWallpaperBitmap(const TBitmap& bitmap)
{
    const QString path = WallpaperBitmapPath();
    // Created beside the target so the rename stays on one file system; the temporary file is
    // deleted on any throw until autoRemove is cleared.
    QTemporaryFile temp(path + ".XXXXXX");
    if (GetWindowsDir().isEmpty() || !temp.open())
        throw KvError("Cannot create file " + path);
    if (!platform::WriteBmp(bitmap.Pixels, temp) || !temp.flush())
        throw KvError("Stream write error");
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    temp.close();

    const QString written = temp.fileName();
    // At most 11 replace attempts with 100 ms between them, so the 11th failure throws after 10
    // waits; a target that has vanished means the folder itself cannot take the file.
    for (int failures = 0;;) {
        if (SomethingAt(path))
            RemoveReadOnly(path);
        if (platform::ReplaceFile(written, path)) {
            temp.setAutoRemove(false);  // it is the wallpaper file now
            return;
        }
        if (!SomethingAt(path))
            throw KvError("Cannot create file " + path);
        ProcessMessages();
        if (++failures == 11)
            throw KvError("Cannot delete " + path);
        QThread::msleep(100);
    }
}

void ApplyWallpaper(const TWallpaper& wallpaper, const TBitmap& bitmap,
                    const QVector<platform::MonitorWallpaper>& perMonitor, const platform::WallpaperComposer& compose)
{
    QString tile, style;
    // AutoResize overrides Placement with the centred values; a Placement other than 0, 1 or 2
    // writes both values empty.
    if (wallpaper.AutoResize || wallpaper.Placement == 0) {
        tile = "0";
        style = "0";
    } else if (wallpaper.Placement == 1) {
        tile = "1";
        style = "0";
    } else if (wallpaper.Placement == 2) {
        tile = "0";
        style = "2";
    }
    platform::Registry::WriteStrings(platform::DesktopKey, {{platform::TileWallpaperValue, tile},
                                                            {platform::WallpaperValue, WallpaperBitmapPath()},
                                                            {platform::WallpaperStyleValue, style}});

    // The colour found in the picture goes to the desktop with it, in one hand-over: a second
    // one for the colour alone would show the desktop the picture twice.
    platform::IDesktop& desktop = platform::Desktop();
    desktop.SetDeskWallpaper(bitmap.Pixels, perMonitor,
                             wallpaper.AutoColor ? std::optional<uint32_t>(DesktopColor) : std::nullopt, compose);
    if (wallpaper.AutoColor)
        desktop.SetIconTextColor(IconTextColor);
}

}  // namespace wallpaperLib
