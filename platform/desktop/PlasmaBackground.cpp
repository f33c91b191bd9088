#include "platform/desktop/PlasmaBackground.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace platform {
namespace {

constexpr int kCallTimeoutMs = 5000;

// The fill modes of Qt Quick's Image that Plasma's image wallpaper takes.
int FillModeOf(WallpaperPlacement placement)
{
    switch (placement) {
        case WallpaperPlacement::Tile:
            return 3;  // Image.Tile
        case WallpaperPlacement::Stretch:
            return 0;  // Image.Stretch
        case WallpaperPlacement::Centre:
            break;
    }
    return 6;  // Image.Pad: the image's own size, centred
}

// A JavaScript string literal for any text: JSON's quoting, which the script language reads.
QString ScriptString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

QString PlasmaWallpaperScript(const QString& bitmapPath, WallpaperPlacement placement, uint32_t colorref)
{
    const QString color = QStringLiteral("#%1%2%3")
                              .arg(colorref & 0xFF, 2, 16, QLatin1Char('0'))
                              .arg((colorref >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                              .arg((colorref >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
    return QStringLiteral(
               "var all = desktops();\n"
               "for (var i = 0; i < all.length; i++) {\n"
               "    var d = all[i];\n"
               "    d.wallpaperPlugin = \"org.kde.image\";\n"
               "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
               "    d.writeConfig(\"Image\", %1);\n"
               "    d.writeConfig(\"FillMode\", %2);\n"
               "    d.writeConfig(\"Color\", %3);\n"
               "}\n")
        // In one pass: a file URL holds "%20" and the like, which a later pass would fill in.
        .arg(ScriptString(QUrl::fromLocalFile(bitmapPath).toString(QUrl::FullyEncoded)),
             QString::number(FillModeOf(placement)), ScriptString(color));
}

bool ApplyPlasmaBackground(const QDBusConnection& bus, const QString& bitmapPath, WallpaperPlacement placement,
                           uint32_t colorref)
{
    QDBusInterface shell(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                         QStringLiteral("org.kde.PlasmaShell"), bus);
    shell.setTimeout(kCallTimeoutMs);
    const QDBusReply<QString> reply =
        shell.call(QStringLiteral("evaluateScript"), PlasmaWallpaperScript(bitmapPath, placement, colorref));
    if (!reply.isValid()) {
        qWarning("Plasma did not take the wallpaper: %s", qPrintable(reply.error().message()));
        return false;
    }
    return true;
}

}  // namespace platform
