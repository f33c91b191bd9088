#pragma once
// Makes a picture file the desktop wallpaper: loads it, builds the 24-bit wallpaper bitmap as
// the wallpaper options say, optionally finds its dominant colour, writes the bitmap file into
// the data folder and hands it to the desktop.
#include "core/DbController.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/DesktopPicture.h"
#include "platform/picture/PictureFiles.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <cstdint>

namespace wallpaperLib {

// A 24-bit bitmap (QImage::Format_BGR888). Its size is the picture's size; a picture loaded
// for shrinking may hold fewer pixels than that (decoded at a reduced scale), and is then only
// ever drawn stretched.
struct TBitmap {
    QImage Pixels;
    QSize Size;

    int Width() const { return Size.width(); }
    int Height() const { return Size.height(); }
};

// The desktop background colour found last (0x00BBGGRR) and the icon text colour that goes
// with it (0 black or 0xFFFFFF white); both 0 at start.
extern uint32_t DesktopColor;
extern uint32_t IconTextColor;

// The wallpaper bitmap file: "KvWalllpaper.bmp" in the per-user data folder.
QString WallpaperBitmapPath();

// Makes the picture the wallpaper; raises KvError with the message of the step that failed.
// The file holds the wallpaper made for the primary monitor; with several monitors, each
// monitor is shown one made for its own size.
void SetWallpaper(const QString& file, const TWallpaper& wallpaper);

// The wallpaper of the picture file for each monitor (the primary first): the file loaded (at no
// less than the largest monitor's wallpaper needs) and composed for each monitor's size. primary,
// when given, receives the primary monitor's wallpaper. Raises as LoadPicture does.
QVector<platform::MonitorWallpaper> ComposeFile(const QString& file, const TWallpaper& wallpaper,
                                                const QVector<QRect>& monitors, TBitmap* primary = nullptr);

// The wallpaper of each monitor (the primary first, whose wallpaper is primary): composed from
// source for the monitor's size where it differs from the primary's.
QVector<platform::MonitorWallpaper> ComposeForMonitors(const TWallpaper& wallpaper, const TBitmap& source,
                                                       const TBitmap& primary, const QVector<QRect>& monitors);

// Loads a BMP, JPEG or GIF file (chosen by the extension). shrinkTo, when given, tells the
// size the picture will be shrunk to, which lets a JPEG decode at a reduced scale. Raises
// "<file> is not a valid Bmp/Jpeg/Gif image!".
void LoadPicture(const QString& file, TBitmap& bitmap, const platform::ShrinkTarget& shrinkTo = {});

// The size the picture's own pixels get in the wallpaper bitmap (border excluded).
QSize ComposedPictureSize(const TWallpaper& wallpaper, const QSize& picture, const QSize& screen);

// Draws the wallpaper into target: shrunk to the primary screen when AutoResize is set and the
// picture (border included) is at least as wide or as high as the screen, framed by a
// one-pixel border in BorderColor when Border is set. screen is the primary screen's size when
// the caller has it already; an empty size has the desktop asked.
void ComposeWallpaper(const TWallpaper& wallpaper, const TBitmap& source, TBitmap& target,
                      const QSize& screen = QSize());

// Sets DesktopColor to the colour of the fullest 16-level colour bin and IconTextColor to the
// icon text colour for it. Handles pending events once per scan line.
void FindDominantColor(const TBitmap& bitmap);

// Replaces the wallpaper bitmap file: written beside it, then renamed over it; a file that
// cannot be replaced is retried 10 times, 100 ms apart, before "Cannot delete <path>".
void SaveWallpaperBitmap(const TBitmap& bitmap);

// Writes the wallpaper values of "Control Panel\DeskTop" and has the desktop show them; with
// AutoColor also sets the desktop background and icon text colours (without it the desktop's
// colours stay as they are). bitmap, when given, is the wallpaper bitmap as just saved, which the
// desktop then need not read back from the file; perMonitor, when given, the wallpaper made for
// each monitor; compose, when given, makes it for other monitors when the screen's layout
// changes (without it the bitmap is shown as it is).
void ApplyWallpaper(const TWallpaper& wallpaper, const TBitmap& bitmap = TBitmap(),
                    const QVector<platform::MonitorWallpaper>& perMonitor = {},
                    const platform::WallpaperComposer& compose = {});

}  // namespace wallpaperLib

using namespace wallpaperLib;
