#include "platform/desktop/IdleInhibitor.h"
#include "support/FakeScreenSaverService.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <memory>

namespace {

// The X server's screen-saver state (ScreenSaverOff, ScreenSaverOn) and idle time.
struct SaverInfo {
    int state;
    unsigned long idle;
};
SaverInfo Query(Display* d)
{
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(d, DefaultRootWindow(d), &info);
    return {info.state, info.idle};
}

}  // namespace

TEST(IdleInhibitor, TheXServerSaverWaitsWhileTheShowRuns)
{
    kvtest::PrivateXServer server;
    KV_REQUIRE_SERVICE(server.Unavailable());
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.Display().toLatin1());
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetScreenSaver(d, 1, 0, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(d, ScreenSaverReset);
    XSync(d, False);
    {
        platform::IdleInhibitor inhibitor("Kestrava Vurada", "test", QDBusConnection("none"));
        EXPECT_TRUE(inhibitor.XSuspended());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Query(d).idle >= 1600; }));
        EXPECT_EQ(Query(d).state, ScreenSaverOff);
    }
    // Once the show is over the server's saver comes as it would.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Query(d).state == ScreenSaverOn; }, 5000));
    XCloseDisplay(d);
    qputenv("DISPLAY", oldDisplay);
}

TEST(IdleInhibitor, ADesktopServiceIsAskedAndReleased)
{
    kvtest::ScreenSaverServiceBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), "kvtest-client");
    {
        platform::IdleInhibitor inhibitor("Kestrava Vurada", "Showing the screen saver", client);
        ASSERT_TRUE(inhibitor.DesktopCookie().has_value());
        EXPECT_EQ(*inhibitor.DesktopCookie(), 4711u);
    }
    EXPECT_EQ(bus.Service().Calls(),
              (QStringList{"Inhibit Kestrava Vurada / Showing the screen saver", "UnInhibit 4711"}));
    QDBusConnection::disconnectFromBus("kvtest-client");
}

TEST(IdleInhibitor, WithoutADesktopServiceNothingIsAsked)
{
    platform::IdleInhibitor inhibitor("Kestrava Vurada", "test", QDBusConnection("none"));
    EXPECT_FALSE(inhibitor.DesktopCookie().has_value());
}
