// The installed agent's first run on an X server of the test's own with openbox: the wizard
// opens at start and is driven by keyboard input through xdotool to a picture list, a new
// schedule and the screen saver started at the end.
#include "AgentInstall.h"
#include "AgentTestSupport.h"
#include "core/Schedule.h"
#include "support/FakeSaver.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <QUuid>
#include <csignal>

namespace {

class WizardEndToEnd : public kvtest::AgentOnItsOwnScreen {
protected:
    int Count(const kvtest::AgentInstall& install, const QString& sql)
    {
        TDbController db(install.Database(), tovraconst::DbPassword);
        return int(VarAsInteger(db.OpenQuery(sql)->Fields("n").Value()));
    }
};

}  // namespace

TEST_F(WizardEndToEnd, TheFirstRunMakesAListAndAScheduleAndStartsTheScreenSaver)
{
    kvtest::AgentInstall install{QString()};  // a new installation: run count 0
    const QString marker = home.path() + "/saver-started";
    ASSERT_TRUE(kvtest::WriteFakeSaver(QFileInfo(install.Program()).path() + "/TovraSaver.SCR", marker));
    kvtest::WritePicture(install.Pics() + "/a.jpg", Qt::red);
    kvtest::WritePicture(install.Pics() + "/b.jpg", Qt::green);

    ASSERT_NO_FATAL_FAILURE(Start(install, {}));
    const QString wizard = WaitForWindow("Wizard");
    ASSERT_FALSE(wizard.isEmpty()) << "the wizard opens at the first start";

    ASSERT_TRUE(Keys({"alt+n"}));                  // Introduction
    ASSERT_TRUE(Keys({"Down", "Down", "alt+n"}));  // Step one: a picture list
    ASSERT_TRUE(Type("Holiday"));                  // Step two: its name and files
    ASSERT_TRUE(Keys({"alt+a"}));
    QString chooser;
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Xdo({"getwindowfocus"}, &chooser) && chooser != wizard; }, 20000));
    ASSERT_TRUE(Type(install.Pics() + "/"));
    ASSERT_TRUE(Keys({"Return"}));
    ASSERT_TRUE(Type("\"a.jpg\" \"b.jpg\""));
    ASSERT_TRUE(Keys({"Return"}));
    ASSERT_FALSE(WaitForWindow("Wizard").isEmpty());
    ASSERT_TRUE(Keys({"alt+n"}));
    ASSERT_TRUE(Keys({"alt+n"}));   // Step three: a new schedule
    ASSERT_TRUE(Type("Evenings"));  // Step four: its name
    ASSERT_TRUE(Keys({"alt+n"}));
    ASSERT_TRUE(Keys({"alt+n"}));           // Step five: the picture settings
    ASSERT_TRUE(Keys({"space", "alt+f"}));  // Finish, the screen saver ticked

    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker); }, 30000)) << "the screen saver was not started";
    EXPECT_TRUE(QString::fromUtf8(kvtest::ReadAll(marker)).trimmed().endsWith("|/s"));

    EXPECT_EQ(Count(install, "SELECT count(*) AS n FROM rlsRecord WHERE Name = 'Holiday' AND FormType = 3"), 1);
    EXPECT_EQ(Count(install,
                    "SELECT count(*) AS n FROM RandomList r JOIN rlsRecord l ON r.rlsId = l.rlsId "
                    "WHERE l.Name = 'Holiday'"),
              2);
    EXPECT_EQ(Count(install, "SELECT count(*) AS n FROM schedule WHERE sname = 'Evenings'"), 1);
    for (const char* table : {"ssconfig", "sfconfig", "spconfig", "smconfig"})
        EXPECT_EQ(Count(install, QString("SELECT count(*) AS n FROM %1 s JOIN schedule c ON s.sid = c.sid "
                                         "WHERE c.sname = 'Evenings'")
                                     .arg(table)),
                  1)
            << table;
    EXPECT_EQ(Count(install,
                    "SELECT count(*) AS n FROM ScheduleRL r JOIN schedule c ON r.sid = c.sid "
                    "JOIN rlsRecord l ON r.rlsid = l.rlsId WHERE c.sname = 'Evenings' AND l.Name = 'Holiday'"),
              1);
    kvtest::StopAgent(agent);
    for (qint64 pid : kvtest::FakeSaverPids(marker)) ::kill(pid_t(pid), SIGTERM);
}
