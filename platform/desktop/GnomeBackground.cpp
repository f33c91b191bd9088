#include "platform/desktop/GnomeBackground.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {
namespace {

// A GVariant string literal, so that gsettings never reads the text as another type.
QString Quoted(QString text)
{
    text.replace('\\', "\\\\");
    text.replace('\'', "\\'");
    return "'" + text + "'";
}

QString OptionOf(WallpaperPlacement placement)
{
    switch (placement) {
        case WallpaperPlacement::Tile:
            return "wallpaper";
        case WallpaperPlacement::Stretch:
            return "stretched";
        case WallpaperPlacement::Centre:
            break;
    }
    return "centered";
}

QString HtmlColor(uint32_t colorref)
{
    return QStringLiteral("#%1%2%3")
        .arg(colorref & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colorref >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colorref >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

}  // namespace

DesktopFamily DesktopFamilyOf(const QString& xdgCurrentDesktop)
{
    DesktopFamily family = DesktopFamily::Other;
    for (const QString& name : xdgCurrentDesktop.split(':', Qt::SkipEmptyParts)) {
        const QString n = name.trimmed().toLower();
        if (n == "x-cinnamon" || n == "cinnamon")
            return DesktopFamily::Cinnamon;
        if (n == "mate")
            return DesktopFamily::Mate;
        if (n == "gnome" || n == "gnome-classic" || n == "gnome-flashback" || n == "unity" || n == "budgie" ||
            n == "pantheon" || n == "ubuntu")
            family = DesktopFamily::Gnome;
    }
    return family;
}

QList<QStringList> GnomeBackgroundCommands(DesktopFamily family, const QString& bitmapPath,
                                           WallpaperPlacement placement, uint32_t colorref)
{
    QString schema;
    QStringList pictureKeys;
    QString picture = QUrl::fromLocalFile(bitmapPath).toString(QUrl::FullyEncoded);
    switch (family) {
        case DesktopFamily::Other:
            return {};
        case DesktopFamily::Gnome:
            schema = "org.gnome.desktop.background";
            pictureKeys = QStringList{"picture-uri", "picture-uri-dark"};
            break;
        case DesktopFamily::Cinnamon:
            schema = "org.cinnamon.desktop.background";
            pictureKeys = QStringList{"picture-uri"};
            break;
        case DesktopFamily::Mate:
            schema = "org.mate.background";
            pictureKeys = QStringList{"picture-filename"};
            picture = bitmapPath;
            break;
    }
    QList<QStringList> commands;
    for (const QString& key : pictureKeys) commands.append({"set", schema, key, Quoted(picture)});
    commands.append({"set", schema, "picture-options", Quoted(OptionOf(placement))});
    commands.append({"set", schema, "primary-color", Quoted(HtmlColor(colorref))});
    commands.append({"set", schema, "color-shading-type", Quoted("solid")});
    return commands;
}

void ApplyGnomeBackground(const QString& bitmapPath, WallpaperPlacement placement, uint32_t colorref)
{
    const DesktopFamily family = DesktopFamilyOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (family == DesktopFamily::Other)
        return;
    const QString gsettings = QStandardPaths::findExecutable("gsettings");
    if (gsettings.isEmpty())
        return;
    for (const QStringList& args : GnomeBackgroundCommands(family, bitmapPath, placement, colorref)) {
        QProcess p;
        p.start(gsettings, args);
        // "picture-uri-dark" is missing before GNOME 42: a failure is only logged.
        if (!p.waitForFinished(5000) || p.exitCode() != 0)
            qWarning("gsettings %s failed", qPrintable(args.join(' ')));
    }
}

}  // namespace platform
