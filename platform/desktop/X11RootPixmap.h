#pragma once
// The X root window background, set the way X wallpaper setters do: a pixmap made on a
// connection of its own that is kept after the connection closes (RetainPermanent), named by
// the root properties _XROOTPMAP_ID and ESETROOT_PMAP_ID so that compositors and terminals find
// it. The previous pixmap is freed when both properties name it (it was then made the same
// way). X errors are counted, never fatal.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// Opens the display, has render draw the picture of the root window into an image of its size
// (QImage::Format_RGB32) and makes it the root background. False without an X display, on a
// screen that is not true colour, or when X reported an error.
// The picture goes the quickest way the server allows unless transfer asks for another.
enum class PictureTransfer {
    Best,           // a memory file shared with the server, else a System V segment, else the connection
    SharedSegment,  // a System V shared memory segment, else the connection
    Connection,     // through the connection
};
bool X11SetRootBackground(const std::function<void(QImage& screen)>& render,
                          PictureTransfer transfer = PictureTransfer::Best);

// A root background that is one colour but for a part of the screen: the server fills the
// screen and only the part is drawn here and sent, which saves the memory and the copying of
// the rest.
struct RootPicture {
    QRgb background = 0;  // the colour outside area
    QRect area;           // in screen pixels, cut to the screen; when empty, the screen is all colour
    // Draws area into part (QImage::Format_RGB32, area's size); origin is area's top left corner.
    std::function<void(QImage& part, const QPoint& origin)> render;
};
bool X11SetRootBackground(const RootPicture& picture, PictureTransfer transfer = PictureTransfer::Best);

// The picture a program has put on the root window ($DISPLAY's): the pixmap its _XROOTPMAP_ID
// names; 0 when none.
uint32_t X11RootPicture();

}  // namespace platform
