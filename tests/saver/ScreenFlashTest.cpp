// The Flash show with a Flash control that records what the show does with it.
#include "saver/SaverFixture.h"
#include "support/FakeShockwaveFlash.h"
#include "support/HangingFile.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <thread>

using kvtest::SaverTest;

namespace {

// What became of the controls the show made: each one's calls, noted when it is freed.
struct FlashRecord {
    // One entry per freed control, holding the calls it recorded, in the order the controls were
    // freed.
    QList<QStringList> freed;
    // The panel given to each control when it was made; its size is the number of controls made.
    QList<QWidget*> parents;
};

// A fake control that leaves its recorded calls in the shared record when it is destroyed, so a
// test can still read them after the show has freed it.
class RecordedFlash : public kvtest::FakeShockwaveFlash {
public:
    // Holds a share of the record, so the record outlives every control.
    explicit RecordedFlash(std::shared_ptr<FlashRecord> record) : record_(std::move(record)) {}
    ~RecordedFlash() override { record_->freed << calls; }

private:
    std::shared_ptr<FlashRecord> record_;
};

}  // namespace

class ScreenFlash : public SaverTest {
protected:
    // Makes every Flash control the show creates a RecordedFlash that shares this fixture's record
    // and notes its parent panel, then copies the two generated movies most tests use.
    void SetUp() override
    {
        SaverTest::SetUp();
        // The lambda captures its own copy of the shared pointer, so the maker keeps the record
        // alive for as long as the maker is kept.
        platform::SetFlashControlMakerForTesting([record = record](QWidget* panel) {
            record->parents << panel;
            return std::make_unique<RecordedFlash>(record);
        });
        large = Movie("large.swf");    // 550 x 400
        second = Movie("second.swf");  // 200 x 100
    }
    void TearDown() override
    {
        // The maker is removed before the base teardown, so no later test gets controls tied to
        // this fixture's record.
        platform::SetFlashControlMakerForTesting({});
        SaverTest::TearDown();
    }

    // A copy of a generated movie in the installation's "files" folder.
    QString Movie(const QString& fixture, const QString& as = QString())
    {
        // `as` lets one fixture be copied under another name; left empty, the fixture's own name
        // is kept.
        const QString path = installDir + "/files/" + (as.isEmpty() ? fixture : as);
        EXPECT_TRUE(QFile::copy(kvtest::DataPath("swf/" + fixture), path));
        return path;
    }
    // A file holding only the three bytes "FWS"; the show reports such a file as not a Flash movie
    // and passes over it.
    QString Broken(const QString& name) { return File(name, "FWS"); }

    // Shows a list of type 2 over the files with a daily schedule that plays them in order, full
    // screen, switching when each finishes, interval 10. `set` may change any of these before the
    // schedule is stored. It expects a normal start with form type 2 and returns after the first
    // chosen movie has been taken.
    std::unique_ptr<TfrmScreen> ShowFlash(const QStringList& files, const std::function<void(TScheduleFlash&)>& set)
    {
        const uint16_t list = AddList("Movies", 2, files);
        TScheduleRecord r = Daily("Every day", {list});
        r.Flash.flashrt = 2;
        r.Flash.flashsize = 1;
        r.Flash.switch_ = 0;
        r.Flash.flashinterval = 10;
        if (set)
            set(r.Flash);
        AddSchedule(r);
        auto frm = Show();
        EXPECT_EQ(frm->StartCode, TfrmScreen::scShow);
        EXPECT_EQ(frm->FormType, 2);
        Settle(*frm);
        return frm;
    }
    // The movie chosen last is read off the GUI thread: waits for the read without letting the
    // show's timers tick, and has the show take it, as its next check would.
    static void Settle(TfrmScreen& frm)
    {
        // A 20 s limit keeps a read that never ends from holding the test; the expectation below
        // then reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Sleeping, with no event processing, keeps the show's timers from firing during the wait,
        // so no tick interleaves with the read.
        while (frm.ReadingMovie() && !frm.NextMovieReady() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(!frm.ReadingMovie() || frm.NextMovieReady()) << "the movie was not read";
        // Takes the finished read as the show's own check would, giving the control the movie.
        frm.TakeNextMovie();
        EXPECT_FALSE(frm.ReadingMovie());
    }
    // A tick of the show, and what it reads taken.
    static void Tick(TfrmScreen& frm)
    {
        // Called directly, so a tick comes only when the test asks for one.
        frm.TimerTimer();
        Settle(frm);
    }
    // Only RecordedFlash controls are made while the maker is set, so the cast holds.
    static RecordedFlash& Control(TfrmScreen& frm) { return static_cast<RecordedFlash&>(*frm.Flash); }
    // A fresh database, so the lists and schedules of one table case do not carry into the next.
    void NewInstallation()
    {
        QFile::remove(dbFile);
        kvtest::MakeDatabase(dbFile);
    }

    std::shared_ptr<FlashRecord> record = std::make_shared<FlashRecord>();
    // Paths of the copies of large.swf (550 x 400) and second.swf (200 x 100).
    QString large, second;
};

TEST_F(ScreenFlash, FullScreenCallsInOrder)
{
    auto frm = ShowFlash({large, second}, {});
    ASSERT_NE(frm->Flash, nullptr);
    // Full screen gives this order: looping off, the movie, scale mode 0, then play.
    EXPECT_EQ(Control(*frm).calls, QStringList({"Loop=false", "Movie=" + large, "ScaleMode=0", "Play"}));
    ASSERT_NE(frm->Panel, nullptr);
    // Exactly one control was made, with the panel as its parent.
    EXPECT_EQ(record->parents, QList<QWidget*>({frm->Panel}));
    EXPECT_EQ(frm->Panel->parentWidget(), frm.get());
    EXPECT_TRUE(frm->Panel->isVisible());
    EXPECT_EQ(frm->Panel->geometry(), frm->rect());
    EXPECT_EQ(frm->CurrentFile, large);
    EXPECT_EQ(frm->LastFrame, 0);
    EXPECT_EQ(frm->MoveCount, 6);
}

TEST_F(ScreenFlash, OwnSizeCallsInOrderAndTheMovieInTheMiddle)
{
    auto frm = ShowFlash({large}, [](TScheduleFlash& f) { f.flashsize = 0; });
    // At its own size the show sets no scale mode.
    EXPECT_EQ(Control(*frm).calls, QStringList({"Loop=false", "Movie=" + large, "Play"})) << "no scale mode";
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(frm->Panel->size(), QSize(550, 400));
    EXPECT_EQ(frm->Panel->pos(), TfrmScreen::OwnSizePosition(screen, {550, 400}));
    EXPECT_TRUE(frm->Panel->isVisible());
}

TEST(FlashPosition, InTheMiddleOfTheScreenHalvesToEven)
{
    struct Case {
        QSize screen, frame;
        QPoint expected;
    };
    // Each position is (screen - frame) / 2, with halves rounded to the even neighbour. (1024 -
    // 551) / 2 = 236.5 gives 236 and (768 - 401) / 2 = 183.5 gives 184. Likewise 364.5 gives 364
    // and 511.5 gives 512. A frame larger than the screen gives negative values: (1024 - 2048) / 2
    // = -512.
    const QList<Case> cases = {
        {{1024, 768}, {550, 400}, {237, 184}}, {{1024, 768}, {551, 401}, {236, 184}},  // 236.5 and 183.5
        {{1024, 768}, {553, 403}, {236, 182}},                                         // 235.5 and 182.5
        {{1024, 768}, {0, 0}, {512, 384}},     {{1024, 768}, {2048, 1000}, {-512, -116}},
        {{1280, 1024}, {551, 1}, {364, 512}},  // 364.5 and 511.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfrmScreen::OwnSizePosition(c.screen, c.frame), c.expected)
            << c.frame.width() << "x" << c.frame.height();
}

TEST_F(ScreenFlash, NextMovieInTheSameControlAfterTheFirstIsStopped)
{
    // switch_ 1 switches every interval, so one tick moves on to second.swf.
    auto frm = ShowFlash({large, second}, [](TScheduleFlash& f) { f.switch_ = 1; });
    Tick(*frm);
    EXPECT_TRUE(record->freed.isEmpty());
    EXPECT_EQ(Control(*frm).calls, QStringList({"Loop=false", "Movie=" + large, "ScaleMode=0", "Play", "Stop", "Stop",
                                                "Loop=false", "Movie=" + second, "ScaleMode=0", "Play"}))
        << "the tick stops the movie, then it is stopped again before the next is given";
    EXPECT_EQ(frm->CurrentFile, second);
    EXPECT_EQ(record->parents.size(), 1) << "one control for the whole show";
    frm = nullptr;
    // Freeing the window frees its one control with it.
    EXPECT_EQ(record->freed.size(), 1) << "the control goes with the window";
}

// In the table, FlashFinished reads TotalFrames first and reads CurrentFrame only when the total
// exceeds LastFrame; Playing is read in every case. The movie is finished when the total is no
// more than LastFrame, when the frame went back below LastFrame, or when it is not playing.
// LastFrame moves up to the current frame except when the frame went back (5 then 2 keeps 5).
TEST_F(ScreenFlash, FinishedTruthTable)
{
    struct Case {
        const char* what;
        int total, last, current;
        bool playing;
        bool finished;
        int lastAfter;
        QStringList calls;
    };
    const QList<Case> cases = {
        {"playing on", 12, 3, 5, true, false, 5, {"TotalFrames", "CurrentFrame", "Playing"}},
        {"on the same frame", 12, 5, 5, true, false, 5, {"TotalFrames", "CurrentFrame", "Playing"}},
        {"went back", 12, 5, 2, true, true, 5, {"TotalFrames", "CurrentFrame", "Playing"}},
        {"stopped", 12, 5, 7, false, true, 7, {"TotalFrames", "CurrentFrame", "Playing"}},
        {"no more frames than seen", 5, 5, 5, true, true, 5, {"TotalFrames", "Playing"}},
        {"no movie", 0, 0, 0, false, true, 0, {"TotalFrames", "Playing"}},
        {"no frames, said to play", 0, 0, 0, true, true, 0, {"TotalFrames", "Playing"}},
    };
    auto frm = ShowFlash({large}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedFlash& flash = Control(*frm);
        flash.totalFrames = c.total;
        flash.currentFrame = c.current;
        flash.playing = c.playing;
        // LastFrame stands for the frame seen at the previous check.
        frm->LastFrame = c.last;
        // Cleared so the comparison sees only the calls FlashFinished makes.
        flash.calls.clear();
        EXPECT_EQ(frm->FlashFinished(), c.finished);
        EXPECT_EQ(frm->LastFrame, c.lastAfter);
        EXPECT_EQ(flash.calls, c.calls);
    }
}

TEST_F(ScreenFlash, SwitchWhenFinishedWaitsForTheEnd)
{
    auto frm = ShowFlash({large, second}, {});
    // Switching when finished checks once a second, with the timer running.
    EXPECT_EQ(frm->Timer->Interval(), 1000);
    EXPECT_TRUE(frm->Timer->Ticking());
    Control(*frm).totalFrames = 12;
    Control(*frm).currentFrame = 4;
    // Frame 4 of 12 and still playing is not finished, so the tick keeps large.swf.
    Tick(*frm);
    EXPECT_EQ(frm->CurrentFile, large);
    EXPECT_TRUE(record->freed.isEmpty());
    Control(*frm).currentFrame = 11;
    Control(*frm).playing = false;  // stopped at its last frame
    // Now finished, so the tick gives the same control second.swf.
    Tick(*frm);
    EXPECT_EQ(frm->CurrentFile, second);
    EXPECT_TRUE(record->freed.isEmpty()) << "the same control plays the next movie";
    EXPECT_EQ(Control(*frm).calls.filter("Movie=").last(), "Movie=" + second);
    // LastFrame is reset to 0 for the new movie.
    EXPECT_EQ(frm->LastFrame, 0);
}

TEST_F(ScreenFlash, TimerBySwitchAndRunType)
{
    struct Case {
        const char* what;
        uint8_t switchMode, runType;
        uint16_t interval;
        int expectedInterval;
        bool ticking;
    };
    // Switching when finished, or never, checks every 1000 ms. Switching every interval uses the
    // interval in seconds, so 4 gives 4000 ms, and interval 0 gives 0 with the timer stopped. Run
    // types 1 and 3 show one movie, so the timer does not tick, though its interval is still set
    // (10 gives 10000 ms).
    const QList<Case> cases = {
        {"when finished", 0, 2, 10, 1000, true},  {"every interval", 1, 2, 4, 4000, true},
        {"interval 0", 1, 2, 0, 0, false},        {"never", 2, 2, 4, 1000, true},
        {"one at random", 0, 1, 10, 1000, false}, {"one in order", 1, 3, 10, 10000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewInstallation();
        auto frm = ShowFlash({large, second}, [&](TScheduleFlash& f) {
            f.switch_ = c.switchMode;
            f.flashrt = c.runType;
            f.flashinterval = c.interval;
        });
        EXPECT_EQ(frm->Timer->Interval(), c.expectedInterval);
        EXPECT_EQ(frm->Timer->Ticking(), c.ticking);
        EXPECT_FALSE(frm->CurrentFile.isEmpty());
        if (c.switchMode == 2) {
            // A stopped movie would be finished, yet switch 2 keeps it.
            Control(*frm).playing = false;
            Tick(*frm);
            EXPECT_EQ(frm->CurrentFile, large) << "never switches";
            EXPECT_TRUE(record->freed.isEmpty());
        }
        frm = nullptr;
        // The record is shared by all cases, so this case's freed controls are dropped before the
        // next.
        record->freed.clear();
    }
}

TEST_F(ScreenFlash, AnUnknownRunTypeGivesTheControlNoMovie)
{
    auto frm = ShowFlash({large}, [](TScheduleFlash& f) {
        // With this run type the show gives the control an empty movie and does not fail.
        f.flashrt = 7;
        f.switch_ = 1;
    });
    const QStringList start = {"Loop=false", "Movie=", "ScaleMode=0", "Play"};
    EXPECT_EQ(Control(*frm).calls, start);
    Tick(*frm);
    // Each tick stops twice and repeats the same four calls, so with this run type the show stays
    // on no movie.
    EXPECT_EQ(Control(*frm).calls, start + QStringList({"Stop", "Stop"}) + start) << "the same again";
    // Nothing is reported.
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ScreenFlash, BackgroundAndMute)
{
    auto frm = ShowFlash({large}, [](TScheduleFlash& f) {
        // A colour name of the "cl" form, which becomes the window's background.
        f.flashbackground = "clRed";
        f.flashmute = true;
    });
    EXPECT_EQ(frm->palette().color(QPalette::Window), QColor(Qt::red));
    ExpectMutedUntilFreed(std::move(frm));
}

TEST_F(ScreenFlash, WithoutMuteTheSoundIsLeftAlone)
{
    auto frm = ShowFlash({large}, {});
    frm = nullptr;
    // Without mute, neither the show nor its freeing calls the mixer.
    EXPECT_TRUE(mixer.calls.isEmpty());
}

TEST_F(ScreenFlash, AMovieThatCannotBeReadIsReportedOnceAndPassedOver)
{
    const QString broken = Broken("broken.swf");
    // Own size, so the panel takes its size from the movie that is shown.
    auto frm = ShowFlash({broken, large}, [](TScheduleFlash& f) { f.flashsize = 0; });
    EXPECT_EQ(frm->CurrentFile, large) << "the show went on to the next movie";
    EXPECT_EQ(Control(*frm).calls, QStringList({"Loop=false", "Movie=" + large, "Play"}))
        << "the broken movie never reaches the control";
    EXPECT_TRUE(record->freed.isEmpty());
    EXPECT_EQ(frm->Panel->size(), QSize(550, 400));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !boxes.shown.isEmpty(); }));
    EXPECT_EQ(boxes.shown[0].text, "Cannot play the Flash movie \"" + broken + "\": it is not a Flash movie.");
    // The box's owner is the show window.
    EXPECT_EQ(boxes.shown[0].owner.data(), static_cast<QWidget*>(frm.get()))
        << "the box is the show's, on it and above its covers";

    // Round the list again: the broken movie is passed over silently.
    for (int i = 0; i < 3; ++i) {
        // Stopped, so each tick moves on; broken.swf is passed over each round, so large.swf comes
        // every time.
        Control(*frm).playing = false;
        Tick(*frm);
        EXPECT_EQ(frm->CurrentFile, large);
    }
    QTest::qWait(50);  // a second report would have been posted by now
    // Still one report, though the broken movie came round three more times.
    EXPECT_EQ(boxes.shown.size(), 1);
}

// A movie whose header gives a frame no movie can have is not shown at its own size.
TEST_F(ScreenFlash, AMovieWhoseFrameCannotBeReadIsReportedAndPassedOver)
{
    // large.swf with a frame rectangle of 31-bit values whose Xmax has every bit set.
    const QByteArray movie = kvtest::ReadAll(large);
    // Only an uncompressed movie ("FWS") has its frame rectangle in the clear at byte 8.
    ASSERT_EQ(movie.left(3), QByteArray("FWS")) << "an uncompressed movie";
    // The rectangle's first 5 bits give the bit width of each of its four values; its length is
    // those 5 bits plus four values, rounded up to whole bytes.
    const int oldRect = (5 + 4 * (uchar(movie[8]) >> 3) + 7) / 8;
    // 5 + 4 x 31 = 129 bits fit in 17 bytes.
    QByteArray rect(17, '\0');
    // Sets the 5 width bits, so each value is 31 bits wide, and all 31 bits of Xmax; Xmin, Ymin
    // and Ymax stay zero.
    for (int bit = 0; bit < 5 + 31 * 2; ++bit)
        if (bit < 5 || bit >= 5 + 31)
            rect[bit / 8] = char(uchar(rect[bit / 8]) | (0x80 >> (bit % 8)));
    // The new rectangle takes the old one's place; the rest of the movie follows unchanged.
    QByteArray huge = movie.left(8) + rect + movie.mid(8 + oldRect);
    const quint32 size = quint32(huge.size());
    // Bytes 4 to 7 hold the file length, least significant byte first, so they get the new size.
    for (int i = 0; i < 4; ++i) huge[4 + i] = char((size >> (8 * i)) & 0xFF);
    const QString frame = File("frame.swf", huge);
    auto frm = ShowFlash({frame, large}, [](TScheduleFlash& f) { f.flashsize = 0; });
    EXPECT_EQ(frm->CurrentFile, large);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !boxes.shown.isEmpty(); }));
    // The frame cannot be read, and the report gives this message.
    EXPECT_EQ(boxes.shown[0].text, "Stream read error");
}

// A tick's search for a playable movie lasts a moment: when it is over, the rest of the list waits
// for the next tick (a list of thousands on a share that went away never holds the show).
TEST_F(ScreenFlash, ATicksSearchForAPlayableMovieIsShort)
{
    // A search time of 0 lets a tick try only one movie.
    TfrmScreen::SetSearchMsForTesting(0);  // one movie a tick
    const QString a = Broken("a.swf"), b = Broken("b.swf");
    auto frm = ShowFlash({a, b, large}, [](TScheduleFlash& f) {
        f.flashsize = 0;
        f.flashrt = 2;  // in order
        f.switch_ = 1;
    });
    // Raised for the ticks that follow, so one tick can pass over b.swf and reach large.swf.
    TfrmScreen::SetSearchMsForTesting(200);
    EXPECT_EQ(frm->CurrentFile, a) << "only the first was tried";
    // The filter matches a movie given by path and not an empty one, so no movie reached the
    // control.
    EXPECT_TRUE(Control(*frm).calls.filter("Movie=/").isEmpty()) << Control(*frm).calls.join(", ").toStdString();
    Tick(*frm);
    // The tick went on past b.swf to large.swf.
    EXPECT_EQ(frm->CurrentFile, large) << "the next tick searched on";
    EXPECT_EQ(Control(*frm).calls.filter("Movie=").last(), "Movie=" + large);
}

TEST_F(ScreenFlash, OnlyUnreadableMoviesLeaveNoMovieAndAreTriedAgainQuietly)
{
    const QString a = Broken("a.swf"), b = Broken("b.swf");
    auto frm = ShowFlash({a, b}, [](TScheduleFlash& f) { f.flashsize = 0; });
    ASSERT_NE(frm->Flash, nullptr);
    // With no readable movie the control is given an empty one.
    EXPECT_EQ(Control(*frm).calls.filter("Movie=").last(), "Movie=") << "the control keeps no movie";
    EXPECT_TRUE(Control(*frm).calls.filter("Movie=/").isEmpty());
    // The panel is hidden while no movie is shown.
    EXPECT_FALSE(frm->Panel->isVisible());
    // Counted as finished, so the next tick searches again.
    EXPECT_TRUE(frm->FlashFinished());
    Tick(*frm);
    EXPECT_TRUE(Control(*frm).calls.filter("Movie=/").isEmpty()) << "tried again, and still none";
    // Two empty movies: one from the start and one from the tick.
    EXPECT_EQ(Control(*frm).calls.filter("Movie=").size(), 2);
    EXPECT_FALSE(frm->Panel->isVisible());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !boxes.shown.isEmpty(); }));
    QTest::qWait(50);
    // One report in all, though both files failed twice.
    EXPECT_EQ(boxes.shown.size(), 1);
    // The show itself stays up.
    EXPECT_TRUE(frm->isVisible());
}

// While the next movie is being read the show goes on answering, the movie shown stays, and the
// ticks leave it alone.
TEST_F(ScreenFlash, WhileTheNextMovieIsReadTheCurrentOneStays)
{
    auto frm = ShowFlash({large, second}, [](TScheduleFlash& f) { f.switch_ = 1; });
    ASSERT_EQ(frm->CurrentFile, large);
    // Switching every interval, this tick starts reading second.swf off the GUI thread, and the
    // test does not settle it.
    frm->TimerTimer();  // starts reading the next movie
    ASSERT_TRUE(frm->ReadingMovie());
    const QStringList before = Control(*frm).calls;
    // A second tick and a direct PlayNextFlash while the read runs.
    frm->TimerTimer();
    frm->PlayNextFlash();
    EXPECT_EQ(Control(*frm).calls, before) << "nothing happens to the control while the read is in progress";
    // CurrentFile already names the movie being read.
    EXPECT_EQ(frm->CurrentFile, second);
    // Without Settle, the show's own check has to take the read.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !frm->ReadingMovie(); })) << "the show's own check takes it";
    EXPECT_EQ(Control(*frm).calls.filter("Movie=").last(), "Movie=" + second);
}

// A movie whose read hangs (a share that went away): the ticks and the show's end never wait for it.
class ScreenFlashReadHangs : public ScreenFlash {
protected:
    // A show of a good movie, a new one every second, whose next movie is read from the pipe.
    std::unique_ptr<TfrmScreen> ShowGoodThenPipe(const kvtest::HangingFile& pipe)
    {
        auto frm = ShowFlash({large}, [](TScheduleFlash& f) { f.switch_ = 1; });
        // The list gets the pipe once the show runs, whatever a list keeps of what it finds.
        frm->Controller->Items().Assign(QStringList{pipe.Path()});
        // This tick starts a read of the pipe that does not end until the pipe is released.
        frm->TimerTimer();
        EXPECT_EQ(frm->CurrentFile, pipe.Path()) << "the pipe is being read";
        return frm;
    }
};

TEST_F(ScreenFlashReadHangs, TheTicksLeaveAMovieStillBeingReadToLater)
{
    kvtest::HangingFile pipe(installDir + "/files/gone.swf");
    ASSERT_TRUE(pipe.Made());
    auto frm = ShowGoodThenPipe(pipe);
    const QStringList before = Control(*frm).calls;
    // A tick during the hanging read.
    frm->TimerTimer();
    // Lets the event loop run the show's own checks.
    QTest::qWait(300);  // the show's own checks come meanwhile
    EXPECT_FALSE(pipe.Released()) << "a tick waited for the read";
    EXPECT_TRUE(frm->ReadingMovie());
    EXPECT_EQ(Control(*frm).calls, before) << "the control is left alone";
    // The control still holds large.swf.
    EXPECT_EQ(Control(*frm).movie, large) << "the current movie stays";
    EXPECT_TRUE(frm->Panel->isVisible());

    // Taken soon after the read has ended.
    pipe.Release();
    // Up to 20 s for the show's checks to take the ended read.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !frm->ReadingMovie(); }, 20000)) << "the read was not taken";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !boxes.shown.isEmpty(); }));
    EXPECT_TRUE(boxes.shown[0].text.contains("gone.swf")) << boxes.shown[0].text.toStdString();
    // The pipe gave no movie, so the control is left with an empty one.
    EXPECT_EQ(Control(*frm).calls.filter("Movie=").last(), "Movie=") << "the control keeps no movie";
}

TEST_F(ScreenFlashReadHangs, TheShowEndsWithoutWaitingForTheRead)
{
    kvtest::HangingFile pipe(installDir + "/files/gone.swf");
    ASSERT_TRUE(pipe.Made());
    auto frm = ShowGoodThenPipe(pipe);
    // Closes and frees the show while the read still hangs.
    frm->close();
    frm.reset();
    EXPECT_FALSE(pipe.Released()) << "the show waited for the read";
}

TEST_F(ScreenFlash, MovesOverTheMovieCountFromTheFirst)
{
    auto frm = ShowFlash({large}, {});
    QWindow* w = frm->windowHandle();
    const QPoint middle = frm->Panel->geometry().center();
    // The first five moves over the movie keep the show up, counted from the first move.
    for (int i = 1; i <= 5; ++i) {
        QTest::mouseMove(w, middle + QPoint(i, 0));
        EXPECT_TRUE(frm->isVisible()) << "move " << i;
    }
    // The sixth move ends the show.
    QTest::mouseMove(w, middle);
    EXPECT_TRUE(frm->isHidden());
}
