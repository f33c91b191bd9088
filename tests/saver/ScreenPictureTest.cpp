#include "core/strLib.h"
#include "platform/transition/PicShow.h"
#include "saver/SaverFixture.h"
#include "support/HangingFile.h"
#include "support/WaitUntil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using kvtest::HangingFile;
using kvtest::SaverTest;

namespace {

// Seeds for the list's random draws as the clock gives them, but with a second between draws and
// the same in every run. (From the real clock, draws within one millisecond repeat, and which
// pictures come would be luck.)
uint32_t gDraws = 0;
uint32_t NextSeed()
{
    return 43200000u + ++gDraws * 1000u;
}

// Those seeds while it lives.
class FixedSeeds {
public:
    FixedSeeds()
    {
        gDraws = 0;
        strLib::SetRandomSeedSourceForTesting(&NextSeed);
    }
    ~FixedSeeds() { strLib::SetRandomSeedSourceForTesting(nullptr); }
    FixedSeeds(const FixedSeeds&) = delete;
    FixedSeeds& operator=(const FixedSeeds&) = delete;
};

}  // namespace

class ScreenPicture : public SaverTest {
protected:
    // A picture file of one colour.
    QString Picture(const QString& name, QSize size, QColor color = Qt::green)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = installDir + "/files/" + name;
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }
    QString Broken(const QString& name) { return File(name, "this is no picture"); }
    // The music of the shows made by ShowPictures (none when empty).
    QStringList music;
    // A running picture show of the files with the given settings.
    std::unique_ptr<TfrmScreen> ShowPictures(const QStringList& files, uint8_t picsize = 0, uint8_t style = 1,
                                             uint16_t interval = 5, uint16_t step = 1, const QString& bg = "clBlack")
    {
        const uint16_t list = AddList("Pictures", 3, files);
        TScheduleRecord r = Daily("Every day", {list});
        r.Picture.picsize = picsize;
        r.Picture.style = style;
        r.Picture.picinterval = interval;
        r.Picture.step = step;
        r.Picture.picbackground = bg;
        r.playmusic = !music.isEmpty();
        if (r.playmusic)
            SetMusic(music);
        AddSchedule(r);
        auto frm = Show();
        EXPECT_EQ(frm->StartCode, TfrmScreen::scShow);
        EXPECT_EQ(frm->FormType, 3);
        return frm;
    }
    // One picture tick once the picture it takes has been read (a tick never waits for it).
    static void Tick(TfrmScreen& frm)
    {
        ASSERT_TRUE(kvtest::WaitUntil([&] { return frm.NextPictureReady(); }, 10000));
        frm.ShowNextPicture();
    }
    // One picture tick, and the end of its transition.
    static void NextAndWait(TfrmScreen& frm)
    {
        ASSERT_NO_FATAL_FAILURE(Tick(frm));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return !frm.PicShow->Busy(); }, 10000));
    }
    // In device pixels, which a picture's size counts.
    static QSize ScreenSize()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen->geometry().size() * screen->devicePixelRatio();
    }
    void NewDatabase()
    {
        QFile::remove(dbFile);
        kvtest::MakeDatabase(dbFile);
    }
};

TEST_F(ScreenPicture, TheShowStartsAsTheScheduleSays)
{
    auto frm = ShowPictures({Picture("a.bmp", {64, 48})}, 0, 1, 7, 1, "clRed");
    ASSERT_NE(frm->PicShow, nullptr);
    EXPECT_TRUE(frm->PicShow->Threaded());
    EXPECT_EQ(frm->PicShow->geometry(), frm->rect());
    EXPECT_EQ(frm->PicShow->BackgroundColor(), QColor(Qt::red));
    EXPECT_EQ(frm->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(frm->PictureInterval, 7);
    EXPECT_EQ(frm->MoveCount, 0);
    EXPECT_EQ(frm->CurrentFile, installDir + "/files/a.bmp");
    EXPECT_TRUE(kvtest::WaitUntil([&] { return frm->NextPictureReady(); }, 900))
        << "the first picture is read while the show waits for its first tick";
    EXPECT_TRUE(frm->Timer->Ticking());
    EXPECT_EQ(frm->Timer->Interval(), 1000) << "the first transition comes a second after the show starts";
    EXPECT_FALSE(frm->PicShow->Busy());
    EXPECT_TRUE(mixer.calls.isEmpty()) << "the picture show never mutes";
}

TEST_F(ScreenPicture, SizeModes)
{
    struct Case {
        uint8_t picsize;
        bool center, stretch, fine;
    } cases[] = {
        {0, true, false, false}, {1, false, true, false},  {2, true, true, true},
        {3, true, false, false}, {9, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.picsize));
        NewDatabase();
        auto frm = ShowPictures({Picture("a.bmp", {64, 48})}, c.picsize);
        EXPECT_EQ(frm->PicShow->Center(), c.center);
        EXPECT_EQ(frm->PicShow->Stretch(), c.stretch);
        EXPECT_EQ(frm->PicShow->StretchFine(), c.fine);
    }
}

TEST_F(ScreenPicture, SmartSizeStretchesOnlyPicturesLargerThanTheScreen)
{
    const QSize screen = ScreenSize();
    struct Case {
        QSize picture;
        bool stretched;
    } cases[] = {
        {screen - QSize(100, 100), false},      {screen, false},    {QSize(screen.width() + 1, 10), true},
        {QSize(10, screen.height() + 1), true}, {screen * 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.width());
        NewDatabase();
        auto frm = ShowPictures({Picture("p.bmp", c.picture)}, 3);
        NextAndWait(*frm);
        EXPECT_TRUE(frm->PicShow->Center());
        EXPECT_EQ(frm->PicShow->Stretch(), c.stretched);
        EXPECT_EQ(frm->PicShow->StretchFine(), c.stretched);
    }
}

TEST_F(ScreenPicture, AVeryThinPictureFittedToTheScreenKeepsARow)
{
    const QSize screen = ScreenSize();
    ASSERT_LT(3 * screen.width(), 4000) << "fitted to the screen's width, the picture is under a pixel high";
    const QString thin = Picture("thin.bmp", {4000, 3}, Qt::red);
    for (const uint8_t picsize : {2, 3}) {
        SCOPED_TRACE(int(picsize));
        NewDatabase();
        auto frm = ShowPictures({thin}, picsize);
        NextAndWait(*frm);
        const QImage frame = frm->PicShow->Frame().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(frame.size(), screen);
        int red = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) red += frame.pixel(x, y) == qRgb(255, 0, 0);
        EXPECT_EQ(red, screen.width()) << "a whole row of the picture";
        EXPECT_EQ(frame.pixel(screen.width() / 2, (screen.height() - 1) / 2), qRgb(255, 0, 0)) << "in the middle";
    }
}

// The same on a desktop scaled to twice its size: a picture is larger than the screen by the
// screen's own pixels.
TEST(ScreenPictureScaled, SmartSizeCountsTheScreensPixels)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ScreenPicture.SmartSizeStretchesOnlyPicturesLargerThanTheScreen:"
                 "ScreenPictureScaled.DISABLED_ScaleIsTwo",
                 "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 2 tests")) << out.toStdString();
}

TEST(ScreenPictureScaled, DISABLED_ScaleIsTwo)
{
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
}

TEST_F(ScreenPicture, TransitionStyleAndDelay)
{
    struct Case {
        uint8_t style;
        int controlStyle;
    } cases[] = {{1, 0}, {2, 1}, {151, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        NewDatabase();
        auto frm = ShowPictures({Picture("a.bmp", {64, 48})}, 1, c.style, 5, 3);
        NextAndWait(*frm);
        EXPECT_EQ(frm->PicShow->Style(), c.controlStyle);
        EXPECT_EQ(frm->PicShow->Delay(), 3);
    }
    NewDatabase();
    auto frm = ShowPictures({Picture("a.bmp", {64, 48})}, 1, 0, 5, 0);
    QSet<int> styles;
    for (int i = 0; i < 12; ++i) {
        ASSERT_NO_FATAL_FAILURE(Tick(*frm));  // stops the transition before, if it still runs
        ASSERT_GE(frm->PicShow->Style(), 1);
        ASSERT_LE(frm->PicShow->Style(), 150);
        styles << frm->PicShow->Style();
    }
    EXPECT_GT(styles.size(), 1) << "a new random style for every picture";
}

TEST_F(ScreenPicture, EveryTransitionStartsFromAClearedControl)
{
    auto frm = ShowPictures({Picture("a.bmp", {64, 48}), Picture("b.bmp", {64, 48}, Qt::blue)}, 1);
    NextAndWait(*frm);
    ASSERT_FALSE(frm->PicShow->Frame().isNull());
    QList<bool> clearedAtStart;
    frm->PicShow->OnStart = [&clearedAtStart](TPicShow* sender) { clearedAtStart << sender->Frame().isNull(); };
    NextAndWait(*frm);
    NextAndWait(*frm);
    EXPECT_EQ(clearedAtStart, (QList<bool>{true, true}));
}

TEST_F(ScreenPicture, ThePictureLoadedNextIsTheOneTheTransitionShows)
{
    const FixedSeeds seeds;
    auto frm = ShowPictures({Picture("a.bmp", {64, 48}, Qt::red), Picture("b.bmp", {64, 48}, Qt::blue)}, 1);
    QSet<QString> loaded;
    for (int i = 0; i < 8; ++i) {
        const QString coming = frm->CurrentFile;
        NextAndWait(*frm);
        const QColor shown = frm->PicShow->Frame().pixelColor(frm->PicShow->Frame().rect().center());
        EXPECT_EQ(shown, coming.endsWith("a.bmp") ? QColor(Qt::red) : QColor(Qt::blue));
        loaded << frm->CurrentFile;
    }
    EXPECT_EQ(loaded.size(), 2) << "both pictures come, at random";
}

// The next picture is read while the current one rests: during a transition the show holds only
// the picture it shows (the file chosen next is still the shown one), and the next is ready soon
// after the transition.
TEST_F(ScreenPicture, TheNextPictureIsReadOnceTheTransitionHasEnded)
{
    const FixedSeeds seeds;
    auto frm = ShowPictures({Picture("a.bmp", {64, 48}, Qt::red), Picture("b.bmp", {64, 48}, Qt::blue)}, 1);
    auto* show = frm.get();
    QStringList fileAtStart;
    QList<QColor> shownAtStart;
    const auto started = frm->PicShow->OnStart;
    frm->PicShow->OnStart = [&, show, started](TPicShow* sender) {
        if (started)
            started(sender);
        fileAtStart << show->CurrentFile;
        shownAtStart << sender->Picture().pixelColor(0, 0);
    };
    for (int i = 0; i < 8; ++i) {
        NextAndWait(*frm);
        EXPECT_TRUE(kvtest::WaitUntil([&] { return frm->NextPictureReady(); }, 10000)) << i;
    }
    ASSERT_EQ(fileAtStart.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(shownAtStart[i], fileAtStart[i].endsWith("a.bmp") ? QColor(Qt::red) : QColor(Qt::blue)) << i;
}

TEST_F(ScreenPicture, AfterEachTransitionTheTimerWaitsTheInterval)
{
    auto frm = ShowPictures({Picture("a.bmp", {64, 48})}, 1, 1, 2);
    ASSERT_NO_FATAL_FAILURE(Tick(*frm));
    EXPECT_FALSE(frm->Timer->Enabled()) << "no tick while a transition runs";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !frm->PicShow->Busy(); }, 10000));
    EXPECT_TRUE(frm->Timer->Ticking());
    EXPECT_EQ(frm->Timer->Interval(), 2000);
}

TEST_F(ScreenPicture, IntervalZeroKeepsTheFirstPicture)
{
    auto frm = ShowPictures({Picture("a.bmp", {64, 48})}, 1, 1, 0);
    NextAndWait(*frm);
    EXPECT_TRUE(frm->Timer->Enabled());
    EXPECT_FALSE(frm->Timer->Ticking());
}

TEST_F(ScreenPicture, AGifShowsItsFirstFrame)
{
    QFile::copy(kvtest::DataPath("saver/anim.gif"), installDir + "/files/anim.gif");
    auto frm = ShowPictures({installDir + "/files/anim.gif"}, 1);
    NextAndWait(*frm);
    const QImage frame = frm->PicShow->Frame();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.pixelColor(frame.rect().center()), QColor(Qt::red));
    EXPECT_EQ(frm->CurrentFile, installDir + "/files/anim.gif") << "a list of one picture shows it every time";
}

TEST_F(ScreenPicture, ABrokenPictureIsReportedOnceAndTheShowGoesOn)
{
    const QString good = Picture("good.bmp", {64, 48}, Qt::blue);
    auto frm = ShowPictures({Broken("broken.jpg"), good, Broken("broken.bmp")}, 1);
    for (int i = 0; i < 6; ++i) {
        NextAndWait(*frm);
        const QImage frame = frm->PicShow->Frame();
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.pixelColor(frame.rect().center()), QColor(Qt::blue));
        EXPECT_TRUE(frm->Timer->Ticking()) << "the show keeps changing pictures";
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, msgLib::BoxKind::Warning);
    EXPECT_TRUE(boxes.shown[0].text.contains("broken.")) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(boxes.shown[0].owner.data(), static_cast<QWidget*>(frm.get()))
        << "the box is the show's, on it and above its covers";
}

// No file of the list can be read: the failure is reported once, the background stays, and the
// show stops changing pictures (it does not try the list again at every tick).
TEST_F(ScreenPicture, NoPictureThatCanBeReadLeavesTheBackgroundAndStopsTheShow)
{
    auto frm = ShowPictures({Broken("a.jpg"), Broken("b.gif")}, 1);
    NextAndWait(*frm);
    NextAndWait(*frm);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_FALSE(frm->Timer->Ticking());
}

// The search for a readable picture runs off the show's thread and for a moment only, however
// many files cannot be read (a share that went away under a list of thousands); it stops when the
// show closes. The next tick goes on from the last file tried.
// A tick's search is short and the next tick picks again at random, so a file can fail twice
// before another is tried: the show stops only once every file of the list has failed.
TEST_F(ScreenPicture, TheShowStopsOnlyOnceEveryFileHasFailed)
{
    FixedSeeds seeds;
    TfrmScreen::SetSearchMsForTesting(0);  // one file a tick
    const QString good = Picture("good.bmp", {32, 24}, Qt::blue);
    QStringList files;
    for (int i = 0; i < 9; ++i) files << Broken(QString("b%1.jpg").arg(i));
    files << good;
    auto frm = ShowPictures(files, 1);
    bool shown = false;
    int ticks = 0;
    for (; ticks < 100 && !shown; ++ticks) {
        NextAndWait(*frm);
        shown = !frm->PicShow->Picture().isNull() && frm->PicShow->Picture().pixelColor(0, 0) == QColor(Qt::blue);
        if (!shown && !frm->Timer->Ticking() && !frm->PicShow->Busy())
            break;  // the show stopped changing pictures
    }
    TfrmScreen::SetSearchMsForTesting(200);
    EXPECT_TRUE(shown) << "stopped after " << ticks << " ticks";
}

// A picture whose read does not end (a share that went away) holds up neither the show's ticks
// nor its end: the current picture stays, and the read is taken at a later tick once it ends.
class ScreenPictureReadHangs : public ScreenPicture {
protected:
    // A show of a good picture, for a minute, whose next picture is read from the pipe.
    std::unique_ptr<TfrmScreen> ShowGoodThenPipe(const HangingFile& pipe)
    {
        auto frm = ShowPictures({Picture("good.bmp", {64, 48}, Qt::blue)}, 1, 1, 60);
        // The list gets the pipe once the show runs, whatever a list keeps of what it finds.
        frm->Controller->Items().Assign(QStringList{pipe.Path()});
        NextAndWait(*frm);
        EXPECT_EQ(frm->PicShow->Picture().pixelColor(0, 0), QColor(Qt::blue));
        EXPECT_EQ(frm->CurrentFile, pipe.Path()) << "the pipe is being read";
        return frm;
    }
};

TEST_F(ScreenPictureReadHangs, ATickLeavesAPictureStillBeingReadToALaterTick)
{
    HangingFile pipe(installDir + "/files/gone.jpg");
    ASSERT_TRUE(pipe.Made());
    auto frm = ShowGoodThenPipe(pipe);
    frm->ShowNextPicture();
    EXPECT_FALSE(pipe.Released()) << "the tick waited for the read";
    EXPECT_FALSE(frm->NextPictureReady());
    EXPECT_FALSE(frm->PicShow->Busy());
    EXPECT_EQ(frm->PicShow->Picture().pixelColor(0, 0), QColor(Qt::blue)) << "the current picture stays";
    EXPECT_TRUE(frm->Timer->Ticking()) << "a later tick takes the picture";

    // Taken by the ticks soon after the read has ended, not a minute later.
    pipe.Release();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !boxes.shown.isEmpty(); }, 20000)) << "the read was not taken";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !frm->PicShow->Busy(); }, 10000));
    ASSERT_EQ(boxes.shown.size(), 1) << "the read, taken now, failed";
    EXPECT_TRUE(boxes.shown[0].text.contains("gone.jpg")) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(frm->PicShow->Picture().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(frm->Timer->Ticking()) << "no file of the list can be read";
}

TEST_F(ScreenPictureReadHangs, TheShowEndsWithoutWaitingForTheRead)
{
    HangingFile pipe(installDir + "/files/gone.jpg");
    ASSERT_TRUE(pipe.Made());
    auto frm = ShowGoodThenPipe(pipe);
    frm->close();
    frm.reset();
    EXPECT_FALSE(pipe.Released()) << "the show waited for the read";
}

TEST_F(ScreenPictureReadHangs, TheMusicEndsWithTheShowNotWithItsRead)
{
    music = {"/m/a.mp3"};
    HangingFile pipe(installDir + "/files/gone.jpg");
    ASSERT_TRUE(pipe.Made());
    auto frm = ShowGoodThenPipe(pipe);
    const auto playing = [&] {
        return players.current && players.current->GetState() == platform::IMediaPlayer::State::Playing;
    };
    for (int tick = 0; tick < 4 && !playing(); ++tick) frm->TimerMusicTimer();
    ASSERT_TRUE(playing()) << "the music did not start";

    frm->close();
    ASSERT_FALSE(pipe.Released()) << "the read ended before the test looked";
    ASSERT_NE(players.current, nullptr);
    EXPECT_NE(players.current->GetState(), platform::IMediaPlayer::State::Playing)
        << "the music plays on while the closed show waits for its read";
    frm.reset();
    EXPECT_EQ(players.current, nullptr) << "the player outlived the show";
}

TEST_F(ScreenPictureReadHangs, TheShowsEndWaitsForAReadThatIsOnlySlow)
{
    // A read that ends a moment later has ended when the show has: the program's end would take
    // down what it still uses.
    HangingFile pipe(installDir + "/files/slow.jpg");
    ASSERT_TRUE(pipe.Made());
    auto frm = ShowGoodThenPipe(pipe);
    ASSERT_EQ(TfrmScreen::ReadersRunning(), 1);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pipe.Release();
    });
    frm->close();
    frm.reset();
    EXPECT_EQ(TfrmScreen::ReadersRunning(), 0) << "the show ended before its reader";
    release.join();
}

TEST_F(ScreenPicture, TheSearchForAReadablePictureIsShortAndEndsWithTheShow)
{
    const QString good = Picture("good.bmp", {32, 24});
    const std::atomic<bool> open{false}, closed{true};
    const QSize screen(800, 600);

    const auto found = TfrmScreen::ReadFirstReadable("/gone/a.jpg", {"/gone/b.jpg", good}, 1, screen, open);
    EXPECT_FALSE(found.image.isNull());
    EXPECT_EQ(found.file, good);
    EXPECT_EQ(found.failed, QStringList({"/gone/a.jpg", "/gone/b.jpg"}));
    EXPECT_FALSE(found.error.isEmpty()) << "the first failure is kept for the report";

    QStringList gone;
    for (int i = 0; i < 200000; ++i) gone << QString("/gone/%1.jpg").arg(i);
    const auto bounded = TfrmScreen::ReadFirstReadable("/gone/first.jpg", gone, 1, screen, open);
    EXPECT_TRUE(bounded.image.isNull());
    EXPECT_GT(bounded.failed.size(), 1);
    EXPECT_LT(bounded.failed.size(), gone.size()) << "the whole list was tried at once";
    EXPECT_EQ(bounded.file, bounded.failed.last());

    const auto cancelled = TfrmScreen::ReadFirstReadable("/gone/first.jpg", gone, 1, screen, closed);
    EXPECT_EQ(cancelled.failed, QStringList({"/gone/first.jpg"}));
}

TEST_F(ScreenPicture, CustomDrawDrawsThePictureUnchanged)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(Qt::black);
    TfrmScreen::picCustomDraw(nullptr, picture, frame);
    EXPECT_EQ(frame, picture);
}

TEST_F(ScreenPicture, PicturesShrunkToTheScreenAreReadSmallerAndComeAtTheirSizeOnIt)
{
    const QSize screen = ScreenSize();
    const QSize large = screen * 4;
    QImage image(large, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString big = installDir + "/files/big.jpg";
    ASSERT_TRUE(image.save(big, "JPEG", 90));
    struct Case {
        uint8_t picsize;
        bool reduced;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.picsize));
        NewDatabase();
        auto frm = ShowPictures({big}, c.picsize);
        NextAndWait(*frm);
        EXPECT_EQ(frm->PictureFullSize, large);
        const QSize read = frm->PicShow->Picture().size();
        if (!c.reduced) {
            EXPECT_EQ(read, large) << "drawn at its own size: read whole";
            continue;
        }
        // Read at a reduced scale, then brought to its size on the screen before its tick.
        const QSize drawn = c.picsize == 1 ? screen : TPicShow::PictureRect(large, screen, true, true).size();
        EXPECT_EQ(read, drawn);
        EXPECT_TRUE(frm->PicShow->Stretch());
    }
}
