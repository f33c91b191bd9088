#include "platform/system/WindowMessenger.h"
#include "saver/ProgramOnItsOwnServer.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <csignal>

using kvtest::ProgramOnItsOwnServer;
using kvtest::ScreenPixel;

namespace {

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Whether a top-level window that covers the whole screen is mapped.
bool FullScreenWindowMapped(Display* d, int w, int h)
{
    const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a))
                found = a.map_state == IsViewable && a.x <= 0 && a.y <= 0 && a.x + a.width >= w && a.y + a.height >= h;
        }
        if (children)
            XFree(children);
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    return found;
}

}  // namespace

// A show of one red picture.
class ShowEndToEnd : public ProgramOnItsOwnServer {
protected:
    void SetUp() override
    {
        ProgramOnItsOwnServer::SetUp();
        if (!server.Unavailable().isEmpty())
            return;
        sid = AddRedPictureShow(&picture);
    }
    // Starts the show and waits for its window class.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(ProgramOnItsOwnServer::Start());
        ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(SaverWindowClass); }, 30000))
            << saver.readAllStandardError().toStdString();
    }
    int WaitForEnd()
    {
        const bool ended = saver.waitForFinished(30000);
        errors = QString::fromLocal8Bit(saver.readAllStandardError());
        if (!ended)
            return -1;
        return saver.exitStatus() == QProcess::NormalExit ? saver.exitCode() : -2;
    }

    QString picture;
    uint16_t sid = 0;
    QString errors;  // what the program wrote to standard error
};

TEST_F(ShowEndToEnd, ShowsThePictureFullScreenAndEndsOnAKeyWritingTheLog)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    Start();
    // The show starts when its window is on the screen: the clock starts then, not at the start
    // of the program, whose loading of the configuration takes longer on a busy machine.
    const int w = DisplayWidth(display, 0), h = DisplayHeight(display, 0);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return FullScreenWindowMapped(display, w, h); }, 30000))
        << "no full-screen window";
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const QColor red(0xFF, 0, 0);
            return ScreenPixel(display, w / 2, h / 2) == red && ScreenPixel(display, 2, 2) == red &&
                   ScreenPixel(display, w - 3, h - 3) == red;
        },
        30000));
    // A picture show loads neither the web engine of the Flash movies (nor, with it, OpenGL) nor
    // the sound system.
    for (const char* library : {"libQt6WebEngineCore", "libkvflash", "libLLVM", "libQt6Multimedia"})
        EXPECT_FALSE(kvtest::ProcessHasLoaded(saver.processId(), library)) << library;
    ASSERT_TRUE(Xdotool({"key", "space"}));
    EXPECT_EQ(WaitForEnd(), 0);
    // The first transition is due one second after the show starts, by the show's own clock
    // (what a busy machine does to the drawing after that is measured by the benchmarks). Its
    // timer may fire a little early; the upper bound only catches a show that never waits.
    const QRegularExpressionMatch trace = QRegularExpression("kv-show: first transition after (\\d+) ms").match(errors);
    ASSERT_TRUE(trace.hasMatch()) << errors.toStdString();
    const int ms = trace.captured(1).toInt();
    EXPECT_GE(ms, 900) << "the first picture waits its second";
    EXPECT_LT(ms, 20000);
    const TSLRecord log = LogOf(sid);
    EXPECT_EQ(log.LastRLId, 0);
    EXPECT_EQ(log.LastFile, picture);
}

TEST_F(ShowEndToEnd, TerminationSignalEndsTheShowWritingTheLog)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    Start();
    ::kill(pid_t(saver.processId()), SIGTERM);
    EXPECT_EQ(WaitForEnd(), 0) << errors.toStdString();
    EXPECT_EQ(LogOf(sid).LastRLId, 0);
    EXPECT_FALSE(platform::WindowClassExists(SaverWindowClass));
}

// A show whose start puts up a warning ends on SIGTERM, and when a newer show starts, though the
// warning still waits for its OK: a configuration file that cannot be opened (the warning comes
// while the window is made) or a background colour that cannot be read (as it is shown).
TEST_F(ShowEndToEnd, AShowWhoseStartWarningWaitsEndsOnTheSignalOrANewerShow)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    {
        auto schedules = TSchedule::CreateForFile(dbFile, DbPassword);
        schedules->LoadSchedules();
        ASSERT_FALSE(schedules->Items.isEmpty());
        TScheduleRecord r = schedules->Items.first();
        r.Picture.picbackground = "bogus";
        schedules->UpdateSchedule(r);
    }
    const struct {
        bool brokenFile;
        bool newerShow;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.brokenFile ? "broken file, " : "bad colour, ")
                                        << (c.newerShow ? "newer show" : "SIGTERM"));
        if (c.brokenFile) {
            QFile file(dbFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(8192, '\xA5'));
        }
        Start();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Xdotool({"search", "--name", "^Warning$"}); }, 30000))
            << "no warning box";
        QProcess newer;
        if (c.newerShow) {
            newer.setProcessEnvironment(saver.processEnvironment());
            newer.start(kvtest::ProgramPath("TovraSaver.SCR"), {"-S"});
        } else {
            ::kill(pid_t(saver.processId()), SIGTERM);
        }
        EXPECT_EQ(WaitForEnd(), 0) << errors.toStdString();
        if (c.newerShow) {
            ASSERT_TRUE(newer.waitForStarted(10000));
            ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(SaverWindowClass); }, 30000));
            ::kill(pid_t(newer.processId()), SIGTERM);
            EXPECT_TRUE(newer.waitForFinished(30000));
            EXPECT_EQ(newer.exitCode(), 0);
        }
        if (saver.state() != QProcess::NotRunning) {
            saver.kill();
            saver.waitForFinished();
        }
    }
}

TEST_F(ShowEndToEnd, ASecondShowEndsTheFirst)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    Start();
    QProcess second;
    second.setProcessEnvironment(saver.processEnvironment());
    QElapsedTimer t;
    t.start();
    second.start(kvtest::ProgramPath("TovraSaver.SCR"), {"-S"});
    EXPECT_EQ(WaitForEnd(), 0) << "the first show closes";
    EXPECT_EQ(LogOf(sid).LastRLId, 0);
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(SaverWindowClass); }, 30000));
    EXPECT_GE(t.elapsed(), 1000) << "the second waits a second before its window";
    ::kill(pid_t(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(LogOf(sid).LastRLId, 0) << "one list: the second show took position 0 again";
}

namespace {

XScreenSaverInfo SaverInfo(Display* d)
{
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(d, DefaultRootWindow(d), &info);
    return info;
}

}  // namespace

// Started the way a screen-saver daemon such as xss-lock starts it: when the X server's own
// saver activates. The show takes the screen from it without any input, keeps it away, and
// ends on a key.
TEST_F(ShowEndToEnd, StartedByTheXSaverTheShowIsOnTheScreenWithoutInput)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    // The server's saver draws a window of its own over everything (no blanking).
    XSetScreenSaver(display, 1, 0, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(display, ScreenSaverReset);
    XSync(display, False);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return SaverInfo(display).state == ScreenSaverOn; }, 10000));
    ASSERT_NO_FATAL_FAILURE(ProgramOnItsOwnServer::Start());

    const int w = DisplayWidth(display, 0), h = DisplayHeight(display, 0);
    const QColor red(0xFF, 0, 0);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return SaverInfo(display).state == ScreenSaverOff && ScreenPixel(display, w / 2, h / 2) == red; }, 30000))
        << "X saver state " << SaverInfo(display).state << ", pixel "
        << ScreenPixel(display, w / 2, h / 2).name().toStdString();
    // Well past the server's timeout of one second, its saver stays away from the show.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return SaverInfo(display).idle >= 3000; }, 10000));
    EXPECT_EQ(SaverInfo(display).state, ScreenSaverOff);
    EXPECT_EQ(ScreenPixel(display, w / 2, h / 2), red);

    ASSERT_TRUE(Xdotool({"key", "space"}));
    EXPECT_EQ(WaitForEnd(), 0) << errors.toStdString();
}
