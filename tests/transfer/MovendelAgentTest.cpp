// A transfer into the configuration of an agent that runs: the agent is closed first (it would
// write what it holds over the transfer when it closes) and started again after.
#include "agent/AgentInstall.h"
#include "core/DbController.h"
#include "core/DbTestFixture.h"
#include "core/tovraconst.h"
#include "platform/system/WindowMessenger.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "transfer/fMovendel.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>

TEST(MovendelWithTheAgent, TheRunningAgentIsClosedFirstAndStartedAgainAfter)
{
    kvtest::TempHome home;
    kvtest::PrivateXServer x{QStringLiteral("640x480x24")};
    KV_REQUIRE_SERVICE(x.Unavailable());
    const kvtest::ScopedEnv onServer("DISPLAY", x.Display().toLatin1());  // an agent per display
    const kvtest::ScopedEnv scope("KESTRAVA_MESSENGER_SCOPE",
                                  "movendel-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    kvtest::AgentInstall install("UPDATE Preference SET runtimes=1, menuEffect=0;");
    QTemporaryDir old;
    const QString source = old.filePath("configuration.dat");
    kvtest::MakeDatabase(source, OldDbPassword, "UPDATE Preference SET runtimes=41, menuEffect=1;");

    QProcess agent;
    agent.setProcessEnvironment(kvtest::AgentEnvironment(x.Display()));
    agent.start(install.Program(), {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(AgentWindowClass); }, 20000));

    TfrmMovendel frm;
    frm.SetProgramFolder(install.Folder());
    frm.SetPause([](int) {});
    frm.show();
    frm.findChild<QLineEdit*>("txtSource")->setText(source);
    frm.findChild<QLineEdit*>("txtDest")->setText(install.Database());
    QTest::mouseClick(frm.findChild<QPushButton*>("btTransfer"), Qt::LeftButton);

    EXPECT_TRUE(agent.state() == QProcess::NotRunning || agent.waitForFinished(10000))
        << "the agent was closed before the transfer wrote";
    {
        TDbController db(install.Database(), DbPassword);
        EXPECT_EQ(db.LoadPreference().runtimes, 41);
    }
    // Started again, it runs on what was transferred and counts its run when it closes.
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(AgentWindowClass); }, 20000))
        << "the agent was started again";
    ASSERT_TRUE(platform::PostMessageToClass(AgentWindowClass, WM_CLOSEAGENT));
    ASSERT_TRUE(kvtest::WaitUntil([] { return !platform::WindowClassExists(AgentWindowClass); }, 20000));
    TDbController db(install.Database(), DbPassword);
    const TPreference p = db.LoadPreference();
    EXPECT_EQ(p.runtimes, 42);
    EXPECT_TRUE(p.menuEffect);
}
