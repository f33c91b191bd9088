// The real program on an X server of its own: a Flash movie ended by real input over the movie
// (which the web view that plays it would otherwise take for itself), and a screen saver that
// the show started ending with the show.
#include "saver/ProgramOnItsOwnServer.h"
#include "support/FakeSaver.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

using kvtest::Near;
using kvtest::ProgramOnItsOwnServer;
using kvtest::ScreenPixel;

class FlashEndToEnd : public ProgramOnItsOwnServer {
protected:
    void SetUp() override
    {
        ProgramOnItsOwnServer::SetUp();
        // second.swf: 200 x 100, blue with a green right half; full screen it fills the width.
        movie = installDir + "/files/second.swf";
        QFile::copy(kvtest::DataPath("swf/second.swf"), movie);
        const uint16_t list = AddList("Movies", 2, {movie});
        TScheduleRecord r = Daily("Every day", {list});
        r.Flash.flashrt = 3;
        r.Flash.flashsize = 1;
        r.Flash.switch_ = 2;
        AddSchedule(r);
    }
    // Whether the movie fills the screen's width: blue on the left, green on the right.
    bool MovieShown() const
    {
        const int w = DisplayWidth(display, 0), h = DisplayHeight(display, 0);
        return Near(ScreenPixel(display, w / 4, h / 2), QColor(0x20, 0x40, 0xC0)) &&
               Near(ScreenPixel(display, 3 * w / 4, h / 2), QColor(0x20, 0xC0, 0x40));
    }
    QString movie;
};

TEST_F(FlashEndToEnd, MouseMovesOverThePlayingMovieEndTheShow)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    Start();
    const int w = DisplayWidth(display, 0), h = DisplayHeight(display, 0);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return MovieShown(); }, 60000))
        << "the movie is not on the screen: " << ScreenPixel(display, w / 4, h / 2).name().toStdString() << " "
        << saver.readAllStandardError().toStdString();
    EXPECT_TRUE(kvtest::ProcessHasLoaded(saver.processId(), "/libkvflash.so")) << "the Flash module beside the program";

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

namespace {

// What /proc tells of a process: its parent, the processor time it used (clock ticks) and its
// command line (the arguments separated and ended by spaces).
struct ProcessFacts {
    qint64 parent = 0;
    long long ticks = 0;
    QByteArray command;
};

QMap<qint64, ProcessFacts> Processes()
{
    QMap<qint64, ProcessFacts> all;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = entry.toLongLong();
        const QByteArray stat = kvtest::ReadAll("/proc/" + entry + "/stat");
        const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (pid <= 0 || f.size() < 13)
            continue;
        all[pid] = {f[1].toLongLong(), f[11].toLongLong() + f[12].toLongLong(),  // utime, stime
                    kvtest::ReadAll("/proc/" + entry + "/cmdline").replace('\0', ' ') + ' '};
    }
    return all;
}

// Whether pid is root or one of the processes it started (theirs too).
bool InTree(const QMap<qint64, ProcessFacts>& all, qint64 pid, qint64 root)
{
    for (qint64 p = pid; p > 1; p = all.value(p).parent)
        if (p == root)
            return true;
    return false;
}

// Processor time (clock ticks) used so far by the process and everything it started.
long long TreeCpuTicks(qint64 root)
{
    const QMap<qint64, ProcessFacts> all = Processes();
    long long sum = 0;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (InTree(all, it.key(), root))
            sum += it->ticks;
    return sum;
}

// The web engine's renderer processes under root (the show's player): forked from a zygote
// process, whose command line they keep, or started with their own.
QList<qint64> Renderers(qint64 root)
{
    const QMap<qint64, ProcessFacts> all = Processes();
    QList<qint64> found;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const bool renderer =
            it->command.contains(" --type=renderer ") || all.value(it->parent).command.contains(" --type=zygote ");
        if (renderer && it.key() != root && InTree(all, it.key(), root))
            found << it.key();
    }
    return found;
}

}  // namespace

// The player's process ended under the show (killed, as the system does when memory runs out):
// the show goes on and says so, and a key still ends it.
TEST_F(FlashEndToEnd, AKilledPlayerProcessIsReportedAndTheShowStillEndsOnAKey)
{
    KV_REQUIRE_SERVICE(server.StartWindowManager() ? QString() : server.Unavailable());
    ASSERT_NE(display, nullptr);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return MovieShown(); }, 60000)) << saver.readAllStandardError().toStdString();
    const QList<qint64> renderers = Renderers(saver.processId());
    ASSERT_FALSE(renderers.isEmpty()) << "no player process";
    for (const qint64 pid : renderers) ::kill(pid_t(pid), SIGKILL);

    const QByteArray report =
        "kv-show: warning: Cannot play the Flash movie \"" + QFile::encodeName(movie) + "\": the player process ended.";
    QByteArray errors;
    const auto warned = [&] {
        errors += saver.readAllStandardError();
        return errors.contains(report) && Xdotool({"search", "--name", "^Warning$"});
    };
    ASSERT_TRUE(kvtest::WaitUntil([&] { return saver.state() != QProcess::Running || warned(); }, 60000))
        << "no warning: " << errors.toStdString();
    ASSERT_EQ(saver.state(), QProcess::Running) << "exit " << saver.exitCode() << ": " << errors.toStdString();
    EXPECT_FALSE(kvtest::WaitUntil([&] { return saver.state() != QProcess::Running; }, 3000))
        << "the show ended by itself, exit " << saver.exitCode() << ": " << errors.toStdString();

    ASSERT_TRUE(Xdotool({"key", "space"}));
    ASSERT_TRUE(saver.state() == QProcess::NotRunning || saver.waitForFinished(15000)) << "the show did not end";
    EXPECT_EQ(saver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(saver.exitCode(), 0);
}

// second.swf plays its twelve frames in a second and stops at its last: then its picture stays
// and the player rests.
TEST_F(FlashEndToEnd, AMovieThatHasEndedStaysOnTheScreenWithoutKeepingTheProcessorBusy)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return MovieShown(); }, 60000)) << saver.readAllStandardError().toStdString();
    // Two-second windows of processor time, until one shows the show at rest.
    const long hz = sysconf(_SC_CLK_TCK);
    double busiest = 0, share = 1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        const long long before = TreeCpuTicks(saver.processId());
        QElapsedTimer window;
        window.start();
        ASSERT_FALSE(kvtest::WaitUntil([&] { return saver.state() != QProcess::Running; }, 2000));
        share = double(TreeCpuTicks(saver.processId()) - before) / hz / (window.elapsed() / 1000.0);
        busiest = std::max(busiest, share);
        if (share < 0.04)
            break;
    }
    std::printf("processor share of the show: busiest window %.2f, last %.2f\n", busiest, share);
    EXPECT_LT(share, 0.04) << "the ended movie keeps the processor busy";
    EXPECT_TRUE(MovieShown()) << "the last frame stays on the screen";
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
