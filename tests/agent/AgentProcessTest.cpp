// The built Tovra4 program in a temporary installation, on an X server of the test's own.
//
// Layout of the installation (as the install step lays it out): <folder>/Tovra4 (a copy of
// the built program), <folder>/Data/configuration.dat and <folder>/Language/English.ini. The
// program finds its database and language packs beside itself, so no override is needed.
// HOME and the XDG folders point at a temporary home; each test runs its own Xvfb, so the
// agent's root window picture is the test's alone, and its own messenger scope, so its agents
// meet no other test's.
#include "AgentInstall.h"
#include "AgentTestSupport.h"
#include "XProbe.h"
#include "agent/fMain.h"
#include "core/DbController.h"
#include "platform/system/WindowMessenger.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kvtest::AgentEnvironment;
using kvtest::AgentInstall;
using kvtest::Near;

void Stop(QProcess& agent)
{
    kvtest::StopAgent(agent);
}

// Starts the agent with its window shown and ends it as the session does at log-out (SIGTERM).
void EndShownAgentBySession(QProcess& agent, const QString& program, const QString& display)
{
    agent.setProcessEnvironment(AgentEnvironment(display));
    agent.start(program, {"-nominimize"});
    ASSERT_TRUE(agent.waitForStarted(5000));
    kvtest::XProbe probe(display);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return probe.ProcessWindowViewable(agent.processId(), "frmMain"); }, 20000));
    agent.terminate();
    ASSERT_TRUE(agent.waitForFinished(10000));
}

}  // namespace

class AgentProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(x.Unavailable());
        // The agents of this test (and the look-ups made here) are apart from all others.
        qputenv("KESTRAVA_MESSENGER_SCOPE", "agent-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    }
    void TearDown() override
    {
        qunsetenv("KESTRAVA_MESSENGER_SCOPE");
        Stop(tray);
    }

    void StartTrayHost() { kvtest::StartTrayHost(tray, x.Display()); }

    kvtest::TempHome home;
    kvtest::PrivateXServer x{QStringLiteral("320x240x24")};
    QProcess tray;
    kvtest::ScopedEnv onServer{"DISPLAY", x.Display().toLatin1()};  // the agents' windows are asked for there
};

TEST_F(AgentProcess, ASecondAgentEndsAtOnceAndTheFirstShowsItsWindow)
{
    AgentInstall install("UPDATE Preference SET runtimes=1;");
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());
    StartTrayHost();
    if (HasFailure() || IsSkipped())
        return;

    QProcess first;
    first.setProcessEnvironment(AgentEnvironment(x.Display()));
    first.start(install.Program(), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return platform::WindowClassExists(AgentWindowClass); }, 20000));
    EXPECT_FALSE(probe.ProcessWindowViewable(first.processId(), "frmMain"));  // in the tray

    QProcess second;
    second.setProcessEnvironment(AgentEnvironment(x.Display()));
    second.start(install.Program(), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_TRUE(kvtest::WaitUntil([&] { return probe.ProcessWindowViewable(first.processId(), "frmMain"); }, 10000));
    EXPECT_EQ(first.state(), QProcess::Running);
    Stop(first);
}

// Also when the installation was moved while the agent ran: the close keeps them in the
// database where the installation now is.
TEST_F(AgentProcess, EndedByTheSessionItKeepsThePreferenceAndTheRunCount)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "in place");
        AgentInstall install("UPDATE Preference SET runtimes=1;");
        QProcess agent;
        agent.setProcessEnvironment(AgentEnvironment(x.Display()));
        agent.start(install.Program(), {"-nominimize"});
        ASSERT_TRUE(agent.waitForStarted(5000));
        kvtest::XProbe probe(x.Display());
        ASSERT_TRUE(
            kvtest::WaitUntil([&] { return probe.ProcessWindowViewable(agent.processId(), "frmMain"); }, 20000));
        const QString movedTo = install.Folder() + "-moved";
        if (moved)
            ASSERT_TRUE(QDir().rename(install.Folder(), movedTo));
        agent.terminate();  // SIGTERM, as the session sends it at log-out
        const bool ended = agent.waitForFinished(10000);
        if (moved)
            EXPECT_TRUE(QDir().rename(movedTo, install.Folder()));  // back, where it is cleaned up
        ASSERT_TRUE(ended);
        EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agent.exitCode(), 0) << agent.readAllStandardError().toStdString();
        TDbController db(install.Database(), tovraconst::DbPassword);
        EXPECT_EQ(db.LoadPreference().runtimes, 2);
        EXPECT_FALSE(QFileInfo::exists(home.dataHome() + "/kestrava-vurada/Data/configuration.dat"));
    }
}

// A save that fails when the session ends the agent is told on stderr: no box holds the end up.
TEST_F(AgentProcess, EndedByTheSessionWithASaveThatFailsItEndsAndSaysWhyOnStderr)
{
    AgentInstall install(
        "UPDATE Preference SET runtimes=1;"
        "CREATE TRIGGER NoRoom BEFORE UPDATE ON Preference "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    QProcess agent;
    ASSERT_NO_FATAL_FAILURE(EndShownAgentBySession(agent, install.Program(), x.Display()));
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);
    EXPECT_TRUE(agent.readAllStandardError().contains("could not be saved: database or disk is full"));
}

// On a disk without space left the agent starts from its configuration as it stands (its
// window shows, not the warning that it cannot open the file), and at log-out it says on stderr
// why the run count could not be saved. The configuration lies on a full tmpfs mounted for the
// agent alone.
TEST_F(AgentProcess, OnAFullDiskItStartsAndSaysWhyItsSaveFails)
{
    AgentInstall install("UPDATE Preference SET runtimes=1;");
    QTemporaryDir aside;
    const QString data = QFileInfo(install.Database()).absolutePath(), kept = aside.filePath("configuration.dat");
    ASSERT_TRUE(QFile::copy(install.Database(), kept));
    // As root a mount namespace of its own, else one in a user namespace where that is allowed.
    const QString unshare = geteuid() == 0 ? "-m" : "-rm";
    if (QProcess::execute("unshare", {unshare, "mount", "-t", "tmpfs", "tmpfs", aside.path()}) != 0) {
        KV_REQUIRE_SERVICE(geteuid() == 0 ? "a tmpfs cannot be mounted" : "");
        GTEST_SKIP() << "no tmpfs can be mounted without root here";
    }
    QProcess agent;
    agent.setProcessEnvironment(AgentEnvironment(x.Display()));
    agent.start("unshare", {unshare, "sh", "-c",
                            "mount -t tmpfs -o size=256k tmpfs \"$1\" && cp \"$2\" \"$1\"/ && "
                            "{ dd if=/dev/zero of=\"$1\"/filler bs=4k 2>/dev/null; exec \"$3\" -nominimize; }",
                            "sh", data, kept, install.Program()});
    ASSERT_TRUE(agent.waitForStarted(5000));
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return probe.ProcessWindowViewable(agent.processId(), "frmMain"); }, 20000))
        << agent.readAllStandardError().data();
    agent.terminate();
    ASSERT_TRUE(agent.waitForFinished(10000));
    EXPECT_EQ(agent.exitCode(), 0);
    EXPECT_TRUE(agent.readAllStandardError().contains("could not be saved: database or disk is full"));
}

// At log-out the display manager may end the X server itself: the agent loses its display and
// still keeps what a close keeps, with its main window shown (the first run's wizard over it) or
// in the tray.
TEST_F(AgentProcess, ADisplayThatGoesAwayKeepsThePreferenceAndTheRunCount)
{
    const struct {
        int runtimes;
        QStringList arguments;
    } cases[] = {{0, {}}, {3, {"-nominimize"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtimes);
        AgentInstall install(QString("UPDATE Preference SET runtimes=%1, Width=607, Height=420;").arg(c.runtimes));
        auto session = std::make_unique<kvtest::PrivateXServer>(QStringLiteral("640x480x24"));
        KV_REQUIRE_SERVICE(session->Unavailable());
        QProcess agent;
        agent.setProcessEnvironment(AgentEnvironment(session->Display()));
        agent.start(install.Program(), c.arguments);
        ASSERT_TRUE(agent.waitForStarted(5000));
        {
            kvtest::XProbe probe(session->Display());
            ASSERT_TRUE(
                kvtest::WaitUntil([&] { return probe.ProcessWindowViewable(agent.processId(), "frmMain"); }, 20000));
        }
        session.reset();  // the X server ends
        ASSERT_TRUE(agent.waitForFinished(20000));
        TDbController db(install.Database(), tovraconst::DbPassword);
        const TPreference p = db.LoadPreference();
        EXPECT_EQ(p.runtimes, c.runtimes + 1);
        EXPECT_GT(p.Width, 0);
    }
}

// A runtime folder too deep for a socket's address in it: the agent still starts and answers.
TEST_F(AgentProcess, StartsWithADeepRuntimeFolder)
{
    AgentInstall install("UPDATE Preference SET runtimes=1;");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QByteArray start = QFile::encodeName(base.path()) + '/';
    const QByteArray runtime = start + QByteArray(100 - start.size(), 'r');
    ASSERT_EQ(mkdir(runtime.constData(), 0700), 0);
    const kvtest::ScopedEnv deep("XDG_RUNTIME_DIR", runtime);  // where the test looks for it too
    QProcess agent;
    agent.setProcessEnvironment(AgentEnvironment(x.Display()));
    agent.start(install.Program(), {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] { return platform::WindowClassExists(AgentWindowClass) || agent.state() == QProcess::NotRunning; }, 20000));
    EXPECT_TRUE(platform::WindowClassExists(AgentWindowClass));
    EXPECT_EQ(agent.state(), QProcess::Running) << agent.readAllStandardError().toStdString();
    Stop(agent);
}

TEST_F(AgentProcess, EndedByTheSessionWhileItsStartWarningWaitsItEnds)
{
    AgentInstall install("UPDATE Preference SET runtimes=1;");
    ASSERT_TRUE(QFile::remove(install.Database()));  // the start warns that it cannot find it
    QProcess agent;
    agent.setProcessEnvironment(AgentEnvironment(x.Display()));
    agent.start(install.Program(), {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return probe.ProcessWindowViewable(agent.processId()); }, 20000));
    agent.terminate();
    ASSERT_TRUE(agent.waitForFinished(10000));
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
}

// An installation of the user's own whose Data folder has gone (a disk not mounted) warns at
// start and ends with nothing saved: a copy in the user's data folder (left by a system install
// once used) is never taken for its configuration.
TEST_F(AgentProcess, AnInstallationOfTheUsersOwnNeverTurnsToACopyInTheUsersFolder)
{
    AgentInstall install("UPDATE Preference SET runtimes=1;");
    const QString copy = home.dataHome() + "/kestrava-vurada/Data/configuration.dat";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
    ASSERT_TRUE(QFile::copy(install.Database(), copy));
    ASSERT_TRUE(QDir(install.Folder() + "/Data").removeRecursively());
    ASSERT_TRUE(QFile::link(install.Folder() + "/unmounted/Data", install.Folder() + "/Data"));

    QProcess agent;
    agent.setProcessEnvironment(AgentEnvironment(x.Display()));
    agent.start(install.Program(), {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(
        kvtest::WaitUntil([&] { return probe.ProcessWindowViewable(agent.processId()); }, 20000));  // the warning
    agent.terminate();
    ASSERT_TRUE(agent.waitForFinished(10000));
    TDbController db(copy, tovraconst::DbPassword);
    EXPECT_EQ(db.LoadPreference().runtimes, 1) << "the copy was used as the configuration";
    EXPECT_FALSE(QFileInfo::exists(install.Folder() + "/unmounted")) << "nothing is made in its place";
}

TEST_F(AgentProcess, WindowsShowExactlyTheirOwnTitles)
{
    // The first run: the main window with the wizard over it, each titled as it says.
    AgentInstall install("UPDATE Preference SET runtimes=0;");
    QProcess agent;
    agent.setProcessEnvironment(AgentEnvironment(x.Display()));
    agent.start(install.Program(), {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return probe.ProcessWindowViewable(agent.processId(), "frmWizard"); }, 20000));
    EXPECT_EQ(probe.RoleWindowTitles(agent.processId(), "frmWizard").join('|').toStdString(), "Wizard");
    EXPECT_EQ(probe.RoleWindowTitles(agent.processId(), "frmMain").join('|').toStdString(), "Kestrava Vurada");
    Stop(agent);
}

TEST_F(AgentProcess, ChangesTheRootPictureInOrderAndRecordsEachChange)
{
    AgentInstall install("");
    kvtest::WritePicture(install.Pics() + "/a.bmp", Qt::red);
    kvtest::WritePicture(install.Pics() + "/b.jpg", Qt::green);
    kvtest::WritePicture(install.Pics() + "/c.bmp", Qt::blue);
    install.SetUpDatabase(kvtest::WallpaperListSql({install.Pics()}) +
                          "UPDATE Preference SET runtimes=1;"
                          "UPDATE Wallpaper SET Activate=-1, IntervalType=0, IntervalHour=0, IntervalMinute=0, "
                          "IntervalSecond=2, RandomType=0, Placement=2, AutoResize=0, AutoColor=0, Border=0;");
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());
    const TDateTime started = Now();

    QProcess agent;
    agent.setProcessEnvironment(AgentEnvironment(x.Display()));
    agent.start(install.Program(), {"-nominimize"});
    ASSERT_TRUE(agent.waitForStarted(5000));

    // The colours the root picture takes, each change once; the database names the file as
    // soon as its picture shows (it is recorded before it is applied).
    const QColor order[] = {Qt::red, Qt::green, Qt::blue, Qt::red};
    const QString files[] = {install.Pics() + "/a.bmp", install.Pics() + "/b.jpg", install.Pics() + "/c.bmp",
                             install.Pics() + "/a.bmp"};
    QStringList seen, recorded;
    TDateTime previous = started;
    int next = 0;
    QElapsedTimer clock;
    clock.start();
    while (next < 4 && clock.elapsed() < 40000 && agent.state() == QProcess::Running) {
        const auto pixel = probe.RootBackgroundPixel(160, 120);
        if (pixel && Near(*pixel, order[next])) {
            const TWallpaper stored = install.StoredWallpaper();
            seen << order[next].name();
            recorded << stored.LastWallpaper;
            EXPECT_GT(stored.PrevChange, previous) << next;
            EXPECT_LE(stored.PrevChange, Now()) << next;
            previous = stored.PrevChange;
            ++next;
        }
        QTest::qWait(50);
    }
    EXPECT_EQ(seen, QStringList({"#ff0000", "#00ff00", "#0000ff", "#ff0000"}));
    EXPECT_EQ(recorded, QStringList(std::begin(files), std::end(files)));
    EXPECT_TRUE(probe.ProcessWindowViewable(agent.processId()));
    // What only the Flash editor and the music panel need is not loaded for the wallpaper.
    for (const char* library : {"libQt6WebEngineCore", "libkvflash", "libQt6Multimedia", "libkvsound"})
        EXPECT_FALSE(kvtest::ProcessHasLoaded(agent.processId(), library)) << library;
    Stop(agent);
}

TEST_F(AgentProcess, AnEmptyListPutsUpTheErrorPicture)
{
    AgentInstall install(
        "UPDATE Preference SET runtimes=1;"
        "UPDATE Wallpaper SET Activate=-1, IntervalType=2, Placement=2, AutoResize=0, "
        "LastWallpaper='kept';");
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());

    QProcess agent;
    agent.setProcessEnvironment(AgentEnvironment(x.Display()));
    agent.start(install.Program(), {"-nominimize"});
    ASSERT_TRUE(agent.waitForStarted(5000));

    // The error picture stretched over the 320 x 240 screen: its yellow field below the texts,
    // and the white box behind "Error" near its top left corner.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return probe.RootBackgroundPixel(266, 200) &&
                   Near(*probe.RootBackgroundPixel(266, 200), QColor(255, 216, 58));
        },
        20000));
    EXPECT_TRUE(Near(*probe.RootBackgroundPixel(31, 15), Qt::white));
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/kestrava-vurada/Error.Bmp"));
    EXPECT_EQ(install.StoredWallpaper().LastWallpaper, "kept");
    Stop(agent);
}

namespace {

// Presses keys on the display with xdotool.
void Press(const QString& display, const QStringList& keys)
{
    QProcess tool;
    tool.setProcessEnvironment(AgentEnvironment(display));
    tool.start("xdotool", QStringList{"key", "--clearmodifiers"} + keys);
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << keys.join(' ').toStdString();
}

// Presses the keys until the condition holds (a press may come before the program is ready,
// or while it is busy), giving each press time to take effect.
bool PressUntil(const QString& display, const QStringList& keys, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (done())
            return true;
        Press(display, keys);
        if (kvtest::WaitUntil(done, 5000))
            return true;
    }
    return false;
}

// Gives the focus to the process's visible window of that title, as a user's click would (the
// window manager may keep the focus from a window that asks for it itself).
bool Activate(const QString& display, qint64 pid, const QString& title)
{
    return kvtest::WaitUntil(
        [&] {
            QProcess tool;
            tool.setProcessEnvironment(AgentEnvironment(display));
            tool.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                   "^" + title + "$", "windowactivate", "--sync"});
            return tool.waitForFinished(10000) && tool.exitCode() == 0;
        },
        15000);
}

// Sets the display's keyboard layouts, as a session does when it applies the user's.
void SetLayout(const QString& display, const QString& layouts)
{
    QProcess tool;
    tool.setProcessEnvironment(AgentEnvironment(display));
    tool.start("setxkbmap", {"-layout", layouts});
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

// Starts the agent on the display and waits until it is up (its window class is there).
void StartAgent(QProcess& agent, const QString& program, const QString& display)
{
    agent.setProcessEnvironment(AgentEnvironment(display));
    agent.start(program, {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(AgentWindowClass); }, 20000));
}

// The lines the stand-in screen saver wrote, one per start.
QStringList SaverRuns(const QString& folder)
{
    return QString::fromUtf8(kvtest::ReadAll(folder + "/saver-runs.txt")).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

// The hidden agent driven by its hot keys, with a tray host or without one (where it starts
// iconified instead), under a window manager.
class AgentHotKeys : public AgentProcess, public ::testing::WithParamInterface<bool> {};

TEST_P(AgentHotKeys, ShowChangeAndStartFromAnyProgramAndMoveAtOnce)
{
    const bool withTray = GetParam();
    KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xdotool").isEmpty() ? "xdotool is not installed" : "");
    ASSERT_TRUE(x.StartWindowManager()) << x.Unavailable().toStdString();
    if (withTray) {
        StartTrayHost();
        if (HasFailure() || IsSkipped())
            return;
    }
    AgentInstall install("");
    const QString folder = QFileInfo(install.Program()).absolutePath();
    kvtest::WritePicture(install.Pics() + "/a.bmp", Qt::red);
    kvtest::WritePicture(install.Pics() + "/b.bmp", Qt::green);
    install.SetUpDatabase(kvtest::WallpaperListSql({install.Pics() + "/a.bmp", install.Pics() + "/b.bmp"}) +
                          "UPDATE Preference SET runtimes=1, activateHotKey='A', executeHotKey='E', nextHotKey='N';"
                          "UPDATE Wallpaper SET Activate=0, RandomType=0, Placement=2, AutoResize=0, AutoColor=0, "
                          "Border=0;");
    // A stand-in screen saver beside the agent that notes how it was started.
    {
        QFile saver(folder + "/TovraSaver.SCR");
        ASSERT_TRUE(saver.open(QIODevice::WriteOnly));
        saver.write("#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/saver-runs.txt\"\n");
        saver.close();
        saver.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());
    const QString d = x.Display();

    QProcess agent;
    ASSERT_NO_FATAL_FAILURE(StartAgent(agent, install.Program(), d));
    const qint64 pid = agent.processId();
    if (withTray) {
        EXPECT_FALSE(probe.ProcessWindowViewable(pid, "frmMain"));  // only the tray icon
    } else {
        // No tray: a window the user can reach, iconified.
        EXPECT_TRUE(kvtest::WaitUntil([&] { return probe.ProcessWindowViewableOrIconic(pid, "frmMain"); }, 20000));
        EXPECT_FALSE(probe.ProcessWindowViewable(pid, "frmMain"));
    }

    // Ctrl+Alt+A shows the main window.
    ASSERT_TRUE(PressUntil(d, {"ctrl+alt+a"}, [&] { return probe.ProcessWindowViewable(pid, "frmMain"); }));

    // Ctrl+Alt+N changes the wallpaper: the first picture of the list.
    const auto shows = [&](const QString& file, QColor color) {
        return [&, file, color] {
            const auto pixel = probe.RootBackgroundPixel(160, 120);
            return install.StoredWallpaper().LastWallpaper == file && pixel && QColor(*pixel) == color;
        };
    };
    ASSERT_TRUE(PressUntil(d, {"ctrl+alt+n"}, shows(install.Pics() + "/a.bmp", Qt::red)));

    // Ctrl+Alt+E starts the screen saver beside the agent with its show switch.
    ASSERT_TRUE(PressUntil(d, {"ctrl+alt+e"}, [&] { return !SaverRuns(folder).isEmpty(); }));
    EXPECT_EQ(SaverRuns(folder).first(), "/s");

    // With Caps Lock on the keys still work.
    Press(d, {"Caps_Lock"});
    ASSERT_TRUE(PressUntil(d, {"ctrl+alt+n"}, shows(install.Pics() + "/b.bmp", Qt::green)));
    Press(d, {"Caps_Lock"});

    // Next Wallpaper moves from N to M in the preference dialog: at once.
    ASSERT_TRUE(Activate(d, pid, "Kestrava Vurada"));
    ASSERT_TRUE(PressUntil(d, {"F2"}, [&] { return probe.ProcessWindowRoles(pid).contains("frmPreference"); }));
    // A frameless window without a task-bar entry.
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] { return probe.RoleWindowHasState(pid, "frmPreference", "_NET_WM_STATE_SKIP_TASKBAR"); }, 5000));
    ASSERT_TRUE(Activate(d, pid, "Preference"));
    // The focus starts on the first check box: four tabs lead to the Next Wallpaper box.
    Press(d, {"Tab", "Tab", "Tab", "Tab", "Delete", "m", "Return"});
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !probe.ProcessWindowRoles(pid).contains("frmPreference"); }, 10000));
    const int runs = SaverRuns(folder).size();
    Press(d, {"ctrl+alt+n"});
    Press(d, {"ctrl+alt+e"});  // handled after the N press: once it ran, N had its chance
    ASSERT_TRUE(kvtest::WaitUntil([&] { return SaverRuns(folder).size() > runs; }, 15000));
    EXPECT_EQ(install.StoredWallpaper().LastWallpaper, install.Pics() + "/b.bmp");
    ASSERT_TRUE(PressUntil(d, {"ctrl+alt+m"}, shows(install.Pics() + "/a.bmp", Qt::red)));

    EXPECT_EQ(agent.state(), QProcess::Running);
    Stop(agent);
}

TEST_F(AgentProcess, HotKeysFollowALayoutAppliedAfterStartUp)
{
    KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xdotool").isEmpty() ? "xdotool is not installed" : "");
    KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("setxkbmap").isEmpty() ? "setxkbmap is not installed" : "");
    ASSERT_TRUE(x.StartWindowManager()) << x.Unavailable().toStdString();
    StartTrayHost();
    if (HasFailure() || IsSkipped())
        return;
    const QString d = x.Display();
    ASSERT_NO_FATAL_FAILURE(SetLayout(d, "us"));
    AgentInstall install("");
    kvtest::WritePicture(install.Pics() + "/a.bmp", Qt::red);
    install.SetUpDatabase(kvtest::WallpaperListSql({install.Pics() + "/a.bmp"}) +
                          "UPDATE Preference SET runtimes=1, activateHotKey='M', executeHotKey='', nextHotKey='N';"
                          "UPDATE Wallpaper SET Activate=0, RandomType=0, Placement=2, AutoResize=0, AutoColor=0, "
                          "Border=0;");
    kvtest::XProbe probe(d);
    ASSERT_TRUE(probe.IsOpen());
    QProcess agent;
    ASSERT_NO_FATAL_FAILURE(StartAgent(agent, install.Program(), d));
    const qint64 pid = agent.processId();

    // The session puts the French keyboard in force: M is on another key now.
    ASSERT_NO_FATAL_FAILURE(SetLayout(d, "fr"));
    ASSERT_TRUE(PressUntil(d, {"ctrl+alt+m"}, [&] { return probe.ProcessWindowViewable(pid, "frmMain"); }));

    // A letter of the French keyboard is taken in the preference dialog and works at once.
    ASSERT_TRUE(Activate(d, pid, "Kestrava Vurada"));
    ASSERT_TRUE(PressUntil(d, {"F2"}, [&] { return probe.ProcessWindowRoles(pid).contains("frmPreference"); }));
    ASSERT_TRUE(Activate(d, pid, "Preference"));
    Press(d, {"Tab", "Tab", "Tab", "Tab", "Delete", "eacute", "Return"});
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !probe.ProcessWindowRoles(pid).contains("frmPreference"); }, 10000));
    ASSERT_TRUE(PressUntil(d, {"ctrl+alt+eacute"}, [&] {
        const auto pixel = probe.RootBackgroundPixel(160, 120);
        return install.StoredWallpaper().LastWallpaper == install.Pics() + "/a.bmp" && pixel &&
               QColor(*pixel) == Qt::red;
    }));
    EXPECT_EQ(agent.state(), QProcess::Running);
    Stop(agent);
}

INSTANTIATE_TEST_SUITE_P(TrayHost, AgentHotKeys, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithTray" : "WithoutTray";
                         });
