#include "platform/desktop/X11Windows.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A connection of the test's own, standing for another program on the display.
struct Client {
    Display* d = XOpenDisplay(nullptr);
    ~Client()
    {
        if (d)
            XCloseDisplay(d);
    }
    Window Create(Window parent)
    {
        const Window w = XCreateSimpleWindow(d, parent, 0, 0, 20, 20, 0, 0, 0);
        XSync(d, False);
        return w;
    }
    // The windows that received a WM_DELETE_WINDOW request within the time given.
    std::vector<Window> CloseRequests(int timeoutMs)
    {
        std::vector<Window> got;
        const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
        const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ClientMessage && e.xclient.message_type == protocols && Atom(e.xclient.data.l[0]) == del)
                    got.push_back(e.xclient.window);
            }
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return got;
    }
};

// Points the calls of this process at a display for the life of the object.
struct DisplayFor {
    QByteArray previous = qgetenv("DISPLAY");
    explicit DisplayFor(const QString& display) { qputenv("DISPLAY", display.toLatin1()); }
    ~DisplayFor() { qputenv("DISPLAY", previous); }
};

// The atoms of a window's _NET_WM_STATE.
std::vector<Atom> NetWmState(Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32)
        atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data)
        XFree(data);
    return atoms;
}

}  // namespace

TEST(X11Windows, EnumeratesEveryDescendantParentsFirst)
{
    KV_REQUIRE_X11();
    Client host, other;
    const Window root = DefaultRootWindow(host.d);
    const Window h = host.Create(root);
    const Window a = other.Create(h);
    const Window a1 = other.Create(a);
    const Window b = host.Create(h);
    const Window unrelated = host.Create(root);

    std::vector<WId> seen;
    platform::EnumChildWindows(h, [&](WId w) {
        seen.push_back(w);
        return true;
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WId(b)), 1);
    const auto at = std::find(seen.begin(), seen.end(), WId(a));
    ASSERT_NE(at, seen.end());
    ASSERT_NE(at + 1, seen.end());
    EXPECT_EQ(*(at + 1), WId(a1));  // a child right after its parent
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WId(unrelated)), 0);

    int calls = 0;
    platform::EnumChildWindows(h, [&](WId) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);  // stops when asked to
}

TEST(X11Windows, CloseRequestReachesTheWindowsOwner)
{
    KV_REQUIRE_X11();
    Client host, other;
    const Window h = host.Create(DefaultRootWindow(host.d));
    const Window w = other.Create(h);
    EXPECT_TRUE(platform::PostCloseWindow(w));
    EXPECT_EQ(other.CloseRequests(300), std::vector<Window>{w});
    EXPECT_TRUE(host.CloseRequests(0).empty());
}

TEST(X11Windows, WindowsThatAreGoneAreNoError)
{
    KV_REQUIRE_X11();
    Client c;
    const Window w = c.Create(DefaultRootWindow(c.d));
    XDestroyWindow(c.d, w);
    XSync(c.d, False);
    EXPECT_FALSE(platform::PostCloseWindow(w));
    int calls = 0;
    platform::EnumChildWindows(w, [&](WId) { return ++calls > 0; });
    EXPECT_EQ(calls, 0);
}

// A server of the test's own without a window manager, the program's display, and a client
// standing for another program.
class OnItsOwnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(server.Unavailable());
        ASSERT_NE(c.d, nullptr);
        root = DefaultRootWindow(c.d);
    }
    // A window that names the process in _NET_WM_PID (none for 0).
    Window CreateNaming(unsigned long process)
    {
        const Window w = c.Create(root);
        if (process)
            XChangeProperty(c.d, w, XInternAtom(c.d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&process), 1);
        XSync(c.d, False);
        return w;
    }

    kvtest::PrivateXServer server;
    DisplayFor use{server.Display()};
    Client c;
    Window root = None;
};

TEST_F(OnItsOwnServer, TheProcessOfTheActiveWindow)
{
    // The active window is the window manager's word on a display.
    EXPECT_EQ(platform::ActiveWindowProcess(), 0) << "no window manager";

    const Atom active = XInternAtom(c.d, "_NET_ACTIVE_WINDOW", False);
    auto setActive = [&](unsigned long w) {
        XChangeProperty(c.d, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&w), 1);
        XSync(c.d, False);
    };
    const Window withPid = CreateNaming(4242);
    const Window withoutPid = CreateNaming(0);
    const Window gone = c.Create(root);
    XDestroyWindow(c.d, gone);

    setActive(withPid);
    EXPECT_EQ(platform::ActiveWindowProcess(), 4242);
    setActive(withoutPid);
    EXPECT_EQ(platform::ActiveWindowProcess(), QCoreApplication::applicationPid())
        << "a window that names no process is the process's whose connection made it";
    setActive(gone);
    EXPECT_EQ(platform::ActiveWindowProcess(), 0);
    setActive(None);
    EXPECT_EQ(platform::ActiveWindowProcess(), 0);

    platform::SetActiveWindowProcessForTesting([] { return qint64(77); });
    EXPECT_EQ(platform::ActiveWindowProcess(), 77);
    platform::SetActiveWindowProcessForTesting({});
    setActive(withPid);
    EXPECT_EQ(platform::ActiveWindowProcess(), 4242);
}

TEST_F(OnItsOwnServer, ProgramWindowsAreFoundByTheirProcess)
{
    // Without a window manager: the mapped children of the root window.
    const WId named = CreateNaming(4242);
    const WId unnamed = CreateNaming(0);  // as most Xt, Tk and plain Xlib programs make them
    CreateNaming(0);                      // never mapped
    for (const WId w : {named, unnamed}) XMapWindow(c.d, Window(w));
    XSync(c.d, False);
    const auto of = [](qint64 process) {
        return platform::ProgramWindows([process](qint64 pid) { return pid == process; });
    };
    EXPECT_EQ(of(4242), QList<WId>{named});
    EXPECT_EQ(of(QCoreApplication::applicationPid()), QList<WId>{unnamed})
        << "the X server knows which process made it";
    EXPECT_TRUE(of(4243).isEmpty());
}

// A server of the test's own with openbox on it, the program's display, and a client standing
// for another program.
class UnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(server.Unavailable());
        ASSERT_TRUE(server.StartWindowManager()) << server.Unavailable().toStdString();
        use = std::make_unique<DisplayFor>(server.Display());
        c = std::make_unique<Client>();
        ASSERT_NE(c->d, nullptr);
    }
    void TearDown() override
    {
        c.reset();
        use.reset();
    }

    kvtest::PrivateXServer server;
    std::unique_ptr<DisplayFor> use;
    std::unique_ptr<Client> c;
};

TEST_F(UnderAWindowManager, TheActiveWindowIsTheFocusedOne)
{
    const Window w = c->Create(DefaultRootWindow(c->d));
    const Atom pid = XInternAtom(c->d, "_NET_WM_PID", False);
    unsigned long value = 31337;
    XChangeProperty(c->d, w, pid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    XStoreName(c->d, w, "another program");
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(c->d, w, &hints);
    XMapWindow(c->d, w);
    XSync(c->d, False);
    // openbox focuses a newly mapped window and names it in _NET_ACTIVE_WINDOW.
    EXPECT_TRUE(kvtest::WaitUntil([] { return platform::ActiveWindowProcess() == 31337; }, 20000));
}

TEST_F(UnderAWindowManager, TheSkipTaskbarMarkBeforeAndAfterTheWindowIsMapped)
{
    const Atom skipTaskbar = XInternAtom(c->d, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom skipPager = XInternAtom(c->d, "_NET_WM_STATE_SKIP_PAGER", False);
    const auto marked = [&](Window w) {
        const std::vector<Atom> state = NetWmState(c->d, w);
        return std::count(state.begin(), state.end(), skipTaskbar) == 1 &&
               std::count(state.begin(), state.end(), skipPager) == 1;
    };

    // Before mapping: the property that the window manager reads when it maps the window.
    const Window early = c->Create(DefaultRootWindow(c->d));
    ASSERT_TRUE(platform::SetSkipTaskbar(early));
    EXPECT_TRUE(marked(early));
    XMapWindow(c->d, early);
    XSync(c->d, False);

    // After mapping: a request to the window manager, which sets the state.
    const Window late = c->Create(DefaultRootWindow(c->d));
    XMapWindow(c->d, late);
    XSync(c->d, False);
    ASSERT_TRUE(kvtest::WaitUntil([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(c->d, late, &attributes) && attributes.map_state == IsViewable;
    }));
    EXPECT_FALSE(marked(late));
    ASSERT_TRUE(platform::SetSkipTaskbar(late));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return marked(late); }));
    EXPECT_TRUE(marked(early));  // the window manager kept it

    EXPECT_FALSE(platform::SetSkipTaskbar(0));
}
