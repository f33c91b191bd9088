/*
 * Checks the idle inhibitor in three ways. Against a private X server, it checks that the server's
 * screen saver waits while an inhibitor lives and comes back after it is gone. It checks the pure
 * functions that turn power timeouts and elapsed times into monitor power levels. Against a
 * private bus with a fake screen-saver service, it checks that an inhibitor asks for a cookie and
 * hands it back. An inhibitor given the connection named "none" asks no desktop service.
 */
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
#include <optional>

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

// A private X server made the program's display, opened here with the server's saver set to
// come after a second of idleness (drawing a window of its own) and its idle time started again.
class IdleInhibitorOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(server.Unavailable());
        // DISPLAY is set before XOpenDisplay(nullptr), which opens the display that DISPLAY names.
        // It is set only after the server check, so a skipped test leaves the environment alone.
        display_.emplace("DISPLAY", server.Display().toLatin1());
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        // Timeout 1 s with interval 0, so the saver comes after one idle second and does not
        // cycle. Resetting starts the idle count at zero, and XSync makes sure the server has
        // taken both requests before any query.
        XSetScreenSaver(d, 1, 0, DontPreferBlanking, AllowExposures);
        XForceScreenSaver(d, ScreenSaverReset);
        XSync(d, False);
    }
    void TearDown() override
    {
        if (d)
            XCloseDisplay(d);
    }

    kvtest::PrivateXServer server;
    std::optional<kvtest::ScopedEnv> display_;
    Display* d = nullptr;
};

TEST_F(IdleInhibitorOnX, TheXServerSaverWaitsWhileTheShowRuns)
{
    {
        platform::IdleInhibitor inhibitor("Kestrava Vurada", "test", QDBusConnection("none"));
        EXPECT_TRUE(inhibitor.XSuspended());
        // 1600 ms of idleness is 600 ms past the saver's timeout, so an unsuspended saver would be
        // on by now.
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Query(d).idle >= 1600; }));
        EXPECT_EQ(Query(d).state, ScreenSaverOff);
    }
    // Once the show is over the server's saver comes as it would.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Query(d).state == ScreenSaverOn; }, 5000));
}

TEST_F(IdleInhibitorOnX, TakesTheScreenFromAnActiveXSaver)
{
    // The saver must already be showing, so that the test sees the inhibitor take the screen from
    // it.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Query(d).state == ScreenSaverOn; }));
    {
        platform::IdleInhibitor inhibitor("Kestrava Vurada", "test", QDBusConnection("none"));
        EXPECT_EQ(Query(d).state, ScreenSaverOn) << "suspending alone leaves an active saver on";
        EXPECT_TRUE(inhibitor.ResetXSaver());
        EXPECT_TRUE(kvtest::WaitUntil([&] { return Query(d).state == ScreenSaverOff; }));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Query(d).idle >= 1600; }));
        EXPECT_EQ(Query(d).state, ScreenSaverOff) << "and it does not come back during the show";
    }
}

TEST(IdleInhibitor, PowerLevelsFollowTheTimeoutsFromTheStart)
{
    using P = platform::IdleInhibitor;
    struct Case {
        P::PowerTimeouts timeouts;
        qint64 elapsedMs;
        // Timeouts are in seconds and elapsed times in milliseconds. For example, 599999 ms is
        // under 600 s, so the level stays on. A timeout of 0 takes no part, and the deepest level
        // whose time has passed wins.
        P::PowerLevel level;
    } cases[] = {
        {{600, 900, 1200}, 0, P::PowerOn},           {{600, 900, 1200}, 599999, P::PowerOn},
        {{600, 900, 1200}, 600000, P::PowerStandby}, {{600, 900, 1200}, 900000, P::PowerSuspend},
        {{600, 900, 1200}, 1200000, P::PowerOff},    {{0, 0, 1200}, 1199999, P::PowerOn},
        {{0, 0, 1200}, 1200000, P::PowerOff},        {{0, 0, 0}, 99999999, P::PowerOn},
        {{600, 0, 300}, 400000, P::PowerOff},  // off earlier than standby: off wins
        {{600, 300, 0}, 400000, P::PowerSuspend},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::PowerLevelAfter(c.timeouts, c.elapsedMs), c.level)
            << c.timeouts.standby << "/" << c.timeouts.suspend << "/" << c.timeouts.off << " at " << c.elapsedMs;
}

TEST(IdleInhibitor, AMonitorThatInputWokeGoesDownAgainAfterTheTimeouts)
{
    using P = platform::IdleInhibitor;
    // Standby after 10 s, suspend after 20 s, and no off. Each step gives the time since the show
    // began and the input idle time. A level comes back only when it must be forced newly.
    const P::PowerTimeouts timeouts{10, 20, 0};
    struct Step {
        qint64 showMs, idleMs;
        std::optional<P::PowerLevel> force;
    } steps[] = {
        {5000, 600000, std::nullopt},  // idle long before the show: counted from its start
        {10000, 605000, P::PowerStandby}, {11000, 606000, std::nullopt},    // already there
        {12000, 300, std::nullopt},                                         // a key woke it
        {21000, 9300, std::nullopt},      {22000, 10300, P::PowerStandby},  // down again, ten seconds after the key
        {32000, 20300, P::PowerSuspend},  {33000, 100, std::nullopt},       // a move woke it once more
        {44000, 11100, P::PowerStandby},
    };
    // Kept across all steps, so the {11000, 606000} step sees standby already forced and returns
    // nothing.
    P::PowerLevel forced = P::PowerOn;
    for (const Step& s : steps)
        EXPECT_EQ(P::PowerLevelToForce(timeouts, s.showMs, s.idleMs, forced), s.force) << "at " << s.showMs;
}

TEST(IdleInhibitor, ADesktopServiceIsAskedAndReleased)
{
    kvtest::ScreenSaverServiceBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    // Named so that it can be disconnected at the end.
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), "kvtest-client");
    {
        platform::IdleInhibitor inhibitor("Kestrava Vurada", "Showing the screen saver", client);
        ASSERT_TRUE(inhibitor.DesktopCookie().has_value());
        // 4711 is the cookie the fake service hands out. Leaving the scope destroys the inhibitor,
        // which must send UnInhibit with it.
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
