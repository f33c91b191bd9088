/*
 * Tests platform::ShellExecute, which by verb and kind of file either starts a program detached or
 * opens a URL, and the handles from platform::Launcher().Start, which end a started program
 * together with the processes it started. The table tests construct a FakeLauncher and compare its
 * recorded calls, each a kind, a program and arguments, so they check only what would be started
 * or opened. The other tests use the real launcher with scripts written here or by WriteFakeSaver,
 * poll with WaitUntil for a marker file or a process state, and kill whatever they leave running.
 */
#include "platform/system/Launcher.h"
#include "support/FakeLauncher.h"
#include "support/FakeSaver.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

using kvtest::FakeLauncher;
using Call = FakeLauncher::Call;

namespace {

// executable adds owner execute permission, which scripts and savers need before they can be
// started.
QString WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

// Registered through QDesktopServices::setUrlHandler, which calls the open slot for every URL of
// that scheme; the slot collects the URLs. Q_OBJECT needs moc, hence the include of
// LauncherTest.moc below.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

TEST(ShellExecute, VerbsByKindOfFile)
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    const QString saver = WriteFile(d + "/Star Saver.scr", "#!/bin/sh\n", true);
    const QString upper = WriteFile(d + "/UPPER.SCR", "MZ");
    const QString script = WriteFile(d + "/tool", "#!/bin/sh\nexit 0\n", true);
    const QString elf = d + "/prog";
    ASSERT_TRUE(QFile::copy("/bin/true", elf));
    const QString execText = WriteFile(d + "/notes.txt", "plain text", true);
    const QString picture = WriteFile(d + "/pic.jpg", "x");
    QDir(d).mkpath("Photos");
    const QUrl folderUrl = QUrl::fromLocalFile(d + "/Photos");

    struct Row {
        QString verb, file, parameters;
        bool result;
        QList<Call> calls;
    } rows[] = {
        {"open", saver, "s", true, {{Call::Detached, saver, {"/s"}}}},
        {"", upper, "", true, {{Call::Detached, upper, {"/s"}}}},
        {"OPEN", script, "-nominimize \"two words\"", true, {{Call::Detached, script, {"-nominimize", "two words"}}}},
        {"open", elf, "", true, {{Call::Detached, elf, {}}}},
        {"open", execText, "x", true, {{Call::Url, QUrl::fromLocalFile(execText).toString(), {}}}},
        {"open", picture, "s", true, {{Call::Url, QUrl::fromLocalFile(picture).toString(), {}}}},
        {"open", d + "/Photos", "", true, {{Call::Url, folderUrl.toString(), {}}}},
        {"open", "https://example.org/a?b=c", "", true, {{Call::Url, "https://example.org/a?b=c", {}}}},
        {"config", saver, " \\c", true, {{Call::Detached, saver, {}}}},
        {"config", picture, "", false, {}},
        {"properties", picture, "", false, {}},
        {"open", d + "/missing.scr", "", false, {}},
        {"open", "", "", false, {}},
    };
    // From the rows: a .scr file, whatever the case of its extension, is started with "/s" for
    // "open" or an empty verb, whatever parameters are given. Verbs ignore case. Runnable programs
    // get their parameters split, with double quotes grouping "two words". The executable text
    // file, the picture, the folder and a web address are opened as URLs. "config" starts a saver
    // with no arguments but fails for a document, as does "properties". A missing file or an empty
    // name fails with no call.
    for (const Row& r : rows) {
        FakeLauncher fake;
        EXPECT_EQ(platform::ShellExecute(r.verb, r.file, r.parameters), r.result) << r.file.toStdString();
        ASSERT_EQ(fake.calls.size(), r.calls.size()) << r.file.toStdString();
        for (int i = 0; i < r.calls.size(); ++i) {
            EXPECT_EQ(fake.calls[i].kind, r.calls[i].kind) << r.file.toStdString();
            EXPECT_EQ(fake.calls[i].program, r.calls[i].program);
            EXPECT_EQ(fake.calls[i].arguments, r.calls[i].arguments) << r.file.toStdString();
        }
    }
}

TEST(ShellExecute, RelativeFilesAreFoundInTheCurrentFolder)
{
    QTemporaryDir tmp;
    const QString picture = WriteFile(tmp.path() + "/pic.jpg", "x");
    const QString saved = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    FakeLauncher fake;
    EXPECT_TRUE(platform::ShellExecute("open", "pic.jpg"));
    // The current folder is restored before the assertions, so a failing ASSERT cannot leave it
    // changed for later tests.
    QDir::setCurrent(saved);
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].program, QUrl::fromLocalFile(picture).toString());
}

// The real launcher: a path with blanks and quotes runs exactly that file, with the show switch.
TEST(ShellExecute, RunsOnlyThatFileWhateverItsName)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("my dir");
    const QString marker = tmp.path() + "/ran";
    const QString decoyMarker = tmp.path() + "/decoy";
    const QByteArray decoy = "#!/bin/sh\ntouch '" + decoyMarker.toUtf8() + "'\n";
    WriteFile(tmp.path() + "/my", decoy, true);
    WriteFile(tmp.path() + "/my dir/it's", decoy, true);
    // The name holds a blank, quotes, "$HOME" and ';'. Had the path been split at the blank or
    // quote, the decoys "my" or "my dir/it's" would run and create decoyMarker.
    const QString saver = tmp.path() + "/my dir/it's \"odd\" $HOME; saver.scr";
    ASSERT_TRUE(kvtest::WriteFakeSaver(saver, marker));

    ASSERT_TRUE(platform::ShellExecute("open", saver));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker); }));
    // The saver writes its own path and arguments, so this checks both the exact file and the "/s"
    // switch.
    EXPECT_EQ(kvtest::ReadAll(marker), (saver + "|/s\n").toUtf8());
    EXPECT_FALSE(QFile::exists(decoyMarker));
    // The saver and its helper outlive the launch, so both are killed here.
    for (qint64 pid : kvtest::FakeSaverPids(marker)) ::kill(pid_t(pid), SIGKILL);  // it lives on by itself: end it here
}

TEST(LaunchedProcess, EndingItEndsWhatItStarted)
{
    QTemporaryDir tmp;
    const QString marker = tmp.path() + "/ran";
    const QString program = tmp.path() + "/saver two.scr";
    ASSERT_TRUE(kvtest::WriteFakeSaver(program, marker));
    auto p = platform::Launcher().Start(program, {"/p", "42"});
    ASSERT_TRUE(p);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker); }));
    EXPECT_EQ(kvtest::ReadAll(marker), (program + "|/p 42\n").toUtf8());
    const QList<qint64> pids = kvtest::FakeSaverPids(marker);
    // The first process ID is the saver itself, matching ProcessId(); the second is a helper it
    // started.
    ASSERT_EQ(pids.size(), 2);
    EXPECT_EQ(pids[0], p->ProcessId());
    EXPECT_TRUE(p->IsRunning());
    EXPECT_TRUE(kvtest::ProcessAlive(pids[1]));
    p->End();
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !p->IsRunning(); }));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pids[0]); }));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pids[1]); }));
}

TEST(LaunchedProcess, EndingEndsWhatItLeftBehindAfterItExited)
{
    // A program that starts a helper in the background and exits at once.
    QTemporaryDir tmp;
    const QString pidFile = tmp.path() + "/helper";
    // The process ID is written to a .tmp file and then renamed, so pidFile appears only once it
    // is complete.
    const QString program = WriteFile(tmp.path() + "/starter.scr",
                                      "#!/bin/sh\nsleep 300 &\necho $! > '" + pidFile.toUtf8() + ".tmp'\nmv '" +
                                          pidFile.toUtf8() + ".tmp' '" + pidFile.toUtf8() + "'\n",
                                      true);
    auto p = platform::Launcher().Start(program, {});
    ASSERT_TRUE(p);
    // Both conditions are awaited, so End below runs after the program has exited and only its
    // background helper is left.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(pidFile) && !p->IsRunning(); }));
    const qint64 helper = kvtest::ReadAll(pidFile).trimmed().toLongLong();
    ASSERT_TRUE(kvtest::ProcessAlive(helper));
    p->End();
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(helper); }));
}

TEST(LaunchedProcess, AMissingProgramGivesNoHandle)
{
    // A program that does not exist yields no handle from Start and false from StartDetached.
    EXPECT_EQ(platform::Launcher().Start("/nowhere/saver.scr", {}), nullptr);
    EXPECT_FALSE(platform::Launcher().StartDetached("/nowhere/saver.scr", {}));
}

TEST(ShellExecute, DocumentsGoToTheDesktopHandler)
{
    QTemporaryDir tmp;
    const QString picture = WriteFile(tmp.path() + "/beach photo.jpg", "x");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    // No FakeLauncher here, so ShellExecute reaches QDesktopServices. The handler is removed
    // straight after the call, before any assertion can end the test with it still set.
    const bool opened = platform::ShellExecute("open", picture);
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(opened);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(picture));
}

#include "LauncherTest.moc"

TEST(LaunchedProcess, AProgramThatIgnoresTheRequestToEndIsKilled)
{
    QTemporaryDir tmp;
    const QString marker = tmp.path() + "/ran";
    const QString program =
        WriteFile(tmp.path() + "/stubborn.scr",
                  "#!/bin/sh\ntrap '' TERM\ntouch '" + marker.toUtf8() + "'\nwhile :; do sleep 1; done\n", true);
    auto p = platform::Launcher().Start(program, {});
    ASSERT_TRUE(p);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker); }));
    const qint64 pid = p->ProcessId();
    QElapsedTimer clock;
    clock.start();
    p->End();
    p.reset();
    // End must return without waiting out the grace time, and dropping the handle must not wait
    // either.
    EXPECT_LT(clock.elapsed(), platform::ILaunchedProcess::EndGraceMs / 2) << "the caller does not wait for it";
    EXPECT_TRUE(kvtest::ProcessAlive(pid)) << "it ignores SIGTERM: killed only after the grace time";
    // BeingEnded reports a process whose ending is still pending, and not this process.
    EXPECT_TRUE(platform::BeingEnded(pid));
    EXPECT_FALSE(platform::BeingEnded(QCoreApplication::applicationPid()));
    EXPECT_TRUE(
        kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, 4 * platform::ILaunchedProcess::EndGraceMs));
    // The kill comes after the grace time, allowing 100 ms of timing slack, and within four times
    // that time.
    EXPECT_GE(clock.elapsed(), platform::ILaunchedProcess::EndGraceMs - 100);
    // Once the process is gone, it is no longer reported as being ended.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !platform::BeingEnded(pid); }));
}

TEST(LaunchedProcess, OwnsWhatItStartedInTurn)
{
    QTemporaryDir tmp;
    const QString marker = tmp.path() + "/ran";
    const QString program = tmp.path() + "/saver.scr";
    ASSERT_TRUE(kvtest::WriteFakeSaver(program, marker));
    auto p = platform::Launcher().Start(program, {});
    ASSERT_TRUE(p);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker); }));
    const QList<qint64> pids = kvtest::FakeSaverPids(marker);  // the script and its helper
    ASSERT_EQ(pids.size(), 2);
    EXPECT_TRUE(p->Owns(pids[0]));
    EXPECT_TRUE(p->Owns(pids[1]));
    EXPECT_FALSE(p->Owns(QCoreApplication::applicationPid()));
    // Owns is false for this process and for 0. After End it is false even for the script's
    // process.
    EXPECT_FALSE(p->Owns(0));
    p->End();
    EXPECT_FALSE(p->Owns(pids[0]));
}

TEST(LaunchedProcess, EndingEndsWhatMovedOutOfItsGroupAndLeavesOtherChildrenAlone)
{
    // After this call, orphans of started programs come to this process, so the zombies they leave
    // are this process's to reap.
    platform::AdoptOrphansOfStartedPrograms();  // as the show does: orphans come to this process
    QTemporaryDir tmp;
    const QString d = tmp.path();
    // Children of this process that are none of the program's: one it started itself and one
    // started detached (in a session of its own, and adopted here once its first parent exits).
    QProcess own;
    own.start("sleep", {"300"});
    ASSERT_TRUE(own.waitForStarted());
    qint64 detached = 0;
    ASSERT_TRUE(QProcess::startDetached("sleep", {"300"}, QString(), &detached));
    // The program moves helpers to sessions of their own: one runs on, one exits at once (its
    // zombie comes to this process when the program's last process ends).
    const QString program = WriteFile(d + "/starter.scr",
                                      "#!/bin/sh\n"
                                      "setsid sh -c 'echo $$ > \"$0\"; exec sleep 300' '" +
                                          d.toUtf8() +
                                          "/helper' &\n"
                                          "setsid true &\n"
                                          "exec sleep 300\n",
                                      true);
    auto p = platform::Launcher().Start(program, {});
    ASSERT_TRUE(p);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ReadAll(d + "/helper").trimmed().isEmpty(); }));
    const qint64 helper = kvtest::ReadAll(d + "/helper").trimmed().toLongLong();
    ASSERT_TRUE(kvtest::ProcessAlive(helper));
    // The helper is in a different session from the program, so ownership cannot rest on the
    // program's session.
    EXPECT_NE(::getsid(pid_t(helper)), ::getsid(pid_t(p->ProcessId())));
    EXPECT_TRUE(p->Owns(helper));
    EXPECT_FALSE(p->Owns(own.processId()));
    // Children of this process that the program did not start are not its own, whether started
    // here directly or detached.
    EXPECT_FALSE(p->Owns(detached));

    p->End();
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(helper); }));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !p->IsRunning(); }));
    // The zombie of "setsid true" must be reaped once the program's last process ends.
    EXPECT_TRUE(kvtest::WaitUntil([] { return kvtest::ZombieChildren(QCoreApplication::applicationPid()).isEmpty(); }))
        << "what it left behind is reaped";
    // Ending the program must leave this process's other children running.
    EXPECT_TRUE(kvtest::ProcessAlive(own.processId()));
    EXPECT_TRUE(kvtest::ProcessAlive(detached));
    own.kill();
    own.waitForFinished();
    // Clean-up: both processes were started to run 300 seconds.
    for (const qint64 pid : {detached, helper}) ::kill(pid_t(pid), SIGKILL);
}
