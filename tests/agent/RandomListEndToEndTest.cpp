// The installed agent on an X server of the test's own with openbox, driven by keyboard input
// through xdotool: a picture random list made in its editor, and a list deleted from the panel.
#include "AgentInstall.h"
#include "AgentTestSupport.h"
#include "agent/fMain.h"
#include "core/Schedule.h"
#include "platform/system/WindowMessenger.h"
#include "support/FakeSaver.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <QTest>
#include <QUuid>

namespace {

class RandomListEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(x.Unavailable());
        KV_REQUIRE_SERVICE(x.StartWindowManager() ? QString() : x.Unavailable());
        KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xdotool").isEmpty() ? "xdotool is not installed" : "");
        qputenv("KESTRAVA_MESSENGER_SCOPE", "rl-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    }
    void TearDown() override
    {
        kvtest::StopAgent(agent);
        qunsetenv("KESTRAVA_MESSENGER_SCOPE");
    }

    bool Xdo(const QStringList& args, QString* out = nullptr) { return kvtest::Xdotool(x.Display(), args, out); }

    // The id of the visible window with exactly this title, once it is there and has the focus.
    QString WaitForWindow(const QString& title)
    {
        QString id;
        const bool found = kvtest::WaitUntil(
            [&] {
                QString out;
                if (!Xdo({"search", "--onlyvisible", "--name", "^" + title + "($| )"}, &out) || out.isEmpty())
                    return false;
                id = out.split('\n').last();
                QString focused;
                Xdo({"getwindowfocus"}, &focused);
                if (focused != id)
                    Xdo({"windowactivate", id});
                return focused == id;
            },
            20000);
        return found ? id : QString();
    }

    bool WindowGone(const QString& title)
    {
        return kvtest::WaitUntil(
            [&] {
                QString out;
                return !Xdo({"search", "--onlyvisible", "--name", "^" + title + "($| )"}, &out) || out.isEmpty();
            },
            20000);
    }

    bool Keys(const QStringList& keys)
    {
        QStringList args{"key", "--delay", "80"};
        return Xdo(args + keys);
    }

    void StartAgent(const kvtest::AgentInstall& install)
    {
        agent.setProcessEnvironment(kvtest::AgentEnvironment(x.Display()));
        agent.start(install.Program(), {"-nominimize"});
        ASSERT_TRUE(agent.waitForStarted(5000));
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

    kvtest::TempHome home;
    kvtest::PrivateXServer x{QStringLiteral("1024x768x24")};
    QProcess agent;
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
