/*
 * Builds the xfconf property list that puts a bitmap, and optionally one solid colour, on every
 * Xfce backdrop workspace, then writes that list over D-Bus. XfceBackdropProperties has no side
 * effects. WorkspacesIn picks the workspace folders out of the existing property names; when there
 * are none, workspace0 of each given monitor is used instead. Each folder then gets last-image
 * (through BitmapFor), image-style (through StyleOf) and, when a colour is given, the output of
 * ColourProperties. ApplyXfceBackground first reads the current names with GetAllProperties and
 * passes them in, then sets the properties one call at a time and carries on past any refusal.
 */
#include "platform/desktop/XfceBackground.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QSet>

namespace platform {
namespace {

const QString kChannel = QStringLiteral("xfce4-desktop");
// Applies to every call on the xfconf interface below; it is set once on the QDBusInterface.
constexpr int kCallTimeoutMs = 3000;

// xfdesktop's image styles.
int StyleOf(WallpaperPlacement placement)
{
    // Centre, and any value not listed here, falls through to style 1.
    switch (placement) {
        case WallpaperPlacement::Tile:
            return 2;
        case WallpaperPlacement::Stretch:
            return 3;
        case WallpaperPlacement::Centre:
            break;
    }
    return 1;
}

struct Workspace {
    QString folder;   // "/backdrop/screen0/monitorX/workspace0"
    QString monitor;  // "X"
};

// The workspace folders that the names hold.
QList<Workspace> WorkspacesIn(const QStringList& existing)
{
    // Capture 1 is the workspace folder without its trailing slash and capture 2 is the monitor
    // name. For example, "/backdrop/screen0/monitorDP-1/workspace2/last-image" gives folder
    // "/backdrop/screen0/monitorDP-1/workspace2" and monitor "DP-1". A name ending at the
    // workspace itself, with no property below it, does not match.
    static const QRegularExpression workspace(QStringLiteral("^(/backdrop/screen0/monitor([^/]+)/workspace\\d+)/"));
    QList<Workspace> found;
    QSet<QString> seen;
    for (const QString& name : existing) {
        const QRegularExpressionMatch m = workspace.match(name);
        // Many properties share one folder; the set keeps each folder once, in the order it is
        // first seen.
        if (m.hasMatch() && !seen.contains(m.captured(1))) {
            seen.insert(m.captured(1));
            found.append({m.captured(1), m.captured(2)});
        }
    }
    return found;
}

// The first monitor with this name and a non-empty path wins. Otherwise the common bitmap is used,
// which is also what a monitor given with an empty path gets.
QString BitmapFor(const QString& monitor, const QList<XfceMonitor>& monitors, const QString& common)
{
    for (const XfceMonitor& m : monitors)
        if (m.name == monitor && !m.bitmapPath.isEmpty())
            return m.bitmapPath;
    return common;
}

// The properties of a workspace's colour: one solid colour, in "rgba1" and, with older16, also in
// "color1" (16 bits a channel), where an older xfdesktop keeps it.
QList<XfconfProperty> ColourProperties(const QString& workspace, uint32_t colorref, bool older16)
{
    // colorref holds red in its low byte. For example, 0x00FF8000 gives r=0, g=128 and b=255.
    const int r = int(colorref & 0xFF), g = int((colorref >> 8) & 0xFF), b = int((colorref >> 16) & 0xFF);
    QList<XfconfProperty> properties{{workspace + "/color-style", 0},
                                     {workspace + "/rgba1", QVariantList{r / 255.0, g / 255.0, b / 255.0, 1.0}}};
    // Multiplying by 257 maps 0..255 onto 0..65535 exactly (255*257 = 65535), so 128 becomes
    // 32896; alpha is full.
    if (older16)
        properties.append({workspace + "/color1",
                           QVariantList{QVariant::fromValue(ushort(r * 257)), QVariant::fromValue(ushort(g * 257)),
                                        QVariant::fromValue(ushort(b * 257)), QVariant::fromValue(ushort(0xFFFF))}});
    return properties;
}

}  // namespace

QList<XfconfProperty> XfceBackdropProperties(const QStringList& existing, const QList<XfceMonitor>& monitors,
                                             const QString& bitmapPath, WallpaperPlacement placement,
                                             std::optional<uint32_t> colorref)
{
    QList<Workspace> workspaces = WorkspacesIn(existing);
    // There is nothing to match, as in a channel with no backdrop yet: fall back to workspace0 of
    // each given monitor, or to monitor0 when no monitor is given.
    if (workspaces.isEmpty()) {
        for (const XfceMonitor& m : monitors)
            workspaces.append(Workspace{"/backdrop/screen0/monitor" + m.name + "/workspace0", m.name});
        if (workspaces.isEmpty())
            workspaces.append(Workspace{"/backdrop/screen0/monitor0/workspace0", "0"});
    }
    QList<XfconfProperty> properties;
    for (const Workspace& workspace : workspaces) {
        const QString& w = workspace.folder;
        properties.append({w + "/last-image", BitmapFor(workspace.monitor, monitors, bitmapPath)});
        properties.append({w + "/image-style", StyleOf(placement)});
        // color1 is written only to workspaces that already have it, checked for each workspace
        // against the existing names.
        if (colorref)
            properties.append(ColourProperties(w, *colorref, existing.contains(w + "/color1")));
    }
    return properties;
}

bool ApplyXfceBackground(const QDBusConnection& bus, const QList<XfceMonitor>& monitors, const QString& bitmapPath,
                         WallpaperPlacement placement, std::optional<uint32_t> colorref)
{
    QDBusInterface xfconf(QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
                          QStringLiteral("org.xfce.Xfconf"), bus);
    xfconf.setTimeout(kCallTimeoutMs);
    const QDBusReply<QVariantMap> all =
        xfconf.call(QStringLiteral("GetAllProperties"), kChannel, QStringLiteral("/backdrop"));
    // A channel with nothing under the base is xfconf's own error; it is then filled anew.
    if (!all.isValid() && !all.error().name().startsWith(QLatin1String("org.xfce.Xfconf.Error"))) {
        qWarning("xfconf did not answer: %s", qPrintable(all.error().message()));
        return false;
    }
    // After an xfconf error the list is empty, so XfceBackdropProperties falls back to the given
    // monitors.
    const QStringList existing = all.isValid() ? all.value().keys() : QStringList();
    bool ok = true;
    for (const XfconfProperty& p : XfceBackdropProperties(existing, monitors, bitmapPath, placement, colorref)) {
        const QDBusMessage reply =
            xfconf.call(QStringLiteral("SetProperty"), kChannel, p.name, QVariant::fromValue(QDBusVariant(p.value)));
        // A refusal is logged and remembered, but the remaining properties are still set, so the
        // result can be partial.
        if (reply.type() == QDBusMessage::ErrorMessage) {
            qWarning("xfconf refused %s: %s", qPrintable(p.name), qPrintable(reply.errorMessage()));
            ok = false;
        }
    }
    return ok;
}

}  // namespace platform
