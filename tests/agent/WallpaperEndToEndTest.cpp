// The installed agent on an X server of the test's own with openbox, driven by real input
// (xdotool): the wallpaper panel takes two picture lists through the picker, is saved, and the
// options are set to every 5 seconds and Activate; the agent then changes the root picture from
// those lists. "Last Wallpaper" asks the file manager on a private session bus to show the file.
#include "AgentInstall.h"
#include "AgentTestSupport.h"
#include "XProbe.h"
#include "agent/fMain.h"
#include "support/FakeFileManager.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

namespace {

class WallpaperEndToEnd : public ::testing::Test {
protected:
    explicit WallpaperEndToEnd(const QString& screen = QStringLiteral("640x480x24")) : x(screen) {}
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(x.Unavailable());
        KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xdotool").isEmpty() ? QString("xdotool is not installed")
                                                                               : QString());
        if (!x.StartWindowManager())
            KV_REQUIRE_SERVICE(x.Unavailable());
        KV_REQUIRE_SERVICE(bus.Unavailable());
        qputenv("KESTRAVA_MESSENGER_SCOPE", "wallpaper-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    }
    void TearDown() override { qunsetenv("KESTRAVA_MESSENGER_SCOPE"); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = kvtest::AgentEnvironment(x.Display());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        return env;
    }
    // Runs xdotool on the test's server; its output, or nothing when it failed.
    std::optional<QString> Xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start("xdotool", arguments);
        if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
            return std::nullopt;
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }
    // The first window with this title, waited for; empty when none came.
    QString Window(const QString& title) const
    {
        QString id;
        kvtest::WaitUntil(
            [&] {
                const auto found = Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
                id = found ? found->section('\n', 0, 0) : QString();
                return !id.isEmpty();
            },
            20000);
        return id;
    }
    bool Activate(const QString& window) const { return Xdotool({"windowactivate", "--sync", window}).has_value(); }
    bool Keys(const QStringList& keys) const { return Xdotool(QStringList{"key", "--delay", "80"} + keys).has_value(); }
    // Clicks a point of a window, relative to its top left corner.
    bool Click(const QString& window, int x0, int y0, int button = 1) const
    {
        return Xdotool({"mousemove", "--window", window, QString::number(x0), QString::number(y0), "click",
                        QString::number(button)})
            .has_value();
    }

    kvtest::TempHome home;
    kvtest::PrivateXServer x;
    kvtest::PrivateSessionBus bus;
};

// The same on a screen that changes its size while the agent runs (the server's first size is the
// largest it can have).
class WallpaperScreenResized : public WallpaperEndToEnd {
protected:
    WallpaperScreenResized() : WallpaperEndToEnd(QStringLiteral("1024x768x24")) {}
    void SetUp() override
    {
        WallpaperEndToEnd::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xrandr").isEmpty() ? "xrandr is not installed" : "");
    }
    bool Resize(const QString& size) const
    {
        QProcess xrandr;
        xrandr.setProcessEnvironment(Environment());
        xrandr.start("xrandr", {"--output", "screen", "--off", "--fb", size});
        return xrandr.waitForFinished(10000) && xrandr.exitCode() == 0;
    }
};

}  // namespace

// The agent changes the wallpaper once at its start: a red picture centred on a screen of 640 x
// 480. The screen grows to 800 x 600: the picture is shown at the new centre, once, and the
// rotation stays where it was (the list's next picture is green).
TEST_F(WallpaperScreenResized, TheCentredWallpaperFollowsTheScreensNewSize)
{
    ASSERT_TRUE(Resize("640x480"));
    kvtest::AgentInstall install("");
    kvtest::WritePicture(install.Pics() + "/red.bmp", Qt::red, QSize(200, 100));
    kvtest::WritePicture(install.Pics() + "/green.bmp", Qt::green, QSize(200, 100));
    install.SetUpDatabase(kvtest::WallpaperListSql({install.Pics() + "/red.bmp", install.Pics() + "/green.bmp"}) +
                          "UPDATE Preference SET runtimes=1;"
                          "UPDATE Wallpaper SET Activate=1, IntervalType=1, RandomType=0, Placement=0, "
                          "AutoResize=0, AutoColor=0, Border=0, LastWallpaper='';");
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());
    const auto shows = [&](int x0, int y0, QColor c) {
        const auto pixel = probe.ScreenPixel(x0, y0);
        return pixel && kvtest::Near(*pixel, c);
    };

    QProcess agent;
    agent.setProcessEnvironment(Environment());
    agent.start(install.Program());
    ASSERT_TRUE(agent.waitForStarted(5000));
    // 200 x 100 at (220, 190) on 640 x 480.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return shows(320, 240, Qt::red) && shows(225, 195, Qt::red); }, 30000));
    ASSERT_TRUE(shows(215, 185, Qt::black));

    ASSERT_TRUE(Resize("800x600"));
    // 200 x 100 at (300, 250) on 800 x 600; where it was is the background now.
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            return shows(400, 300, Qt::red) && shows(495, 345, Qt::red) && shows(225, 195, Qt::black) &&
                   shows(295, 245, Qt::black) && shows(645, 485, Qt::black);
        },
        30000));
    EXPECT_EQ(install.StoredWallpaper().LastWallpaper, install.Pics() + "/red.bmp");
    kvtest::StopAgent(agent);
}

TEST_F(WallpaperEndToEnd, TwoPictureListsThroughThePickerChangeTheRootPictureEveryFiveSeconds)
{
    kvtest::AgentInstall install("");
    kvtest::WritePicture(install.Pics() + "/red.bmp", Qt::red);
    kvtest::WritePicture(install.Pics() + "/green.bmp", Qt::green);
    install.SetUpDatabase(
        "INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (1, 'Reds', '', 3), (2, 'Greens', '', 3), "
        "(3, 'Savers', '', 1);"
        "INSERT INTO RandomList (ItemName, ItemType, rlsId, orderId) VALUES ('" +
        install.Pics() + "/red.bmp', 3, 1, 0), ('" + install.Pics() +
        "/green.bmp', 3, 2, 0);"
        "UPDATE Preference SET runtimes=1;"
        "UPDATE Wallpaper SET Activate=0, IntervalType=2, IntervalHour=1, IntervalMinute=0, IntervalSecond=0, "
        "RandomType=0, Placement=2, AutoResize=0, AutoColor=0, Border=0, LastWallpaper='';");
    kvtest::FakeFileManager fileManager(bus.Address());
    ASSERT_TRUE(fileManager.Registered());
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());

    QProcess agent;
    agent.setProcessEnvironment(Environment());
    agent.start(install.Program(), {"-nominimize"});
    ASSERT_TRUE(agent.waitForStarted(5000));
    const QString main = Window("Kestrava Vurada");
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(Activate(main));

    // View > Wallpaper (the fifth item), then Load: tick both picture lists, OK.
    ASSERT_TRUE(Keys({"alt+v", "Down", "Down", "Down", "Down", "Return"}));
    ASSERT_TRUE(Keys({"alt+l"}));
    const QString picker = Window("RandomList Loader");
    ASSERT_FALSE(picker.isEmpty());
    ASSERT_TRUE(Activate(picker));
    ASSERT_TRUE(Keys({"Home", "space", "Down", "space", "Return"}));
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return !Xdotool({"search", "--onlyvisible", "--name", "^RandomList Loader$"});
        },
        10000));
    ASSERT_TRUE(Activate(main));
    ASSERT_TRUE(Keys({"alt+s"}));
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return install.StoredWallpaper().WallpaperRLs == TWallpaperRLs({1, 2});
        },
        10000))
        << install.StoredWallpaper().WallpaperRLs.size();

    // Option: By Time, 0 h 0 min 5 s, Activate, OK (the dialog's controls lie where its layout
    // puts them).
    ASSERT_TRUE(Keys({"alt+o"}));
    const QString options = Window("Wallpaper Options");
    ASSERT_FALSE(options.isEmpty());
    ASSERT_TRUE(Activate(options));
    ASSERT_TRUE(Click(options, 110, 205));  // the interval type's list
    ASSERT_TRUE(Keys({"Home", "Return"}));
    for (const auto& [x0, value] : {std::pair{46, "0"}, {144, "0"}, {242, "5"}}) {
        ASSERT_TRUE(Click(options, x0, 235));
        ASSERT_TRUE(Keys({"ctrl+a", value}));
    }
    ASSERT_TRUE(Click(options, 28, 336));   // Activate
    ASSERT_TRUE(Click(options, 210, 372));  // OK
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const TWallpaper w = install.StoredWallpaper();
            return w.Activate && w.IntervalType == 0 && w.IntervalSecond == 5;
        },
        10000));
    const TWallpaper stored = install.StoredWallpaper();
    EXPECT_EQ(stored.IntervalHour, 0);
    EXPECT_EQ(stored.IntervalMinute, 0);

    // The root picture goes red, then green, then red again, each from the lists just chosen.
    const QColor order[] = {Qt::red, Qt::green, Qt::red};
    QStringList seen;
    int next = 0;
    QElapsedTimer clock;
    clock.start();
    while (next < 3 && clock.elapsed() < 60000 && agent.state() == QProcess::Running) {
        const auto pixel = probe.RootBackgroundPixel(320, 240);
        if (pixel && kvtest::Near(*pixel, order[next])) {
            seen << order[next].name();
            ++next;
        }
        QTest::qWait(100);
    }
    EXPECT_EQ(seen, QStringList({"#ff0000", "#00ff00", "#ff0000"}));

    // Last Wallpaper, from the list's pop-up menu (its last item).
    ASSERT_TRUE(Activate(main));
    ASSERT_TRUE(Click(main, 330, 300, 3));
    ASSERT_TRUE(Keys({"Up", "Return"}));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !fileManager.Calls().isEmpty(); }, 10000));
    // The wallpaper of that moment: one of the two pictures.
    const QStringList shown{QUrl::fromLocalFile(install.Pics() + "/red.bmp").toString() + " / ",
                            QUrl::fromLocalFile(install.Pics() + "/green.bmp").toString() + " / "};
    EXPECT_TRUE(shown.contains(fileManager.Calls().first())) << fileManager.Calls().first().toStdString();
    kvtest::StopAgent(agent);
}
