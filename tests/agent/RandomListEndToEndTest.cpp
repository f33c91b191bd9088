// The installed agent on an X server of the test's own with openbox, driven by keyboard input
// through xdotool: a picture random list made in its editor, and a list deleted from the panel.
#include "AgentInstall.h"
#include "AgentTestSupport.h"
#include "XProbe.h"
#include "agent/fMain.h"
#include "core/DbController.h"
#include "core/Schedule.h"
#include "platform/system/WindowMessenger.h"
#include "support/FakeSaver.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <QTest>
#include <QUuid>

namespace {

class RandomListEndToEnd : public kvtest::AgentOnItsOwnScreen {
protected:
    void StartAgent(const kvtest::AgentInstall& install)
    {
        ASSERT_NO_FATAL_FAILURE(Start(install, {"-nominimize"}));
        ASSERT_FALSE(WaitForWindow(AgentTitle).isEmpty());
    }

    // View > RandomList: the panel shows with its list focused.
    void ShowPanel()
    {
        ASSERT_FALSE(WaitForWindow(AgentTitle).isEmpty());
        ASSERT_TRUE(Keys({"alt+v", "Down", "Return"}));
    }

    // One value of the store, read as the agent left it.
    QVariant Stored(const kvtest::AgentInstall& install, const QString& sql)
    {
        TDbController db(install.Database(), tovraconst::DbPassword);
        auto rs = db.OpenQuery(sql);
        return rs->Eof() ? QVariant() : rs->Fields("v").Value();
    }

    const QString AgentTitle = QStringLiteral("Kestrava Vurada");
};

}  // namespace

TEST_F(RandomListEndToEnd, APictureListMadeInTheEditorIsStoredAndListedAndADeleteTakesItsUsesAlong)
{
    // "Gone" (id 1) is the wallpaper's list and one of a schedule's lists.
    kvtest::AgentInstall install(
        "UPDATE Preference SET runtimes=1;"
        "INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (1, 'Gone', '', 3);"
        "INSERT INTO RandomList (ItemName, ItemType, rlsId, orderId) VALUES ('/nowhere', 5, 1, 0);"
        "INSERT INTO WallpaperRL (rlsid, orderid) VALUES (1, 0);"
        "INSERT INTO schedule (sid, sname, sdesc, randomtype, plantype, planid, cbegin, cend) "
        "VALUES (1, 'S', '', 0, 0, 0, 0, 0);"
        "INSERT INTO ssconfig VALUES (0, 10, 0, 1); INSERT INTO sfconfig VALUES (0, 0, 0, 10, 0, 'clBlack', 1);"
        "INSERT INTO spconfig VALUES (0, 0, 10, 20, 'clBlack', 1); INSERT INTO smconfig VALUES (0, 0, 0, 1);"
        "INSERT INTO ScheduleRL (sid, rlsid, orderid) VALUES (1, 1, 0);");
    kvtest::WritePicture(install.Pics() + "/a.jpg", Qt::red);
    StartAgent(install);
    ShowPanel();

    // Create > RL of Picture (the last item), a name, a folder, Save.
    ASSERT_TRUE(Keys({"alt+c", "Up", "Return"}));
    const QString editor = WaitForWindow("Picture RandomList Editor");
    ASSERT_FALSE(editor.isEmpty());
    ASSERT_TRUE(Xdo({"type", "--delay", "40", "Holiday"}));
    ASSERT_TRUE(Keys({"alt+a", "i"}));
    QString chooser;
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Xdo({"getwindowfocus"}, &chooser) && chooser != editor; }, 20000));
    ASSERT_TRUE(Xdo({"type", "--delay", "20", install.Pics()}));
    ASSERT_TRUE(Keys({"Return"}));
    ASSERT_FALSE(WaitForWindow("Picture RandomList Editor").isEmpty());
    ASSERT_TRUE(Keys({"alt+s"}));
    ASSERT_TRUE(WindowGone("Picture RandomList Editor"));

    EXPECT_EQ(Stored(install, "SELECT FormType AS v FROM rlsRecord WHERE Name = 'Holiday'").toInt(), 3);
    const int id = Stored(install, "SELECT rlsId AS v FROM rlsRecord WHERE Name = 'Holiday'").toInt();
    EXPECT_EQ(Stored(install, QString("SELECT ItemName AS v FROM RandomList WHERE rlsId = %1").arg(id)).toString(),
              install.Pics());

    // Delete on the first row ("Gone"): no question, and its uses go with it.
    ShowPanel();
    ASSERT_TRUE(Keys({"Home", "Tab", "Tab", "Tab", "space"}));
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return Stored(install, "SELECT count(*) AS v FROM rlsRecord WHERE rlsId = 1").toInt() == 0; }, 20000));
    EXPECT_EQ(Stored(install, "SELECT count(*) AS v FROM WallpaperRL").toInt(), 0);
    EXPECT_EQ(Stored(install, "SELECT count(*) AS v FROM ScheduleRL").toInt(), 0);
    EXPECT_EQ(Stored(install, "SELECT count(*) AS v FROM rlsRecord").toInt(), 1);

    // The panel lists the new one, now its only row: Modify opens it with its name, and a
    // changed name goes back to the same list.
    ShowPanel();
    ASSERT_TRUE(Keys({"Home", "Tab", "Tab", "space"}));
    ASSERT_FALSE(WaitForWindow("Picture RandomList Editor").isEmpty());
    ASSERT_TRUE(Keys({"End", "2", "alt+s"}));
    ASSERT_TRUE(WindowGone("Picture RandomList Editor"));
    EXPECT_EQ(Stored(install, QString("SELECT Name AS v FROM rlsRecord WHERE rlsId = %1").arg(id)).toString(),
              "Holiday2");
    EXPECT_EQ(agent.state(), QProcess::Running);
}

// The screen saver editor's preview: the selected screen saver is started with "/p" and the id
// of a window inside the editor, and it ends when the editor closes.
TEST_F(RandomListEndToEnd, TheScreenSaverEditorPreviewsInsideItselfAndEndsThePreviewWhenClosed)
{
    kvtest::AgentInstall install("UPDATE Preference SET runtimes=1;");
    const QString saver = install.Pics() + "/stand-in.scr";
    const QString marker = install.Pics() + "/started";
    ASSERT_TRUE(kvtest::WriteFakeSaver(saver, marker));
    StartAgent(install);
    ShowPanel();

    // Create > RL of Screensaver (the first item), then From file... with the stand-in.
    ASSERT_TRUE(Keys({"alt+c", "Down", "Return"}));
    const QString editor = WaitForWindow("Screensaver RandomList Editor");
    ASSERT_FALSE(editor.isEmpty());
    ASSERT_TRUE(Keys({"alt+a", "f"}));
    QString chooser;
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Xdo({"getwindowfocus"}, &chooser) && chooser != editor; }, 20000));
    ASSERT_TRUE(Xdo({"type", "--delay", "20", saver}));
    ASSERT_TRUE(Keys({"Return"}));
    ASSERT_FALSE(WaitForWindow("Screensaver RandomList Editor").isEmpty());

    // The name box has the keyboard; two tabs reach the list, whose current row space selects.
    ASSERT_TRUE(Keys({"Tab", "Tab", "space"}));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker); }, 20000));
    const QString started = QString::fromUtf8(kvtest::ReadAll(marker)).trimmed();
    ASSERT_TRUE(started.startsWith(saver + "|/p ")) << started.toStdString();
    const qulonglong pane = started.section(' ', 1).toULongLong();
    ASSERT_NE(pane, 0u);
    QProcess tree;
    tree.setProcessEnvironment(kvtest::AgentEnvironment(x.Display()));
    tree.start("xwininfo", {"-tree", "-id", editor});
    ASSERT_TRUE(tree.waitForFinished(10000));
    EXPECT_TRUE(tree.readAllStandardOutput().contains("0x" + QByteArray::number(pane, 16) + " "))
        << "the preview window is not inside the editor";
    const QList<qint64> pids = kvtest::FakeSaverPids(marker);
    ASSERT_EQ(pids.size(), 2);
    EXPECT_TRUE(kvtest::ProcessAlive(pids[0]));

    // Escape asks about the unsaved list; No closes the editor, and the preview ends.
    ASSERT_TRUE(Keys({"Escape"}));
    QString box;
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Xdo({"getwindowfocus"}, &box) && box != editor; }, 20000));
    ASSERT_TRUE(Keys({"alt+n"}));
    ASSERT_TRUE(WindowGone("Screensaver RandomList Editor"));
    EXPECT_TRUE(
        kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pids[0]) && !kvtest::ProcessAlive(pids[1]); }, 20000));
    EXPECT_EQ(agent.state(), QProcess::Running);
}

namespace {

// Whether the screen shows the colour somewhere on a grid of its pixels.
bool ScreenShows(kvtest::XProbe& probe, QSize screen, const QColor& colour)
{
    for (int y = 8; y < screen.height(); y += 24)
        for (int x = 8; x < screen.width(); x += 24)
            if (const auto pixel = probe.ScreenPixel(x, y); pixel && kvtest::Near(*pixel, colour, 8))
                return true;
    return false;
}

}  // namespace

// The agent loads the Flash module only when a Flash list's editor first shows, and the editor's
// preview then plays the movie chosen in its list.
TEST_F(RandomListEndToEnd, AFlashListsEditorLoadsTheFlashModuleAndPlaysTheChosenMovie)
{
    kvtest::AgentInstall install("UPDATE Preference SET runtimes=1;");
    // second.swf: blue with a green right half.
    const QString movie = install.Pics() + "/second.swf";
    ASSERT_TRUE(QFile::copy(kvtest::DataPath("swf/second.swf"), movie));
    {
        TDbController db(install.Database(), tovraconst::DbPassword);
        TRLItem list;
        list.Name = QStringLiteral("Movies");
        list.FormType = 2;
        list.Items.Add(movie);
        db.AddRandomList(list);
    }
    StartAgent(install);
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());
    EXPECT_FALSE(kvtest::ProcessHasLoaded(agent.processId(), "libkvflash"));
    EXPECT_FALSE(kvtest::ProcessHasLoaded(agent.processId(), "libQt6WebEngineCore"));

    ShowPanel();
    ASSERT_TRUE(Keys({"Home", "alt+m"}));
    ASSERT_FALSE(WaitForWindow("Flash RandomList Editor").isEmpty());
    EXPECT_TRUE(
        kvtest::WaitUntil([&] { return kvtest::ProcessHasLoaded(agent.processId(), "/libkvflash.so"); }, 10000));

    // The movie's row chosen with the keyboard: its preview plays.
    ASSERT_TRUE(Keys({"Tab", "Tab", "space"}));
    const QSize screen(1024, 768);
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            return ScreenShows(probe, screen, QColor(0x20, 0x40, 0xC0)) &&
                   ScreenShows(probe, screen, QColor(0x20, 0xC0, 0x40));
        },
        60000))
        << "the movie is not in the preview";
    ASSERT_TRUE(Keys({"Escape"}));
    EXPECT_TRUE(WindowGone("Flash RandomList Editor"));
}
