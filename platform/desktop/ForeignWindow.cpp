/*
 * Answers whether an X window of another program exists and is shown, and copies a QImage into it,
 * each call on an X11Connection opened for that call alone. Attributes is the shared probe: it
 * clears the connection's recorded error before XGetWindowAttributes, so that only an error raised
 * by this request counts against the window. DrawOnForeignWindow converts the image into an XImage
 * in the window's own pixel layout and builds a one-bit clip mask from the alpha channel. It then
 * puts the image through a GC clipped by that mask and syncs to learn whether the server refused
 * the drawing.
 */
#include "platform/desktop/ForeignWindow.h"

#include "platform/desktop/X11Connection.h"

#include <X11/Xutil.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

bool Attributes(X11Connection& x, WId window, XWindowAttributes& attr)
{
    // Zero is never a window id, so it is refused without a round trip to the server.
    if (window == 0)
        return false;
    x.ClearError();
    return XGetWindowAttributes(x.get(), Window(window), &attr) && !x.LastError();
}

// The bits of a pixel value for one colour channel of 8 bits, by the visual's mask.
unsigned long Channel(unsigned v, unsigned long mask)
{
    // A visual without this channel gives no bits; without this return the shift search below
    // would never end.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    int bits = 0;
    while ((mask >> (shift + bits)) & 1) ++bits;
    // For a 5-bit red mask 0xF800, shift is 11 and bits is 5, so v = 200 becomes 200 >> 3 = 25,
    // placed as 25 << 11; a 10-bit channel widens instead, 200 << 2 = 800.
    const unsigned long scaled = bits >= 8 ? (unsigned long)v << (bits - 8) : v >> (8 - bits);
    return (scaled << shift) & mask;
}

void SetWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

}  // namespace

// Viewable needs the window and all its ancestors mapped; any other map state reads as Hidden.
ForeignWindowState QueryForeignWindow(WId window)
{
    X11Connection x;
    if (!x)
        return ForeignWindowState::NoDisplay;
    XWindowAttributes attr{};
    if (!Attributes(x, window, attr))
        return ForeignWindowState::NoWindow;
    return attr.map_state == IsViewable ? ForeignWindowState::Viewable : ForeignWindowState::Hidden;
}

bool DrawOnForeignWindow(WId window, const QImage& image, QString* why)
{
    X11Connection x;
    if (!x) {
        SetWhy(why, QStringLiteral("Cannot open the X display"));
        return false;
    }
    XWindowAttributes attr{};
    if (!Attributes(x, window, attr)) {
        SetWhy(why, QStringLiteral("There is no window %1").arg(window));
        return false;
    }
    Visual* visual = attr.visual;
    // Only visuals whose pixels are built from channel masks suit Channel, so palette visuals and
    // depths under 15 are refused.
    if (!visual || (visual->c_class != TrueColor && visual->c_class != DirectColor) || attr.depth < 15) {
        SetWhy(why, QStringLiteral("The window's visual is not a true-colour one"));
        return false;
    }
    // Only the overlap of image and window is drawn: a 640x480 image on a 320x200 window copies
    // its top-left 320x200.
    const int w = std::min(image.width(), attr.width), h = std::min(image.height(), attr.height);
    // An empty image or window leaves nothing to draw, which still counts as success.
    if (w <= 0 || h <= 0)
        return true;
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    Display* d = x.get();

    // The picture in the window's pixel format, and a mask of the pixels to draw.
    XImage* ximage =
        XCreateImage(d, visual, unsigned(attr.depth), ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
    if (!ximage) {
        SetWhy(why, QStringLiteral("Out of memory"));
        return false;
    }
    // XCreateImage was given no data, so the buffer is allocated here from the stride it chose;
    // zero-filled, it holds black wherever the mask leaves pixels out.
    ximage->data = static_cast<char*>(std::calloc(size_t(ximage->bytes_per_line) * size_t(h), 1));
    // Bitmap rows are padded to whole bytes, lowest bit first, so a width of 10 needs 2 bytes per
    // row.
    const int maskStride = (w + 7) / 8;
    std::vector<char> mask(size_t(maskStride) * size_t(h), 0);
    for (int yy = 0; yy < h; ++yy) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(yy));
        for (int xx = 0; xx < w; ++xx) {
            const QRgb c = line[xx];
            // A pixel under half opacity keeps a zero mask bit, so the window's own pixel stays
            // there.
            if (qAlpha(c) < 128)
                continue;
            mask[size_t(yy * maskStride + xx / 8)] |= char(1 << (xx % 8));
            XPutPixel(ximage, xx, yy,
                      Channel(unsigned(qRed(c)), visual->red_mask) | Channel(unsigned(qGreen(c)), visual->green_mask) |
                          Channel(unsigned(qBlue(c)), visual->blue_mask));
        }
    }
    // The mask becomes a depth-1 pixmap that, as the GC's clip, lets only set bits be written.
    const Pixmap clip = XCreateBitmapFromData(d, Window(window), mask.data(), unsigned(w), unsigned(h));
    GC gc = XCreateGC(d, Window(window), 0, nullptr);
    XSetClipMask(d, gc, clip);
    // Errors are cleared just before the put, so that the result of Sync reflects the drawing
    // requests alone.
    x.ClearError();
    XPutImage(d, Window(window), gc, ximage, 0, 0, 0, 0, unsigned(w), unsigned(h));
    const bool ok = x.Sync();
    // The GC, clip pixmap and image are freed whether or not the drawing succeeded.
    XFreeGC(d, gc);
    XFreePixmap(d, clip);
    XDestroyImage(ximage);  // frees the data too
    if (!ok)
        SetWhy(why, QStringLiteral("The window %1 could not be drawn on").arg(window));
    return ok;
}

}  // namespace platform
