// The Linux desktop: the X root window background (not on Wayland, where no one sees it), and
// the background of the session's desktop where it draws one of its own over the root window.
// The desktop icon text colour has no counterpart and is ignored.
#include "platform/desktop/Desktop.h"

#include "platform/desktop/DesktopPicture.h"
#include "platform/desktop/DesktopSession.h"
#include "platform/desktop/GnomeBackground.h"
#include "platform/desktop/LxBackground.h"
#include "platform/desktop/PlasmaBackground.h"
#include "platform/desktop/X11Monitors.h"
#include "platform/desktop/X11RootPixmap.h"
#include "platform/desktop/X11ScreenWatch.h"
#include "platform/desktop/XfceBackground.h"
#include "platform/picture/PictureFiles.h"
#include "platform/system/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QStringList>
#include <QThread>

#include <unistd.h>

namespace platform {
namespace {

// The background colour is kept where Windows keeps it, as "R G B".
const QString ColorsKey = QStringLiteral("Control Panel\\Colors");
const QString BackgroundValue = QStringLiteral("Background");

QRect NativeGeometry(const QScreen* screen)
{
    const QRect g = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio), qRound(g.height() * ratio));
}

// Qt's screens, the primary first, where there is no X display to ask (Wayland).
QVector<QRect> QtScreens()
{
    QVector<QRect> screens;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append(NativeGeometry(primary));
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary)
            screens.append(NativeGeometry(s));
    return screens;
}

uint32_t StoredBackgroundColor()
{
    const QStringList rgb = Registry::ReadString(ColorsKey, BackgroundValue).value_or("0 0 0").split(' ');
    if (rgb.size() != 3)
        return 0;
    return uint32_t(rgb[0].toInt() & 0xFF) | uint32_t(rgb[1].toInt() & 0xFF) << 8 |
           uint32_t(rgb[2].toInt() & 0xFF) << 16;
}

QString RegistryText(const QString& name)
{
    return Registry::ReadString(DesktopKey, name).value_or(QString());
}

// Desktops keep a picture by its file name and load it again only when the name changes: they
// are handed the wallpaper file under two names in turn ("KvWalllpaper-a.bmp", "-b.bmp"), each a
// hard link to it (a copy where links cannot be made), so the name they hold is the file shown.
QString NameForTheDesktop(const QString& path)
{
    const QFileInfo info(path);
    const QString stem = info.path() + '/' + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    const QString a = stem + "-a" + suffix, b = stem + "-b" + suffix;
    const bool toB = QFileInfo::exists(a);
    const QString next = toB ? b : a, previous = toB ? a : b;
    QFile::remove(next);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(next).constData()) != 0 &&
        !QFile::copy(path, next))
        return path;
    QFile::remove(previous);
    return next;
}

// The wallpapers of the monitors that do not show the common one, each written beside it
// ("KvWalllpaper-monitor1.bmp"), under the name to hand the desktop.
QVector<MonitorFile> WriteMonitorBitmaps(const QString& path, const QVector<MonitorWallpaper>& shown)
{
    QVector<MonitorFile> files;
    const QFileInfo info(path);
    for (int i = 1; i < shown.size(); ++i) {
        if (shown[i].bitmap.isNull() || shown[i].bitmap.cacheKey() == shown.first().bitmap.cacheKey())
            continue;
        const QString file = info.path() + '/' + info.completeBaseName() + "-monitor" + QString::number(i) + ".bmp";
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly) && WriteBmp(shown[i].bitmap, out) && out.commit())
            files.append({shown[i].monitor, NameForTheDesktop(file)});
        else
            qWarning("%s could not be written", qPrintable(file));
    }
    return files;
}

// The X monitors by name, each with the file of its own wallpaper where it has one.
QList<XfceMonitor> NamedMonitors(const QVector<MonitorFile>& files)
{
    QList<XfceMonitor> monitors;
    const auto layout = X11Layout();
    if (!layout)
        return monitors;
    for (const X11Monitor& m : layout->monitors) {
        XfceMonitor named{m.name, QString()};
        for (const MonitorFile& f : files)
            if (f.monitor == m.geometry)
                named.bitmapPath = f.path;
        if (!named.name.isEmpty())
            monitors.append(named);
    }
    return monitors;
}

// Hands the wallpaper to the session's desktop where it draws its own background; shown is what
// each monitor shows, for desktops that take a picture per monitor. The desktop's own background
// colour is set only when a colour is given.
void ShowInSessionDesktop(const QString& path, const QVector<MonitorWallpaper>& shown, WallpaperPlacement placement,
                          std::optional<uint32_t> color)
{
    const QDBusConnection bus = SessionBus();
    const DesktopFamily family = SessionDesktopFamily(bus);
    switch (family) {
        case DesktopFamily::Other:
            return;
        case DesktopFamily::Gnome:
        case DesktopFamily::Cinnamon:
        case DesktopFamily::Mate:
            ApplyGnomeBackground(family, NameForTheDesktop(path), placement, color);
            return;
        case DesktopFamily::Xfce:
            ApplyXfceBackground(bus, NamedMonitors(WriteMonitorBitmaps(path, shown)), NameForTheDesktop(path),
                                placement, color);
            return;
        case DesktopFamily::Kde:
            ApplyPlasmaBackground(bus, NameForTheDesktop(path), WriteMonitorBitmaps(path, shown), placement, color);
            return;
        case DesktopFamily::Lxqt:
        case DesktopFamily::Lxde:
            ApplyLxBackground(family, NameForTheDesktop(path), placement);
            return;
    }
}

// The root window's size and its monitors.
struct ScreenLayout {
    QSize root;
    QVector<QRect> monitors;  // the primary first; the root's rectangle when RandR reports none
};

std::optional<ScreenLayout> X11ScreenLayoutNow()
{
    const auto layout = X11Layout();
    if (!layout)
        return std::nullopt;
    ScreenLayout now{layout->root, {}};
    for (const X11Monitor& m : layout->monitors) now.monitors.append(m.geometry);
    if (now.monitors.isEmpty())
        now.monitors.append(QRect(QPoint(0, 0), layout->root));
    return now;
}

QVector<QRect> MonitorsOf(const QVector<MonitorWallpaper>& shown)
{
    QVector<QRect> monitors;
    for (const MonitorWallpaper& m : shown) monitors.append(m.monitor);
    return monitors;
}

QVector<MonitorWallpaper> SameOnEach(const QImage& wallpaper, const QVector<QRect>& monitors)
{
    QVector<MonitorWallpaper> shown;
    for (const QRect& m : monitors) shown.append({m, wallpaper});
    return shown;
}

// How long the screen's layout must stay as it is before the root is drawn for it.
constexpr int kLayoutSettleMs = 500;

class LinuxDesktop : public IDesktop {
public:
    QSize PrimaryScreenSize() override { return Monitors().first().size(); }

    QVector<QRect> Monitors() override
    {
        if (const auto layout = X11ScreenLayoutNow())
            return layout->monitors;
        QVector<QRect> monitors = QtScreens();
        if (monitors.isEmpty())
            monitors.append(QRect(0, 0, 1920, 1080));  // no screen to ask
        return monitors;
    }

    void SetDeskWallpaper(const QImage& bitmap, const QVector<MonitorWallpaper>& perMonitor,
                          std::optional<uint32_t> backgroundColor, const WallpaperComposer& compose) override
    {
        if (backgroundColor)
            StoreBackgroundColor(*backgroundColor);
        const QString path = RegistryText(WallpaperValue);
        compose_ = compose;
        shown_ = perMonitor;
        if (shown_.isEmpty()) {
            QImage wallpaper = bitmap;
            if (wallpaper.isNull() && !path.isEmpty()) {
                try {
                    wallpaper = ReadBmp(path);
                } catch (const PictureError& e) {
                    qWarning("wallpaper not shown: %s", e.what());
                }
            }
            shown_ = SameOnEach(wallpaper, Monitors());
        }
        Show(path, backgroundColor);
    }

    void SetBackgroundColor(uint32_t colorref) override
    {
        if (!StoreBackgroundColor(colorref))
            return;  // the desktop shows it already
        if (shown_.isEmpty())
            SetDeskWallpaper(QImage(), {}, colorref, {});
        else
            Show(RegistryText(WallpaperValue), colorref);
    }

    void SetIconTextColor(uint32_t) override {}

    void ShowStoredWallpaper() override
    {
        if (OnWayland() || SessionDesktopFamily(SessionBus()) != DesktopFamily::Other || X11RootPicture() != 0)
            return;
        const QString path = RegistryText(WallpaperValue);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            SetDeskWallpaper(QImage(), {}, std::nullopt, {});
    }

private:
    // Records the background colour; false when it was that already.
    static bool StoreBackgroundColor(uint32_t colorref)
    {
        colorref &= 0xFFFFFF;
        if (Registry::ValueExists(ColorsKey, BackgroundValue) && StoredBackgroundColor() == colorref)
            return false;
        Registry::WriteString(
            ColorsKey, BackgroundValue,
            QStringLiteral("%1 %2 %3").arg(colorref & 0xFF).arg((colorref >> 8) & 0xFF).arg((colorref >> 16) & 0xFF));
        return true;
    }

    static WallpaperPlacement Placement()
    {
        return PlacementOf(RegistryText(TileWallpaperValue), RegistryText(WallpaperStyleValue));
    }

    // Shows what shown_ holds on the root window, and hands it to the session's desktop with the
    // colour given, if any.
    void Show(const QString& path, std::optional<uint32_t> sessionColor)
    {
        const WallpaperPlacement placement = Placement();
        if (!OnWayland())
            ShowOnRoot(placement);
        if (!path.isEmpty())
            ShowInSessionDesktop(path, shown_, placement, sessionColor);
    }

    // Draws what shown_ holds on the root window over the stored colour (the desktop's colour,
    // which a change without a colour of its own leaves as it is); from then on, the root is
    // drawn anew when the screen's layout changes.
    void ShowOnRoot(WallpaperPlacement placement)
    {
        const uint32_t color = StoredBackgroundColor();
        const std::optional<ScreenLayout> layout = X11ScreenLayoutNow();
        const bool shown = X11SetRootBackground(
            {BackgroundRgb(color), WallpaperArea(shown_, placement), [&](QImage& part, const QPoint& origin) {
                 RenderDesktopPicture(shown_, part, origin, placement, color);
             }});
        rootSize_ = shown && layout ? layout->root : QSize();
        rootPicture_ = shown ? X11RootPicture() : 0;
        if (shown)
            WatchTheScreen();
    }

    void WatchTheScreen()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return;
        if (watch_ && watch_->Display() == qgetenv("DISPLAY"))
            return;
        if (watch_)
            watch_->deleteLater();
        // The application owns it: it goes before the event loop's parts that it uses.
        watch_ = new X11ScreenWatch([this] { ScreenChanged(); }, kLayoutSettleMs, app);
    }

    // The screen's size or its monitors changed: the wallpaper is made and drawn for them as the
    // last change made it, where the root shows it still.
    void ScreenChanged()
    {
        try {
            const std::optional<ScreenLayout> layout = X11ScreenLayoutNow();
            if (rootSize_.isEmpty() || shown_.isEmpty() || !layout || OnWayland() ||
                (layout->root == rootSize_ && layout->monitors == MonitorsOf(shown_)))
                return;
            // Another program has put its picture on the root since: it stays.
            if (X11RootPicture() != rootPicture_)
                return;
            shown_ = ComposedFor(layout->monitors);
            ShowOnRoot(Placement());
        } catch (const std::exception& e) {
            qWarning("The wallpaper was not drawn for the new screen layout: %s", e.what());
        }
    }

    // The wallpaper of each monitor, made anew where the last change can; otherwise the primary's
    // as it is on each.
    QVector<MonitorWallpaper> ComposedFor(const QVector<QRect>& monitors) const
    {
        if (compose_) {
            try {
                QVector<MonitorWallpaper> composed = compose_(monitors);
                if (MonitorsOf(composed) == monitors)
                    return composed;
            } catch (const std::exception& e) {
                qWarning("The wallpaper could not be made again: %s", e.what());
            }
        }
        return SameOnEach(shown_.first().bitmap, monitors);
    }

    // What the monitors show: kept for a change of the colour alone and of the screen's layout.
    QVector<MonitorWallpaper> shown_;
    // Makes it for other monitors; empty when the last change showed its bitmap as it is.
    WallpaperComposer compose_;
    // The root window's size when it was last drawn, and the picture it was given; empty (0)
    // when it was not.
    QSize rootSize_;
    uint32_t rootPicture_ = 0;
    QPointer<X11ScreenWatch> watch_;
};

IDesktop* gTestDesktop = nullptr;

}  // namespace

IDesktop& Desktop()
{
    static LinuxDesktop desktop;
    return gTestDesktop ? *gTestDesktop : desktop;
}

void SetDesktopForTesting(IDesktop* desktop)
{
    gTestDesktop = desktop;
}

}  // namespace platform
