/*
 * Checks how the screen saver reads its command line and hands work on to other processes. ModeOf
 * and PreviewWindowId are pure functions tried over tables of inputs. The Configure and NewShow
 * tests run against the SaverTest fixture, whose fake launcher records each start request and
 * whose message windows stand in for an agent or a running show. A test registers a
 * platform::TMessageWindow of the class being looked for, spies on its messageReceived signal,
 * calls the saver function and then waits for the message, since it arrives through the event
 * loop.
 */
#include "platform/system/WindowMessenger.h"
#include "saver/SaverFixture.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using kvtest::SaverTest;

// The table shows the rule. An optional leading '/' or '-' is skipped and the next letter decides,
// in either case: p gives preview, c gives configure, a gives password and any other letter gives
// show. An empty parameter gives configure, but a bare "/" or "-" gives show, and a leading space
// makes " /c" a show.
TEST(SaverMode, FirstParameterSelectsTheMode)
{
    struct Case {
        const char* parameter;
        uint8_t mode;
    } cases[] = {
        {"/p", saver::smPreview},       {"/P", saver::smPreview},  {"-p", saver::smPreview},
        {"PREVIEW", saver::smPreview},  {"p", saver::smPreview},   {"/c:1234", saver::smConfigure},
        {"-C", saver::smConfigure},     {"c", saver::smConfigure}, {"", saver::smConfigure},
        {"Config", saver::smConfigure}, {"/a", saver::smPassword}, {"-A", saver::smPassword},
        {"Apple", saver::smPassword},   {"/s", saver::smShow},     {"-S", saver::smShow},
        {"S", saver::smShow},           {"/x", saver::smShow},     {"Hello", saver::smShow},
        {"/", saver::smShow},           {"-", saver::smShow},      {" /c", saver::smShow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saver::ModeOf(QString::fromUtf8(c.parameter)), c.mode) << "parameter '" << c.parameter << "'";
}

TEST(SaverMode, PreviewWindowIdIsDecimal)
{
    EXPECT_EQ(saver::PreviewWindowId("1234"), WId(1234));
    // 4294967295 is the largest 32-bit unsigned value; the bad list below holds 4294967296, one
    // past it.
    EXPECT_EQ(saver::PreviewWindowId("4294967295"), WId(4294967295u));
    // Each of these must throw KvError: empty text, trailing letters, a hex prefix, a sign, a
    // value past 32 bits, and letters alone.
    for (const char* bad : {"", "12ab", "0x10", "-5", "4294967296", "ABC"}) {
        try {
            saver::PreviewWindowId(bad);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const KvError& e) {
            // The message quotes the input as given, so "12ab" gives '12ab' is not a valid integer
            // value.
            EXPECT_EQ(e.message(), QString("'%1' is not a valid integer value").arg(bad));
        }
    }
}

class Configure : public SaverTest {};

TEST_F(Configure, ARunningAgentIsAskedToShowItselfAndNothingStarts)
{
    // Registering a window of the agent's class makes an agent appear to be running.
    platform::TMessageWindow agent(AgentWindowClass);
    ASSERT_TRUE(agent.Register());
    QSignalSpy spy(&agent, &platform::TMessageWindow::messageReceived);
    saver::HandOverConfiguration();
    // The message may arrive only once the event loop runs, hence the wait on the spy.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return spy.count() > 0; }));
    EXPECT_EQ(spy.at(0).at(0).toUInt(), WM_SHOWAGENT);
    // No start request reached the fake launcher, so a running agent is not started again.
    EXPECT_TRUE(launcher.calls.isEmpty());
}

TEST_F(Configure, WithoutAgentTheAgentOfTheInstallationStartsShown)
{
    // With no agent window, exactly one detached start is requested, of the program in the
    // installation folder with -nominimize.
    saver::HandOverConfiguration();
    ASSERT_EQ(launcher.calls.size(), 1);
    EXPECT_EQ(launcher.calls[0].kind, kvtest::FakeLauncher::Call::Detached);
    EXPECT_EQ(launcher.calls[0].program, installDir + "/Tovra4");
    EXPECT_EQ(launcher.calls[0].arguments, QStringList{"-nominimize"});
}

TEST_F(Configure, AnEmptyInstallationFolderStartsNothingThatExists)
{
    // An empty installed path leaves the program path as the bare file name after a slash.
    platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, "");
    // The fake launcher reports failure, so the start is still requested but fails, and
    // HandOverConfiguration has to absorb that.
    launcher.succeed = false;
    saver::HandOverConfiguration();  // must not raise
    ASSERT_EQ(launcher.calls.size(), 1);
    EXPECT_EQ(launcher.calls[0].program, "/Tovra4");
}

class NewShow : public SaverTest {};

TEST_F(NewShow, ARunningShowIsClosedAndTheNewOneWaits)
{
    platform::TMessageWindow running(SaverWindowClass);
    ASSERT_TRUE(running.Register());
    QSignalSpy spy(&running, &platform::TMessageWindow::messageReceived);
    QElapsedTimer t;
    t.start();
    // CloseRunningShow(300) sends the close and waits out the 300 ms, hence the lower bound on the
    // elapsed time below.
    saver::CloseRunningShow(300);
    EXPECT_GE(t.elapsed(), 300);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return spy.count() > 0; }));
    EXPECT_EQ(spy.at(0).at(0).toUInt(), WM_CLOSESAVER);
}

// Two shows started together, the newer one already running: the older one leaves it alone.
TEST_F(NewShow, AnOlderShowClosesNoNewerOneAndGivesWay)
{
    // This show takes its turn, then a turn is taken for the saver window class as a newer show
    // would, so this show is now the older one.
    saver::TakeShowTurn();
    platform::TakeTurn(SaverWindowClass);
    EXPECT_FALSE(saver::GivesWayToANewerShow()) << "no show runs: it goes on";
    platform::TMessageWindow running(SaverWindowClass);
    ASSERT_TRUE(running.Register());
    QSignalSpy spy(&running, &platform::TMessageWindow::messageReceived);
    // With a newer turn taken and a show window present, this show gives way.
    EXPECT_TRUE(saver::GivesWayToANewerShow());
    QElapsedTimer t;
    t.start();
    // Giving way, CloseRunningShow returns well before its 5000 ms wait and sends no close, as the
    // spy count after 200 ms shows.
    saver::CloseRunningShow(5000);
    EXPECT_LT(t.elapsed(), 4000);
    QTest::qWait(200);
    EXPECT_EQ(spy.count(), 0);

    saver::TakeShowTurn();  // now the newest
    // Having taken the turn again, it no longer gives way although the show window is still
    // registered.
    EXPECT_FALSE(saver::GivesWayToANewerShow());
}

TEST_F(NewShow, WithoutARunningShowThereIsNoWait)
{
    QElapsedTimer t;
    t.start();
    // With no show window the 5000 ms wait is skipped; 4000 ms leaves a margin.
    saver::CloseRunningShow(5000);
    EXPECT_LT(t.elapsed(), 4000);
}
