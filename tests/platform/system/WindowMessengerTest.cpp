#include "platform/system/WindowMessenger.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {
QString UniqueClass()
{
    return "KvTest" + QUuid::createUuid().toString(QUuid::Id128);
}
}  // namespace

TEST(WindowMessenger, PostReachesTheRegisteredWindow)
{
    const QString cls = UniqueClass();
    EXPECT_FALSE(platform::WindowClassExists(cls));
    EXPECT_FALSE(platform::PostMessageToClass(cls, 0x1410));

    platform::TMessageWindow window(cls);
    ASSERT_TRUE(window.Register());
    QSignalSpy spy(&window, &platform::TMessageWindow::messageReceived);
    EXPECT_TRUE(platform::WindowClassExists(cls));
    EXPECT_TRUE(platform::PostMessageToClass(cls, 0x1410));
    EXPECT_TRUE(platform::PostMessageToClass(cls, 0x1411));
    ASSERT_TRUE(spy.wait(2000) || spy.count() > 0);
    while (spy.count() < 2 && spy.wait(2000)) {
    }
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 0x1410u);
    EXPECT_EQ(spy.at(1).at(0).toUInt(), 0x1411u);
}

TEST(WindowMessenger, SecondOwnerOfAClassIsRefusedAndTheClassIsFreedOnDestruction)
{
    const QString cls = UniqueClass();
    {
        platform::TMessageWindow first(cls);
        ASSERT_TRUE(first.Register());
        platform::TMessageWindow second(cls);
        EXPECT_FALSE(second.Register());
    }
    EXPECT_FALSE(platform::WindowClassExists(cls));
    platform::TMessageWindow again(cls);
    EXPECT_TRUE(again.Register());
}

TEST(WindowMessenger, EachDisplayHasItsOwnWindowsAndScreensOfOneDisplayShareThem)
{
    const QByteArray saved = qgetenv("DISPLAY");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const QString cls = UniqueClass();
    qputenv("DISPLAY", ":71");
    platform::TMessageWindow window(cls);
    ASSERT_TRUE(window.Register());
    EXPECT_TRUE(platform::WindowClassExists(cls));
    qputenv("DISPLAY", ":71.1");  // another screen of the same display
    EXPECT_TRUE(platform::WindowClassExists(cls));
    qputenv("DISPLAY", ":72");
    EXPECT_FALSE(platform::WindowClassExists(cls));
    EXPECT_FALSE(platform::PostMessageToClass(cls, 0x1410));
    platform::TMessageWindow other(cls);
    EXPECT_TRUE(other.Register());  // an agent of its own on the other display
    qunsetenv("DISPLAY");           // no display at all: still a name of its own
    EXPECT_FALSE(platform::WindowClassExists(cls));
    platform::TMessageWindow none(cls);
    EXPECT_TRUE(none.Register());
    EXPECT_TRUE(platform::WindowClassExists(cls));
    qputenv("DISPLAY", saved);
    if (!savedWayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", savedWayland);
}

namespace {

// Runs body in a child process as the user "nobody"; its exit status.
template <class Body>
int AsAnotherUser(const Body& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// 0 when a connection to the socket at path was accepted.
int ConnectTo(const QByteArray& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 1;
}

bool IsPrivateFolderOfOurs(const QString& path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

TEST(WindowMessenger, SocketsLieInAFolderOnlyTheUserMayEnter)
{
    QTemporaryDir runtime, open;
    ASSERT_TRUE(runtime.isValid() && open.isValid());
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_EQ(chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
    const QString cls = UniqueClass();
    const struct {
        QByteArray runtime;
        bool inRuntime;
    } rows[] = {
        {QFile::encodeName(runtime.path()), true},
        {QFile::encodeName(open.path()), false},  // others may enter it: not used
        {QByteArray(), false},                    // none
    };
    for (const auto& r : rows) {
        const kvtest::ScopedEnv env("XDG_RUNTIME_DIR", r.runtime);
        const QString path = platform::MessengerSocketPath(cls);
        const QString folder = QFileInfo(path).path();
        EXPECT_EQ(path.startsWith(runtime.path() + "/"), r.inRuntime) << path.toStdString();
        EXPECT_FALSE(path.startsWith(open.path() + "/")) << path.toStdString();
        EXPECT_TRUE(IsPrivateFolderOfOurs(folder)) << folder.toStdString();
        platform::TMessageWindow window(cls);
        ASSERT_TRUE(window.Register()) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_TRUE(platform::PostMessageToClass(cls, 0x1410));
    }
}

namespace {

// A new private folder under base whose path is length bytes long, its name made of fill.
QByteArray PrivateFolderOfLength(const QString& base, int length, char fill)
{
    const QByteArray start = QFile::encodeName(base) + '/';
    const QByteArray path = start + QByteArray(length - start.size(), fill);
    return mkdir(path.constData(), 0700) == 0 ? path : QByteArray();
}

}  // namespace

// However deep the user's folders lie, a window gets a socket that can be posted to: a folder
// too deep for a socket's address is passed over for the next one.
TEST(WindowMessenger, DeepFoldersStillGiveAWindowItsSocket)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QByteArray deepTemp = PrivateFolderOfLength(base.path(), 90, 't');
    const QByteArray deepCache = PrivateFolderOfLength(base.path(), 95, 'c');
    ASSERT_FALSE(deepTemp.isEmpty() || deepCache.isEmpty());
    const struct {
        int runtimeLength;
        bool deepOthers;  // the temporary and cache folders too deep as well
        const char* where;
    } rows[] = {
        {40, false, "runtime"},
        {80, false, "temp"},
        {100, false, "temp"},
        {100, true, "abstract"},
    };
    char fill = 'a';
    for (const auto& r : rows) {
        SCOPED_TRACE(r.runtimeLength);
        const QByteArray runtime = PrivateFolderOfLength(base.path(), r.runtimeLength, fill++);
        ASSERT_FALSE(runtime.isEmpty());
        const kvtest::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        std::optional<kvtest::ScopedEnv> tmp, cache;
        if (r.deepOthers) {
            tmp.emplace("TMPDIR", deepTemp);
            cache.emplace("XDG_CACHE_HOME", deepCache);
        }
        const QString cls = UniqueClass();
        const QString path = platform::MessengerSocketPath(cls);
        const QString where = path.startsWith(QFile::decodeName(runtime) + "/") ? "runtime"
                              : path.startsWith('/')                            ? "temp"
                                                                                : "abstract";
        EXPECT_EQ(where.toStdString(), r.where) << path.toStdString();
        EXPECT_LE(QFile::encodeName(path).size(), 107);
        platform::TMessageWindow window(cls);
        ASSERT_TRUE(window.Register()) << path.toStdString();
        QSignalSpy spy(&window, &platform::TMessageWindow::messageReceived);
        EXPECT_TRUE(platform::WindowClassExists(cls));
        ASSERT_TRUE(platform::PostMessageToClass(cls, 0x1410));
        ASSERT_TRUE(spy.count() > 0 || spy.wait(5000));
        EXPECT_EQ(spy.at(0).at(0).toUInt(), 0x1410u);
    }
}

TEST(WindowMessenger, ASocketLeftByAProgramThatDiedIsTakenOver)
{
    const QString cls = UniqueClass();
    const QByteArray path = QFile::encodeName(platform::MessengerSocketPath(cls));
    {  // bound and never listened on, as a crash leaves it
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));
    EXPECT_FALSE(platform::WindowClassExists(cls));
    platform::TMessageWindow window(cls);
    ASSERT_TRUE(window.Register());
    QSignalSpy spy(&window, &platform::TMessageWindow::messageReceived);
    EXPECT_TRUE(platform::PostMessageToClass(cls, 0x1411));
    ASSERT_TRUE(spy.wait(2000) || spy.count() > 0);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 0x1411u);
}

TEST(WindowMessenger, AnotherUserCanNeitherPostNorTakeTheClass)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user";
    const QString cls = UniqueClass();
    platform::TMessageWindow window(cls);
    ASSERT_TRUE(window.Register());
    const QByteArray path = QFile::encodeName(platform::MessengerSocketPath(cls));
    EXPECT_NE(AsAnotherUser([&] { return ConnectTo(path); }), 0);

    // Without a runtime folder, another user who made the temporary folder's socket folder
    // first gets nothing from it: the user's sockets go elsewhere.
    QTemporaryDir tmp, cache;
    ASSERT_TRUE(tmp.isValid() && cache.isValid());
    ASSERT_EQ(chmod(QFile::encodeName(tmp.path()).constData(), 01777), 0);
    const kvtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray());
    const kvtest::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    const kvtest::ScopedEnv cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QByteArray squatted = QFile::encodeName(tmp.path()) + "/kestrava-vurada-" + QByteArray::number(getuid());
    ASSERT_EQ(AsAnotherUser([&] { return mkdir(squatted.constData(), 0777) == 0 ? 0 : 1; }), 0);
    const QString other = UniqueClass();
    const QString otherPath = platform::MessengerSocketPath(other);
    EXPECT_FALSE(otherPath.startsWith(QFile::decodeName(squatted))) << otherPath.toStdString();
    EXPECT_TRUE(otherPath.startsWith(cache.path() + "/")) << otherPath.toStdString();
    platform::TMessageWindow second(other);
    ASSERT_TRUE(second.Register());
    EXPECT_TRUE(platform::PostMessageToClass(other, 0x1410));
    EXPECT_NE(AsAnotherUser([&] { return ConnectTo(QFile::encodeName(otherPath)); }), 0);
}

// A window of the class KV_CLASS in a program of its own: says "ready" when it listens, and
// says the first message it receives and ends.
TEST(WindowMessengerChild, DISABLED_Serve)
{
    platform::TMessageWindow window(qEnvironmentVariable("KV_CLASS"));
    ASSERT_TRUE(window.Register());
    QObject::connect(&window, &platform::TMessageWindow::messageReceived, [](quint32 msg) {
        std::printf("message %u\n", msg);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });  // bound
    QCoreApplication::exec();
}

namespace {

// That window in a program started on the display and in the messenger scope given.
class WindowInChild {
public:
    WindowInChild(const QString& cls, const QString& display, const QString& scope)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KV_CLASS", cls);
        env.insert("DISPLAY", display);
        env.remove("WAYLAND_DISPLAY");
        env.insert("KESTRAVA_MESSENGER_SCOPE", scope);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=WindowMessengerChild.DISABLED_Serve"});
        ready =
            child.waitForStarted(10000) &&
            kvtest::WaitUntil([this] { return (output += child.readAllStandardOutput()).contains("ready\n"); }, 15000);
    }
    ~WindowInChild()
    {
        child.kill();
        child.waitForFinished(5000);
    }
    WindowInChild(const WindowInChild&) = delete;
    WindowInChild& operator=(const WindowInChild&) = delete;

    QProcess child;
    QByteArray output;
    bool ready = false;
};

}  // namespace

namespace {

// Where no folder can be made private (the runtime folder unset, the others' folders made open
// by someone else), the sockets are names in the abstract namespace.
class NoPrivateSocketFolder {
public:
    NoPrivateSocketFolder()
    {
        for (const QString& open : {temp_.filePath("kestrava-vurada-" + QString::number(getuid())),
                                    temp_.filePath("kestrava-vurada-sockets")}) {
            QDir().mkpath(open);
            chmod(QFile::encodeName(open).constData(), 0755);
        }
    }
    bool IsValid() const { return temp_.isValid(); }

private:
    QTemporaryDir temp_;
    kvtest::ScopedEnv runtime_{"XDG_RUNTIME_DIR", QByteArray()};
    kvtest::ScopedEnv tmp_{"TMPDIR", QFile::encodeName(temp_.path())};
    kvtest::ScopedEnv cache_{"XDG_CACHE_HOME", QFile::encodeName(temp_.path())};
};

}  // namespace

// The user's windows of a class on other displays are found with the program that holds each
// and its environment, also where the socket's name was too long and is a digest, and where
// the sockets are names in the abstract namespace; windows of another scope are not.
TEST(WindowMessenger, WindowsOfAClassAreFoundOnEveryDisplayOfTheUser)
{
    const QString scope = "scope" + QUuid::createUuid().toString(QUuid::Id128);
    const kvtest::ScopedEnv ownScope("KESTRAVA_MESSENGER_SCOPE", scope.toLatin1());
    for (const bool abstract : {false, true})
        for (const QString& cls : {UniqueClass(), UniqueClass() + QString(80, QLatin1Char('x'))}) {
            SCOPED_TRACE(cls.toStdString() + (abstract ? " (abstract namespace)" : ""));
            std::optional<NoPrivateSocketFolder> noFolder;
            if (abstract) {
                noFolder.emplace();
                ASSERT_TRUE(noFolder->IsValid());
                ASSERT_FALSE(platform::MessengerSocketPath(cls).startsWith('/'));
            }
            WindowInChild first(cls, ":81", scope), second(cls, ":82.1", scope), apart(cls, ":83", scope + "-other");
            ASSERT_TRUE(first.ready && second.ready && apart.ready);

            QVector<platform::TClassWindow> found = platform::FindWindowsOnAllDisplays(cls);
            std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
                return a.environment.value("DISPLAY") < b.environment.value("DISPLAY");
            });
            ASSERT_EQ(found.size(), 2);
            // A window is found once, also while peers are connected to it.
            QLocalSocket peer;
            if (found[0].abstract)
                peer.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
            peer.connectToServer(found[0].socketPath);
            ASSERT_TRUE(peer.waitForConnected(5000));
            EXPECT_EQ(platform::FindWindowsOnAllDisplays(cls).size(), 2);
            peer.abort();
            EXPECT_EQ(found[0].environment.value("DISPLAY"), ":81");
            EXPECT_EQ(found[0].processId, first.child.processId());
            EXPECT_EQ(found[1].environment.value("DISPLAY"), ":82.1");
            EXPECT_EQ(found[1].processId, second.child.processId());
            EXPECT_EQ(QFileInfo(found[0].program).canonicalFilePath(),
                      QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());

            EXPECT_TRUE(platform::WindowExists(found[1]));
            ASSERT_TRUE(platform::PostMessageToWindow(found[1], 0x1412));
            ASSERT_TRUE(second.child.waitForFinished(10000));
            EXPECT_TRUE((second.output += second.child.readAllStandardOutput()).contains("message 5138\n"));
            EXPECT_FALSE(platform::WindowExists(found[1]));
            EXPECT_FALSE(platform::PostMessageToWindow(found[1], 0x1412));
            EXPECT_TRUE(platform::WindowExists(found[0]));
            EXPECT_EQ(found[0].abstract, abstract);
        }
}

// Programs that start at the same moment each get a turn of their own, and the last one
// taken tells which started last.
TEST(WindowMessenger, TurnsAtAClassAreDistinctAndRiseAcrossConcurrentTakers)
{
    const QString cls = UniqueClass();
    EXPECT_EQ(platform::LastTurn(cls), 0u);
    const uint64_t first = platform::TakeTurn(cls);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(platform::LastTurn(cls), first);
    EXPECT_EQ(platform::LastTurn(UniqueClass()), 0u) << "each class counts its own";

    constexpr int kTakers = 8, kEach = 25;
    std::vector<std::vector<uint64_t>> taken(kTakers);
    std::vector<std::thread> takers;
    for (int i = 0; i < kTakers; ++i)
        takers.emplace_back([&, i] {
            for (int k = 0; k < kEach; ++k) taken[i].push_back(platform::TakeTurn(cls));
        });
    for (std::thread& t : takers) t.join();
    std::set<uint64_t> all;
    for (const auto& one : taken) {
        EXPECT_TRUE(std::is_sorted(one.begin(), one.end()));
        all.insert(one.begin(), one.end());
    }
    EXPECT_EQ(all.size(), size_t(kTakers * kEach)) << "no turn was given twice";
    EXPECT_EQ(*all.begin(), first + 1);
    EXPECT_EQ(platform::LastTurn(cls), first + kTakers * kEach);
    QFile::remove(platform::MessengerSocketPath(cls) + ".turn");
}

namespace {

// A connection to the socket at path that sends nothing; its descriptor, or -1. While the
// server's queue is full, this program's events are handled (the server is this program's).
int OpenIdleConnection(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        close(fd);
        if (error != EAGAIN)
            return -1;
        QTest::qWait(10);
    }
    return -1;
}

int OpenDescriptors()
{
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

}  // namespace

// Peers of the user's that connect and never hang up are dropped; a window whose server ran out
// of descriptors (and so stopped listening and removed its socket) listens again, keeping its class.
TEST(WindowMessenger, IdlePeersAndRunningOutOfDescriptorsDoNotTakeTheClassAway)
{
    const QString cls = UniqueClass();
    platform::TMessageWindow window(cls);
    ASSERT_TRUE(window.Register());
    QSignalSpy received(&window, &platform::TMessageWindow::messageReceived);
    const QByteArray path = QFile::encodeName(platform::MessengerSocketPath(cls));

    const int before = OpenDescriptors();
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) idle.push_back(OpenIdleConnection(path));
    ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
    // Each held connection costs the window a descriptor: no more than a few are held, well
    // before an idle one would be dropped for its age.
    EXPECT_TRUE(kvtest::WaitFor([&] { return OpenDescriptors() <= before + 200 + 40; }, 2000))
        << OpenDescriptors() - before - 200 << " held";
    for (int fd : idle) close(fd);
    // A peer that stays connected without a word is dropped after a while.
    const int quiet = OpenIdleConnection(path);
    ASSERT_GE(quiet, 0);
    EXPECT_TRUE(kvtest::WaitFor(
        [&] {
            char byte = 0;
            return recv(quiet, &byte, 1, MSG_DONTWAIT) == 0;  // the window hung up
        },
        20000));
    close(quiet);

    // No descriptor left when a peer connects: the server cannot take the connection.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, rlim_t(OpenDescriptors() + 64));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) >= 0;) fillers.push_back(fd);
    ASSERT_FALSE(fillers.empty());
    close(fillers.back());
    fillers.pop_back();
    const int peer = OpenIdleConnection(path);
    // The window tries to take it, and to listen again, for a few times while none is free.
    QTest::qWait(2500);
    for (int fd : fillers) close(fd);
    if (peer >= 0)
        close(peer);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);

    EXPECT_TRUE(kvtest::WaitUntil([&] { return platform::PostMessageToClass(cls, 0x1410); }, 10000));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !received.isEmpty(); }, 5000));
    EXPECT_TRUE(window.IsRegistered());
}
