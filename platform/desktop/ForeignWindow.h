#pragma once
// Drawing into a window of another program (the host of a screen-saver preview), given by
// its X window id. Every call uses a connection of its own; a bad id is an answer, never a
// fatal X error.
#include <QtGui/qwindowdefs.h>
#include <QImage>
#include <QString>

namespace platform {

enum class ForeignWindowState {
    NoDisplay,  // $DISPLAY cannot be opened
    NoWindow,   // no window has that id
    Hidden,     // the window or one of its ancestors is not mapped
    Viewable,
};

ForeignWindowState QueryForeignWindow(WId window);

// Draws the image at the top left of the window: pixels at least half opaque replace the
// window's, the others leave it as it is; what lies beyond the window is cut off. False,
// with the reason in why, when nothing could be drawn.
bool DrawOnForeignWindow(WId window, const QImage& image, QString* why = nullptr);

}  // namespace platform
