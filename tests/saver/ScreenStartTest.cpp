/*
 * Checks how TfrmScreen starts: the start code it reaches for a missing or unreadable database and
 * for each gap in the configuration, and how the error memo and the full-screen show window look.
 * It checks which random list each schedule picks, and how the form writes that position and the
 * last file to the schedule's log when it closes. It checks how a new show takes the saver window
 * class from a running one, or gives way to a newer one. The SaverTest fixture's fakes hold what
 * the tests look at, such as message boxes, the mixer and the players. Tests that loop rebuild the
 * database for every case, and a last test checks that TTimer's ticks never come early.
 */
#include "platform/system/WindowMessenger.h"
#include "saver/SaverFixture.h"
#include "saver/fProgress.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using kvtest::SaverTest;

namespace {

// The fixed text the error memo opens with; every error case expects it, then a blank line, a
// heading, another blank line and the case's own message.
const QStringList MemoLines = {
    "If you read this text, that means Kestrava Vurada is not configured correctly.",
    "",
    "Please open Kestrava Agent and refer to Help documentation to configure step by step.",
    "",
    "You need to:",
    "1. Create RandomList",
    "2. Create Schedule, at least one [no specialized time] plan",
    "3. Modify all default configuration to meet your need",
};

QStringList Lines(const TfrmScreen& frm)
{
    // The memo is read as a QPlainTextEdit and split at newlines so it can be compared line by
    // line with MemoLines.
    return static_cast<QPlainTextEdit*>(frm.ErrorMemo())->toPlainText().split('\n');
}

}  // namespace

class ScreenStart : public SaverTest {};

TEST_F(ScreenStart, MissingDatabaseWarnsInEnglishAndTerminates)
{
    // The preference names another language, but it is never read.
    QDir().mkpath(installDir + "/Language");
    QFile pack(installDir + "/Language/Deutsch.ini");
    ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
    pack.write("[Messages]\nm_MainFileMissed=Installationsordner fehlt\n");
    pack.close();
    {
        // The controller lives in its own block so it is gone before the database file is renamed
        // away.
        TDbController db(dbFile, DbPassword);
        TPreference p = db.LoadPreference();
        p.selectedlanguage = "Deutsch";
        db.SavePreference(p);
    }
    QFile::rename(dbFile, dbFile + ".moved");
    // Terminations are counted relative to what came before, so exactly one more call is required.
    const int terminated = saver::TerminateCount();

    auto frm = Show();
    EXPECT_EQ(frm->StartCode, TfrmScreen::scNoDatabase);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, msgLib::BoxKind::Warning);
    EXPECT_EQ(boxes.shown[0].text, "Cannot find the installed folder, please reinstall Kestrava Vurada 4.0");
    EXPECT_EQ(saver::TerminateCount(), terminated + 1);
    EXPECT_FALSE(frm->ErrorMemo()->isVisible());
    EXPECT_FALSE(frm->CursorHidden());
    EXPECT_FALSE(QFile::exists(dbFile)) << "nothing may create the database";
}

TEST_F(ScreenStart, EmptyInstallationFolderIsAMissingDatabase)
{
    // An empty installed folder behaves like a missing database, and DatabaseFile falls back to a
    // path under the user's data home.
    platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, "");
    auto frm = Show();
    EXPECT_EQ(frm->StartCode, TfrmScreen::scNoDatabase);
    EXPECT_EQ(frm->DatabaseFile, home.dataHome() + "/kestrava-vurada/Data/configuration.dat")
        << "no installation recorded: the user's own configuration";
}

TEST_F(ScreenStart, CodesAndTheirErrorDisplay)
{
    struct Case {
        const char* what;
        std::function<void(SaverTest&)> setup;
        uint8_t code;
        QString message;
    };
    // Each case builds on a fresh database.
    const QList<Case> cases = {
        {"no random list", [](SaverTest&) {}, TfrmScreen::scNoRandomList, "There is no randomlist"},
        {"no schedule", [this](SaverTest&) { AddList("Pictures", 3, {File("a.jpg")}); }, TfrmScreen::scNoSchedule,
         "There is no schedule"},
        {"no schedule for now",
         [this](SaverTest&) {
             const uint16_t id = AddList("Pictures", 3, {File("a.jpg")});
             TScheduleRecord sunday = Daily("Sundays", {id});
             sunday.planid = 1;  // the test clock says Wednesday
             AddSchedule(sunday);
         },
         TfrmScreen::scNoActiveSchedule, "Cannot find a schedule corresponding to now"},
        {"schedule without lists",
         [this](SaverTest&) {
             AddList("Pictures", 3, {File("a.jpg")});
             // A schedule with no list ids gives scNoListInSchedule, with the schedule's name in
             // brackets in the message.
             AddSchedule(Daily("Weekend", {}));
         },
         TfrmScreen::scNoListInSchedule, "There is no randomlist in the selected schedule [Weekend]"},
        {"list without files",
         [this](SaverTest&) {
             // The list's only file does not exist, so it yields no file; the apostrophe in the
             // list's name must appear unchanged in the message.
             const uint16_t id = AddList("Holiday's pictures", 3, {installDir + "/gone.jpg"});
             AddSchedule(Daily("Weekend", {id}));
         },
         TfrmScreen::scNoFileInList, "There is no file in the RandomList [Holiday's pictures]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dbFile);
        kvtest::MakeDatabase(dbFile);
        c.setup(*this);
        // Boxes are cleared and the budget zeroed, so the checks below see only what this Show
        // did: no box at all, and a budget of 5 set by it.
        boxes.shown.clear();
        MouseMoveBudget = 0;

        auto frm = Show();
        EXPECT_EQ(frm->StartCode, c.code);
        EXPECT_TRUE(boxes.shown.isEmpty());
        EXPECT_EQ(Lines(*frm), MemoLines + QStringList({"", "The error message is below:", "", c.message}));
        EXPECT_TRUE(frm->ErrorMemo()->isVisible());
        // The memo is inset by 20 pixels on every side: on a 1920×1080 window it sits at 20,20
        // with a size of 1880×1040.
        EXPECT_EQ(frm->ErrorMemo()->geometry(), QRect(20, 20, frm->width() - 40, frm->height() - 40));
        EXPECT_FALSE(frm->CursorHidden()) << "the cursor stays for the error display";
        EXPECT_EQ(MouseMoveBudget, 5);
        // Even on the error display the move count is 6, while neither timer ticks and no player
        // is created.
        EXPECT_EQ(frm->MoveCount, 6);
        EXPECT_FALSE(frm->Timer->Ticking());
        EXPECT_FALSE(frm->TimerMusic->Ticking());
        EXPECT_EQ(players.created, 0);
        frm->close();
    }
}

TEST_F(ScreenStart, TheShowWindowCoversTheScreenInFront)
{
    const uint16_t id = AddList("Savers", 1, {File("a.scr")});
    AddSchedule(Daily("Every day", {id}));
    auto frm = Show();
    EXPECT_EQ(frm->StartCode, TfrmScreen::scShow);
    // The show covers the primary screen full screen and frameless, hides the cursor with a blank
    // override cursor, inhibits idling and registers the saver window class; closing undoes the
    // cursor and the inhibit.
    EXPECT_EQ(frm->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(frm->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(frm->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(frm->CursorHidden());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_TRUE(frm->IdleInhibited());
    EXPECT_TRUE(platform::WindowClassExists(SaverWindowClass));
    frm->close();
    EXPECT_FALSE(frm->CursorHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(frm->IdleInhibited());
}

TEST_F(ScreenStart, ListsFollowInOrderAndEachScheduleKeepsItsPlace)
{
    const uint16_t a = AddList("A", 1, {File("a.scr")});
    const uint16_t b = AddList("B", 1, {File("b.scr")});
    const uint16_t c = AddList("C", 1, {File("c.scr")});
    const uint16_t first = AddSchedule(Daily("Every day", {a, b, c}));

    QList<int> positions, lists;
    for (int run = 0; run < 4; ++run) {
        TfrmScreen frm;
        // Log.LastRLId read right after construction is the position this run uses, and ListIndex
        // is where that list sits in RandomLists.
        positions << frm.Log.LastRLId;
        lists << frm.RandomLists[frm.ListIndex].rlsId;
        // The path holds an apostrophe, so the stored LastFile has to come back unchanged.
        frm.CurrentFile = QString("/shown/%1/it's.scr").arg(run);
        frm.close();
        // Closing writes both the position and the current file to the first schedule's log.
        EXPECT_EQ(LogOf(first).LastRLId, positions.last());
        EXPECT_EQ(LogOf(first).LastFile, QString("/shown/%1/it's.scr").arg(run));
    }
    // Three lists in order: the runs use positions 0, 1 and 2, then wrap back to 0.
    EXPECT_EQ(positions, (QList<int>{0, 1, 2, 0}));
    EXPECT_EQ(lists, (QList<int>{a, b, c, a}));

    // A schedule that takes over keeps its own position; the first one's stays.
    TScheduleRecord wednesday = Daily("Wednesdays", {c, b});
    // With planid 4 the second schedule is the one chosen now, as Schedule.sid confirms; it starts
    // from its own position 0 and wraps after its two lists, while the first schedule's stored 0
    // stays as it was.
    wednesday.planid = 4;
    const uint16_t second = AddSchedule(wednesday);
    for (int expected : {0, 1, 0}) {
        TfrmScreen frm;
        EXPECT_EQ(frm.Schedule.sid, second);
        EXPECT_EQ(frm.Log.LastRLId, expected);
        frm.close();
    }
    EXPECT_EQ(LogOf(first).LastRLId, 0);
}

TEST_F(ScreenStart, AStoredPositionBeyondTheListStartsAgain)
{
    const uint16_t a = AddList("A", 1, {File("a.scr")});
    const uint16_t sid = AddSchedule(Daily("Every day", {a}));
    {
        // Position 2 is stored for a schedule of one list; the block closes this log before the
        // form reads it.
        TScheduleLog log(dbFile, DbPassword);
        log.GetLog(sid);
        log.UpdateLog({sid, 2, ""});
    }
    TfrmScreen frm;
    // A stored position past the end of the lists starts again from 0.
    EXPECT_EQ(frm.Log.LastRLId, 0);
    EXPECT_EQ(frm.ListIndex, 0);
}

TEST_F(ScreenStart, AtRandomEveryPositionOccurs)
{
    const uint16_t a = AddList("A", 1, {File("a.scr")});
    const uint16_t b = AddList("B", 1, {File("b.scr")});
    const uint16_t c = AddList("C", 1, {File("c.scr")});
    TScheduleRecord r = Daily("Random", {a, b, c});
    // randomtype 1 picks a list at random; the runs stop once all three positions have been seen,
    // and each chosen position must lie in 0..2 and name the schedule's list at that position.
    r.randomtype = 1;
    AddSchedule(r);
    QSet<int> seen;
    for (int run = 0; run < 200 && seen.size() < 3; ++run) {
        TfrmScreen frm;
        ASSERT_GE(frm.Log.LastRLId, 0);
        ASSERT_LE(frm.Log.LastRLId, 2);
        EXPECT_EQ(frm.RandomLists[frm.ListIndex].rlsId, r.RLs[frm.Log.LastRLId]);
        seen << frm.Log.LastRLId;
    }
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(ScreenStart, AListIdNamingNoListGivesThePlainWindow)
{
    AddList("A", 3, {File("a.jpg")});
    // The id 4242 names no list: the start still gives scShow, but with ListIndex -1, FormType 0,
    // no memo and a MoveCount of 0.
    AddSchedule(Daily("Every day", {4242}));
    auto frm = Show();
    EXPECT_EQ(frm->StartCode, TfrmScreen::scShow);
    EXPECT_EQ(frm->ListIndex, -1);
    EXPECT_EQ(frm->FormType, 0);
    EXPECT_FALSE(frm->ErrorMemo()->isVisible());
    EXPECT_TRUE(frm->CursorHidden());
    EXPECT_EQ(frm->MoveCount, 0);
}

namespace {
// Boxes that note whether the start's splash was still on the screen when they were shown.
class BoxesOverTheSplash : public msgLib::FakeMessageBoxService {
public:
    msgLib::BoxResult Show(const msgLib::BoxRequest& request) override
    {
        // Scans every top-level widget at the moment each box is shown; once a visible
        // TfrmProgress has been seen the flag stays true.
        for (QWidget* w : QApplication::topLevelWidgets())
            splashShown = splashShown || (qobject_cast<TfrmProgress*>(w) && w->isVisible());
        return FakeMessageBoxService::Show(request);
    }
    bool splashShown = false;
};
}  // namespace

TEST_F(ScreenStart, ErrorsAtStartAreShownAndTheWindowStaysPlain)
{
    QFile f(dbFile);
    // 4096 bytes of 'x' make a database that cannot be opened: one box, shown after the splash is
    // gone, and a plain window (scShow with FormType 0) with the cursor hidden.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();
    BoxesOverTheSplash watching;
    auto frm = Show();
    EXPECT_FALSE(watching.splashShown) << "the splash goes before the error shows";
    ASSERT_EQ(watching.shown.size(), 1);
    EXPECT_EQ(watching.shown[0].text, "Cannot open the configuration file, please reinstall Tovra to fix the error.");
    EXPECT_EQ(frm->StartCode, TfrmScreen::scShow);
    EXPECT_EQ(frm->FormType, 0);
    EXPECT_TRUE(frm->CursorHidden());
}

TEST_F(ScreenStart, ANewerShowClosesThisOneWhichWritesItsLog)
{
    const uint16_t a = AddList("A", 1, {File("a.scr")});
    const uint16_t sid = AddSchedule(Daily("Every day", {a}));
    auto frm = Show();
    frm->CurrentFile = "/last.scr";
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(SaverWindowClass); }));
    // Posting the close message to the class is what a newer show does; this form hides and writes
    // position 0 and its current file to the log.
    ASSERT_TRUE(platform::PostMessageToClass(SaverWindowClass, WM_CLOSESAVER));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return frm->isHidden(); }));
    EXPECT_EQ(LogOf(sid).LastRLId, 0);
    EXPECT_EQ(LogOf(sid).LastFile, "/last.scr");
}

// Shows started at the same moment: the one that took the class first is the holder here.
TEST_F(ScreenStart, AnOlderShowThatFindsTheClassTakenGivesWayWritingItsLog)
{
    const uint16_t a = AddList("A", 1, {File("a.scr")});
    const uint16_t sid = AddSchedule(Daily("Every day", {a}));
    platform::TMessageWindow holder(SaverWindowClass);
    ASSERT_TRUE(holder.Register());
    QSignalSpy posted(&holder, &platform::TMessageWindow::messageReceived);
    // This show's turn comes before the holder's, so the holder is the newer one and IsNewestShow
    // is false.
    saver::TakeShowTurn();
    platform::TakeTurn(SaverWindowClass);  // the holder started after this show
    ASSERT_FALSE(saver::IsNewestShow());

    TfrmScreen frm;
    // The form closes inside its constructor, writes its log as it would on a close message and
    // posts nothing to the holder; the 300 ms wait gives any such post time to arrive.
    EXPECT_TRUE(frm.Closed()) << "closed before it was ever shown";
    EXPECT_EQ(LogOf(sid).LastRLId, 0) << "its log is written as when a newer show closes it";
    QTest::qWait(300);
    EXPECT_EQ(posted.count(), 0) << "the newer show is not asked to close";
    EXPECT_TRUE(holder.IsRegistered());
}

TEST_F(ScreenStart, TheNewestShowClosesTheHolderAndTakesTheClassOnceItIsFree)
{
    const uint16_t a = AddList("A", 1, {File("a.scr")});
    AddSchedule(Daily("Every day", {a}));
    auto holder = std::make_unique<platform::TMessageWindow>(SaverWindowClass);
    ASSERT_TRUE(holder->Register());
    QSignalSpy posted(holder.get(), &platform::TMessageWindow::messageReceived);
    // The order is reversed: the show's turn is the newer one, so it posts WM_CLOSESAVER to the
    // holder and stays open while it waits.
    platform::TakeTurn(SaverWindowClass);  // the holder's
    saver::TakeShowTurn();

    auto frm = Show();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return posted.count() > 0; }));
    EXPECT_EQ(posted.at(0).at(0).toUInt(), WM_CLOSESAVER);
    EXPECT_FALSE(frm->Closed());
    // Destroying the holder frees the class for the show to register, which is then checked by
    // posting the close message that ends the show.
    holder.reset();  // it closed
    // The class is this show's once it answers the message that closes a show.
    ASSERT_TRUE(kvtest::WaitUntil([] { return platform::WindowClassExists(SaverWindowClass); }));
    ASSERT_TRUE(platform::PostMessageToClass(SaverWindowClass, WM_CLOSESAVER));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return frm->Closed(); }));
}

// The newest show, while it waits for the class, is no longer the newest once another starts:
// it gives way to that one, whatever the holder does.
TEST_F(ScreenStart, AShowWaitingForTheClassGivesWayToAShowStartedAfterIt)
{
    const uint16_t a = AddList("A", 1, {File("a.scr")});
    AddSchedule(Daily("Every day", {a}));
    platform::TMessageWindow holder(SaverWindowClass);
    ASSERT_TRUE(holder.Register());
    QSignalSpy posted(&holder, &platform::TMessageWindow::messageReceived);
    saver::TakeShowTurn();
    auto frm = Show();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return posted.count() > 0; }));
    EXPECT_FALSE(frm->Closed());
    // A turn on the class taken after the show's own makes it no longer the newest, so it closes
    // while the holder still holds the class; the count of posts must not grow during the next 600
    // ms.
    platform::TakeTurn(SaverWindowClass);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return frm->Closed(); }));
    const int asked = posted.count();
    QTest::qWait(600);
    EXPECT_EQ(posted.count(), asked) << "a show that gave way asks no more";
}

TEST_F(ScreenStart, ErrorDisplayCloseWritesNoRow)
{
    AddList("A", 3, {File("a.jpg")});
    auto frm = Show();
    ASSERT_EQ(frm->StartCode, TfrmScreen::scNoSchedule);
    // A form on the error display writes no log row when it closes.
    frm->close();
    EXPECT_EQ(LogRows(), 0);
}

TEST_F(ScreenStart, OnlyAMuteTheShowPutOnIsUndone)
{
    // A window that never showed, and the error display of a list that gives no file, leave the
    // sound as they found it, whatever the schedule says about muting. (The shows that mute are
    // tested with the shows.)
    for (const int formType : {1, 2, 3}) {
        for (const bool shown : {false, true}) {
            SCOPED_TRACE(testing::Message() << formType << (shown ? " error display" : " never shown"));
            QFile::remove(dbFile);
            kvtest::MakeDatabase(dbFile);
            // For each form type the list's only file is missing and both mute flags are on; shown
            // or never shown, the mixer must get no call at all.
            const uint16_t id = AddList("Gone", formType, {installDir + "/files/missing.file"});
            TScheduleRecord r = Daily("Every day", {id});
            r.savermute = true;
            r.Flash.flashmute = true;
            AddSchedule(r);
            mixer.calls.clear();
            if (shown) {
                auto frm = Show();
                EXPECT_EQ(frm->StartCode, TfrmScreen::scNoFileInList);
                frm->close();
            } else {
                TfrmScreen frm;
                frm.close();
            }
            EXPECT_EQ(mixer.calls, QList<bool>());
        }
    }
}

TEST_F(ScreenStart, TheShowsTimerNeverTicksBeforeItsInterval)
{
    // Started at different points of the clock's half second, the n-th tick comes n intervals
    // after the start at the soonest: the pictures change when the schedule says, and the first
    // one comes a second after the show starts, never sooner.
    for (const int phase : {30, 470}) {
        SCOPED_TRACE(phase);
        while (QDateTime::currentMSecsSinceEpoch() % 500 != phase) QTest::qSleep(1);
        TTimer timer;
        QElapsedTimer clock;
        QList<qint64> ticks;
        QObject::connect(&timer, &TTimer::timeout, [&] { ticks.append(clock.elapsed()); });
        timer.SetInterval(1000);
        clock.start();
        timer.SetEnabled(true);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return ticks.size() >= 2; }, 10000));
        // The n-th tick comes at n×1000 ms less one at the soonest: 999 ms for the first tick and
        // 1999 ms for the second.
        EXPECT_GE(ticks[0], 999);
        EXPECT_GE(ticks[1], 1999);
    }
}
