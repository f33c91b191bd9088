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
    kvtest::PrivateXServer x{QStringLiteral("640x480x24")};
    kvtest::PrivateSessionBus bus;
};

}  // namespace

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
