// The real program on an X server of its own: a Flash movie ended by real input over the movie
// (which the web view that plays it would otherwise take for itself), and a screen saver that
// the show started ending with the show.
#include "saver/ProgramOnItsOwnServer.h"
#include "support/FakeSaver.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <csignal>

using kvtest::ProgramOnItsOwnServer;
using kvtest::ScreenPixel;

namespace {

bool Near(const QColor& a, const QColor& b)
{
    return a.isValid() && std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
           std::abs(a.blue() - b.blue()) <= 6;
}

}  // namespace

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
