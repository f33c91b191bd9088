#include "platform/desktop/X11Windows.h"

#include "platform/desktop/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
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

// The kept timeout of the X screen saver, while it is switched off.
std::optional<int> g_keptTimeout;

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

bool Mapped(XConnection& x, Window w)
{
    XWindowAttributes attributes{};
    x.ClearError();
    return XGetWindowAttributes(x.get(), w, &attributes) && !x.LastError() && attributes.map_state != IsUnmapped;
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
        const auto pid = CardinalProperty(x, w, "_NET_WM_PID", XA_CARDINAL);
        if (pid && *pid > 0 && accept(qint64(*pid)) && (managed || Mapped(x, w)))
            found << WId(w);
    }
    return found;
}

bool BringWindowForward(WId window)
{
    XConnection x;
    if (!x || window == 0)
        return false;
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
    return qint64(CardinalProperty(x, Window(*active), "_NET_WM_PID", XA_CARDINAL).value_or(0));
}

void SetActiveWindowProcessForTesting(std::function<qint64()> query)
{
    g_activeWindowProcess = std::move(query);
}

bool SetX11ScreenSaverActive(bool active)
{
    XConnection x;
    if (!x)
        return false;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(x.get(), &timeout, &interval, &blanking, &exposures);
    if (active) {
        if (timeout == 0) {
            // -1 asks the server for its default timeout.
            XSetScreenSaver(x.get(), g_keptTimeout.value_or(-1), interval, blanking, exposures);
            g_keptTimeout.reset();
        }
    } else if (timeout != 0) {
        g_keptTimeout = timeout;
        XSetScreenSaver(x.get(), 0, interval, blanking, exposures);
    }
    return x.Sync();
}

}  // namespace platform
