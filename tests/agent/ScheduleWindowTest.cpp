// The schedule panel and editor of the built agent, driven with real input (xdotool) on an X
// server of the test's own with a window manager, against the agent's own database; then the
// screen saver shows the schedule made there.
#include "AgentInstall.h"
#include "AgentTestSupport.h"
#include "XProbe.h"
#include "core/DbHelper.h"
#include "core/OleDateTime.h"
#include "core/tovraLib.h"
#include "platform/system/Registry.h"
#include "platform/system/WindowMessenger.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QUuid>

using kvtest::AgentEnvironment;
using kvtest::AgentInstall;

namespace {

class ScheduleWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(x.Unavailable());
        if (!x.StartWindowManager())
            KV_REQUIRE_SERVICE(x.Unavailable());
        KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xdotool").isEmpty() ? QStringLiteral("xdotool is missing")
                                                                               : QString());
        qputenv("KESTRAVA_MESSENGER_SCOPE", "schedule-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    }
    void TearDown() override
    {
        kvtest::StopAgent(agent);
        kvtest::StopAgent(saver);
        qunsetenv("KESTRAVA_MESSENGER_SCOPE");
    }

    // Runs xdotool on the test's server; its output.
    QString Xdotool(const QStringList& arguments)
    {
        QString output;
        kvtest::Xdotool(x.Display(), arguments, &output);
        return output;
    }
    // Waits for a visible window with this title and gives it the input focus; its id.
    QString Activate(const QString& title)
    {
        QString id;
        kvtest::WaitUntil(
            [&] {
                id = Xdotool({"search", "--onlyvisible", "--name", "^" + title}).section('\n', 0, 0);
                return !id.isEmpty();
            },
            20000);
        if (!id.isEmpty())
            Xdotool({"windowactivate", "--sync", id});
        return id;
    }
    bool Gone(const QString& title)
    {
        return kvtest::WaitUntil(
            [&] {
                return Xdotool({"search", "--onlyvisible", "--name", "^" + title}).isEmpty();
            },
            20000);
    }
    void Keys(const QStringList& keys)
    {
        for (const QString& k : keys) Xdotool({"key", "--delay", "60", k});
    }
    void Type(const QString& text) { Xdotool({"type", "--delay", "40", text}); }

    // Starts the agent in this environment and opens the editor of a new schedule: View >
    // Schedule, then Create.
    void OpenANewSchedule(const QProcessEnvironment& env)
    {
        agent.setProcessEnvironment(env);
        agent.start(install.Program(), {"-nominimize"});
        ASSERT_TRUE(agent.waitForStarted(5000));
        ASSERT_FALSE(Activate("Kestrava Vurada").isEmpty());
        Keys({"alt+v", "Down", "Down", "Return"});
        Keys({"alt+c"});
        ASSERT_FALSE(Activate("Schedule Editor").isEmpty());
    }
    // One text per row of the query's columns, "a|b|c".
    QStringList Rows(const QString& sql)
    {
        TDbHelper db(install.Database(), tovraconst::DbPassword);
        auto rs = db.OpenQuery(sql);
        QStringList rows;
        while (!rs->Eof()) {
            QStringList cells;
            for (const QString& name : rs->FieldNames()) cells << VarAsString(rs->Fields(name).Value());
            rows << cells.join('|');
            rs->MoveNext();
        }
        rs->Close();
        return rows;
    }

    kvtest::TempHome home;
    kvtest::PrivateXServer x{QStringLiteral("800x600x24")};
    AgentInstall install{
        "INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES"
        " (11, 'Greens', 'not chosen', 3), (12, 'Reds', 'first', 3), (13, 'More reds', 'second', 3);"
        "UPDATE Preference SET runtimes=1;"};
    QProcess agent, saver;
};

}  // namespace

TEST_F(ScheduleWindow, MadeModifiedAndDeletedThroughTheWindowAndShownByTheScreenSaver)
{
    // Pictures as large as the screen, so that the show's picture covers it.
    kvtest::WritePicture(install.Pics() + "/green.bmp", Qt::green, QSize(800, 600));
    kvtest::WritePicture(install.Pics() + "/red.bmp", Qt::red, QSize(800, 600));
    kvtest::WritePicture(install.Pics() + "/red2.bmp", Qt::red, QSize(800, 600));
    {
        TDbHelper db(install.Database(), tovraconst::DbPassword);
        int order = 0;
        for (const auto& [id, file] : {std::pair{11, "green.bmp"}, {12, "red.bmp"}, {13, "red2.bmp"}})
            db.ExecInsert("INSERT INTO RandomList (ItemName, ItemType, rlsId, orderId) VALUES (?, 3, ?, ?)",
                          {install.Pics() + "/" + file, id, order++});
    }
    // The screen saver finds the installation through the settings.
    platform::Registry::WriteString(tovraLib::InstalledPathKey, tovraLib::InstalledPathValue, install.Folder());

    ASSERT_NO_FATAL_FAILURE(OpenANewSchedule(AgentEnvironment(x.Display())));
    Type("Evening reds");
    // The list's menu: Load Randomlist opens the picker.
    Keys({"Tab", "Tab", "Menu", "Down", "Return"});
    ASSERT_FALSE(Activate("RandomList Loader").isEmpty());
    // Tick the second and third rows.
    Keys({"Home", "Down", "space", "Down", "space"});
    Keys({"Return"});
    ASSERT_TRUE(Gone("RandomList Loader"));
    Activate("Schedule Editor");
    Keys({"Return"});
    ASSERT_TRUE(Gone("Schedule Editor"));

    ASSERT_TRUE(kvtest::WaitUntil([&] { return Rows("SELECT sid FROM schedule").size() == 1; }, 10000));
    const QString sid = Rows("SELECT sid FROM schedule").value(0);
    EXPECT_EQ(Rows("SELECT sname, sdesc, randomtype, plantype, planid, cbegin, cend FROM schedule"),
              QStringList({"Evening reds||0|0|0|0|0"}));
    EXPECT_EQ(Rows("SELECT randomtype, ssinterval, ssmute FROM ssconfig WHERE sid=" + sid), QStringList({"0|500|0"}));
    EXPECT_EQ(Rows("SELECT randomtype, sfsize, switch, sfinterval, sfmute, background FROM sfconfig WHERE sid=" + sid),
              QStringList({"0|0|0|0|0|clBlack"}));
    EXPECT_EQ(Rows("SELECT spsize, style, spinterval, step, background FROM spconfig WHERE sid=" + sid),
              QStringList({"0|0|5|20|clBlack"}));
    EXPECT_EQ(Rows("SELECT enable, playtype, loop FROM smconfig WHERE sid=" + sid), QStringList({"0|0|0"}));
    EXPECT_EQ(Rows("SELECT rlsid, orderid FROM ScheduleRL WHERE sid=" + sid + " ORDER BY orderid"),
              QStringList({"12|0", "13|1"}));

    // Modify: a new name, no new row. Showing the panel again puts the focus in its list.
    Activate("Kestrava Vurada");
    Keys({"alt+v", "Down", "Down", "Return", "space", "alt+m"});
    ASSERT_FALSE(Activate("Schedule Editor").isEmpty());
    Keys({"ctrl+a"});
    Type("Red evenings");
    Keys({"Return"});
    ASSERT_TRUE(Gone("Schedule Editor"));
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return Rows("SELECT sid, sname FROM schedule") == QStringList({sid + "|Red evenings"}); }, 10000))
        << Rows("SELECT sid, sname FROM schedule").join(", ").toStdString();
    EXPECT_EQ(Rows("SELECT count(*) FROM ssconfig"), QStringList({"1"}));
    EXPECT_EQ(Rows("SELECT rlsid FROM ScheduleRL ORDER BY orderid"), QStringList({"12", "13"}));

    // The screen saver shows the schedule's first list: red over the whole screen.
    kvtest::XProbe probe(x.Display());
    saver.setProcessEnvironment(AgentEnvironment(x.Display()));
    saver.start(kvtest::ProgramPath("TovraSaver.SCR"), {"/s"});
    ASSERT_TRUE(saver.waitForStarted(5000));
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            const auto pixel = probe.ScreenPixel(400, 300);
            return pixel && kvtest::Near(*pixel, Qt::red);
        },
        30000));
    saver.terminate();
    ASSERT_TRUE(saver.waitForFinished(15000));
    // The log names the schedule, its first list (position 0) and that list's picture.
    EXPECT_EQ(Rows("SELECT sid, LastRLId, LastFile FROM ScheduleLog"),
              QStringList({sid + "|0|" + install.Pics() + "/red.bmp"}));

    // Delete: the schedule and its list rows go, without a question.
    Activate("Kestrava Vurada");
    Keys({"alt+v", "Down", "Down", "Return", "space", "alt+d"});
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Rows("SELECT sid FROM schedule").isEmpty(); }, 10000));
    EXPECT_TRUE(Rows("SELECT sid FROM ScheduleRL").isEmpty());
    EXPECT_EQ(agent.state(), QProcess::Running);
}

// A period typed on the keyboard in the user's locale (British: day, month, four-digit year) is
// stored as typed: 29 February of a leap year, and a time whose ':' comes with Shift.
TEST_F(ScheduleWindow, APeriodTypedInTheUsersLocaleIsStoredAsTyped)
{
    QProcessEnvironment env = AgentEnvironment(x.Display());
    env.insert("LC_ALL", "en_GB.UTF-8");
    env.insert("LANG", "en_GB.UTF-8");
    ASSERT_NO_FATAL_FAILURE(OpenANewSchedule(env));
    Type("Leap day");
    // Description, lists, the pages' tabs, the built-in plan; Down chooses the customized plan,
    // whose begin date comes next.
    Keys({"Tab", "Tab", "Tab", "Tab", "Down", "Tab"});
    Type("29/02/2028");
    Keys({"Tab"});
    Type("17:30");
    Keys({"Return"});
    ASSERT_TRUE(Gone("Schedule Editor"));

    ASSERT_TRUE(kvtest::WaitUntil([&] { return Rows("SELECT sid FROM schedule").size() == 1; }, 10000));
    const QStringList rows = Rows("SELECT sname, plantype, cbegin FROM schedule");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].section('|', 0, 1), "Leap day|1");
    EXPECT_EQ(DateTimeToQDateTime(rows[0].section('|', 2).toDouble()).toString(Qt::ISODate).toStdString(),
              "2028-02-29T17:30:00")
        << rows[0].toStdString();
}
