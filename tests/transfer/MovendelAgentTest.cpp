// A transfer into the configuration of an agent that runs: the agent is closed first (it would
// write what it holds over the transfer when it closes) and started again after.
#include "agent/AgentInstall.h"
#include "core/DbController.h"
#include "core/DbTestFixture.h"
#include "core/msgLib.h"
#include "core/tovraconst.h"
#include "platform/system/WindowMessenger.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "transfer/fMovendel.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>
#include <optional>

#include <csignal>
#include <cstdio>

namespace {

// A transfer from an earlier version's configuration (41 runs, the menu effect on) into an
// installation's (1 run, the menu effect off), its agents apart from those of other tests.
struct Transfer {
    const kvtest::ScopedEnv scope{"KESTRAVA_MESSENGER_SCOPE",
                                  "movendel-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1()};
    kvtest::AgentInstall install{"UPDATE Preference SET runtimes=1, menuEffect=0;"};
    const QTemporaryDir sourceDir;

    Transfer() { kvtest::MakeDatabase(Source(), OldDbPassword, "UPDATE Preference SET runtimes=41, menuEffect=1;"); }
    QString Source() const { return sourceDir.filePath("configuration.dat"); }
    // As the user does it.
    void Run() const
    {
        TfrmMovendel frm;
        frm.SetProgramFolder(install.Folder());
        frm.SetPause([](int) {});
        frm.show();
        frm.findChild<QLineEdit*>("txtSource")->setText(Source());
        frm.findChild<QLineEdit*>("txtDest")->setText(install.Database());
        QTest::mouseClick(frm.findChild<QPushButton*>("btTransfer"), Qt::LeftButton);
    }
};

// A transfer into the configuration of the agent that runs on this display. `failing`: the
// configuration refuses the transferred preference part-way, as a full disk would.
void CheckTheRunningAgentIsClosedAndStartedAgain(bool failing)
{
    kvtest::TempHome home;
    kvtest::PrivateXServer x{QStringLiteral("640x480x24")};
    KV_REQUIRE_SERVICE(x.Unavailable());
    const kvtest::ScopedEnv onServer("DISPLAY", x.Display().toLatin1());  // an agent per display
    const Transfer transfer;
    const kvtest::AgentInstall& install = transfer.install;
    if (failing)
        kvtest::ExecuteOn(install.Database(), DbPassword,
                          "CREATE TRIGGER failing BEFORE UPDATE ON Preference WHEN NEW.runtimes = 41 "
                          "BEGIN SELECT RAISE(ABORT, 'full'); END");
    msgLib::FakeMessageBoxService boxes;

    QProcess agent;
    agent.setProcessEnvironment(kvtest::AgentEnvironment(x.Display()));
    agent.start(install.Program(), {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(AgentWindowClass); }, 20000));

    transfer.Run();

    QStringList shown;
    for (const msgLib::BoxRequest& box : boxes.shown) shown << box.text;
    EXPECT_EQ(shown, failing ? QStringList({"Sorry, transfering encounters error..."}) : QStringList());
    EXPECT_TRUE(agent.state() == QProcess::NotRunning || agent.waitForFinished(10000))
        << "the agent was closed before the transfer wrote";
    {
        TDbController db(install.Database(), DbPassword);
        if (failing)
            EXPECT_LT(db.LoadPreference().runtimes, 41) << "nothing of the transfer stayed";
        else
            EXPECT_EQ(db.LoadPreference().runtimes, 41);
    }
    // Started again, it runs on what the configuration holds and counts its run when it closes.
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(AgentWindowClass); }, 20000))
        << "the agent was started again";
    ASSERT_TRUE(platform::PostMessageToClass(AgentWindowClass, WM_CLOSEAGENT));
    ASSERT_TRUE(kvtest::WaitUntil([] { return !platform::WindowClassExists(AgentWindowClass); }, 20000));
    TDbController db(install.Database(), DbPassword);
    const TPreference p = db.LoadPreference();
    if (failing) {
        EXPECT_LT(p.runtimes, 41);
        EXPECT_FALSE(p.menuEffect);
    } else {
        EXPECT_EQ(p.runtimes, 42);
        EXPECT_TRUE(p.menuEffect);
    }
}

}  // namespace

TEST(MovendelWithTheAgent, TheRunningAgentIsClosedFirstAndStartedAgainAfter)
{
    CheckTheRunningAgentIsClosedAndStartedAgain(false);
}

// What the transfer wrote before it failed is taken back; the agent closed for it runs again.
TEST(MovendelWithTheAgent, TheAgentIsStartedAgainAfterAFailedTransfer)
{
    CheckTheRunningAgentIsClosedAndStartedAgain(true);
}

namespace {

// The agent of the scope that runs on that display, found as the transfer finds it.
std::optional<platform::TClassWindow> AgentOn(const QString& display)
{
    for (const platform::TClassWindow& agent : platform::FindWindowsOnAllDisplays(AgentWindowClass))
        if (agent.environment.value("DISPLAY") == display)
            return agent;
    return std::nullopt;
}

}  // namespace

namespace {

// Ends every agent of the scope as the session's end does (SIGTERM); they write what they hold.
// Those on the display last are ended last: the file holds what they wrote.
void TerminateEveryAgent(const QString& last)
{
    for (const bool onLast : {false, true})
        for (const platform::TClassWindow& agent : platform::FindWindowsOnAllDisplays(AgentWindowClass))
            if ((agent.environment.value("DISPLAY") == last) == onLast) {
                ::kill(pid_t(agent.processId), SIGTERM);
                EXPECT_TRUE(kvtest::WaitUntil([&] { return !platform::WindowExists(agent); }, 20000));
            }
}

// The processes of the user's that run that program file.
QVector<qint64> ProcessesOf(const QString& program)
{
    QVector<qint64> found;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && QFile::symLinkTarget("/proc/" + name + "/exe") == wanted)
            found << pid;
    }
    return found;
}

// An agent on another display than the transfer's, in a session that differs from it as
// sessions do: the installed program replaced under the running agents (an upgrade renames
// the new file over the old one), or the data folder written otherwise. It uses the
// installation's configuration all the same, so it is closed before the transfer and the
// transfer survives its end.
void CheckTheAgentThereIsClosed(bool upgraded, const QString& dataHomeThere)
{
    kvtest::TempHome home;
    kvtest::PrivateXServer here{QStringLiteral("640x480x24")}, there{QStringLiteral("640x480x24")};
    KV_REQUIRE_SERVICE(here.Unavailable());
    KV_REQUIRE_SERVICE(there.Unavailable());
    const kvtest::ScopedEnv onServer("DISPLAY", here.Display().toLatin1());
    const Transfer transfer;
    const kvtest::AgentInstall& install = transfer.install;

    QProcess agentHere, agentThere;
    agentHere.setProcessEnvironment(kvtest::AgentEnvironment(here.Display()));
    QProcessEnvironment envThere = kvtest::AgentEnvironment(there.Display());
    if (!dataHomeThere.isNull())
        envThere.insert("XDG_DATA_HOME", dataHomeThere);
    agentThere.setProcessEnvironment(envThere);
    agentHere.start(install.Program(), {});
    agentThere.start(install.Program(), {});
    ASSERT_TRUE(agentHere.waitForStarted(5000) && agentThere.waitForStarted(5000));
    const auto stopAgents = qScopeGuard([&] {
        kvtest::StopAgent(agentHere);
        kvtest::StopAgent(agentThere);
    });
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(AgentWindowClass); }, 20000));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return AgentOn(there.Display()).has_value(); }, 20000));
    const qint64 firstThere = agentThere.processId();
    if (upgraded) {
        const QString next = install.Program() + ".new";
        ASSERT_TRUE(QFile::copy(install.Program(), next));
        ASSERT_TRUE(QFile::setPermissions(next, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(install.Program()).constData()), 0);
    }

    transfer.Run();

    EXPECT_TRUE(agentThere.state() == QProcess::NotRunning || agentThere.waitForFinished(10000))
        << "the agent on the other display was closed before the transfer wrote";
    std::optional<platform::TClassWindow> restarted;
    EXPECT_TRUE(kvtest::WaitUntil([&] { return (restarted = AgentOn(there.Display())).has_value(); }, 20000))
        << "the agent was started again on its display";
    if (restarted)
        EXPECT_NE(restarted->processId, firstThere);
    EXPECT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(AgentWindowClass); }, 20000));
    TerminateEveryAgent(there.Display());
    agentHere.waitForFinished(10000);
    agentThere.waitForFinished(10000);
    TDbController db(install.Database(), DbPassword);
    const TPreference p = db.LoadPreference();
    // The transferred run count (41), counted once more by an agent that had loaded it before
    // the session's end came; an agent ended while still starting counts nothing. The agents'
    // own count before the transfer was 1 (2 or 3 once they had closed), far below.
    EXPECT_GE(p.runtimes, 41);
    EXPECT_LE(p.runtimes, 42);
    EXPECT_TRUE(p.menuEffect);
}

}  // namespace

// One user's sessions on two displays, one agent of the installation on each: the agent on
// the other display would write its settings over the transfer when it ends (at log-out), so
// it is closed as well, and started again on its own display.
TEST(MovendelWithTheAgent, TheAgentOnAnotherDisplayIsClosedAndStartedAgainThere)
{
    CheckTheAgentThereIsClosed(false, QString());
}

TEST(MovendelWithTheAgent, AnAgentWhoseProgramWasReplacedIsClosedAndStartedAgain)
{
    CheckTheAgentThereIsClosed(true, QString());
}

TEST(MovendelWithTheAgent, AnAgentWhoseDataFolderIsWrittenOtherwiseIsClosedAndStartedAgain)
{
    // The same folder as the transfer's, with a slash at its end.
    CheckTheAgentThereIsClosed(false, qEnvironmentVariable("XDG_DATA_HOME") + "/");
}

// Another installation's agent on this display, on its own configuration: a transfer into
// this installation's configuration leaves it running and starts nothing in its place.
TEST(MovendelWithTheAgent, AnotherInstallationsAgentIsLeftRunning)
{
    kvtest::TempHome home;
    kvtest::PrivateXServer x{QStringLiteral("640x480x24")};
    KV_REQUIRE_SERVICE(x.Unavailable());
    const kvtest::ScopedEnv onServer("DISPLAY", x.Display().toLatin1());
    const Transfer transfer;
    const kvtest::AgentInstall other{"UPDATE Preference SET runtimes=7;"};

    QProcess agent;
    agent.setProcessEnvironment(kvtest::AgentEnvironment(x.Display()));
    agent.start(other.Program(), {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    const auto stopAgents = qScopeGuard([&] {
        kvtest::StopAgent(agent);
        // One started in its place would hold the test's output open.
        for (const qint64 pid : ProcessesOf(transfer.install.Program())) ::kill(pid_t(pid), SIGKILL);
    });
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(AgentWindowClass); }, 20000));

    transfer.Run();

    EXPECT_EQ(agent.state(), QProcess::Running) << "the other installation's agent was left running";
    const std::optional<platform::TClassWindow> running = AgentOn(x.Display());
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->processId, agent.processId());
    EXPECT_TRUE(ProcessesOf(transfer.install.Program()).isEmpty()) << "no agent of this installation was started";
    TDbController db(transfer.install.Database(), DbPassword);
    EXPECT_EQ(db.LoadPreference().runtimes, 41);
}
