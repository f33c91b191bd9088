#include "core/tovraLib.h"
#include "platform/KvError.h"
#include "platform/system/Autostart.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/Registry.h"
#include "support/FakeLauncher.h"
#include "support/FakeMixer.h"
#include "support/FakeSaver.h"
#include "support/FakeScreenSaverService.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/TwoOutputServer.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

TEST(GetFileKind, KindsByExtensionThenFolder)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("x.jpg");
    QDir(tmp.path()).mkpath("Music");
    struct Row {
        QString path;
        uint8_t kind;
    } rows[] = {
        {"/pics/Beach.JPG", fkPicture},
        {"/music/song.MIDI", fkMusic},
        {"/a/archive.tar", fkOther},
        {"/a/noextension", fkOther},
        {tmp.path() + "/x.jpg", fkPicture},  // a folder with a picture extension stays a picture
        {tmp.path() + "/Music", fkFolder},
        {"/missing/Stars.scr", fkScreenSaver},
        {"/a.b/file", fkOther},  // a dot in a folder name is no extension
        {"/m/clip.swf", fkFlash},
    };
    for (const Row& r : rows) EXPECT_EQ(GetFileKind(r.path), r.kind) << r.path.toStdString();
}

TEST(IsFileKind, FolderAndOtherKindsAreNeverMatched)
{
    QTemporaryDir tmp;
    EXPECT_FALSE(IsFileKind(tmp.path(), fkFolder));
    EXPECT_FALSE(IsFileKind("/a/b.txt", fkOther));
    EXPECT_TRUE(IsFileKind("/a/b.gif", fkPicture));
    EXPECT_FALSE(IsFileKind("/a/b.gif", fkMusic));
}

TEST(FileKindName, WordsWithTheirSpelling)
{
    EXPECT_EQ(FileKindName(0), "unkown");
    EXPECT_EQ(FileKindName(5), "unkown");
    EXPECT_EQ(FileKindName(1), "screensaver");
    EXPECT_EQ(FileKindName(2), "flash");
    EXPECT_EQ(FileKindName(3), "picture");
    EXPECT_EQ(FileKindName(4), "music");
}

TEST(GetInstalledPath, WrittenWhenEmptyOrNoLongerAnInstallation)
{
    kvtest::TempHome home;
    EXPECT_EQ(GetInstalledPath(false), "");
    const QString own = QCoreApplication::applicationDirPath();
    EXPECT_EQ(GetInstalledPath(true), own);
    EXPECT_EQ(GetInstalledPath(false), own);

    // Another installation that is there is left as it is.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    QFile agent(other.path() + "/Tovra4");
    ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
    agent.close();
    platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, other.path());
    EXPECT_EQ(GetInstalledPath(true), other.path());
    EXPECT_EQ(GetInstalledPath(false), other.path());

    // One that was moved or removed is replaced, but only by the agent's start (write).
    platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, "/opt/kv-gone");
    EXPECT_EQ(GetInstalledPath(false), "/opt/kv-gone");
    EXPECT_EQ(GetInstalledPath(true), own);
    EXPECT_EQ(GetInstalledPath(false), own);
}

TEST(SetAutoRun, AutostartEntryWrittenAndRemoved)
{
    kvtest::TempHome home;
    const QString entry = home.configHome() + "/autostart/kestrava-vurada.desktop";
    SetAutoRun(false);  // nothing there: nothing changes
    EXPECT_FALSE(QFileInfo::exists(home.configHome() + "/autostart"));

    SetAutoRun(true);
    const QString text = QString::fromUtf8(kvtest::ReadAll(entry));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Name=Kestrava Vurada"));
    EXPECT_TRUE(lines.contains("Exec=\"" + QCoreApplication::applicationDirPath() + "/Tovra4\"")) << text.toStdString();
    SetAutoRun(true);
    EXPECT_EQ(QString::fromUtf8(kvtest::ReadAll(entry)), text);

    SetAutoRun(false);
    EXPECT_FALSE(QFileInfo::exists(entry));
}

TEST(SetAutoRun, AnEntryThatCannotBeWrittenRaises)
{
    kvtest::TempHome home;
    QFile blocker(home.configHome() + "/autostart");  // a file where the folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(SetAutoRun(true), KvError);
    SetAutoRun(false);
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
}

TEST(SetScreenSaverActive, SwitchesTheXScreenSaverTimeout)
{
    KV_REQUIRE_X11();
    kvtest::TempHome home;
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    int saved = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(d, &saved, &interval, &blanking, &exposures);
    auto timeout = [d] {
        int t = 0, i = 0, b = 0, e = 0;
        XGetScreenSaver(d, &t, &i, &b, &e);
        return t;
    };
    auto setTimeout = [&](int t) {
        XSetScreenSaver(d, t, interval, blanking, exposures);
        XSync(d, False);
    };

    setTimeout(123);  // the user's own timeout
    EXPECT_TRUE(SetScreenSaverActive(false));
    EXPECT_EQ(timeout(), 0);
    EXPECT_TRUE(SetScreenSaverActive(false));  // twice off keeps the user's timeout
    // The kept timeout lives in the registry, where a restarted agent finds it.
    EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, KeptScreenSaverTimeoutValueOfDisplay()), QString("123"));
    EXPECT_TRUE(SetScreenSaverActive(true));
    EXPECT_EQ(timeout(), 123);
    EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, KeptScreenSaverTimeoutValueOfDisplay()));
    EXPECT_TRUE(SetScreenSaverActive(true));  // already on: unchanged
    EXPECT_EQ(timeout(), 123);

    setTimeout(0);  // off before anything was kept: on gives the server's default
    setTimeout(-1);
    const int serverDefault = timeout();
    setTimeout(0);
    EXPECT_TRUE(SetScreenSaverActive(true));
    EXPECT_GT(serverDefault, 0);
    EXPECT_EQ(timeout(), serverDefault);

    setTimeout(saved);
    XCloseDisplay(d);
}

namespace {

// The screen-saver timeout of a display, read and set through a connection of its own.
class ServerTimeout {
public:
    explicit ServerTimeout(const QString& display) : d_(XOpenDisplay(display.toLatin1().constData())) {}
    ~ServerTimeout()
    {
        if (d_)
            XCloseDisplay(d_);
    }
    ServerTimeout(const ServerTimeout&) = delete;
    ServerTimeout& operator=(const ServerTimeout&) = delete;
    bool Open() const { return d_ != nullptr; }
    int Get() const
    {
        int t = 0, i = 0, b = 0, e = 0;
        XGetScreenSaver(d_, &t, &i, &b, &e);
        return t;
    }
    void Set(int seconds) const
    {
        int t = 0, i = 0, b = 0, e = 0;
        XGetScreenSaver(d_, &t, &i, &b, &e);
        XSetScreenSaver(d_, seconds, i, b, e);
        XSync(d_, False);
    }

private:
    Display* d_;
};

}  // namespace

// One user's sessions on two displays share the registry: each display gets its own timeout
// back, whatever the order of switching.
TEST(SetScreenSaverActive, EachDisplayGetsItsOwnTimeoutBack)
{
    kvtest::PrivateXServer first(QStringLiteral("320x240x24")), second(QStringLiteral("320x240x24"));
    KV_REQUIRE_SERVICE(first.Unavailable());
    KV_REQUIRE_SERVICE(second.Unavailable());
    kvtest::TempHome home;
    const ServerTimeout firstTimeout(first.Display()), secondTimeout(second.Display());
    ASSERT_TRUE(firstTimeout.Open() && secondTimeout.Open());
    firstTimeout.Set(600);
    secondTimeout.Set(300);
    auto on = [](const QString& display, bool active) {
        const kvtest::ScopedEnv onDisplay("DISPLAY", display.toLatin1());
        return SetScreenSaverActive(active);
    };

    EXPECT_TRUE(on(first.Display(), false));
    EXPECT_TRUE(on(second.Display(), false));
    EXPECT_EQ(firstTimeout.Get(), 0);
    EXPECT_EQ(secondTimeout.Get(), 0);
    EXPECT_TRUE(on(first.Display(), true));
    EXPECT_TRUE(on(second.Display(), true));
    EXPECT_EQ(firstTimeout.Get(), 600);
    EXPECT_EQ(secondTimeout.Get(), 300);

    // A timeout kept by an older version in the one plain value still comes back.
    firstTimeout.Set(0);
    platform::Registry::WriteString(InstalledPathKey, KeptScreenSaverTimeoutValue, QStringLiteral("450"));
    EXPECT_TRUE(on(first.Display(), true));
    EXPECT_EQ(firstTimeout.Get(), 450);
    EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, KeptScreenSaverTimeoutValue));
}

TEST(SetScreenSaverActive, HoldsTheDesktopsIdleInhibitWhileOff)
{
    kvtest::PrivateXServer server(QStringLiteral("320x240x24"));
    KV_REQUIRE_SERVICE(server.Unavailable());
    kvtest::ScreenSaverServiceBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    kvtest::TempHome home;
    const QByteArray oldDisplay = qgetenv("DISPLAY"), oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DISPLAY", server.Display().toLatin1());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toLatin1());

    EXPECT_TRUE(SetScreenSaverActive(false));
    EXPECT_TRUE(SetScreenSaverActive(false));  // one inhibit, however often
    EXPECT_EQ(bus.Service().Calls(), QStringList{"Inhibit Kestrava Vurada / Screen saver switched off"});
    EXPECT_TRUE(SetScreenSaverActive(true));
    EXPECT_EQ(bus.Service().Calls(),
              (QStringList{"Inhibit Kestrava Vurada / Screen saver switched off", "UnInhibit 4711"}));

    qputenv("DISPLAY", oldDisplay);
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
}

namespace {

QString DefaultSinkMute()
{
    QProcess p;
    p.start("pactl", {"get-sink-mute", "@DEFAULT_SINK@"});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(SetWaveMute, MutesTheDefaultOutputAndFailsWithoutAServer)
{
    KV_REQUIRE_PULSE();
    kvtest::TempHome home;  // the mute is recorded in the registry
    EXPECT_TRUE(SetWaveMute(true));
    EXPECT_EQ(DefaultSinkMute(), "Mute: yes");
    EXPECT_TRUE(SetWaveMute(false));
    EXPECT_EQ(DefaultSinkMute(), "Mute: no");

    QTemporaryDir tmp;
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + tmp.path().toUtf8() + "/none");
    EXPECT_FALSE(SetWaveMute(true));
    server.isEmpty() ? qunsetenv("PULSE_SERVER") : qputenv("PULSE_SERVER", server);
    EXPECT_EQ(DefaultSinkMute(), "Mute: no");
}

// Host ids above the range of X window ids: no window of the test display is touched.
constexpr WId kHostA = 0x7ffff234, kHostB = 0x7ffff077;

TEST(ShowSaverPreview, StartsTheSaverWithTheHostAndEndsTheEarlierOne)
{
    kvtest::FakeLauncher fake;
    ShowSaverPreview("/savers/Stars.scr", kHostA);
    ShowSaverPreview("/savers/Stars.scr", kHostB);  // another host
    ASSERT_EQ(fake.calls.size(), 2);
    EXPECT_EQ(fake.calls[0].kind, kvtest::FakeLauncher::Call::Kept);
    EXPECT_EQ(fake.calls[0].program, "/savers/Stars.scr");
    EXPECT_EQ(fake.calls[0].arguments, QStringList({"/p", "2147480116"}));
    EXPECT_TRUE(fake.ended.isEmpty());

    ShowSaverPreview("", kHostA);  // ends what runs there and starts nothing
    EXPECT_EQ(fake.calls.size(), 2);
    EXPECT_EQ(fake.ended, QList<int>{0});
    ShowSaverPreview("", kHostB);
    EXPECT_EQ(fake.ended, QList<int>({0, 1}));
}

// A real screen saver stand-in at a path with blanks and quotes: started as that one file with
// "/p <host>", and ended by the next preview in the same host.
TEST(ShowSaverPreview, RealSaverRunsAndIsEndedByTheNextPreview)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("my savers");
    const QString first = tmp.path() + "/my savers/it's \"odd\" saver.scr";
    const QString second = tmp.path() + "/my savers/second.scr";
    ASSERT_TRUE(kvtest::WriteFakeSaver(first, tmp.path() + "/first"));
    ASSERT_TRUE(kvtest::WriteFakeSaver(second, tmp.path() + "/second"));
    const QByteArray decoy = "#!/bin/sh\ntouch '" + tmp.path().toUtf8() + "/decoy'\n";
    for (const QString& name : {"/my", "/my savers/it's"}) {
        QFile f(tmp.path() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(decoy);
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    const WId host = kHostA;

    ShowSaverPreview(first, host);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(tmp.path() + "/first"); }));
    EXPECT_EQ(kvtest::ReadAll(tmp.path() + "/first"), (first + "|/p 2147480116\n").toUtf8());
    const QList<qint64> firstPids = kvtest::FakeSaverPids(tmp.path() + "/first");
    ASSERT_EQ(firstPids.size(), 2);
    EXPECT_TRUE(kvtest::ProcessAlive(firstPids[0]));

    ShowSaverPreview(second, host);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(firstPids[0]); }));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(firstPids[1]); }));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(tmp.path() + "/second"); }));
    EXPECT_EQ(kvtest::ReadAll(tmp.path() + "/second"), (second + "|/p 2147480116\n").toUtf8());
    const QList<qint64> secondPids = kvtest::FakeSaverPids(tmp.path() + "/second");
    ASSERT_EQ(secondPids.size(), 2);

    ShowSaverPreview("", host);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(secondPids[0]); }));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(secondPids[1]); }));
    EXPECT_FALSE(QFile::exists(tmp.path() + "/decoy"));
}

// A screen saver deaf to SIGTERM is killed in the end, but the next preview does not wait for it.
TEST(ShowSaverPreview, AStubbornSaverDoesNotHoldUpTheNextPreview)
{
    QTemporaryDir tmp;
    const QString started = tmp.path() + "/started";
    const QString stubborn = tmp.path() + "/stubborn.scr";
    QFile f(stubborn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\ntrap '' TERM\necho $$ > '" + started.toUtf8() + ".tmp'\nmv '" + started.toUtf8() + ".tmp' '" +
            started.toUtf8() + "'\nwhile :; do sleep 0.1; done\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    ShowSaverPreview(stubborn, kHostB);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(started); }));
    const qint64 pid = kvtest::ReadAll(started).trimmed().toLongLong();

    QElapsedTimer clock;
    clock.start();
    ShowSaverPreview("", kHostB);
    EXPECT_LT(clock.elapsed(), 1000) << "the preview waited for the screen saver to end";
    EXPECT_TRUE(kvtest::ProcessAlive(pid));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pid); }, 10000)) << "it is killed in the end";
}

// What another program put into the host is asked to close; the host itself is not.
TEST(ShowSaverPreview, ClosesTheWindowsInsideTheHost)
{
    KV_REQUIRE_X11();
    Display* agent = XOpenDisplay(nullptr);
    Display* saver = XOpenDisplay(nullptr);
    ASSERT_TRUE(agent && saver);
    const Window host = XCreateSimpleWindow(agent, DefaultRootWindow(agent), 0, 0, 152, 112, 0, 0, 0);
    XSync(agent, False);
    const Window drawn = XCreateSimpleWindow(saver, host, 0, 0, 152, 112, 0, 0, 0);
    const Window inner = XCreateSimpleWindow(saver, drawn, 0, 0, 10, 10, 0, 0, 0);
    XSync(saver, False);

    ShowSaverPreview("", WId(host));

    auto closeRequests = [](Display* d, int ms) {
        std::vector<Window> got;
        const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
        const QDeadlineTimer deadline(ms);
        do {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == del)
                    got.push_back(e.xclient.window);
            }
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        } while (!deadline.hasExpired());
        return got;
    };
    std::vector<Window> closed = closeRequests(saver, 300);
    std::sort(closed.begin(), closed.end());
    std::vector<Window> expected{drawn, inner};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(closed, expected);
    EXPECT_TRUE(closeRequests(agent, 0).empty());
    XCloseDisplay(saver);
    XCloseDisplay(agent);
}

namespace {

void Write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A system install below root: the programs' folder (returned) and the shared files' template
// configuration.
QString SystemInstall(const QString& root)
{
    const QString programs = root + "/usr/lib/kestrava-vurada";
    QDir().mkpath(programs);
    Write(root + "/usr/share/kestrava-vurada/Data/configuration.dat", "template");
    return programs;
}

// A checkout's programs folder with its configuration beside them, and a system install's
// programs folder without one.
std::pair<QString, QString> CheckoutAndSystemFolders(const QString& root)
{
    const QString dist = root + "/dist";
    Write(dist + "/Data/configuration.dat", "dist");
    const QString system = root + "/usr/lib/kestrava-vurada";
    QDir().mkpath(system);
    return {dist, system};
}

}  // namespace

TEST(ConfigurationFile, BesideTheProgramsInACheckoutElseTheUsersOwn)
{
    kvtest::TempHome home;
    QTemporaryDir tmp;
    const auto [dist, system] = CheckoutAndSystemFolders(tmp.path());
    const QString users = home.dataHome() + "/kestrava-vurada/Data/configuration.dat";
    struct Row {
        QString installFolder;
        QString want;
    } rows[] = {
        {dist, dist + "/Data/configuration.dat"},
        {system, users},
        {QString(), users},  // no installation recorded yet
        {tmp.path() + "/missing", users},
    };
    for (const Row& r : rows) EXPECT_EQ(ConfigurationFile(r.installFolder), r.want) << r.installFolder.toStdString();
}

// Another session's process finds its file from its own environment, not this process's.
TEST(ConfigurationFile, OfAnotherSessionFromItsEnvironment)
{
    kvtest::TempHome home;
    QTemporaryDir tmp;
    const auto [dist, system] = CheckoutAndSystemFolders(tmp.path());
    const auto env = [](const QString& home, const QString& dataHome) {
        QProcessEnvironment e;
        e.insert("HOME", home);
        if (!dataHome.isNull())
            e.insert("XDG_DATA_HOME", dataHome);
        return e;
    };
    const QString other = tmp.path() + "/data/other";
    struct Row {
        QString installFolder;
        QProcessEnvironment environment;
        QString want;
    } rows[] = {
        {dist, env("/home/other", other), dist + "/Data/configuration.dat"},
        {system, env("/home/other", other), other + "/kestrava-vurada/Data/configuration.dat"},
        {system, env("/home/other", QString()), "/home/other/.local/share/kestrava-vurada/Data/configuration.dat"},
        {system, env("/home/other", ""), "/home/other/.local/share/kestrava-vurada/Data/configuration.dat"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ConfigurationFileOf(r.installFolder, r.environment), r.want) << r.want.toStdString();
    EXPECT_FALSE(QFileInfo::exists(other)) << "nothing is made for another session";
    EXPECT_EQ(ConfigurationFileOf(system, QProcessEnvironment::systemEnvironment()), ConfigurationFile(system));
}

TEST(EnsureUserConfiguration, MadeOnceFromTheTemplateAndNeverOverwritten)
{
    kvtest::TempHome home;
    QTemporaryDir tmp;
    const QString programs = SystemInstall(tmp.path());
    QDir().mkpath(tmp.path() + "/usr/share/kestrava-vurada/Language");
    const QString own = ConfigurationFile(programs);

    EnsureUserConfiguration(programs);
    EXPECT_EQ(Read(own), "template");
    EXPECT_EQ(QFile::permissions(own) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions())
        << "a configuration is the user's alone";
    EXPECT_TRUE(QDir(QFileInfo(own).absolutePath()).entryList({"*.part*"}).isEmpty());

    Write(own, "changed by the user");
    EnsureUserConfiguration(programs);
    EXPECT_EQ(Read(own), "changed by the user");
}

TEST(EnsureUserConfiguration, NothingToDoBesideTheProgramsOrWithoutATemplate)
{
    kvtest::TempHome home;
    QTemporaryDir tmp;
    const QString dist = tmp.path() + "/dist";
    Write(dist + "/Data/configuration.dat", "dist");
    QDir().mkpath(dist + "/Language");
    EnsureUserConfiguration(dist);
    EXPECT_EQ(Read(dist + "/Data/configuration.dat"), "dist");
    EXPECT_FALSE(QFileInfo::exists(home.dataHome() + "/kestrava-vurada/Data/configuration.dat"));

    const QString bare = tmp.path() + "/bare";
    QDir().mkpath(bare);
    EXPECT_NO_THROW(EnsureUserConfiguration(bare));
    EXPECT_FALSE(QFileInfo::exists(home.dataHome() + "/kestrava-vurada/Data/configuration.dat"));
}

TEST(EnsureUserConfiguration, AFolderThatCannotBeMadeRaises)
{
    kvtest::TempHome home;
    QTemporaryDir tmp;
    const QString programs = SystemInstall(tmp.path());
    // A file where the user's data folder should be.
    Write(home.dataHome() + "/kestrava-vurada/Data", "in the way");
    EXPECT_THROW(EnsureUserConfiguration(programs), KvError);
}

namespace {

// The state a dist/ installation's Data folder may be found in.
enum class DataState { Writable, ReadOnly, FileMissing, DanglingLink };

// A checkout's dist/ below root with its programs' files beside them, its Data folder put in
// the given state; returns the programs' folder.
QString DistIn(const QString& root, DataState state)
{
    const QString dist = root + "/dist";
    QDir().mkpath(dist + "/Language");
    Write(dist + "/Data/configuration.dat", "dist");
    switch (state) {
        case DataState::Writable:
            break;
        case DataState::ReadOnly:  // as after a remount on disk errors
            QFile::setPermissions(dist + "/Data", QFile::ReadOwner | QFile::ExeOwner);
            break;
        case DataState::FileMissing:
            QFile::remove(dist + "/Data/configuration.dat");
            break;
        case DataState::DanglingLink:
            QDir(dist + "/Data").removeRecursively();
            QFile::link(root + "/unmounted/Data", dist + "/Data");
            break;
    }
    return dist;
}

// For its lifetime, installations are checked as if another user ran this program.
struct AnotherUser {
    AnotherUser() { platform::SetInstallationUserForTesting(getuid() + 1); }
    ~AnotherUser() { platform::SetInstallationUserForTesting(std::nullopt); }
};

}  // namespace

// The user's own installation keeps to its own file whatever state it is found in; a copy in
// the user's data folder is only for an installation the user does not own.
TEST(ConfigurationFile, TheUsersOwnInstallationAlwaysUsesItsOwnFile)
{
    const bool root = geteuid() == 0;  // root may write a read-only folder
    struct Row {
        bool owned;
        DataState state;
        bool ownFile;   // the installation's own file is chosen
        bool copyMade;  // EnsureUserConfiguration copies it for the user
    } rows[] = {
        {true, DataState::Writable, true, false},      {true, DataState::ReadOnly, true, false},
        {true, DataState::FileMissing, true, false},   {true, DataState::DanglingLink, true, false},
        {false, DataState::Writable, true, false},     {false, DataState::ReadOnly, root, !root},
        {false, DataState::FileMissing, false, false}, {false, DataState::DanglingLink, false, false},
    };
    for (const Row& r : rows) {
        const char* states[] = {"writable", "read-only", "file missing", "dangling link"};
        SCOPED_TRACE(testing::Message() << (r.owned ? "owned, " : "not owned, ") << states[int(r.state)]);
        kvtest::TempHome home;
        QTemporaryDir tmp;
        const QString dist = DistIn(tmp.path(), r.state);
        const QString own = dist + "/Data/configuration.dat";
        const QString users = home.dataHome() + "/kestrava-vurada/Data/configuration.dat";
        QProcessEnvironment other;
        other.insert("HOME", "/home/other");
        const QString others = "/home/other/.local/share/kestrava-vurada/Data/configuration.dat";
        std::optional<AnotherUser> notOwner;
        if (!r.owned)
            notOwner.emplace();

        EXPECT_EQ(ConfigurationFile(dist).toStdString(), (r.ownFile ? own : users).toStdString());
        EXPECT_EQ(ConfigurationFileOf(dist, other).toStdString(), (r.ownFile ? own : others).toStdString());
        EXPECT_NO_THROW(EnsureUserConfiguration(dist));
        EXPECT_EQ(QFileInfo::exists(users), r.copyMade);
        EXPECT_EQ(QFileInfo::exists(own), r.state == DataState::Writable || r.state == DataState::ReadOnly)
            << "the installation's file is left as it was";
        QFile::setPermissions(dist + "/Data", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A data folder that cannot be made: the configuration is still named there, and making it
// raises naming that file, so nothing is made elsewhere (such as at the root).
TEST(EnsureUserConfiguration, ADataFolderThatCannotBeMadeRaisesNamingItsFile)
{
    kvtest::TempHome home;
    QTemporaryDir tmp;
    const QString programs = SystemInstall(tmp.path());
    Write(tmp.path() + "/a-file", "in the way");
    for (const QString& dataHome : {tmp.path() + "/a-file/data", QStringLiteral("/proc/nope")}) {
        SCOPED_TRACE(dataHome.toStdString());
        const kvtest::ScopedEnv env("XDG_DATA_HOME", QFile::encodeName(dataHome));
        const QString file = dataHome + "/kestrava-vurada/Data/configuration.dat";
        ASSERT_EQ(ConfigurationFile(programs).toStdString(), file.toStdString());
        try {
            EnsureUserConfiguration(programs);
            ADD_FAILURE() << "no error";
        } catch (const KvError& e) {
            EXPECT_EQ(e.message(), "Cannot create the configuration file " + file);
        }
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

namespace {

// The id of a process that has ended, as a show that was killed leaves it in the record.
QString GoneProcessId()
{
    QProcess gone;
    gone.start("true");
    gone.waitForFinished();
    return QString::number(gone.processId());
}

}  // namespace

// A mute is recorded with the process that put it on; the next show or agent undoes it only
// once that process is gone, and a mute that could not be set leaves no record.
TEST(UndoLeftMute, UndoesOnlyTheMuteOfAProgramThatIsGone)
{
    kvtest::TempHome home;
    kvtest::FakeMixer mixer;
    EXPECT_FALSE(UndoLeftMute()) << "nothing recorded";

    ASSERT_TRUE(SetWaveMute(true));
    EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedByValue),
              QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(SetWaveMute(false));
    EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, MutedByValue)) << "undone: no record";

    QProcess running;  // a show that still runs keeps its mute
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted());
    platform::Registry::WriteString(InstalledPathKey, MutedByValue, QString::number(running.processId()));
    mixer.calls.clear();
    EXPECT_FALSE(UndoLeftMute());
    EXPECT_TRUE(mixer.calls.isEmpty());

    running.kill();  // killed without its clean-up
    running.waitForFinished();
    EXPECT_TRUE(UndoLeftMute());
    EXPECT_EQ(mixer.calls, QList<bool>({false}));
    EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, MutedByValue));

    mixer.available = false;
    EXPECT_FALSE(SetWaveMute(true));
    EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, MutedByValue)) << "no mute, no record";
}

// A show that ends after a newer show has muted leaves the newer show's mute and record alone;
// it unmutes only an output of its own that the newer show did not mute.
TEST(SetWaveMute, AnOlderShowsEndLeavesTheMuteOfANewerShow)
{
    kvtest::TempHome home;
    QProcess newer;  // the show started after this one, still running
    newer.start("sleep", {"30"});
    ASSERT_TRUE(newer.waitForStarted());
    const QString newerPid = QString::number(newer.processId());
    struct Case {
        QString newerOutput;      // the output the newer show muted
        QStringList unmutedHere;  // what this show's end unmutes
    } cases[] = {{"speakers", {}}, {"headset", {"speakers"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newerOutput.toStdString());
        kvtest::FakeMixer mixer;
        ASSERT_TRUE(SetWaveMute(true));
        EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedOutputValue), QString("speakers"));
        platform::Registry::WriteString(InstalledPathKey, MutedByValue, newerPid);
        platform::Registry::WriteString(InstalledPathKey, MutedOutputValue, c.newerOutput);
        mixer.outputs.clear();
        EXPECT_TRUE(SetWaveMute(false));
        EXPECT_EQ(mixer.outputs, c.unmutedHere);
        EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedByValue), newerPid);
        EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedOutputValue), c.newerOutput);
    }
    newer.kill();
    newer.waitForFinished();
}

namespace {

// A sound server of the test's own with two outputs ("speakers", the default, and "headset"),
// which the programs' mixer uses, and a home of the test's own for the mute's record.
class MuteOnTwoOutputs : public testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(pulse.Unavailable());
        server.emplace("PULSE_SERVER", pulse.Address());
    }

    kvtest::TwoOutputServer pulse;
    std::optional<kvtest::ScopedEnv> server;
    kvtest::TempHome home;
};

}  // namespace

// The mute of a show that was killed is undone on the output it muted, though another output has
// become the default since and this process muted nothing itself.
TEST_F(MuteOnTwoOutputs, UndoLeftMuteUnmutesTheOutputTheKilledShowMuted)
{
    // As the next process finds it: the show that muted is gone, and its memory with it.
    ASSERT_TRUE(pulse.Pactl({"set-sink-mute", "speakers", "1"}));
    platform::Registry::WriteStrings(InstalledPathKey,
                                     {{MutedByValue, GoneProcessId()}, {MutedOutputValue, "speakers"}});
    ASSERT_TRUE(pulse.Pactl({"set-default-sink", "headset"}));

    EXPECT_TRUE(UndoLeftMute());
    EXPECT_FALSE(pulse.Muted("speakers"));
    EXPECT_FALSE(pulse.Muted("headset"));
    EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, MutedByValue));
    EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, MutedOutputValue));
}

// A mute that goes on to a new default output records it too, so that the end of a show that was
// killed undoes it there as well; while a newer show's mute holds the record, it stays the newer's.
TEST(SetWaveMute, TheRecordFollowsTheMuteToEachOutput)
{
    kvtest::TempHome home;
    QProcess newer;
    newer.start("sleep", {"30"});
    ASSERT_TRUE(newer.waitForStarted());
    for (const bool newerHoldsTheRecord : {false, true}) {
        SCOPED_TRACE(newerHoldsTheRecord ? "a newer show's record" : "this show's record");
        {
            kvtest::FakeMixer mixer;
            ASSERT_TRUE(SetWaveMute(true));
            if (newerHoldsTheRecord)
                platform::Registry::WriteStrings(InstalledPathKey, {{MutedByValue, QString::number(newer.processId())},
                                                                    {MutedOutputValue, "speakers"}});
            mixer.FollowTo("headset");
            EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedOutputValue),
                      newerHoldsTheRecord ? QString("speakers") : QString("speakers\nheadset"));
        }
        if (newerHoldsTheRecord)
            continue;
        // Killed: the next program finds the record of a process that is gone.
        platform::Registry::WriteString(InstalledPathKey, MutedByValue, GoneProcessId());
        kvtest::FakeMixer next;
        next.output = "headset";
        EXPECT_TRUE(UndoLeftMute());
        EXPECT_EQ(next.outputs, QStringList({"speakers", "headset"}));
        EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, MutedOutputValue));
    }
    newer.kill();
    newer.waitForFinished();
}

// On the sound server: the record lists the output the mute followed to as soon as it is muted.
TEST_F(MuteOnTwoOutputs, SetWaveMuteRecordsTheOutputsTheMuteFollowedTo)
{
    ASSERT_TRUE(SetWaveMute(true));
    EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedOutputValue), QString("speakers"));
    ASSERT_TRUE(pulse.Pactl({"set-default-sink", "headset"}));
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            return platform::Registry::ReadString(InstalledPathKey, MutedOutputValue) == QString("speakers\nheadset");
        },
        10000));
    EXPECT_TRUE(pulse.Muted("headset"));
    ASSERT_TRUE(SetWaveMute(false));
    EXPECT_FALSE(pulse.Muted("speakers"));
    EXPECT_FALSE(pulse.Muted("headset"));
    EXPECT_FALSE(platform::Registry::ValueExists(InstalledPathKey, MutedByValue));
}

// A show started while an older one still runs (which it then closes) finds the output muted by
// that show, not by the user: the mute is its own too, so the older show's end leaves it on and
// its own end takes it off.
TEST_F(MuteOnTwoOutputs, SetWaveMuteTakesOverTheMuteOfAnOlderShowThatStillRuns)
{
    QProcess older;
    older.start("sleep", {"30"});
    ASSERT_TRUE(older.waitForStarted());
    ASSERT_TRUE(pulse.Pactl({"set-sink-mute", "speakers", "1"}));
    platform::Registry::WriteStrings(
        InstalledPathKey, {{MutedOutputValue, "speakers"}, {MutedByValue, QString::number(older.processId())}});
    ASSERT_TRUE(SetWaveMute(true));
    EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedByValue),
              QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedOutputValue), QString("speakers"));
    older.kill();
    older.waitForFinished();
    ASSERT_TRUE(SetWaveMute(false));
    EXPECT_FALSE(pulse.Muted("speakers"));
}

// An output the user had muted before the show is not the show's: neither its end nor, when it
// was killed, the next program unmutes it.
TEST_F(MuteOnTwoOutputs, UndoLeftMuteLeavesTheMuteTheUserHadBeforeTheShow)
{
    ASSERT_TRUE(pulse.Pactl({"set-sink-mute", "speakers", "1"}));
    ASSERT_TRUE(SetWaveMute(true));
    EXPECT_EQ(platform::Registry::ReadString(InstalledPathKey, MutedOutputValue), QString()) << "muted none";
    platform::Registry::WriteString(InstalledPathKey, MutedByValue, GoneProcessId());  // killed
    EXPECT_TRUE(UndoLeftMute());
    EXPECT_TRUE(pulse.Muted("speakers"));
}

// An autostart entry naming an agent that is gone (the programs moved) is pointed at this
// installation's agent; any other entry stays as the user has it, and none is made.
TEST(KeepAutoRunCurrent, OnlyAnEntryWhoseAgentIsGoneIsRewritten)
{
    kvtest::TempHome home;
    QTemporaryDir other;
    const QString otherAgent = other.path() + "/Tovra4";
    Write(otherAgent, "an agent");
    const QString here = QCoreApplication::applicationDirPath() + "/Tovra4";
    struct Row {
        QString program;  // what the entry starts; empty: no entry
        QString after;
    } rows[] = {{"/gone/away/Tovra4", here}, {otherAgent, otherAgent}, {"/usr/bin/sh", "/usr/bin/sh"}, {"", ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program.toStdString());
        platform::RemoveAutostartEntry(AutoRunId);
        if (!r.program.isEmpty())
            ASSERT_TRUE(platform::WriteAutostartEntry(AutoRunId, "Kestrava Vurada", r.program));
        KeepAutoRunCurrent();
        EXPECT_EQ(platform::AutostartEntryProgram(AutoRunId), r.after);
        EXPECT_EQ(QFile::exists(platform::AutostartEntryPath(AutoRunId)), !r.after.isEmpty());
    }
}

TEST(IsOwnScreenSaver, AnyPathHoldingTheNameInAnyCase)
{
    struct Row {
        QString path;
        bool own;
    } rows[] = {
        {"/opt/kv/TovraSaver.SCR", true},
        {"/home/u/tovrasaver.scr", true},
        {"/home/u/mytovrasaver.scr", true},  // the path holds the name
        {"/home/u/TOVRASAVER.SCR.bak/stars.scr", true},
        {"/home/u/stars.scr", false},
        {"/home/u/tovrasaver.sc", false},
    };
    for (const Row& r : rows) EXPECT_EQ(IsOwnScreenSaver(r.path), r.own) << r.path.toStdString();
    EXPECT_EQ(FileKindFilter(fkFlash), "Flash Files(*.SWF)|*.swf");
    EXPECT_TRUE(FileKindFilter(fkMusic).isEmpty());
}
