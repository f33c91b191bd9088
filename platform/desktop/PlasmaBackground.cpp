#include "platform/desktop/PlasmaBackground.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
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

QString PlasmaWallpaperScript(const QString& bitmapPath, const QVector<MonitorFile>& monitors,
                              WallpaperPlacement placement, std::optional<uint32_t> colorref)
{
    auto url = [](const QString& path) { return ScriptString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)); };
    QStringList own;
    for (const MonitorFile& m : monitors)
        own << QStringLiteral("[%1, %2, %3, %4, %5]")
                   .arg(QString::number(m.monitor.x()), QString::number(m.monitor.y()),
                        QString::number(m.monitor.width()), QString::number(m.monitor.height()), url(m.path));
    return QStringLiteral(
               "var own = [%1];\n"
               "var all = desktops();\n"
               "for (var i = 0; i < all.length; i++) {\n"
               "    var d = all[i];\n"
               "    var image = %2;\n"
               "    var g = d.screen >= 0 ? screenGeometry(d.screen) : null;\n"
               "    for (var j = 0; g && j < own.length; j++)\n"
               "        if (g.x == own[j][0] && g.y == own[j][1] && g.width == own[j][2] && g.height == own[j][3])\n"
               "            image = own[j][4];\n"
               "    d.wallpaperPlugin = \"org.kde.image\";\n"
               "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
               "    d.writeConfig(\"Image\", image);\n"
               "    d.writeConfig(\"FillMode\", %3);\n"
               "%4"
               "}\n")
        // In one pass: a file URL holds "%20" and the like, which a later pass would fill in.
        .arg(own.join(QStringLiteral(", ")), url(bitmapPath), QString::number(FillModeOf(placement)),
             colorref ? "    d.writeConfig(\"Color\", " + ScriptString(HtmlColor(*colorref)) + ");\n" : QString());
}

bool ApplyPlasmaBackground(const QDBusConnection& bus, const QString& bitmapPath, const QVector<MonitorFile>& monitors,
                           WallpaperPlacement placement, std::optional<uint32_t> colorref)
{
    QDBusInterface shell(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                         QStringLiteral("org.kde.PlasmaShell"), bus);
    shell.setTimeout(kCallTimeoutMs);
    const QDBusReply<QString> reply =
        shell.call(QStringLiteral("evaluateScript"), PlasmaWallpaperScript(bitmapPath, monitors, placement, colorref));
    if (!reply.isValid()) {
        qWarning("Plasma did not take the wallpaper: %s", qPrintable(reply.error().message()));
        return false;
    }
    return true;
}

}  // namespace platform
