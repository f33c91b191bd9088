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
    QString movie;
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

// The web engine's renderer processes under root (the show's player): forked from a zygote
// process, whose command line they keep, or started with their own.
QList<qint64> Renderers(qint64 root)
{
    QMap<qint64, qint64> parents;
    QMap<qint64, QByteArray> commands;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = entry.toLongLong();
        const QByteArray stat = kvtest::ReadAll("/proc/" + entry + "/stat");
        const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (pid <= 0 || f.size() < 2)
            continue;
        parents[pid] = f[1].toLongLong();
        commands[pid] = kvtest::ReadAll("/proc/" + entry + "/cmdline").replace('\0', ' ') + ' ';
    }
    const auto zygote = [&](qint64 pid) { return commands.value(pid).contains(" --type=zygote "); };
    QList<qint64> found;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 p = it.value();
        while (p > 1 && p != root) p = parents.value(p, 0);
        if (p == root && (commands[it.key()].contains(" --type=renderer ") || zygote(it.value())))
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
    const int w = DisplayWidth(display, 0), h = DisplayHeight(display, 0);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return Near(ScreenPixel(display, w / 4, h / 2), QColor(0x20, 0x40, 0xC0)) &&
                   Near(ScreenPixel(display, 3 * w / 4, h / 2), QColor(0x20, 0xC0, 0x40));
        },
        60000))
        << saver.readAllStandardError().toStdString();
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

namespace {

// Processor time (clock ticks) used so far by the process and everything it started.
long long TreeCpuTicks(qint64 root)
{
    QMap<qint64, qint64> parents;
    QMap<qint64, long long> ticks;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QByteArray stat = kvtest::ReadAll(QString("/proc/%1/stat").arg(pid));
        const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13)
            continue;
        parents[pid] = f[1].toLongLong();
        ticks[pid] = f[11].toLongLong() + f[12].toLongLong();  // utime, stime
    }
    long long sum = 0;
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        for (qint64 p = it.key(); p > 1; p = parents.value(p, 0)) {
            if (p == root) {
                sum += it.value();
                break;
            }
        }
    }
    return sum;
}

}  // namespace

// second.swf plays its twelve frames in a second and stops at its last: then its picture stays
// and the player rests.
TEST_F(FlashEndToEnd, AMovieThatHasEndedStaysOnTheScreenWithoutKeepingTheProcessorBusy)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    Start();
    const int w = DisplayWidth(display, 0), h = DisplayHeight(display, 0);
    const auto movieShown = [&] {
        return Near(ScreenPixel(display, w / 4, h / 2), QColor(0x20, 0x40, 0xC0)) &&
               Near(ScreenPixel(display, 3 * w / 4, h / 2), QColor(0x20, 0xC0, 0x40));
    };
    ASSERT_TRUE(kvtest::WaitUntil(movieShown, 60000)) << saver.readAllStandardError().toStdString();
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
        if (share < 0.15)
            break;
    }
    std::printf("processor share of the show: busiest window %.2f, last %.2f\n", busiest, share);
    EXPECT_LT(share, 0.15) << "the ended movie keeps the processor busy";
    EXPECT_TRUE(movieShown()) << "the last frame stays on the screen";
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
