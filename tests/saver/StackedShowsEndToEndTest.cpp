// Shows started close together, as a held hot key or a screen-saver daemon and the user at
// once may start them: whatever the gap between their starts, one show stays on the screen.
#include "saver/ProgramOnItsOwnServer.h"
#include "support/WaitUntil.h"

#include <QImage>
#include <QThread>
#include <csignal>
#include <memory>
#include <vector>

using kvtest::ProgramOnItsOwnServer;

class StackedShowsEndToEnd : public ProgramOnItsOwnServer {
protected:
    void SetUp() override
    {
        ProgramOnItsOwnServer::SetUp();
        if (!server.Unavailable().isEmpty())
            return;
        server.StartWindowManager();
        QImage red(320, 240, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString picture = installDir + "/files/red.bmp";
        red.save(picture, "BMP");
        TScheduleRecord r = Daily("Every day", {AddList("Red", 3, {picture})});
        r.Picture.picsize = 1;
        r.Picture.picinterval = 30;
        sid = AddSchedule(r);
    }
    void TearDown() override
    {
        EndShows();
        ProgramOnItsOwnServer::TearDown();
    }
    // Kills the shows that still run (after a failure) and forgets them all.
    void EndShows()
    {
        for (const auto& show : shows)
            if (show->state() != QProcess::NotRunning) {
                show->kill();
                show->waitForFinished();
            }
        shows.clear();
    }

    // Starts one more show ("/s") without waiting for it.
    QProcess& StartShow()
    {
        shows.push_back(std::make_unique<QProcess>());
        shows.back()->setProcessEnvironment(Environment());
        shows.back()->start(kvtest::ProgramPath("TovraSaver.SCR"), {"/s"});
        return *shows.back();
    }
    std::vector<QProcess*> Running() const
    {
        std::vector<QProcess*> running;
        for (const auto& show : shows)
            if (show->state() != QProcess::NotRunning)
                running.push_back(show.get());
        return running;
    }
    // The show windows on the screen (the program's windows that are mapped and viewable).
    int VisibleShowWindows() const
    {
        QProcess search;
        search.setProcessEnvironment(Environment());
        search.start("xdotool", {"search", "--onlyvisible", "--class", "^TovraSaver\\.SCR$"});
        if (!search.waitForFinished(30000))
            return -1;
        const QByteArray ids = search.readAllStandardOutput().trimmed();
        return ids.isEmpty() ? 0 : int(ids.count('\n')) + 1;
    }
    // Waits until one show is left with its one window on the screen, and ends it.
    void ExpectOneShowLeft()
    {
        const bool one = kvtest::WaitUntil([&] { return Running().size() == 1 && VisibleShowWindows() == 1; }, 30000);
        ASSERT_TRUE(one) << Running().size() << " shows running, " << VisibleShowWindows() << " show windows visible";
        QProcess* left = Running().front();
        for (const auto& show : shows)
            if (show.get() != left) {
                EXPECT_EQ(show->exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(show->exitCode(), 0) << show->readAllStandardError().toStdString();
            }
        ::kill(pid_t(left->processId()), SIGTERM);
        ASSERT_TRUE(left->waitForFinished(30000));
        EXPECT_EQ(left->exitCode(), 0);
        EXPECT_EQ(LogOf(sid).LastRLId, 0) << "the shows wrote their log";
    }

    std::vector<std::unique_ptr<QProcess>> shows;
    uint16_t sid = 0;
};

// Two shows, by the gap in milliseconds between their starts; a few rounds each, as whether
// they meet depends on how the machine schedules them.
class TwoStackedShows : public StackedShowsEndToEnd, public testing::WithParamInterface<int> {};

TEST_P(TwoStackedShows, LeaveOne)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    const int gapMs = GetParam();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        StartShow();
        if (gapMs > 0)
            QThread::msleep(unsigned(gapMs));  // the gap between the starts, not a check
        StartShow();
        ExpectOneShowLeft();
        EndShows();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return VisibleShowWindows() == 0; }, 30000));
    }
}

INSTANTIATE_TEST_SUITE_P(StartedMsApart, TwoStackedShows, testing::Values(0, 10, 40));

TEST_F(StackedShowsEndToEnd, FiveShowsStartedAtOnceLeaveOne)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    for (int i = 0; i < 5; ++i) StartShow();
    ExpectOneShowLeft();
}
