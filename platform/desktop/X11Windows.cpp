#include "platform/desktop/X11Windows.h"

#include "platform/desktop/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <optional>
#include <vector>

namespace platform {
namespace {

using XConnection = X11Connection;

std::optional<std::vector<Window>> Children(XConnection& x, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    x.ClearError();
    if (!XQueryTree(x.get(), w, &root, &parent, &children, &count) || x.LastError())
        return std::nullopt;
    std::vector<Window> list(children, children + count);
    if (children)
        XFree(children);
    return list;
}

std::function<qint64()> g_activeWindowProcess;

// Up to most 32-bit items of a window's property, when the window has it with that type.
std::optional<std::vector<unsigned long>> Property(XConnection& x, Window w, const char* name, Atom type, long most)
{
    const Atom property = XInternAtom(x.get(), name, True);  // an atom nobody made: no property
    if (property == None)
        return std::nullopt;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    x.ClearError();
    const int status =
        XGetWindowProperty(x.get(), w, property, 0, most, False, type, &actualType, &format, &count, &after, &data);
    std::optional<std::vector<unsigned long>> items;
    if (status == Success && !x.LastError() && actualType == type && format == 32 && data) {
        const auto* first = reinterpret_cast<unsigned long*>(data);  // 32-bit items come as longs
        items.emplace(first, first + count);
    }
    if (data)
        XFree(data);
    return items;
}

// The first 32-bit item of a window's property, when the window has it with that type.
std::optional<unsigned long> CardinalProperty(XConnection& x, Window w, const char* name, Atom type)
{
    const auto items = Property(x, w, name, type, 1);
    if (!items || items->size() != 1)
        return std::nullopt;
    return items->front();
}

// Sends a client message of the given type about a window to target, as the window manager
// protocols do.
void SendClientMessage(XConnection& x, Window target, Window about, const char* type, long data0, long eventMask)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = XInternAtom(x.get(), type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = data0;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.get(), target, False, eventMask, &e);
}

// The window's attributes; nothing when it is gone.
std::optional<XWindowAttributes> Attributes(XConnection& x, Window w)
{
    XWindowAttributes attributes{};
    x.ClearError();
    if (!XGetWindowAttributes(x.get(), w, &attributes) || x.LastError())
        return std::nullopt;
    return attributes;
}

// The process of the X client that made the window, as the server knows it (X-Resource
// extension 1.2); 0 when the server cannot tell (no such extension, a client over the network,
// a window that is gone).
qint64 ClientProcess(XConnection& x, Window w)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XResQueryExtension(x.get(), &event, &error) || !XResQueryVersion(x.get(), &major, &minor) ||
        (major < 1 || (major == 1 && minor < 2)))
        return 0;
    // The server answers for the client that an id belongs to, also when no such window exists.
    if (!Attributes(x, w))
        return 0;
    XResClientIdSpec client{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    x.ClearError();
    const Status status = XResQueryClientIds(x.get(), 1, &client, &count, &ids);
    qint64 pid = 0;
    if (status == Success && !x.LastError())
        for (long i = 0; i < count && pid <= 0; ++i) pid = XResGetClientPid(&ids[i]);
    if (ids)
        XResClientIdsDestroy(count, ids);
    return pid > 0 ? pid : 0;
}

// The process of the program that shows the window: the one it names in _NET_WM_PID, or for
// programs that do not set it (most Xt, Tk and plain Xlib programs) the one whose connection
// made it; 0 when neither is known.
qint64 WindowProcess(XConnection& x, Window w)
{
    const auto named = CardinalProperty(x, w, "_NET_WM_PID", XA_CARDINAL);
    if (named && *named > 0)
        return qint64(*named);
    return ClientProcess(x, w);
}

bool Mapped(XConnection& x, Window w)
{
    const auto attributes = Attributes(x, w);
    return attributes && attributes->map_state != IsUnmapped;
}

}  // namespace

QList<WId> ProgramWindows(const std::function<bool(qint64 pid)>& accept)
{
    QList<WId> found;
    XConnection x;
    if (!x)
        return found;
    auto candidates = Property(x, DefaultRootWindow(x.get()), "_NET_CLIENT_LIST", XA_WINDOW, 65536);
    const bool managed = candidates.has_value();
    if (!managed)
        candidates = Children(x, DefaultRootWindow(x.get()));
    for (const Window w : candidates.value_or(std::vector<Window>())) {
        const qint64 pid = WindowProcess(x, w);
        if (pid > 0 && accept(pid) && (managed || Mapped(x, w)))
            found << WId(w);
    }
    return found;
}

bool BringWindowForward(WId window, WId over)
{
    XConnection x;
    if (!x || window == 0)
        return false;
    if (over)
        XSetTransientForHint(x.get(), Window(window), Window(over));
    // The request comes from a pager (source 2): window managers follow it.
    SendClientMessage(x, DefaultRootWindow(x.get()), Window(window), "_NET_ACTIVE_WINDOW", 2,
                      SubstructureRedirectMask | SubstructureNotifyMask);
    XRaiseWindow(x.get(), Window(window));
    return x.Sync();
}

void EnumChildWindows(WId parent, const std::function<bool(WId)>& visit)
{
    XConnection x;
    if (!x || parent == 0)
        return;
    std::vector<Window> pending;
    if (auto top = Children(x, Window(parent)))
        pending.assign(top->rbegin(), top->rend());
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        if (!visit(WId(w)))
            return;
        if (auto below = Children(x, w))
            pending.insert(pending.end(), below->rbegin(), below->rend());
    }
}

bool PostCloseWindow(WId window)
{
    XConnection x;
    if (!x || window == 0)
        return false;
    SendClientMessage(x, Window(window), Window(window), "WM_PROTOCOLS",
                      long(XInternAtom(x.get(), "WM_DELETE_WINDOW", False)), NoEventMask);
    return x.Sync();
}

qint64 ActiveWindowProcess()
{
    if (g_activeWindowProcess)
        return g_activeWindowProcess();
    XConnection x;
    if (!x)
        return 0;
    const auto active = CardinalProperty(x, DefaultRootWindow(x.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active || *active == 0)
        return 0;
    return WindowProcess(x, Window(*active));
}

void SetActiveWindowProcessForTesting(std::function<qint64()> query)
{
    g_activeWindowProcess = std::move(query);
}

std::optional<int> X11ScreenSaverTimeout()
{
    XConnection x;
    if (!x)
        return std::nullopt;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(x.get(), &timeout, &interval, &blanking, &exposures);
    return timeout;
}

bool SetX11ScreenSaverTimeout(int seconds)
{
    XConnection x;
    if (!x)
        return false;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(x.get(), &timeout, &interval, &blanking, &exposures);
    XSetScreenSaver(x.get(), seconds, interval, blanking, exposures);
    return x.Sync();
}

int SetDesktopIconWindowsVisible(bool visible)
{
    XConnection x;
    if (!x)
        return 0;
    const Atom type = XInternAtom(x.get(), "_NET_WM_WINDOW_TYPE", False);
    const Atom desktop = XInternAtom(x.get(), "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    // The client windows: the root's children, and their children where a window manager
    // framed them.
    std::vector<Window> candidates;
    if (auto top = Children(x, DefaultRootWindow(x.get())))
        for (Window w : *top) {
            candidates.push_back(w);
            if (auto inner = Children(x, w))
                candidates.insert(candidates.end(), inner->begin(), inner->end());
        }
    int changed = 0;
    for (Window w : candidates) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        x.ClearError();
        const bool read = XGetWindowProperty(x.get(), w, type, 0, 16, False, XA_ATOM, &actualType, &format, &count,
                                             &after, &data) == Success &&
                          !x.LastError();
        bool isDesktop = false;
        if (read && data && actualType == XA_ATOM && format == 32)
            for (unsigned long i = 0; i < count; ++i)
                isDesktop = isDesktop || reinterpret_cast<Atom*>(data)[i] == desktop;
        if (data)
            XFree(data);
        if (!isDesktop)
            continue;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(x.get(), w, &attributes))
            continue;
        const bool shown = attributes.map_state != IsUnmapped;
        if (shown == visible)
            continue;
        if (visible)
            XMapWindow(x.get(), w);
        else
            XUnmapWindow(x.get(), w);
        ++changed;
    }
    x.Sync();
    return changed;
}

bool SetSkipTaskbar(WId window)
{
    XConnection x;
    if (!x || window == 0)
        return false;
    Display* d = x.get();
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom skip[] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                         XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};
    XWindowAttributes attributes{};
    x.ClearError();
    if (!XGetWindowAttributes(d, Window(window), &attributes) || x.LastError())
        return false;
    if (attributes.map_state == IsUnmapped) {
        // Read by the window manager when the window is mapped.
        XChangeProperty(d, Window(window), state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(skip), 2);
    } else {
        // A mapped window asks the window manager (_NET_WM_STATE_ADD = 1).
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Window(window);
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;
        e.xclient.data.l[1] = long(skip[0]);
        e.xclient.data.l[2] = long(skip[1]);
        e.xclient.data.l[3] = 1;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    return x.Sync();
}

}  // namespace platform
