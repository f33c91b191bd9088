// The built Tovra4 program in a temporary installation, on an X server of the test's own.
//
// Layout of the installation (as the install step lays it out): <folder>/Tovra4 (a copy of
// the built program), <folder>/Data/configuration.dat and <folder>/Language/English.ini. The
// program finds its database and language packs beside itself, so no override is needed.
// HOME and the XDG folders point at a temporary home; each test runs its own Xvfb, so the
// agent's root window picture is the test's alone, and its own messenger scope, so its agents
// meet no other test's.
#include "AgentTestSupport.h"
#include "XProbe.h"
#include "agent/fMain.h"
#include "core/DbController.h"
#include "platform/system/WindowMessenger.h"
#include "support/PrivateXServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>
#include <memory>

namespace {

// A temporary installation of the agent.
class AgentInstall {
public:
    explicit AgentInstall(const QString& extraSql)
    {
        QDir(dir_.path()).mkpath("Data");
        QDir(dir_.path()).mkpath("Language");
        QDir(dir_.path()).mkpath("pics");
        EXPECT_TRUE(QFile::copy(kvtest::ProgramPath("Tovra4"), Program()));
        QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/Language/English.ini"),
                                dir_.path() + "/Language/English.ini"));
        SetUpDatabase(extraSql);
    }
    QString Program() const { return dir_.path() + "/Tovra4"; }
    QString Database() const { return dir_.path() + "/Data/configuration.dat"; }
    QString Pics() const { return dir_.path() + "/pics"; }
    void SetUpDatabase(const QString& extraSql)
    {
        QFile::remove(Database());
        kvtest::MakeDatabase(Database(), tovraconst::DbPassword, extraSql);
    }
    TWallpaper StoredWallpaper() const
    {
        TDbController db(Database(), tovraconst::DbPassword);
        return db.LoadWallpaper();
    }

private:
    QTemporaryDir dir_;
};

// The agent's environment: the test's home, the private display, no desktop session whose
// settings the wallpaper would also go to.
QProcessEnvironment AgentEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        env.remove(QString::fromLatin1(name));
    return env;
}

bool Near(QRgb got, QColor want, int tolerance = 48)
{
    return std::abs(qRed(got) - want.red()) <= tolerance && std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

// Ends a started agent (it has no command for that from outside but the window's close).
void Stop(QProcess& agent)
{
    if (agent.state() == QProcess::NotRunning)
        return;
    agent.terminate();
    if (!agent.waitForFinished(5000)) {
        agent.kill();
        agent.waitForFinished(5000);
    }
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
    void TearDown() override { qunsetenv("KESTRAVA_MESSENGER_SCOPE"); }

    kvtest::TempHome home;
    kvtest::PrivateXServer x{QStringLiteral("320x240x24")};
    kvtest::ScopedEnv onServer{"DISPLAY", x.Display().toLatin1()};  // the agents' windows are asked for there
};

TEST_F(AgentProcess, ASecondAgentEndsAtOnceAndTheFirstShowsItsWindow)
{
    AgentInstall install("UPDATE Preference SET runtimes=1;");
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());

    QProcess first;
    first.setProcessEnvironment(AgentEnvironment(x.Display()));
    first.start(install.Program(), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(platform::WindowClassExists(AgentWindowClass), 20000);
    EXPECT_FALSE(probe.ProcessWindowViewable(first.processId()));  // in the tray

    QProcess second;
    second.setProcessEnvironment(AgentEnvironment(x.Display()));
    second.start(install.Program(), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(probe.ProcessWindowViewable(first.processId()), 10000);
    EXPECT_EQ(first.state(), QProcess::Running);
    Stop(first);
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
    QTRY_VERIFY_WITH_TIMEOUT(
        probe.RootBackgroundPixel(266, 200) && Near(*probe.RootBackgroundPixel(266, 200), QColor(255, 216, 58)), 20000);
    EXPECT_TRUE(Near(*probe.RootBackgroundPixel(31, 15), Qt::white));
    EXPECT_TRUE(QFile::exists(home.dataHome() + "/kestrava-vurada/Error.Bmp"));
    EXPECT_EQ(install.StoredWallpaper().LastWallpaper, "kept");
    Stop(agent);
}
