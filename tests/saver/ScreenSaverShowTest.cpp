// The show of other screen savers, run as real programs: small scripts that note how they were
// started and then stay until they are ended (or end at once).
#include "platform/desktop/X11Windows.h"
#include "platform/system/Launcher.h"
#include "saver/SaverFixture.h"
#include "support/FakeSaver.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QTest>
#include <QWindow>

using kvtest::SaverTest;

namespace {

// One line of the start log, as Starts parses it: the script's basename, its "$*" and its "$$". A
// Stays script execs sleep, which keeps that pid, so pid names the very process the show must
// later end.
struct Start {
    QString name;       // the file name of the script
    QString arguments;  // as the script saw them, joined by blanks
    qint64 pid = 0;
};

// Picks the tail that Saver writes after the logging line, so every kind records its start before
// it does anything else.
enum class Behaviour {
    Stays,   // waits until it is ended
    Exits,   // ends at once
    Helper,  // starts a helper of its own (the one that would show its window) and waits
};

}  // namespace

class ScreenSavers : public SaverTest {
protected:
    void SetUp() override
    {
        SaverTest::SetUp();
        // With no test launcher the scripts run as real child processes, which is what lets the
        // tests check their pids with ProcessAlive and watch them end.
        platform::SetLauncherForTesting(nullptr);  // real programs
        // The hook reads activeWindowProcess through this at every call, so a test decides whose
        // window counts as active by assigning the field before TimerTimer; it is zero until then.
        platform::SetActiveWindowProcessForTesting([this] { return activeWindowProcess; });
        // The log sits in the installation folder, and NewInstallation removes it along with the
        // database so each case reads only its own starts.
        startLog = installDir + "/started.log";
    }
    void TearDown() override
    {
        // The hook captures this, so it is cleared before the base tears down and the fixture goes
        // away.
        platform::SetActiveWindowProcessForTesting({});
        SaverTest::TearDown();
    }

    // An executable screen saver in the installation's "files" folder; its full path.
    QString Saver(const QString& name, Behaviour behaviour = Behaviour::Stays)
    {
        const QString path = installDir + "/files/" + name;
        QByteArray script = "#!/bin/sh\n";
        // Appends "name|args|pid" to the log, e.g. "a.scr|s|4711" for a.scr started with the
        // argument s; the log path is single-quoted inside the script.
        script += "echo \"$(basename \"$0\")|$*|$$\" >> '" + startLog.toUtf8() + "'\n";
        switch (behaviour) {
            case Behaviour::Stays:
                // exec replaces the shell with sleep under the same pid, so ending the logged pid
                // ends the screen saver itself.
                script += "exec sleep 300\n";
                break;
            case Behaviour::Exits:
                script += "exit 0\n";
                break;
            case Behaviour::Helper:
                // The background sleep's pid goes to a ".helper" file next to the log and the
                // shell waits on it, so the logged pid is a parent whose child runs under another
                // pid.
                script += "sleep 300 &\necho $! > '" + startLog.toUtf8() + ".helper'\nwait\n";
                break;
        }
        QFile f(path);
        // The script is written first and then given the owner's execute bit; without that bit the
        // show cannot run it, which the test with plain.scr relies on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }

    QList<Start> Starts() const
    {
        QList<Start> starts;
        // Lines that do not split into exactly three fields are dropped; the empty piece after the
        // log's final newline splits into one field and is skipped this way.
        for (const QByteArray& line : kvtest::ReadAll(startLog).split('\n')) {
            const QList<QByteArray> parts = line.split('|');
            if (parts.size() == 3)
                starts.push_back({QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]), parts[2].toLongLong()});
        }
        return starts;
    }
    // Waits until the show has started n screen savers; all that were started.
    QList<Start> WaitForStarts(int n) const
    {
        // On timeout this only records a failure with the count seen and still returns the starts,
        // so callers that index past the first entry assert the size first.
        EXPECT_TRUE(kvtest::WaitUntil([&] { return Starts().size() >= n; }, 10000)) << "started " << Starts().size();
        return Starts();
    }

    // A running show of the screen savers; Timer's own ticks do not come within a test.
    std::unique_ptr<TfrmScreen> ShowSavers(const QStringList& files, uint8_t runType, uint16_t interval = 600,
                                           bool mute = false)
    {
        // One list of the given files and one daily schedule that uses it, with run type, interval
        // and mute taken from the arguments; sid keeps the schedule for LogOf.
        const uint16_t list = AddList("Savers", 1, files);
        TScheduleRecord r = Daily("Every day", {list});
        r.saverrt = runType;
        // The interval is in seconds (7 becomes a 7000 ms Timer interval), so the default 600
        // brings no tick of its own within a test and the tests call TimerTimer instead.
        r.saverinterval = interval;
        r.savermute = mute;
        sid = AddSchedule(r);
        auto frm = Show();
        // Every caller needs a running show, so a wrong start code or form type fails here rather
        // than later.
        EXPECT_EQ(frm->StartCode, TfrmScreen::scShow);
        EXPECT_EQ(frm->FormType, 1);
        return frm;
    }
    void NewInstallation()
    {
        // A new database with no lists, schedules or log rows, and no start log, for each case of
        // a loop.
        QFile::remove(dbFile);
        QFile::remove(startLog);
        kvtest::MakeDatabase(dbFile);
    }
    // The bare file name, which is what the scripts log through basename.
    static QString Name(const QString& path) { return QFileInfo(path).fileName(); }

    QString startLog;
    qint64 activeWindowProcess = 0;
    uint16_t sid = 0;
};

TEST_F(ScreenSavers, RunTypes)
{
    // The four run types cover in order or at random, and a single start or a new start at each
    // tick.
    struct Case {
        uint8_t runType;
        bool inOrder;
        bool oneItem;  // Timer stops after the first start
    };
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, false}, Case{3, true, true}}) {
        SCOPED_TRACE(int(c.runType));
        NewInstallation();
        const QStringList files = {Saver("a.scr"), Saver("b.scr"), Saver("c.scr")};
        auto frm = ShowSavers(files, c.runType);
        QList<Start> starts = WaitForStarts(1);
        EXPECT_EQ(starts[0].arguments, "s");
        // Because the script execs sleep, the pid the show holds equals the pid the script logged.
        EXPECT_EQ(frm->SaverProcess->ProcessId(), starts[0].pid);
        EXPECT_EQ(frm->Log.LastFile, frm->CurrentFile);
        EXPECT_EQ(Name(frm->CurrentFile), starts[0].name);
        EXPECT_EQ(frm->Timer->Enabled(), !c.oneItem);
        if (c.inOrder)
            EXPECT_EQ(starts[0].name, "a.scr");
        if (c.oneItem)
            continue;

        // Three ticks after the first start: with three files in order the starts go a, b, c, a,
        // so the ticks bring b, c and then a again.
        for (int tick = 1; tick <= 3; ++tick) {
            frm->TimerTimer();
            starts = WaitForStarts(tick + 1);
            ASSERT_EQ(starts.size(), tick + 1);
            // Ended without waiting for it: SIGTERM now, the rest from the event loop.
            const qint64 before = starts[tick - 1].pid;
            EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(before); }, 10000))
                << "the screen saver before is ended";
            // The new screen saver runs while the one before it is ended.
            EXPECT_TRUE(kvtest::ProcessAlive(starts[tick].pid));
            EXPECT_EQ(starts[tick].arguments, "s");
            EXPECT_TRUE(frm->isVisible());
            if (c.inOrder)
                EXPECT_EQ(starts[tick].name, QStringList({"b.scr", "c.scr", "a.scr"})[tick - 1]);
            else
                EXPECT_TRUE(QStringList({"a.scr", "b.scr", "c.scr"}).contains(starts[tick].name));
        }
        // The log keeps the full path of the last start; its logged name is mapped back to its
        // entry in files, which lists a, b, c in the same order.
        EXPECT_EQ(frm->Log.LastFile, files.value(QStringList({"a.scr", "b.scr", "c.scr"}).indexOf(starts[3].name)));
    }
}

// Run type 4 is none of the known ones: nothing starts, yet the timer is on, and its first tick
// hides the show and leaves LastFile empty in the schedule's log.
TEST_F(ScreenSavers, AnUnknownRunTypeStartsNothingAndTheFirstTickEndsTheShow)
{
    auto frm = ShowSavers({Saver("a.scr")}, 4);
    EXPECT_TRUE(frm->CurrentFile.isEmpty());
    EXPECT_EQ(frm->SaverProcess, nullptr);
    EXPECT_TRUE(frm->Timer->Enabled());
    frm->TimerTimer();
    EXPECT_TRUE(frm->isHidden());
    EXPECT_TRUE(Starts().isEmpty());
    EXPECT_EQ(LogOf(sid).LastFile, "");
}

TEST_F(ScreenSavers, TheShowStartsAsTheScheduleSays)
{
    auto frm = ShowSavers({Saver("a.scr")}, 0, 7);
    EXPECT_EQ(frm->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(frm->Timer->Interval(), 7000);
    EXPECT_TRUE(frm->Timer->Ticking());
    EXPECT_EQ(frm->MoveCount, 6);
    EXPECT_TRUE(mixer.calls.isEmpty()) << "no mute unless the schedule asks";
    // Destroying the form must not touch the mixer either, since this show never muted.
    frm = nullptr;
    EXPECT_TRUE(mixer.calls.isEmpty());
}

TEST_F(ScreenSavers, IntervalZeroNeverTicksAndTheFirstScreenSaverStays)
{
    // With an interval of 0 the timer is enabled but never ticks, so the first screen saver runs
    // for as long as the show does.
    auto frm = ShowSavers({Saver("a.scr"), Saver("b.scr")}, 0, 0);
    WaitForStarts(1);
    EXPECT_TRUE(frm->Timer->Enabled());
    EXPECT_FALSE(frm->Timer->Ticking());
}

TEST_F(ScreenSavers, AListWithoutScreenSaversStartsNothing)
{
    // A folder with no files as the list's only entry gives scNoFileInList: the error memo, no
    // process and the timer off.
    QDir().mkpath(installDir + "/files/empty");
    const uint16_t list = AddList("Nothing", 1, {installDir + "/files/empty"});
    AddSchedule(Daily("Every day", {list}));
    auto frm = Show();
    EXPECT_EQ(frm->StartCode, TfrmScreen::scNoFileInList);
    EXPECT_TRUE(frm->ErrorMemo()->isVisible());
    EXPECT_EQ(frm->SaverProcess, nullptr);
    EXPECT_FALSE(frm->Timer->Enabled());
    EXPECT_TRUE(Starts().isEmpty());
}

TEST_F(ScreenSavers, OneScreenSaverIsEndedAndStartedAgainAtEveryTick)
{
    auto frm = ShowSavers({Saver("only.scr")}, 0);
    WaitForStarts(1);
    // Each tick ends the running copy and starts the same file again, so three starts give three
    // distinct pids, of which only the newest stays alive.
    frm->TimerTimer();
    WaitForStarts(2);
    frm->TimerTimer();
    const QList<Start> starts = WaitForStarts(3);
    ASSERT_EQ(starts.size(), 3);
    for (const Start& s : starts) EXPECT_EQ(s.name, "only.scr");
    EXPECT_NE(starts[0].pid, starts[1].pid);
    EXPECT_NE(starts[1].pid, starts[2].pid);
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] { return !kvtest::ProcessAlive(starts[0].pid) && !kvtest::ProcessAlive(starts[1].pid); }, 10000));
    EXPECT_TRUE(kvtest::ProcessAlive(starts[2].pid));
}

TEST_F(ScreenSavers, AScreenSaverThatEndedByItselfEndsTheShowAtTheNextTick)
{
    // Run type 2 goes in order, so brief.scr comes first; it exits at once, and the next tick
    // finds SaverProcess no longer running and ends the show instead of starting b.scr.
    auto frm = ShowSavers({Saver("brief.scr", Behaviour::Exits), Saver("b.scr")}, 2);
    WaitForStarts(1);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !frm->SaverProcess->IsRunning(); }));
    frm->TimerTimer();
    EXPECT_TRUE(frm->isHidden());
    EXPECT_EQ(Starts().size(), 1) << "no next screen saver";
    // The last file logged is the one that ended by itself, given as a full path.
    EXPECT_EQ(LogOf(sid).LastFile, installDir + "/files/brief.scr");
}

TEST_F(ScreenSavers, AScreenSaverThatCannotRunEndsTheShowAtTheNextTick)
{
    // The show records the plain file as current but has no process for it, and the next tick ends
    // the show without any start.
    const QString plain = File("plain.scr");  // not executable
    auto frm = ShowSavers({plain, Saver("b.scr")}, 2);
    EXPECT_EQ(frm->CurrentFile, plain);
    EXPECT_EQ(frm->SaverProcess, nullptr);
    frm->TimerTimer();
    EXPECT_TRUE(frm->isHidden());
    EXPECT_TRUE(Starts().isEmpty());
}

TEST_F(ScreenSavers, ProgramsTheShowDidNotStartAreLeftAlone)
{
    // Another program, with the active window of the desktop.
    QProcess other;
    // sleep stands for another program; activeWindowProcess later names its pid as the owner of
    // the active window.
    other.start("sleep", {"300"});
    ASSERT_TRUE(other.waitForStarted());
    QWidget otherWindow;  // and a window of this program that the show did not make
    otherWindow.show();

    auto frm = ShowSavers({Saver("a.scr", Behaviour::Helper), Saver("b.scr")}, 2);
    const QList<Start> first = WaitForStarts(1);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(startLog + ".helper"); }));
    const qint64 helper = kvtest::ReadAll(startLog + ".helper").trimmed().toLongLong();

    // The started screen saver's own helper shows the active window: the show goes on.
    activeWindowProcess = helper;
    frm->TimerTimer();
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(WaitForStarts(2).value(1).name, "b.scr");
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(first[0].pid); }, 10000));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(helper); })) << "its helper ends with it";

    // The user went to the other program: the show ends and ends only what it started.
    activeWindowProcess = other.processId();
    frm->TimerTimer();
    EXPECT_TRUE(frm->isHidden());
    const qint64 second = WaitForStarts(2)[1].pid;
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(second); }, 10000));
    EXPECT_EQ(Starts().size(), 2);
    EXPECT_EQ(other.state(), QProcess::Running);
    EXPECT_TRUE(otherWindow.isVisible());
    other.kill();
    other.waitForFinished();
}

TEST_F(ScreenSavers, TheShowWindowInFrontWithTheScreenSaverStillRunningGoesOn)
{
    // A screen saver that shows no window of its own leaves the show window active.
    auto frm = ShowSavers({Saver("a.scr"), Saver("b.scr")}, 2);
    WaitForStarts(1);
    // The show runs in the test's own process, so an active window of this pid is the show's
    // window still in front.
    activeWindowProcess = QCoreApplication::applicationPid();
    frm->TimerTimer();
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(WaitForStarts(2).value(1).name, "b.scr");
}

TEST_F(ScreenSavers, TheStartedScreenSaverEndsWithTheShow)
{
    auto frm = ShowSavers({Saver("a.scr")}, 3);
    const qint64 pid = WaitForStarts(1)[0].pid;
    // A key press ends the show; the started screen saver is ended with it and SaverProcess is
    // reset to null.
    QTest::keyClick(frm->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(frm->isHidden());
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, 10000));
    EXPECT_EQ(frm->SaverProcess, nullptr);
}

TEST_F(ScreenSavers, MuteLastsAsLongAsTheShowWindow)
{
    ExpectMutedUntilFreed(ShowSavers({Saver("a.scr")}, 0, 600, true));
}

TEST_F(ScreenSavers, EveryStartGivesTheMouseAFreshBudget)
{
    auto frm = ShowSavers({Saver("a.scr"), Saver("b.scr")}, 2);
    QWindow* w = frm->windowHandle();
    // Four moves take the budget from 5 to 1; the tick starts the next screen saver and resets it
    // to 5, so five more moves leave the show up and the sixth ends it.
    for (int i = 0; i < 4; ++i) QTest::mouseMove(w, QPoint(10 + i, 10));
    EXPECT_EQ(MouseMoveBudget, 1);
    frm->TimerTimer();
    EXPECT_EQ(MouseMoveBudget, 5);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(frm->isVisible()) << "move " << i;
        QTest::mouseMove(w, QPoint(50 + i, 50));
    }
    EXPECT_TRUE(frm->isHidden()) << "the 6th move since the last start ends the show";
}
