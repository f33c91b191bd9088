/*
 * Finds which desktop the session runs and whether it runs on Wayland. DesktopFamilyOf reads an
 * XDG_CURRENT_DESKTOP list, and SessionDesktopFamily falls back to shell names owned on the
 * session bus when that list names no family.
 */
#include "platform/desktop/DesktopSession.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QStringList>

namespace platform {

DesktopFamily DesktopFamilyOf(const QString& xdgCurrentDesktop)
{
    DesktopFamily family = DesktopFamily::Other;
    // A specific family anywhere in the list returns at once and wins over GNOME-like names seen
    // earlier: "GNOME:xfce" gives Xfce, "Budgie:GNOME" gives Gnome, and an empty value gives
    // Other.
    for (const QString& name : xdgCurrentDesktop.split(':', Qt::SkipEmptyParts)) {
        // Case and surrounding spaces are ignored, so "X-Cinnamon" matches.
        const QString n = name.trimmed().toLower();
        if (n == "x-cinnamon" || n == "cinnamon")
            return DesktopFamily::Cinnamon;
        if (n == "mate")
            return DesktopFamily::Mate;
        if (n == "xfce")
            return DesktopFamily::Xfce;
        if (n == "kde")
            return DesktopFamily::Kde;
        if (n == "lxqt")
            return DesktopFamily::Lxqt;
        if (n == "lxde")
            return DesktopFamily::Lxde;
        // "ubuntu:GNOME", "Budgie:GNOME": the more specific name comes first and maps the same.
        if (n == "gnome" || n == "gnome-classic" || n == "gnome-flashback" || n == "unity" || n == "budgie" ||
            n == "pantheon" || n == "ubuntu")
            family = DesktopFamily::Gnome;
    }
    return family;
}

DesktopFamily SessionDesktopFamily(const QDBusConnection& bus)
{
    const DesktopFamily named = DesktopFamilyOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    // The bus is asked only when the environment names no family; without a connected bus the
    // answer stays Other.
    if (named != DesktopFamily::Other || !bus.isConnected() || !bus.interface())
        return named;
    const QDBusConnectionInterface* names = bus.interface();
    // Plasma is checked first, so a bus where both shells own names gives Kde.
    if (names->isServiceRegistered(QStringLiteral("org.kde.plasmashell")))
        return DesktopFamily::Kde;
    if (names->isServiceRegistered(QStringLiteral("org.xfce.xfdesktop")))
        return DesktopFamily::Xfce;
    return DesktopFamily::Other;
}

bool OnWayland()
{
    // A WAYLAND_DISPLAY that is set but empty counts as X.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace platform
