// The Linux desktop: the X root window background, and on desktops of the GNOME family their
// background settings too. The desktop icon text colour has no counterpart and is ignored.
#include "platform/desktop/Desktop.h"

#include "platform/desktop/DesktopPicture.h"
#include "platform/desktop/GnomeBackground.h"
#include "platform/picture/PictureFiles.h"
#include "platform/system/Registry.h"
#include "platform/desktop/X11RootPixmap.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace platform {
namespace {

// The background colour is kept where Windows keeps it, as "R G B".
const QString ColorsKey = QStringLiteral("Control Panel\\Colors");
const QString BackgroundValue = QStringLiteral("Background");

bool QtOnX11()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

QRect NativeGeometry(const QScreen* screen)
{
    const QRect g = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio), qRound(g.height() * ratio));
}

// The monitors inside the root window: Qt's screens when Qt runs on X, else the whole root.
QVector<QRect> Monitors(const QSize& rootSize)
{
    QVector<QRect> monitors;
    if (QtOnX11()) {
        for (const QScreen* s : QGuiApplication::screens())
            monitors.append(NativeGeometry(s).intersected(QRect(QPoint(0, 0), rootSize)));
        monitors.removeAll(QRect());
    }
    if (monitors.isEmpty())
        monitors.append(QRect(QPoint(0, 0), rootSize));
    return monitors;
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

class X11Desktop : public IDesktop {
public:
    QSize PrimaryScreenSize() override
    {
        if (QtOnX11() && QGuiApplication::primaryScreen())
            return NativeGeometry(QGuiApplication::primaryScreen()).size();
        if (const auto root = X11RootWindowSize())
            return *root;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
            return NativeGeometry(QGuiApplication::primaryScreen()).size();
        return QSize(1920, 1080);  // no screen to ask
    }

    void SetDeskWallpaper(const QImage& bitmap) override
    {
        const QString path = RegistryText(WallpaperValue);
        const WallpaperPlacement placement =
            PlacementOf(RegistryText(TileWallpaperValue), RegistryText(WallpaperStyleValue));
        const uint32_t color = StoredBackgroundColor();
        QImage wallpaper = bitmap;
        if (wallpaper.isNull() && !path.isEmpty()) {
            try {
                wallpaper = ReadBmp(path);
            } catch (const PictureError& e) {
                qWarning("wallpaper not shown: %s", e.what());
            }
        }
        X11SetRootBackground([&](QImage& screen) {
            RenderDesktopPicture(wallpaper, screen, Monitors(screen.size()), placement, color);
        });
        if (!path.isEmpty())
            ApplyGnomeBackground(path, placement, color);
    }

    void SetBackgroundColor(uint32_t colorref) override
    {
        colorref &= 0xFFFFFF;
        if (Registry::ValueExists(ColorsKey, BackgroundValue) && StoredBackgroundColor() == colorref)
            return;  // the desktop shows it already
        Registry::WriteString(
            ColorsKey, BackgroundValue,
            QStringLiteral("%1 %2 %3").arg(colorref & 0xFF).arg((colorref >> 8) & 0xFF).arg((colorref >> 16) & 0xFF));
        SetDeskWallpaper(QImage());
    }

    void SetIconTextColor(uint32_t) override {}
};

IDesktop* gTestDesktop = nullptr;

}  // namespace

IDesktop& Desktop()
{
    static X11Desktop x11;
    return gTestDesktop ? *gTestDesktop : x11;
}

void SetDesktopForTesting(IDesktop* desktop)
{
    gTestDesktop = desktop;
}

}  // namespace platform
