// The Flash control playing generated movies (tests/data/swf, made by make_swf.py) in Ruffle.
#include "platform/KvError.h"
#include "platform/flash/FlashPage.h"
#include "platform/flash/ShockwaveFlash.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {

// second.swf: 200 x 100, background #2040C0, a green (#20C040) rectangle over its right half,
// 12 frames at 12 per second. stops.swf: 160 x 120, #C03020, 20 frames, stops itself at frame 5.
const QColor Blue(0x20, 0x40, 0xC0);
const QColor Green(0x20, 0xC0, 0x40);
const QColor Red(0xC0, 0x30, 0x20);
constexpr int LoadWait = 30000;  // the first page of a test program starts Chromium
constexpr int Settle = 15000;    // for the player to get somewhere; generous for a loaded machine

using kvtest::DataBytes;
using kvtest::WaitFor;

bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
           std::abs(a.blue() - b.blue()) <= 4;
}

std::string Describe(const QColor& c)
{
    return c.name().toStdString();
}

class FlashTest : public ::testing::Test {
protected:
    FlashTest()
    {
        QObject::connect(&flash, &TShockwaveFlash::StateChanged, [this] { heard.push_back(flash.CurrentFrame()); });
    }

    void Open(const QString& fixture, QSize size = {400, 400}, const std::function<void()>& before = {})
    {
        flash.resize(size);
        flash.show();
        if (before)
            before();
        flash.SetMovie(kvtest::DataPath("swf/" + fixture));
        ASSERT_TRUE(WaitFor([&] { return flash.IsLoaded() || !flash.LastError().isEmpty(); }, LoadWait))
            << "the movie did not load";
        ASSERT_TRUE(flash.LastError().isEmpty()) << flash.LastError().toStdString();
    }

    // Waits until every point shows its colour in a grab of the control.
    ::testing::AssertionResult Shows(const std::vector<std::pair<QPoint, QColor>>& expected)
    {
        return Shows(flash, expected);
    }
    static ::testing::AssertionResult Shows(TShockwaveFlash& control,
                                            const std::vector<std::pair<QPoint, QColor>>& expected)
    {
        QImage image;
        const bool ok = WaitFor(
            [&] {
                image = control.grab().toImage();
                for (const auto& [point, colour] : expected) {
                    if (!Near(image.pixelColor(point), colour))
                        return false;
                }
                return true;
            },
            Settle);
        if (ok)
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure();
        for (const auto& [point, colour] : expected)
            failure << "(" << point.x() << "," << point.y() << ") " << Describe(image.pixelColor(point)) << " want "
                    << Describe(colour) << "; ";
        return failure;
    }

    // Runs `command` (Play or Stop) and waits for the player's answer: the first state it reports
    // after the command, which the control takes in place of its own guess.
    ::testing::AssertionResult Answered(const std::function<void()>& command)
    {
        QSignalSpy changed(&flash, &TShockwaveFlash::StateChanged);
        command();
        if (WaitFor([&] { return changed.count() > 0; }, Settle))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the player did not answer";
    }

    // Whether the frames heard went round: from `from` or a later frame back to an earlier one.
    bool WentRound(int from = 0) const
    {
        int highest = -1;
        for (int frame : heard) {
            if (highest >= from && frame < highest)
                return true;
            highest = std::max(highest, frame);
        }
        return false;
    }

    TShockwaveFlash flash;
    std::vector<int> heard;  // every frame the control heard of, in order
};

class FlashForms : public FlashTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FlashForms, LoadsAndShowsTheWholeMovieScaledIntoTheControl)
{
    Open(GetParam());
    EXPECT_EQ(flash.TotalFrames(), 12);
    EXPECT_EQ(flash.MovieSize(), QSize(200, 100));
    EXPECT_TRUE(flash.Playing());
    // 200 x 100 shown as 400 x 200 in the middle; the background fills the bands above and below.
    EXPECT_TRUE(Shows({{{100, 200}, Blue}, {{300, 200}, Green}, {{300, 50}, Blue}, {{300, 350}, Blue}}));
}

INSTANTIATE_TEST_SUITE_P(Compression, FlashForms, ::testing::Values("second.swf", "second-zlib.swf", "second-lzma.swf"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST_F(FlashTest, HonoursTheCallersSize)
{
    Open("second.swf", {300, 150});
    EXPECT_TRUE(Shows({{{75, 75}, Blue}, {{225, 75}, Green}, {{145, 140}, Blue}, {{155, 140}, Green}}));
    flash.resize(200, 300);
    // Now 200 x 100 in the middle, from y 100 to 200.
    EXPECT_TRUE(Shows({{{150, 150}, Green}, {{150, 50}, Blue}, {{50, 150}, Blue}}));
}

struct ScaleCase {
    int mode;
    QPoint point;  // in a 400 x 400 control
    QColor colour;
};

class FlashScale : public FlashTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(FlashScale, ScalesByMode)
{
    Open("second.swf", {400, 400}, [&] { flash.SetScaleMode(GetParam().mode); });
    EXPECT_EQ(flash.ScaleMode(), GetParam().mode);
    EXPECT_TRUE(Shows({{GetParam().point, GetParam().colour}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, FlashScale,
                         ::testing::Values(ScaleCase{0, {300, 50}, Blue},    // whole movie: a band above
                                           ScaleCase{2, {300, 50}, Green},   // stretched to the top
                                           ScaleCase{1, {210, 50}, Green},   // filled: 800 x 400, cut
                                           ScaleCase{3, {250, 200}, Green},  // own size in the middle
                                           ScaleCase{3, {350, 200}, Blue}),  // ... and not beyond
                         [](const auto& info) {
                             return "mode" + std::to_string(info.param.mode) + "_at_" +
                                    std::to_string(info.param.point.x()) + "_" + std::to_string(info.param.point.y());
                         });

TEST_F(FlashTest, ScaleModeSetAfterLoadingApplies)
{
    Open("second.swf");
    ASSERT_TRUE(Shows({{{300, 50}, Blue}}));
    flash.SetScaleMode(2);
    EXPECT_TRUE(Shows({{{300, 50}, Green}, {{100, 50}, Blue}}));
}

TEST_F(FlashTest, BackgroundIsTheMoviesOwnUnlessSet)
{
    Open("stops.swf");
    EXPECT_FALSE(flash.BackgroundColor().isValid());
    EXPECT_TRUE(Shows({{{200, 200}, Red}, {{5, 5}, Red}}));
    flash.SetBackgroundColor(QColor(0xFF, 0x80, 0x00));
    EXPECT_TRUE(Shows({{{200, 200}, QColor(0xFF, 0x80, 0x00)}, {{5, 5}, QColor(0xFF, 0x80, 0x00)}}));
}

TEST_F(FlashTest, StopsAtTheLastFrameWithLoopOff)
{
    Open("second.swf", {400, 400}, [&] { flash.SetLoop(false); });
    EXPECT_FALSE(flash.Loop());
    ASSERT_TRUE(WaitFor([&] { return !flash.Playing(); }, Settle)) << "still playing at frame " << flash.CurrentFrame();
    EXPECT_EQ(flash.CurrentFrame(), 11);
    QTest::qWait(400);  // about five frame times: it stays there
    EXPECT_FALSE(flash.Playing());
    EXPECT_EQ(flash.CurrentFrame(), 11);
    // Its last frame stays on the screen as it is: nothing of the player over it.
    EXPECT_TRUE(Shows({{{170, 200}, Blue}, {{230, 200}, Green}, {{190, 150}, Blue}, {{215, 230}, Green}}));
}

TEST_F(FlashTest, LoopsWithLoopOn)
{
    Open("second.swf");
    EXPECT_TRUE(WaitFor([&] { return WentRound(); }, Settle)) << "never went back to the first frame";
    EXPECT_TRUE(flash.Playing());
}

TEST_F(FlashTest, AMovieThatStopsItselfIsNotPlaying)
{
    Open("stops.swf");
    EXPECT_EQ(flash.TotalFrames(), 20);
    ASSERT_TRUE(WaitFor([&] { return !flash.Playing(); }, Settle)) << "frame " << flash.CurrentFrame();
    EXPECT_EQ(flash.CurrentFrame(), 4);
    // Play goes on from there, to the end and round again.
    flash.Play();
    EXPECT_TRUE(flash.Playing());
    EXPECT_TRUE(WaitFor([&] { return flash.CurrentFrame() > 4; }, Settle));
}

TEST_F(FlashTest, StopHoldsTheFrameAndPlayGoesOn)
{
    Open("second.swf");
    ASSERT_TRUE(WaitFor([&] { return flash.CurrentFrame() >= 2; }, Settle));
    ASSERT_TRUE(Answered([&] {
        flash.Stop();
        EXPECT_FALSE(flash.Playing());
    }));
    const int held = flash.CurrentFrame();
    QTest::qWait(400);  // about five frame times
    EXPECT_EQ(flash.CurrentFrame(), held);
    EXPECT_FALSE(flash.Playing());
    flash.Play();
    EXPECT_TRUE(flash.Playing());
    EXPECT_TRUE(WaitFor([&] { return flash.CurrentFrame() != held; }, Settle));
}

TEST_F(FlashTest, StopHaltsTheMainTimelineOnlyAsFlashDoes)
{
    // blinker.swf: a clip turns the stage red, green and blue in turn, on its own timeline. (Three
    // colours: a busy player that runs several frames between two pictures still shows a change.)
    Open("blinker.swf", {100, 100});
    ASSERT_TRUE(Answered([&] { flash.Stop(); }));
    const int held = flash.CurrentFrame();
    QSet<QRgb> seen;
    WaitFor(
        [&] {
            const QColor c = flash.grab().toImage().pixelColor(50, 50);
            for (const QColor& known : {Red, Green, Blue}) {
                if (Near(c, known))
                    seen.insert(known.rgb());
            }
            return seen.size() >= 2;
        },
        Settle);
    EXPECT_GE(seen.size(), 2) << "the clip stopped too";
    EXPECT_EQ(flash.CurrentFrame(), held);
    EXPECT_FALSE(flash.Playing());
}

TEST_F(FlashTest, TStopPlayStopsOnlyTheMoviesOwnTimeline)
{
    Open("second.swf");
    flash.TStopPlay("/some/movie.swf");
    EXPECT_TRUE(flash.Playing());
    flash.TStopPlay("/");
    EXPECT_FALSE(flash.Playing());
}

TEST_F(FlashTest, NextMovieReplacesTheFirst)
{
    Open("second.swf");
    Open("stops.swf");
    EXPECT_EQ(flash.TotalFrames(), 20);
    EXPECT_EQ(flash.MovieSize(), QSize(160, 120));
    EXPECT_TRUE(Shows({{{200, 200}, Red}}));
    flash.SetMovie(QString());
    EXPECT_FALSE(flash.Playing());
    EXPECT_EQ(flash.TotalFrames(), 0);
}

TEST_F(FlashTest, ANewControlPlaysInTheWarmedPage)
{
    Open("second.swf");
    {
        TShockwaveFlash second;
        second.resize(200, 200);
        second.show();
        second.SetMovie(kvtest::DataPath("swf/stops.swf"));
        ASSERT_TRUE(WaitFor([&] { return second.IsLoaded(); }, LoadWait)) << second.LastError().toStdString();
        EXPECT_TRUE(flash.Playing());
        EXPECT_EQ(second.TotalFrames(), 20);
    }
    // The first control's page went back to the pool; a third control takes it.
    TShockwaveFlash third;
    third.resize(200, 200);
    third.show();
    third.SetMovie(kvtest::DataPath("swf/second-zlib.swf"));
    EXPECT_TRUE(WaitFor([&] { return third.IsLoaded(); }, LoadWait)) << third.LastError().toStdString();
}

TEST_F(FlashTest, StoppedBeforeLoadingItHoldsTheFirstFrame)
{
    flash.resize(200, 200);
    flash.show();
    flash.SetMovie(kvtest::DataPath("swf/second.swf"));
    flash.Stop();
    EXPECT_FALSE(flash.Playing());
    ASSERT_TRUE(WaitFor([&] { return flash.IsLoaded(); }, LoadWait)) << flash.LastError().toStdString();
    // The frame, not an empty stage.
    EXPECT_TRUE(Shows({{{50, 100}, Blue}, {{150, 100}, Green}}));
    QTest::qWait(400);  // about five frame times
    EXPECT_FALSE(flash.Playing());
    EXPECT_EQ(flash.CurrentFrame(), 0);
    // Played, it goes on and round again past the first frame.
    heard.clear();
    flash.Play();
    ASSERT_TRUE(WaitFor([&] { return WentRound(); }, Settle)) << "frame " << flash.CurrentFrame();
    const auto roundTwo = heard.size();
    EXPECT_TRUE(WaitFor([&] { return std::any_of(heard.begin() + roundTwo, heard.end(), [](int f) { return f > 0; }); },
                        Settle))
        << "held again at the first frame";
    EXPECT_TRUE(flash.Playing());
}

TEST_F(FlashTest, LoadsWhileHiddenAndPlaysOnceShown)
{
    // As the show does: the movie is set while its panel is hidden, the panel shown later.
    QWidget panel;
    panel.resize(300, 300);
    TShockwaveFlash hidden(&panel);
    hidden.resize(300, 300);
    hidden.SetLoop(false);
    hidden.SetMovie(kvtest::DataPath("swf/second-lzma.swf"));
    ASSERT_TRUE(WaitFor([&] { return hidden.IsLoaded(); }, LoadWait)) << hidden.LastError().toStdString();
    panel.show();
    hidden.Play();
    EXPECT_TRUE(WaitFor([&] { return !hidden.Playing(); }, Settle)) << "frame " << hidden.CurrentFrame();
    EXPECT_EQ(hidden.CurrentFrame(), 11);
    EXPECT_TRUE(Shows(hidden, {{{75, 150}, Blue}, {{225, 150}, Green}}));
}

TEST_F(FlashTest, LoopSwitchedOffWhilePlayingStopsAtTheLastFrame)
{
    Open("second.swf");
    flash.SetLoop(false);
    ASSERT_TRUE(WaitFor([&] { return !flash.Playing(); }, Settle)) << "frame " << flash.CurrentFrame();
    EXPECT_EQ(flash.CurrentFrame(), 11);
}

TEST_F(FlashTest, LoopSwitchedOffRightAfterTheMovieIsSetStopsAtTheLastFrame)
{
    flash.resize(200, 200);
    flash.show();
    flash.SetMovie(kvtest::DataPath("swf/second.swf"));
    flash.SetLoop(false);
    ASSERT_TRUE(WaitFor([&] { return flash.IsLoaded() && !flash.Playing(); }, LoadWait))
        << "frame " << flash.CurrentFrame() << " " << flash.LastError().toStdString();
    QTest::qWait(400);  // about five frame times: it stays there
    EXPECT_FALSE(flash.Playing());
    EXPECT_EQ(flash.CurrentFrame(), 11);
    // Its last frame stays on the screen as it is: nothing of the player over it.
    EXPECT_TRUE(Shows({{{85, 100}, Blue}, {{115, 100}, Green}, {{95, 75}, Blue}, {{108, 125}, Green}}));
}

TEST_F(FlashTest, LoopSwitchedBackOnGoesRound)
{
    // Held at the start, so that it cannot reach its end before the loop is back on.
    flash.resize(200, 200);
    flash.show();
    flash.SetLoop(false);
    flash.SetMovie(kvtest::DataPath("swf/second.swf"));
    flash.Stop();
    ASSERT_TRUE(WaitFor([&] { return flash.IsLoaded(); }, LoadWait)) << flash.LastError().toStdString();
    flash.SetLoop(true);
    heard.clear();
    flash.Play();
    EXPECT_TRUE(WaitFor([&] { return WentRound(11); }, Settle)) << "stopped at the last frame";
    EXPECT_TRUE(flash.Playing());
}

TEST_F(FlashTest, AnActionScript3MovieFollowsItsFrameRate)
{
    // No frame reports from such movies: the frame follows from the playing time.
    Open("as3.swf", {100, 100}, [&] { flash.SetLoop(false); });
    EXPECT_EQ(flash.TotalFrames(), 10);
    EXPECT_TRUE(Shows({{{50, 50}, QColor(0x80, 0x80, 0x00)}}));
    ASSERT_TRUE(WaitFor([&] { return !flash.Playing(); }, Settle)) << "frame " << flash.CurrentFrame();
    EXPECT_EQ(flash.CurrentFrame(), 9);
    // Played on, it starts again at the first frame. (Looping: a busy page works the frame out
    // only now and then, and may find a single round over already.)
    flash.SetLoop(true);
    heard.clear();
    flash.Play();
    EXPECT_TRUE(flash.Playing());
    EXPECT_TRUE(WaitFor([&] { return WentRound(9); }, Settle)) << "did not start again";
    ASSERT_TRUE(Answered([&] { flash.Stop(); }));
    const int held = flash.CurrentFrame();
    QTest::qWait(300);  // six frame times
    EXPECT_EQ(flash.CurrentFrame(), held);
    EXPECT_FALSE(flash.Playing());
}

TEST_F(FlashTest, AOneFrameMovieEndsAtOnceWithoutLoop)
{
    Open("still.swf", {100, 100}, [&] { flash.SetLoop(false); });
    EXPECT_EQ(flash.TotalFrames(), 1);
    EXPECT_TRUE(WaitFor([&] { return !flash.Playing(); }, Settle));
    EXPECT_EQ(flash.CurrentFrame(), 0);
    Open("still.swf", {100, 100}, [&] { flash.SetLoop(true); });
    QTest::qWait(300);
    EXPECT_TRUE(flash.Playing());
}

TEST_F(FlashTest, AMovieLoadsFilesFromItsOwnFolder)
{
    // loader.swf loads overlay.swf (a green stage) over itself.
    Open("loader.swf");
    EXPECT_TRUE(Shows({{{200, 200}, Green}, {{300, 150}, Green}}));
}

struct BrokenCase {
    const char* name;
    std::function<QByteArray()> content;
};

class FlashBroken : public FlashTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(FlashBroken, FailsAtOnceWithTheFileNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.swf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().content());
    f.close();
    flash.show();
    QSignalSpy loaded(&flash, &TShockwaveFlash::Loaded);
    try {
        flash.SetMovie(path);
        FAIL() << "no error";
    } catch (const KvError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_EQ(flash.LastError(), e.message());
    }
    EXPECT_FALSE(flash.Playing());
    EXPECT_FALSE(flash.IsLoaded());
    EXPECT_EQ(flash.TotalFrames(), 0);
    QTest::qWait(100);
    EXPECT_EQ(loaded.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FlashBroken,
    ::testing::Values(BrokenCase{"truncated", [] { return DataBytes("swf/second.swf").left(60); }},
                      BrokenCase{"truncated_zlib", [] { return DataBytes("swf/second-zlib.swf").left(40); }},
                      BrokenCase{"truncated_lzma", [] { return DataBytes("swf/second-lzma.swf").left(50); }},
                      BrokenCase{"header_only", [] { return DataBytes("swf/second.swf").left(12); }},
                      BrokenCase{"text", [] { return QByteArray("These are my notes, not a movie.\n"); }},
                      BrokenCase{"empty", [] { return QByteArray(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashTest, AMissingFileFails)
{
    EXPECT_THROW(flash.SetMovie("/no/such/folder/movie.swf"), KvError);
    EXPECT_FALSE(flash.Playing());
}

TEST_F(FlashTest, APlayerThatDoesNotAnswerFailsAfterTheTimeout)
{
    flash.show();
    flash.SetLoadTimeout(1);  // no load completes within a millisecond
    QSignalSpy failed(&flash, &TShockwaveFlash::Failed);
    flash.SetMovie(kvtest::DataPath("swf/second.swf"));
    ASSERT_TRUE(failed.wait(LoadWait));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("did not load in time"));
    EXPECT_FALSE(flash.Playing());
    QTest::qWait(300);
    EXPECT_FALSE(flash.IsLoaded()) << "a late report of the abandoned load was taken";
}

TEST(FlashRuntime, MissingPlayerFilesAreReported)
{
    QTemporaryDir empty;
    qputenv("KV_RUFFLE_DIR", empty.path().toUtf8());
    platform::FlashRuntime::Instance().DropIdlePages();
    {
        TShockwaveFlash flash;
        flash.show();
        QSignalSpy failed(&flash, &TShockwaveFlash::Failed);
        flash.SetMovie(kvtest::DataPath("swf/second.swf"));
        EXPECT_TRUE(failed.wait(LoadWait));
        EXPECT_FALSE(flash.Playing());
    }
    qunsetenv("KV_RUFFLE_DIR");
    platform::FlashRuntime::Instance().DropIdlePages();
}

TEST(FlashRuntime, APlayerThatDoesNotStartIsReported)
{
    // A player whose every load hangs: the page never gets ready.
    QTemporaryDir dir;
    QFile stub(dir.filePath("ruffle.js"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write(
        "window.RufflePlayer.newest = () => ({ createPlayer: () => {\n"
        "    const player = document.createElement('div');\n"
        "    player.ruffle = () => ({ load: () => new Promise(() => {}) });\n"
        "    return player;\n"
        "} });\n");
    stub.close();
    qputenv("KV_RUFFLE_DIR", dir.path().toUtf8());
    platform::FlashRuntime& runtime = platform::FlashRuntime::Instance();
    runtime.DropIdlePages();
    const int startTimeout = runtime.StartTimeout();
    runtime.SetStartTimeout(1000);
    {
        TShockwaveFlash flash;
        flash.show();
        QSignalSpy failed(&flash, &TShockwaveFlash::Failed);
        flash.SetMovie(kvtest::DataPath("swf/second.swf"));
        EXPECT_TRUE(failed.wait(LoadWait));
        EXPECT_TRUE(flash.LastError().contains("did not start in time")) << flash.LastError().toStdString();
        EXPECT_FALSE(flash.Playing());
    }
    runtime.SetStartTimeout(startTimeout);
    qunsetenv("KV_RUFFLE_DIR");
    runtime.DropIdlePages();
}

}  // namespace
