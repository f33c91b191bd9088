#pragma once
// The monitors of the X screen as RandR reports them (RandR 1.5 monitors, which also covers
// monitors a user split one output into with `xrandr --setmonitor`).
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <optional>

namespace platform {

struct X11Monitor {
    QString name;    // RandR's name for it, usually the output's ("HDMI-1")
    QRect geometry;  // in root window pixels
};

struct X11ScreenLayout {
    QSize root;                    // the default screen's root window
    QVector<X11Monitor> monitors;  // the primary first; empty without RandR 1.5
};

// The layout of the display DISPLAY names, or nothing without one. Monitors are clipped to the
// root window; those wholly outside it are left out.
std::optional<X11ScreenLayout> X11Layout();

}  // namespace platform
