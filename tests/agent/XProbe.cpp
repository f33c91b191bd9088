/*
 * Reads the state of an X display through Xlib for tests. It finds the windows a process owns by
 * their _NET_WM_PID, optionally narrowed by WM_WINDOW_ROLE, and reports whether they are mapped,
 * viewable, iconic or carry a _NET_WM_STATE atom, along with their titles and rectangles. It also
 * reads pixels of the screen and of the root background pixmap, changes the screen saver timeout,
 * tests selection owners and finds a tray icon's centre. The display is held as a void pointer
 * that D casts back. Most window queries go through ProcessWindows.
 */
#include "XProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kvtest {
namespace {

// Returning 0 lets Xlib carry on after an error, such as a window destroyed during a query,
// instead of the default handler ending the process.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

Display* D(void* p)
{
    return static_cast<Display*>(p);
}

// Asks for one item of a 32-bit-format property, which Xlib hands back as an array of long, so it
// is read as unsigned long. A missing property, another type or another format gives an empty
// result, and data is freed on every path.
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
    // The handler is set for the whole process, not just this display.
    XSetErrorHandler(IgnoreError);  // windows may go away while they are looked at
    // display_ stays null when the display cannot be opened. The guarded methods then return empty
    // results.
    display_ = XOpenDisplay(display.toLocal8Bit().constData());
}

XProbe::~XProbe()
{
    if (display_)
        XCloseDisplay(D(display_));
}

// IsViewable means the window is mapped and so are all of its ancestors. A window mapped inside an
// unmapped frame does not count.
bool XProbe::ProcessWindowViewable(qint64 pid, const QString& role)
{
    for (unsigned long w : ProcessWindows(pid, role)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(D(display_), Window(w), &attributes) && attributes.map_state == IsViewable)
            return true;
    }
    return false;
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
    // Takes the pixel as 0xRRGGBB. For example, 0xFF8000 gives red 255, green 128 and blue 0.
    return qRgb(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

std::optional<QRgb> XProbe::RootBackgroundPixel(int x, int y)
{
    if (!display_)
        return std::nullopt;
    Display* d = D(display_);
    // The root background pixmap's id is read from _XROOTPMAP_ID. If the property is missing or
    // holds 0, there is no background to read.
    const auto pixmap = ReadCardinal(d, DefaultRootWindow(d), XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP);
    if (!pixmap || *pixmap == 0)
        return std::nullopt;
    XImage* image = XGetImage(d, Pixmap(*pixmap), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const unsigned long p = XGetPixel(image, 0, 0);
    // Shifts the mask down to its lowest set bit, takes those bits of p and scales them to 0–255.
    // For a red mask of 0xF800, the shift is 11 and the mask becomes 0x1F, so a value of 16 gives
    // 16 * 255 / 31 = 131, and 31 gives 255.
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

int XProbe::ScreenSaverTimeout()
{
    // Returns -1 when there is no display; otherwise it returns the server's timeout in seconds.
    int timeout = -1, interval = 0, blanking = 0, exposures = 0;
    if (display_)
        XGetScreenSaver(D(display_), &timeout, &interval, &blanking, &exposures);
    return timeout;
}

void XProbe::SetScreenSaverTimeout(int seconds)
{
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    Display* d = D(display_);
    // Reads the other three settings back and writes them again, so only the timeout changes.
    // XSync waits until the server has applied it.
    XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
    XSetScreenSaver(d, seconds, interval, blanking, exposures);
    XSync(d, False);
}

unsigned long XProbe::CreateDesktopWindow()
{
    Display* d = D(display_);
    // A 100 by 100 window at the root's origin, typed as a desktop window through
    // _NET_WM_WINDOW_TYPE. It is mapped and synced before its id is returned, and it is not
    // destroyed here.
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

bool XProbe::IsMapped(unsigned long window)
{
    XWindowAttributes attributes{};
    // Any state but IsUnmapped counts, so a mapped window with an unmapped ancestor (IsUnviewable)
    // is still mapped. The result is false when there is no display or the attributes cannot be
    // read.
    return display_ && XGetWindowAttributes(D(display_), Window(window), &attributes) &&
           attributes.map_state != IsUnmapped;
}

QString XProbe::Role(unsigned long window)
{
    Display* d = D(display_);
    XTextProperty text{};
    if (!XGetTextProperty(d, Window(window), &text, XInternAtom(d, "WM_WINDOW_ROLE", False)) || !text.value)
        return QString();
    // Uses nitems bytes of the property as Latin-1. A window without a role gives an empty string.
    const QString role = QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems));
    XFree(text.value);
    return role;
}

// The title the window manager shows (_NET_WM_NAME).
static QString TitleOf(Display* d, unsigned long window)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    // Asks for up to 1024 32-bit units of UTF8_STRING and accepts only 8-bit data, in which count
    // is the number of bytes.
    if (XGetWindowProperty(d, Window(window), XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data) == Success &&
        data && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    return title;
}

QStringList XProbe::RoleWindowTitles(qint64 pid, const QString& role)
{
    QStringList titles;
    // Gives one entry per matching window. A window without a title gives an empty string.
    for (unsigned long w : ProcessWindows(pid, role)) titles << TitleOf(D(display_), w);
    return titles;
}

// Uses the first viewable match. XTranslateCoordinates turns the window's origin into root
// coordinates, so the rectangle is placed on the screen even when the window sits inside a frame.
std::optional<QRect> XProbe::RoleWindowRect(qint64 pid, const QString& role)
{
    Display* d = D(display_);
    for (unsigned long w : ProcessWindows(pid, role)) {
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child = 0;
        if (XGetWindowAttributes(d, Window(w), &a) && a.map_state == IsViewable &&
            XTranslateCoordinates(d, Window(w), DefaultRootWindow(d), 0, 0, &x, &y, &child))
            return QRect(x, y, a.width, a.height);
    }
    return std::nullopt;
}

QList<unsigned long> XProbe::ProcessWindows(qint64 pid, const QString& role)
{
    QList<unsigned long> found;
    if (!display_)
        return found;
    Display* d = D(display_);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return found;
    for (unsigned int i = 0; i < n; ++i) {
        // Each top-level window and its direct children are checked. A reparenting window manager
        // places client windows one level below the root, inside its frames.
        QList<Window> candidates{children[i]};
        Window* inner = nullptr;
        unsigned int m = 0;
        if (XQueryTree(d, children[i], &root, &parent, &inner, &m) && inner) {
            for (unsigned int k = 0; k < m; ++k) candidates << inner[k];
            XFree(inner);
        }
        for (Window w : candidates) {
            const auto owner = ReadCardinal(d, w, pidAtom, XA_CARDINAL);
            if (owner && qint64(*owner) == pid && (role.isEmpty() || Role(w) == role))
                found << w;
        }
    }
    if (children)
        XFree(children);
    // XSync waits for the server, so errors from windows destroyed during the scan reach the
    // ignoring handler before the list is returned.
    XSync(d, False);
    return found;
}

std::optional<QPoint> XProbe::TrayIconCentre(qint64 pid)
{
    if (!display_)
        return std::nullopt;
    Display* d = D(display_);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    // Breadth first from the root, with each window's depth.
    QList<std::pair<Window, int>> queue{{DefaultRootWindow(d), 0}};
    while (!queue.isEmpty()) {
        const auto [w, depth] = queue.takeFirst();
        const auto owner = ReadCardinal(d, w, pidAtom, XA_CARDINAL);
        XWindowAttributes attributes{};
        if (depth >= 3 && owner && qint64(*owner) == pid && XGetWindowAttributes(d, w, &attributes) &&
            attributes.map_state == IsViewable) {
            int x = 0, y = 0;
            Window child = 0;
            if (XTranslateCoordinates(d, w, DefaultRootWindow(d), attributes.width / 2, attributes.height / 2, &x, &y,
                                      &child))
                return QPoint(x, y);
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &n) && children) {
            for (unsigned int i = 0; i < n; ++i) queue.append({children[i], depth + 1});
            XFree(children);
        }
    }
    return std::nullopt;
}

bool XProbe::ProcessWindowViewableOrIconic(qint64 pid, const QString& role)
{
    Display* d = D(display_);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    for (unsigned long w : ProcessWindows(pid, role)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, Window(w), &attributes) && attributes.map_state == IsViewable)
            return true;
        // WM_STATE's type is the WM_STATE atom itself, and its first item is the state, so an
        // iconified window counts even though it is not viewable.
        const auto state = ReadCardinal(d, Window(w), wmState, wmState);
        if (state && *state == IconicState)
            return true;
    }
    return false;
}

QStringList XProbe::ProcessWindowRoles(qint64 pid)
{
    QStringList roles;
    // Roles of all of the process's windows, leaving out windows without a role.
    for (unsigned long w : ProcessWindows(pid))
        if (const QString role = Role(w); !role.isEmpty())
            roles << role;
    return roles;
}

bool XProbe::SelectionOwned(const char* selection)
{
    // True when some client owns the named selection. The result is false when there is no
    // display.
    return display_ && XGetSelectionOwner(D(display_), XInternAtom(D(display_), selection, False)) != None;
}

bool XProbe::RoleWindowHasState(qint64 pid, const QString& role, const char* state)
{
    Display* d = D(display_);
    const Atom wanted = XInternAtom(d, state, False);
    for (unsigned long w : ProcessWindows(pid, role)) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        // Reads up to 32 atoms of _NET_WM_STATE. The window matches if any of them is the wanted
        // state, and the first matching window ends the search.
        if (XGetWindowProperty(d, Window(w), XInternAtom(d, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == wanted;
        if (data)
            XFree(data);
        if (found)
            return true;
    }
    return false;
}

}  // namespace kvtest
