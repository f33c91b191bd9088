/*
 * Stands in for the platform desktop: the constructor installs it with SetDesktopForTesting and
 * the destructor sets that back to none. Each wallpaper and colour request adds a line to calls,
 * with colours as six hex digits. SetDeskWallpaper also keeps its bitmap, per-monitor list and
 * composer for the test to look at.
 */
#pragma once
// A desktop for tests: remembers what it was asked to do, in order.
#include "platform/desktop/Desktop.h"

#include <QImage>
#include <QSize>
#include <QStringList>
#include <functional>

namespace kvtest {

class FakeDesktop : public platform::IDesktop {
public:
    explicit FakeDesktop(QSize screen = QSize(1024, 768)) : screen(screen) { platform::SetDesktopForTesting(this); }
    ~FakeDesktop() override { platform::SetDesktopForTesting(nullptr); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    QSize PrimaryScreenSize() override { return screen; }
    QVector<QRect> Monitors() override
    {
        return monitors.isEmpty() ? QVector<QRect>{QRect(QPoint(0, 0), screen)} : monitors;
    }
    void SetDeskWallpaper(const QImage& bitmap, const QVector<platform::MonitorWallpaper>& perMonitor,
                          std::optional<uint32_t> backgroundColor, const platform::WallpaperComposer& compose) override
    {
        // A colour 0x336699 is noted as "SetDeskWallpaper over 336699"; padding to six hex digits
        // with zeros turns 0xff into 0000ff.
        calls << (backgroundColor
                      ? QStringLiteral("SetDeskWallpaper over %1").arg(*backgroundColor, 6, 16, QLatin1Char('0'))
                      : QStringLiteral("SetDeskWallpaper"));
        handed = bitmap;
        handedPerMonitor = perMonitor;
        handedComposer = compose;
        // The hook runs after the arguments are kept, so it can already read this call's bitmap
        // and per-monitor list.
        if (onSetDeskWallpaper)
            onSetDeskWallpaper();
    }
    void SetBackgroundColor(uint32_t colorref) override
    {
        calls << QStringLiteral("SetBackgroundColor %1").arg(colorref, 6, 16, QLatin1Char('0'));
    }
    void SetIconTextColor(uint32_t colorref) override
    {
        calls << QStringLiteral("SetIconTextColor %1").arg(colorref, 6, 16, QLatin1Char('0'));
    }
    void ShowStoredWallpaper() override { calls << QStringLiteral("ShowStoredWallpaper"); }

    QSize screen;
    QVector<QRect> monitors;  // when empty, one monitor of the screen's size
    QStringList calls;
    QImage handed;  // the bitmap the last SetDeskWallpaper was given
    QVector<platform::MonitorWallpaper> handedPerMonitor;
    // Kept as given; nothing here calls it.
    platform::WallpaperComposer handedComposer;
    std::function<void()> onSetDeskWallpaper;  // run at each SetDeskWallpaper, after it is noted
};

}  // namespace kvtest
