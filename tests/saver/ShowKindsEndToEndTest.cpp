// The real program on an X server of its own: a Flash movie ended by real input over the movie
// (which the web view that plays it would otherwise take for itself), and a screen saver that
// the show started ending with the show.
#include "saver/SaverFixture.h"
#include "support/FakeSaver.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <QProcess>
#include <csignal>

using kvtest::SaverTest;

namespace {

QColor ScreenPixel(Display* d, int x, int y)
{
    XImage* xi = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!xi)
        return {};
    const unsigned long p = XGetPixel(xi, 0, 0);
    XDestroyImage(xi);
    return QColor(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

bool Near(const QColor& a, const QColor& b)
{
    return a.isValid() && std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
           std::abs(a.blue() - b.blue()) <= 6;
}

}  // namespace

class ProgramOnItsOwnServer : public SaverTest {
protected:
    void SetUp() override
    {
        SaverTest::SetUp();
        if (server.Unavailable().isEmpty())
            display = XOpenDisplay(server.Display().toLatin1().constData());
    }
    void TearDown() override
    {
        if (saver.state() != QProcess::NotRunning) {
            saver.kill();
            saver.waitForFinished();
        }
        if (display)
            XCloseDisplay(display);
        SaverTest::TearDown();
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", server.Display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.configHome());
        env.insert("XDG_DATA_HOME", home.dataHome());
        return env;
    }
    bool Xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start("xdotool", arguments);
        return tool.waitForFinished(5000) && tool.exitCode() == 0;
    }

    void Start()
    {
        saver.setProcessEnvironment(Environment());
        saver.start(kvtest::ProgramPath("TovraSaver.SCR"), {"/s"});
        ASSERT_TRUE(saver.waitForStarted());
    }

    kvtest::PrivateXServer server;
    Display* display = nullptr;
    QProcess saver;
};

class FlashEndToEnd : public ProgramOnItsOwnServer {
protected:
    void SetUp() override
    {
        ProgramOnItsOwnServer::SetUp();
        // second.swf: 200 x 100, blue with a green right half; full screen it fills the width.
        const QString movie = installDir + "/files/second.swf";
        QFile::copy(kvtest::DataPath("swf/second.swf"), movie);
        const uint16_t list = AddList("Movies", 2, {movie});
        TScheduleRecord r = Daily("Every day", {list});
        r.Flash.flashrt = 3;
        r.Flash.flashsize = 1;
        r.Flash.switch_ = 2;
        AddSchedule(r);
    }
};

TEST_F(FlashEndToEnd, MouseMovesOverThePlayingMovieEndTheShow)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    Start();
    const int w = DisplayWidth(display, 0), h = DisplayHeight(display, 0);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return Near(ScreenPixel(display, w / 4, h / 2), QColor(0x20, 0x40, 0xC0)) &&
                   Near(ScreenPixel(display, 3 * w / 4, h / 2), QColor(0x20, 0xC0, 0x40));
        },
        60000))
        << "the movie is not on the screen: " << ScreenPixel(display, w / 4, h / 2).name().toStdString() << " "
        << saver.readAllStandardError().toStdString();

    // Some moves may reach the show as one when they come fast; it ends at the 6th it sees.
    int moves = 0;
    while (saver.state() != QProcess::NotRunning && moves < 40) {
        ++moves;
        ASSERT_TRUE(Xdotool({"mousemove", QString::number(w / 2 + 7 * moves), QString::number(h / 2 + moves % 3)}));
        saver.waitForFinished(moves < 6 ? 0 : 100);
    }
    EXPECT_GE(moves, 6);
    ASSERT_TRUE(saver.state() == QProcess::NotRunning || saver.waitForFinished(10000)) << "the show did not end";
    EXPECT_EQ(saver.exitCode(), 0);
}

using SaverEndToEnd = ProgramOnItsOwnServer;

TEST_F(SaverEndToEnd, TheStartedScreenSaverEndsWithTheShow)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    const QString program = installDir + "/files/other saver.scr";
    const QString marker = installDir + "/started";
    ASSERT_TRUE(kvtest::WriteFakeSaver(program, marker));
    const uint16_t list = AddList("Savers", 1, {program});
    TScheduleRecord r = Daily("Every day", {list});
    r.saverrt = 3;
    r.saverinterval = 600;
    const uint16_t sid = AddSchedule(r);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker); }, 10000))
        << saver.readAllStandardError().toStdString();
    EXPECT_EQ(kvtest::ReadAll(marker), (program + "|s\n").toUtf8());
    const QList<qint64> pids = kvtest::FakeSaverPids(marker);  // the screen saver and its helper
    ASSERT_EQ(pids.size(), 2);
    EXPECT_TRUE(kvtest::ProcessAlive(pids[0]));

    ::kill(pid_t(saver.processId()), SIGTERM);
    ASSERT_TRUE(saver.waitForFinished(10000));
    EXPECT_EQ(saver.exitCode(), 0);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pids[0]) && !kvtest::ProcessAlive(pids[1]); }));
    EXPECT_EQ(LogOf(sid).LastFile, program);
}
