// Flash movie previews: the calls made on the control, and a preview in the real control.
#include "platform/KvError.h"
#include "platform/flash/ShockwaveFlash.h"
#include "core/tovraLib.h"
#include "support/FakeShockwaveFlash.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

namespace {

using kvtest::WaitFor;

// Used only with the fake control, whose expected call logs quote the path back.
const QString Movie = "/films/Stars.swf";

TEST(FlashPreview, PlayLoadsTheMovieWithoutLoopAndPlaysIt)
{
    kvtest::FakeShockwaveFlash flash;
    FlashPreview(Movie, &flash, true);
    // The QStringList comparison checks order too, so loop off, then the movie, then play must
    // come in exactly this sequence.
    EXPECT_EQ(flash.calls, QStringList({"Loop=false", "Movie=" + Movie, "Play"}));
}

TEST(FlashPreview, WithoutPlayAPlayingMovieIsStopped)
{
    kvtest::FakeShockwaveFlash flash;
    // The fake then answers true when asked Playing, which is what leads to the Stop call.
    flash.playing = true;
    FlashPreview(Movie, &flash, false);
    // Without play, no Movie= entry is expected: the preview asks Playing, stops if needed, and
    // ends with TStopPlay naming the movie.
    EXPECT_EQ(flash.calls, QStringList({"Loop=false", "Playing", "Stop", "TStopPlay=" + Movie}));
    EXPECT_FALSE(flash.playing);
}

TEST(FlashPreview, WithoutPlayAStoppedMovieIsNotStoppedAgain)
{
    kvtest::FakeShockwaveFlash flash;
    FlashPreview(Movie, &flash, false);
    // Same log as above but without Stop, since the fake answers that nothing plays.
    EXPECT_EQ(flash.calls, QStringList({"Loop=false", "Playing", "TStopPlay=" + Movie}));
}

TEST(FlashPreview, PlaysOnceInTheControlAndStops)
{
    TShockwaveFlash flash;
    flash.resize(320, 240);
    flash.show();
    const QString file = kvtest::DataPath("swf/second-zlib.swf");
    FlashPreview(file, &flash, true);
    EXPECT_EQ(flash.Movie(), file);
    EXPECT_TRUE(flash.Playing());
    // Waits up to 20 seconds for the movie to load and reach frame 2, which shows playback really
    // advanced; on failure the control's last error is printed.
    ASSERT_TRUE(WaitFor([&] { return flash.IsLoaded() && flash.CurrentFrame() >= 2; }, 20000))
        << flash.LastError().toStdString();
    FlashPreview(file, &flash, false);
    EXPECT_FALSE(flash.Playing());
    // Played again, it runs to its last frame and stops there.
    FlashPreview(file, &flash, true);
    ASSERT_TRUE(WaitFor([&] { return flash.IsLoaded() && !flash.Playing(); }, 20000));
    // Because Loop was set false, the movie halts on frame 11, its last, instead of starting over.
    EXPECT_EQ(flash.CurrentFrame(), 11);
}

TEST(FlashPreview, ABrokenMovieRaisesToTheCaller)
{
    TShockwaveFlash flash;
    // A Python script is not a movie: the preview must throw KvError and leave the control not
    // playing.
    EXPECT_THROW(FlashPreview(kvtest::DataPath("swf/make_swf.py"), &flash, true), KvError);
    EXPECT_FALSE(flash.Playing());
}

}  // namespace
