// The real show running a list of other screen savers under a window manager (openbox), with
// stand-in screen savers that cover the screen in one colour: they are seen in front of the
// show, what they leave behind ends with the show, and ending a stubborn one never holds up
// the show. Also: a show killed while it muted the sound leaves no lasting mute, and the mute
// follows the sound to another output.
#include "core/tovraLib.h"
#include "platform/desktop/X11Windows.h"
#include "platform/system/Registry.h"
#include "saver/ProgramOnItsOwnServer.h"
#include "support/FakeSaver.h"
#include "support/TwoOutputServer.h"
#include "support/WaitUntil.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <QElapsedTimer>
#include <csignal>

using kvtest::ProgramOnItsOwnServer;
using kvtest::ScreenPixel;

namespace {

QString WriteScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

QByteArray ColourSaver()
{
    return "'" + kvtest::ProgramPath("tests/kv_colour_saver").toUtf8() + "'";
}

QList<qint64> PidsIn(const QString& file)
{
    QList<qint64> pids;
    for (const QByteArray& line : kvtest::ReadAll(file).split('\n'))
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    return pids;
}

QString DefaultSinkMute()
{
    QProcess p;
    p.start("pactl", {"get-sink-mute", "@DEFAULT_SINK@"});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Windows of other programs may go while the test looks at them: no X error ends the test.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The client windows in the window manager's stacking order, bottom first.
QList<Window> Stacking(Display* d)
{
    QList<Window> windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
        for (unsigned long i = 0; i < count; ++i) windows << reinterpret_cast<Window*>(data)[i];
    if (data)
        XFree(data);
    return windows;
}

QByteArray WindowName(Display* d, Window w)
{
    char* name = nullptr;
    QByteArray result;
    if (XFetchName(d, w, &name) && name)
        result = name;
    if (name)
        XFree(name);
    return result;
}

// The process the window names in _NET_WM_PID, 0 when it names none.
qint64 NamedProcess(Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    qint64 pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = qint64(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// Ends, when the test ends, the processes running these arguments that the test may have left.
class EndsLeftovers {
public:
    explicit EndsLeftovers(QList<QByteArray> arguments) : arguments_(std::move(arguments)) {}
    ~EndsLeftovers()
    {
        for (const qint64 pid : kvtest::ProcessesRunning(arguments_)) ::kill(pid_t(pid), SIGKILL);
    }

private:
    QList<QByteArray> arguments_;
};

// Makes the test's own X calls go to the test's server while it lives.
class DisplayGuard {
public:
    explicit DisplayGuard(const QString& display) : old_(qgetenv("DISPLAY")) { qputenv("DISPLAY", display.toLatin1()); }
    ~DisplayGuard() { qputenv("DISPLAY", old_); }

private:
    QByteArray old_;
};

}  // namespace

class SaverListEndToEnd : public ProgramOnItsOwnServer {
protected:
    void SetUp() override
    {
        ProgramOnItsOwnServer::SetUp();
        if (server.Unavailable().isEmpty())
            server.StartWindowManager();
    }
    // A screen saver of one colour, started as a screen saver is ("s").
    QString Colour(const QString& name, const QByteArray& rgb, const QByteArray& options = {})
    {
        return WriteScript(installDir + "/files/" + name,
                           "exec " + ColourSaver() + " " + rgb + " " + options + " \"$@\"\n");
    }
    uint16_t Savers(const QStringList& files, uint8_t runType, uint16_t interval, bool mute = false)
    {
        const uint16_t list = AddList("Savers", 1, files);
        TScheduleRecord r = Daily("Every day", {list});
        r.saverrt = runType;
        r.saverinterval = interval;
        r.savermute = mute;
        return AddSchedule(r);
    }
    // Starts the show again, its schedule (sid, the one in force) no longer muting.
    void StartWithoutMute(uint16_t sid)
    {
        auto schedules = TSchedule::CreateForFile(dbFile, DbPassword);
        schedules->LoadSchedules();
        TScheduleRecord r = schedules->FindActiveSchedule(kvtest::TestNow());
        ASSERT_EQ(r.sid, sid);
        r.savermute = false;
        ASSERT_TRUE(schedules->UpdateSchedule(r));
        schedules.reset();
        Start();
    }
    QColor Centre() const { return ScreenPixel(display, DisplayWidth(display, 0) / 2, DisplayHeight(display, 0) / 2); }
};

TEST_F(SaverListEndToEnd, TheScreenSaversOfTheListAreSeenInFrontOfTheShow)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    // One takes the focus as it maps; the other does not ask for it, and the window manager
    // would leave it behind the active full-screen show.
    Savers({Colour("red.scr", "ff0000"), Colour("blue.scr", "0000ff", "--no-focus")}, 2, 3);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Centre() == QColor(0xFF, 0, 0); }, 30000))
        << "seen: " << Centre().name().toStdString() << " " << saver.readAllStandardError().toStdString();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Centre() == QColor(0, 0, 0xFF); }, 30000))
        << "the second screen saver is not seen: " << Centre().name().toStdString();
    EXPECT_EQ(saver.state(), QProcess::Running);
    ::kill(pid_t(saver.processId()), SIGTERM);
    ASSERT_TRUE(saver.waitForFinished(10000));
    EXPECT_EQ(saver.exitCode(), 0);
}

TEST_F(SaverListEndToEnd, AScreenSaverWhoseWindowNamesNoProcessIsSeenInFrontOfTheShow)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    // As most Xt, Tk and plain Xlib programs: the window does not name its process, and it
    // takes no keyboard input, so that the window manager gives it no focus and would leave it
    // behind the active full-screen show.
    Savers({Colour("plain.scr", "00ffff", "--no-pid --no-input")}, 3, 600);
    Start();
    XSetErrorHandler(IgnoreXError);
    const auto order = [&] {
        Window show = None, started = None;
        for (const Window w : Stacking(display)) {
            if (NamedProcess(display, w) == saver.processId())
                show = w;
            else if (WindowName(display, w) == "colour saver")
                started = w;
        }
        const QList<Window> stacking = Stacking(display);
        return show && started ? int(stacking.indexOf(started) - stacking.indexOf(show)) : 0;
    };
    EXPECT_TRUE(kvtest::WaitUntil([&] { return order() > 0; }, 30000))
        << "the screen saver's window is not above the show's: " << order();
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Centre() == QColor(0, 0xFF, 0xFF); }, 30000))
        << "seen: " << Centre().name().toStdString();
    // The show keeps the keyboard: a key ends it.
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    ASSERT_TRUE(saver.waitForFinished(10000));
    EXPECT_EQ(saver.exitCode(), 0);
}

TEST_F(SaverListEndToEnd, HelpersInSessionsOfTheirOwnEndWithTheirScreenSaver)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    // Each start leaves a helper in a session of its own, one that exits at once, and one in
    // its group; the helpers' arguments are this test's own.
    const QByteArray seconds = QByteArray::number(900000 + QCoreApplication::applicationPid());
    const QList<QByteArray> helper{"sleep", seconds};
    const EndsLeftovers leftovers(helper);
    const QString starts = installDir + "/starts";
    const QByteArray script =
        QList<QByteArray>{
            "echo $$ >> '" + starts.toUtf8() + "'",
            "setsid sleep " + seconds + " &",
            "setsid true &",
            "sleep " + seconds + " &",
            "exec " + ColourSaver() + " 00ff00 \"$@\"",
        }
            .join('\n');
    const QString program = WriteScript(installDir + "/files/helpers.scr", script + '\n');
    Savers({program}, 0, 2);  // started again every 2 seconds
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return PidsIn(starts).size() >= 4; }, 60000))
        << "started " << PidsIn(starts).size() << " times";
    // What the earlier ones left is gone (the current one's two helpers run) and reaped.
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            return kvtest::ProcessesRunning(helper).size() <= 2 && kvtest::ZombieChildren(saver.processId()).isEmpty();
        },
        10000))
        << kvtest::ProcessesRunning(helper).size() << " helpers run, "
        << kvtest::ZombieChildren(saver.processId()).size() << " zombies";
    EXPECT_EQ(saver.state(), QProcess::Running);
    ::kill(pid_t(saver.processId()), SIGTERM);
    ASSERT_TRUE(saver.waitForFinished(10000));
    EXPECT_EQ(saver.exitCode(), 0);
    EXPECT_TRUE(kvtest::ProcessesRunning(helper).isEmpty()) << "the show ended every helper before it exited";
}

TEST_F(SaverListEndToEnd, WhatAScreenSaverLeftBehindEndsWithTheShow)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    // It starts its window in the background and exits at once.
    const QString pids = installDir + "/left";
    const QString program = WriteScript(installDir + "/files/starter.scr",
                                        ColourSaver() + " 00ff00 &\necho $! > '" + pids.toUtf8() + "'\n");
    Savers({program}, 3, 600);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(pids) && Centre() == QColor(0, 0xFF, 0); }, 30000))
        << "seen: " << Centre().name().toStdString();
    const QList<qint64> left = PidsIn(pids);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(kvtest::ProcessAlive(left[0]));
    ::kill(pid_t(saver.processId()), SIGTERM);
    ASSERT_TRUE(saver.waitForFinished(10000));
    EXPECT_EQ(saver.exitCode(), 0);
    EXPECT_FALSE(kvtest::ProcessAlive(left[0])) << "the show ended what was left behind before it exited";
}

TEST_F(SaverListEndToEnd, AKeyWhileAStubbornScreenSaverEndsClosesTheShowAtOnce)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    // No window of its own (the show keeps the keyboard), and deaf to SIGTERM: each tick ends it
    // and starts it again.
    const QString pids = installDir + "/stubborn";
    const QString program =
        WriteScript(installDir + "/files/stubborn.scr",
                    "trap '' TERM\necho $$ >> '" + pids.toUtf8() + "'\nwhile :; do sleep 0.1; done\n");
    Savers({program}, 0, 1);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return PidsIn(pids).size() >= 3; }, 30000))
        << "the show does not start its screen saver again at each tick";
    const DisplayGuard onServer(server.Display());
    const auto showWindows = [&] {
        return platform::ProgramWindows([&](qint64 pid) { return pid == saver.processId(); });
    };
    ASSERT_FALSE(showWindows().isEmpty());

    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    QElapsedTimer sinceKey;
    sinceKey.start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return showWindows().isEmpty(); }, 10000));
    const qint64 closedAfter = sinceKey.elapsed();
    std::printf("show window gone %lld ms after the key\n", static_cast<long long>(closedAfter));
    // Ending a stubborn screen saver takes two seconds; the window never waits for it.
    EXPECT_LT(closedAfter, 1000);
    ASSERT_TRUE(saver.waitForFinished(10000));
    EXPECT_EQ(saver.exitCode(), 0);
    for (const qint64 pid : PidsIn(pids)) EXPECT_FALSE(kvtest::ProcessAlive(pid)) << pid;
}

namespace {

// A started screen saver of the list, by how it takes the keyboard.
struct StartedSaver {
    const char* name;
    QByteArray options;
    bool focused;  // the window manager gives it the focus
};
// The user's input, sent over the started screen saver's window.
struct UserInput {
    const char* name;
    QStringList xdotool;
    bool endsTheShow = true;
};

void PrintTo(const StartedSaver& saver, std::ostream* out)
{
    *out << saver.name;
}
void PrintTo(const UserInput& input, std::ostream* out)
{
    *out << input.name;
}

// Moves come a moment apart, as a hand makes them: moves faster than the show looks at the
// pointer may count as one.
QStringList Paced(const QList<QStringList>& moves)
{
    QStringList arguments;
    for (const QStringList& move : moves)
        arguments << move << "sleep"
                  << "0.2";
    return arguments;
}

// Moves of the pointer device, as a mouse makes them.
QStringList OnePixelMoves(int count)
{
    return Paced(QList<QStringList>(count, {"mousemove_relative", "1", "0"}));
}

// Moves to places on the screen, as a remote desktop or a software switch sends them: the
// server reports no device motion for them.
QStringList MovesToPlaces(int count)
{
    QList<QStringList> moves;
    for (int i = 1; i <= count; ++i)
        moves << QStringList{"mousemove", QString::number(20 * i), QString::number(10 * i)};
    return Paced(moves);
}

// The pointer pushed against the screen's corner: the device reports motion, the pointer stays.
QStringList PushesAgainstTheCorner(int count)
{
    return Paced(QList<QStringList>{{"mousemove", "0", "0"}} +
                 QList<QStringList>(count, {"mousemove_relative", "--", "-1", "-1"}));
}

const StartedSaver kStartedSavers[] = {
    {"TakesTheFocus", "", true},
    {"TakesNoFocus", "--no-input", false},
};
const UserInput kUserInputs[] = {
    {"KeyA", {"key", "a"}},
    {"LeftClick", {"click", "1"}},
    {"RightClick", {"click", "3"}},
    {"MouseMoves", OnePixelMoves(20)},
    {"SevenMovesOfOnePixel", OnePixelMoves(7)},
    {"SevenMovesToPlaces", MovesToPlaces(7)},
    // The show ends at the 6th move: the move to the corner is one, the pushes none.
    {"PushesAgainstTheCorner", PushesAgainstTheCorner(8), false},
};

}  // namespace

class SaverListUserInput : public SaverListEndToEnd,
                           public ::testing::WithParamInterface<std::tuple<StartedSaver, UserInput>> {};

TEST_P(SaverListUserInput, EndsTheShowAndItsScreenSaverWhereverItGoes)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    const auto& [started, input] = GetParam();
    const QString pids = installDir + "/started";
    const QString program =
        WriteScript(installDir + "/files/colour.scr", "echo $$ >> '" + pids.toUtf8() + "'\nexec " + ColourSaver() +
                                                          " ff00ff " + started.options + " \"$@\"\n");
    Savers({program}, 3, 600);  // one screen saver, which stays until the user ends the show
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return PidsIn(pids).size() == 1 && Centre() == QColor(0xFF, 0, 0xFF); }, 30000))
        << "seen: " << Centre().name().toStdString();
    XSetErrorHandler(IgnoreXError);
    const auto focusedOnSaver = [&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus != None && focus != PointerRoot && WindowName(display, focus) == "colour saver";
    };
    if (started.focused)
        ASSERT_TRUE(kvtest::WaitUntil(focusedOnSaver, 30000)) << "the started screen saver did not get the focus";
    else
        ASSERT_FALSE(focusedOnSaver());

    ASSERT_TRUE(Xdotool(input.xdotool));
    if (!input.endsTheShow) {
        // Nothing is to happen: a few seconds show it does not.
        ASSERT_FALSE(saver.waitForFinished(3000)) << "the input ended the show";
        EXPECT_TRUE(kvtest::ProcessAlive(PidsIn(pids).value(0))) << "the started screen saver ended";
        ASSERT_TRUE(Xdotool({"key", "a"}));  // the show still ends as it should
    }
    ASSERT_TRUE(saver.waitForFinished(30000)) << "the user's input did not end the show";
    EXPECT_EQ(saver.exitCode(), 0);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(PidsIn(pids).value(0)); }, 10000))
        << "the started screen saver still runs";
}

INSTANTIATE_TEST_SUITE_P(SaversAndInputs, SaverListUserInput,
                         ::testing::Combine(::testing::ValuesIn(kStartedSavers), ::testing::ValuesIn(kUserInputs)),
                         [](const ::testing::TestParamInfo<SaverListUserInput::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST_F(SaverListEndToEnd, AKilledShowLeavesNoMuteAndNoScreenSaverBehind)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    KV_REQUIRE_PULSE();
    const QString marker = installDir + "/started";
    const QString program = installDir + "/files/quiet.scr";
    ASSERT_TRUE(kvtest::WriteFakeSaver(program, marker));
    const uint16_t sid = Savers({program}, 3, 600, true);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker) && DefaultSinkMute() == "Mute: yes"; }, 30000));
    const QList<qint64> started = kvtest::FakeSaverPids(marker);
    ASSERT_EQ(started.size(), 2);

    ::kill(pid_t(saver.processId()), SIGKILL);
    ASSERT_TRUE(saver.waitForFinished(10000));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(started[0]); }))
        << "the started screen saver dies with the show";
    EXPECT_EQ(DefaultSinkMute(), "Mute: yes") << "killed, the show could not undo its mute";

    // The next show, one that does not mute, undoes it.
    StartWithoutMute(sid);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return DefaultSinkMute() == "Mute: no"; }, 30000));
    ::kill(pid_t(saver.processId()), SIGTERM);
    ASSERT_TRUE(saver.waitForFinished(10000));
    if (started.size() > 1)
        ::kill(pid_t(started[1]), SIGKILL);  // the helper of the first screen saver was not a child
}

// The sound moves to another output during a muted show: that output is muted too, and each
// is unmuted when the show ends, or by the next show when this one was killed.
TEST_F(SaverListEndToEnd, TheMuteFollowsTheSoundToAnotherOutput)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        kvtest::TwoOutputServer pulse;
        KV_REQUIRE_SERVICE(pulse.Unavailable());
        const kvtest::ScopedEnv sound("PULSE_SERVER", pulse.Address());
        const QString marker = installDir + "/started";
        QFile::remove(marker);
        const QString program = installDir + "/files/quiet.scr";
        ASSERT_TRUE(kvtest::WriteFakeSaver(program, marker));
        QFile::remove(dbFile);
        kvtest::MakeDatabase(dbFile);
        const uint16_t sid = Savers({program}, 3, 600, true);
        Start();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker) && pulse.Muted("speakers"); }, 30000));
        const QList<qint64> started = kvtest::FakeSaverPids(marker);
        ASSERT_TRUE(pulse.Pactl({"set-default-sink", "headset"}));  // plugged in during the show
        EXPECT_TRUE(kvtest::WaitUntil([&] { return pulse.Muted("headset"); }, 10000)) << "the new output is heard";
        EXPECT_TRUE(pulse.Muted("speakers"));
        // The show records the output before it could be killed with it muted and unrecorded.
        EXPECT_TRUE(kvtest::WaitUntil(
            [] {
                return platform::Registry::ReadString(InstalledPathKey, MutedOutputValue)
                    .value_or(QString())
                    .split('\n')
                    .contains("headset");
            },
            10000));
        ::kill(pid_t(saver.processId()), killed ? SIGKILL : SIGTERM);
        ASSERT_TRUE(saver.waitForFinished(10000));
        if (killed) {
            EXPECT_TRUE(pulse.Muted("speakers") && pulse.Muted("headset")) << "killed, the show undid nothing";
            StartWithoutMute(sid);  // the next show
        }
        EXPECT_TRUE(kvtest::WaitUntil([&] { return !pulse.Muted("speakers") && !pulse.Muted("headset"); }, 30000))
            << "speakers muted: " << pulse.Muted("speakers") << ", headset muted: " << pulse.Muted("headset");
        if (killed) {
            ::kill(pid_t(saver.processId()), SIGTERM);
            ASSERT_TRUE(saver.waitForFinished(10000));
        }
        for (const qint64 pid : started) ::kill(pid_t(pid), SIGKILL);
    }
}
