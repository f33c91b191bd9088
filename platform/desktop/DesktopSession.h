#pragma once
// Which desktop the session runs: it decides how the wallpaper reaches the screen.
#include "platform/desktop/SessionBus.h"

#include <QDBusConnection>
#include <QString>

namespace platform {

enum class DesktopFamily {
    Other,     // the X root window alone
    Gnome,     // GNOME, Ubuntu, Unity, Budgie, Pantheon: org.gnome.desktop.background
    Cinnamon,  // org.cinnamon.desktop.background
    Mate,      // org.mate.background
    Xfce,      // xfdesktop, through xfconf
    Kde,       // Plasma, through its shell's scripting
    Lxqt,      // pcmanfm-qt
    Lxde,      // pcmanfm
};

// The family named by an XDG_CURRENT_DESKTOP value (a colon-separated list).
DesktopFamily DesktopFamilyOf(const QString& xdgCurrentDesktop);

// The family of this session: from XDG_CURRENT_DESKTOP, and when that names none, from the
// desktop shells that own their names on the session bus.
DesktopFamily SessionDesktopFamily(const QDBusConnection& bus);

// Whether the session runs on Wayland, where the X root window is not what the user sees.
bool OnWayland();

}  // namespace platform
