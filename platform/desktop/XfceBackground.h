#pragma once
// Xfce's desktop (xfdesktop) draws the backdrop that xfconf's channel "xfce4-desktop" describes,
// one set of properties per monitor and workspace: /backdrop/screen0/monitor<name>/workspace<n>/.
#include "platform/desktop/DesktopPicture.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace platform {

struct XfconfProperty {
    QString name;
    QVariant value;  // QString, int, or a QVariantList (xfconf's arrays)
};

// A monitor by its name ("DP-1"), and the bitmap made for it; an empty path for the common one.
struct XfceMonitor {
    QString name;
    QString bitmapPath;
};

// The properties that show the bitmap, placed as given, over the colour (0x00BBGGRR) in every
// monitor's workspace that the existing property names hold; when they hold none, in the first
// workspace of each monitor given ("monitor0" without any). A monitor given with a bitmap of its
// own shows that one. A colour given goes into "rgba1", and into "color1" where an older
// xfdesktop keeps it; without one the workspaces keep their own colours.
QList<XfconfProperty> XfceBackdropProperties(const QStringList& existing, const QList<XfceMonitor>& monitors,
                                             const QString& bitmapPath, WallpaperPlacement placement,
                                             std::optional<uint32_t> colorref);

// Sets them through the xfconf daemon on the bus; false when it did not answer or refused one.
bool ApplyXfceBackground(const QDBusConnection& bus, const QList<XfceMonitor>& monitors, const QString& bitmapPath,
                         WallpaperPlacement placement, std::optional<uint32_t> colorref);

}  // namespace platform
