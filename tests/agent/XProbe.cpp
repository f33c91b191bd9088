#include "XProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kvtest {
namespace {

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

Display* D(void* p)
{
    return static_cast<Display*>(p);
}

std::optional<unsigned long> ReadCardinal(Display* d, Window w, Atom property, Atom type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> result;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        result = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return result;
}

}  // namespace

XProbe::XProbe(const QString& display)
{
    XSetErrorHandler(IgnoreError);  // windows may go away while they are looked at
    display_ = XOpenDisplay(display.toLocal8Bit().constData());
}

XProbe::~XProbe()
{
    if (display_)
        XCloseDisplay(D(display_));
}

bool XProbe::ProcessWindowViewable(qint64 pid)
{
    if (!display_)
        return false;
    Display* d = D(display_);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < n && !found; ++i) {
        const auto owner = ReadCardinal(d, children[i], pidAtom, XA_CARDINAL);
        XWindowAttributes attributes;
        found = owner && qint64(*owner) == pid && XGetWindowAttributes(d, children[i], &attributes) &&
                attributes.map_state == IsViewable;
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<QRgb> XProbe::ScreenPixel(int x, int y)
{
    if (!display_)
        return std::nullopt;
    Display* d = D(display_);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return qRgb(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

std::optional<QRgb> XProbe::RootBackgroundPixel(int x, int y)
{
    if (!display_)
        return std::nullopt;
    Display* d = D(display_);
    const auto pixmap = ReadCardinal(d, DefaultRootWindow(d), XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP);
    if (!pixmap || *pixmap == 0)
        return std::nullopt;
    XImage* image = XGetImage(d, Pixmap(*pixmap), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const unsigned long p = XGetPixel(image, 0, 0);
    const auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int(((p >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    // A pixmap's image may carry no masks: the depth-24 layout is then 0xRRGGBB.
    const bool masks = image->red_mask && image->green_mask && image->blue_mask;
    const QRgb rgb = masks ? qRgb(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask))
                           : qRgb(int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255);
    XDestroyImage(image);
    return rgb;
}

}  // namespace kvtest
