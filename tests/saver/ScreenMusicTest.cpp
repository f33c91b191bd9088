/*
 * Tests the show window's background music. The schedule record's playmusic, playtype and loop
 * fields decide whether a one-second music timer runs, and each TimerMusicTimer tick starts a file
 * only after the fake player reports that the one before has ended. ShowWithMusic builds one list
 * and one daily schedule and opens the show. Play drives the ticks and ends each file as soon as
 * it plays. Tests that open a second show first delete and rebuild the database file, so only the
 * new schedule exists.
 */
#include "saver/SaverFixture.h"

#include <QSet>

using kvtest::SaverTest;

class ScreenMusic : public SaverTest {
protected:
    // A running show (no list chosen, so nothing else happens) with the given music settings.
    std::unique_ptr<TfrmScreen> ShowWithMusic(const QStringList& music, uint8_t playtype, bool loop, bool play = true)
    {
        SetMusic(music);
        AddList("A", 3, {File("a.jpg")});
        TScheduleRecord r = Daily("Every day", {4242});
        r.playmusic = play;
        r.playtype = playtype;
        r.loop = loop;
        AddSchedule(r);
        auto frm = Show();
        EXPECT_EQ(frm->StartCode, TfrmScreen::scShow);
        return frm;
    }

    // Runs music ticks, ending each file as it starts, until n files were started or the music
    // stopped; the files started.
    QStringList Play(TfrmScreen& frm, int n)
    {
        // Each file takes about two ticks here: one starts it, and the next sees that it ended. 4
        // * n leaves room for that. The loop also stops once the timer is disabled, so with 3
        // files, no loop and n = 10, it ends after the third file.
        for (int tick = 0; tick < 4 * n && players.started.size() < n && frm.TimerMusic->Enabled(); ++tick) {
            frm.TimerMusicTimer();
            // Only a playing file is ended, so a tick that has just seen an end does not end a
            // file a second time.
            if (players.current && players.current->GetState() == platform::IMediaPlayer::State::Playing)
                players.current->Finish();
        }
        return players.started;
    }
};

TEST_F(ScreenMusic, StartsOnlyWhenAskedAndThereIsMusic)
{
    {
        auto frm = ShowWithMusic({"/m/a.mp3"}, 1, false, false);
        EXPECT_FALSE(frm->TimerMusic->Enabled());
        EXPECT_EQ(players.created, 0);
    }
    // A fresh database, so the next show does not also pick up the first block's schedule.
    QFile::remove(dbFile);
    kvtest::MakeDatabase(dbFile);
    {
        auto frm = ShowWithMusic({}, 1, false);
        EXPECT_FALSE(frm->TimerMusic->Enabled());
        EXPECT_EQ(players.created, 0);
    }
    QFile::remove(dbFile);
    kvtest::MakeDatabase(dbFile);
    {
        auto frm = ShowWithMusic({"/m/a.mp3"}, 1, false);
        EXPECT_TRUE(frm->TimerMusic->Enabled());
        EXPECT_EQ(frm->TimerMusic->Interval(), 1000);
        EXPECT_EQ(players.created, 1);
        EXPECT_TRUE(players.started.isEmpty()) << "the first file starts at the first tick";
        EXPECT_TRUE(frm->Played.isEmpty());
    }
    EXPECT_EQ(players.destroyed, 1) << "the player goes with the window";
}

TEST_F(ScreenMusic, InOrderOnceOrOverAndOver)
{
    const QStringList music = {"/m/1.mp3", "/m/2.wav", "/m/3.mid"};
    {
        auto frm = ShowWithMusic(music, 1, false);
        EXPECT_EQ(Play(*frm, 10), music);
        EXPECT_FALSE(frm->TimerMusic->Enabled());
    }
    // started accumulates across shows, and Play returns the whole list, so it is emptied before
    // the next comparison.
    players.started.clear();
    QFile::remove(dbFile);
    kvtest::MakeDatabase(dbFile);
    {
        auto frm = ShowWithMusic(music, 1, true);
        // With loop on, seven starts wrap around twice: 3 + 3 + 1 files, the seventh being the
        // first again.
        EXPECT_EQ(Play(*frm, 7), music + music + QStringList{music[0]});
        EXPECT_TRUE(frm->TimerMusic->Enabled());
    }
}

TEST_F(ScreenMusic, EachFileStartsAfterTheOneBeforeEnded)
{
    auto frm = ShowWithMusic({"/m/1.mp3", "/m/2.mp3"}, 1, false);
    frm->TimerMusicTimer();
    // The player is closed before each open, and the file plays in the same tick it is opened.
    EXPECT_EQ(players.calls, (QStringList{"Close", "Open /m/1.mp3", "Play /m/1.mp3"}));
    EXPECT_TRUE(frm->MusicPlaying);
    frm->TimerMusicTimer();
    frm->TimerMusicTimer();
    EXPECT_EQ(players.started, QStringList{"/m/1.mp3"}) << "still playing";
    players.current->Finish();
    frm->TimerMusicTimer();
    EXPECT_FALSE(frm->MusicPlaying);
    frm->TimerMusicTimer();
    EXPECT_EQ(players.started, (QStringList{"/m/1.mp3", "/m/2.mp3"}));
}

TEST_F(ScreenMusic, AtRandomEveryFileOncePerPass)
{
    const QStringList music = {"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3"};
    {
        auto frm = ShowWithMusic(music, 0, false);
        const QStringList played = Play(*frm, 20);
        // Equal sets and a size of 4 together mean each of the four files played exactly once.
        EXPECT_EQ(QSet<QString>(played.begin(), played.end()), QSet<QString>(music.begin(), music.end()));
        EXPECT_EQ(played.size(), 4);
        EXPECT_FALSE(frm->TimerMusic->Enabled());
    }
    players.started.clear();
    QFile::remove(dbFile);
    kvtest::MakeDatabase(dbFile);
    {
        auto frm = ShowWithMusic(music, 0, true);
        const QStringList played = Play(*frm, 12);
        ASSERT_EQ(played.size(), 12);
        // Each run of four consecutive starts is one pass, and no file may repeat within it.
        for (int pass = 0; pass < 3; ++pass) {
            const QStringList p = played.mid(pass * 4, 4);
            EXPECT_EQ(QSet<QString>(p.begin(), p.end()).size(), 4) << "pass " << pass;
        }
    }
}

TEST_F(ScreenMusic, AtRandomANameListedTwiceEndsThePass)
{
    {
        // A name listed twice plays once; one that differs only in case is another file.
        auto frm = ShowWithMusic({"/m/a.mp3", "/m/A.MP3", "/m/a.mp3", "/m/b.mp3"}, 0, false);
        QStringList played = Play(*frm, 10);
        // The order is random, so the list is sorted before comparing. The upper-case name stays a
        // separate entry.
        played.sort();
        EXPECT_EQ(played, QStringList({"/m/A.MP3", "/m/a.mp3", "/m/b.mp3"}));
        EXPECT_FALSE(frm->TimerMusic->Enabled());
    }
    players.started.clear();
    QFile::remove(dbFile);
    kvtest::MakeDatabase(dbFile);
    {
        auto frm = ShowWithMusic({"/m/a.mp3", "/m/a.mp3"}, 0, true);
        // The duplicate name collapses to one file per pass, so with looping every pass starts it
        // again.
        EXPECT_EQ(Play(*frm, 3).size(), 3) << "every pass plays the one file";
    }
}

TEST_F(ScreenMusic, AFileThatCannotBeOpenedEndsTheMusicSilently)
{
    players.unopenable << "/m/2.mp3";
    auto frm = ShowWithMusic({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"}, 1, true);
    // The second file fails to open, so the music stops after the first even though loop is on.
    EXPECT_EQ(Play(*frm, 10), QStringList{"/m/1.mp3"});
    EXPECT_FALSE(frm->TimerMusic->Enabled());
    EXPECT_FALSE(players.calls.contains("Open /m/3.mp3"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ScreenMusic, AFileThatFailsWhilePlayingEndsTheMusic)
{
    auto frm = ShowWithMusic({"/m/1.mp3", "/m/2.mp3"}, 1, true);
    frm->TimerMusicTimer();
    players.current->Fail();
    frm->TimerMusicTimer();
    EXPECT_FALSE(frm->TimerMusic->Enabled());
    EXPECT_EQ(players.started, QStringList{"/m/1.mp3"});
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ScreenMusic, AnUnknownPlayTypePlaysNothing)
{
    // Only 0 (random) and 1 (in order) are exercised as play types; 7 leaves the first tick with
    // nothing to start.
    auto frm = ShowWithMusic({"/m/1.mp3"}, 7, true);
    frm->TimerMusicTimer();
    EXPECT_TRUE(players.started.isEmpty());
    EXPECT_FALSE(frm->TimerMusic->Enabled());
}

TEST_F(ScreenMusic, ClosingTheShowStopsTheMusicTimer)
{
    auto frm = ShowWithMusic({"/m/1.mp3"}, 1, true);
    frm->TimerMusicTimer();
    frm->close();
    EXPECT_FALSE(frm->TimerMusic->Enabled());
    // Resetting the pointer destroys the window, which takes its one player with it.
    frm = nullptr;
    EXPECT_EQ(players.destroyed, 1);
}
