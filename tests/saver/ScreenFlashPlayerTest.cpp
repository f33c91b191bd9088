// The Flash show with the real Flash control, playing generated movies (tests/data/swf).
#include "platform/flash/ShockwaveFlash.h"
#include "saver/SaverFixture.h"
#include "support/WaitUntil.h"

#include <QPointer>
#include <QTest>
#include <QWindow>

using kvtest::SaverTest;

namespace {

// Used as the WaitUntil limit, in milliseconds, for each wait on a real movie's load or switch.
constexpr int LoadWait = 40000;  // the first movie of a test program starts the web engine

}  // namespace

class ScreenFlashPlayer : public SaverTest {
protected:
    // Copies a generated movie from the test data into the installation's files folder and returns
    // its path there; the copy, and so the test, fails if a file of that name is already there.
    QString Movie(const QString& fixture)
    {
        const QString path = installDir + "/files/" + fixture;
        EXPECT_TRUE(QFile::copy(kvtest::DataPath("swf/" + fixture), path));
        return path;
    }
    // Stores a list of type 2 holding the files and a daily schedule over it at the given size,
    // shows the saver, and returns once the first movie has been read.
    std::unique_ptr<TfrmScreen> ShowFlash(const QStringList& files, uint8_t size)
    {
        const uint16_t list = AddList("Movies", 2, files);
        TScheduleRecord r = Daily("Every day", {list});
        r.Flash.flashrt = 2;  // in order
        r.Flash.flashsize = size;
        r.Flash.switch_ = 0;  // the next when the last one has finished
        AddSchedule(r);
        auto frm = Show();
        EXPECT_EQ(frm->FormType, 2);
        EXPECT_TRUE(kvtest::WaitUntil([&] { return !frm->ReadingMovie(); })) << "the first movie was not read";
        return frm;
    }
    // Null when the show holds no control or one of another type.
    static TShockwaveFlash* Control(TfrmScreen& frm) { return dynamic_cast<TShockwaveFlash*>(frm.Flash.get()); }
};

TEST_F(ScreenFlashPlayer, TheNextMovieComesWhenTheFirstHasFinished)
{
    // second.swf: 12 frames in one second; stops.swf: 20 frames.
    const QString first = Movie("second.swf");
    const QString next = Movie("stops.swf");
    auto frm = ShowFlash({first, next}, 1);  // full screen
    // QPointer turns null if the control is destroyed, so the checks below never touch a freed
    // control.
    QPointer<TShockwaveFlash> control = Control(*frm);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), frm->Panel);
    int lastFrame = -1;
    bool lastPlaying = true;
    // Each state change records the frame and the playing state, so after the switch these hold
    // the first movie's last state.
    QObject::connect(control, &TShockwaveFlash::StateChanged, control, [&] {
        lastFrame = control->CurrentFrame();
        lastPlaying = control->Playing();
    });
    ASSERT_TRUE(kvtest::WaitUntil([&] { return frm->CurrentFile == next; }, LoadWait))
        << control->LastError().toStdString() << " at frame " << lastFrame;
    // Frames count from zero: second.swf's 12 frames end at frame 11.
    EXPECT_EQ(lastFrame, 11) << "the first movie played to its end";
    EXPECT_FALSE(lastPlaying);
    TShockwaveFlash* second = Control(*frm);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, control.data()) << "the same control (and web view) plays the next movie";
    EXPECT_FALSE(second->Loop());
    // Full screen (size 1) gives scale mode 0.
    EXPECT_EQ(second->ScaleMode(), 0);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return second->IsLoaded(); }, LoadWait)) << second->LastError().toStdString();
    EXPECT_EQ(second->geometry(), frm->Panel->rect()) << "the control fills the panel";
    EXPECT_EQ(frm->Panel->geometry(), frm->rect());
    // No message box was shown.
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ScreenFlashPlayer, AMovieTheControlCannotPlayIsReportedOnceAndPassedOver)
{
    const QString notes = installDir + "/files/notes.swf";
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Plain text, so the control cannot play it.
        f.write("These are my notes, not a movie.\n");
    }
    const QString movie = Movie("second.swf");
    auto frm = ShowFlash({notes, movie}, 0);  // own size
    // On a busy machine the first tick's search may end before it reaches the movie: a later tick
    // goes on with it.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return frm->CurrentFile == movie; })) << frm->CurrentFile.toStdString();
    ASSERT_NE(Control(*frm), nullptr);
    EXPECT_EQ(Control(*frm)->Movie(), movie);
    // second.swf is 200 by 100, so at its own size the panel is exactly that.
    EXPECT_EQ(frm->Panel->size(), QSize(200, 100)) << "at the movie's own size";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !boxes.shown.isEmpty(); }));
    // The report names the file that could not be played.
    EXPECT_TRUE(boxes.shown[0].text.contains(notes)) << boxes.shown[0].text.toStdString();
}

TEST_F(ScreenFlashPlayer, InputOverTheMovieEndsTheShow)
{
    struct Case {
        const char* what;
        std::function<void(QWindow*, QPoint)> input;
    };
    const QList<Case> cases = {
        {"a key", [](QWindow* w, QPoint) { QTest::keyClick(w, Qt::Key_Space); }},
        {"a click", [](QWindow* w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, {}, at); }},
        {"the 6th move",
         [](QWindow* w, QPoint at) {
             // Five moves must not yet end the show; the sixth, back to the middle, must.
             for (int i = 1; i <= 5; ++i) QTest::mouseMove(w, at + QPoint(i, i));
             EXPECT_TRUE(w->isVisible()) << "closed before the 6th move";
             QTest::mouseMove(w, at);
         }},
    };
    const QString movie = Movie("second.swf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, so every case starts from the same budget.
        MouseMoveBudget = 5;
        // A fresh database per case, so the lists and schedules of earlier cases are not added to.
        QFile::remove(dbFile);
        kvtest::MakeDatabase(dbFile);
        auto frm = ShowFlash({movie}, 0);
        TShockwaveFlash* control = Control(*frm);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return control->IsLoaded(); }, LoadWait))
            << control->LastError().toStdString();
        const QPoint middle = frm->Panel->geometry().center();
        // The widget under the panel's middle belongs to the show's own window, so input sent to
        // that window lands on the movie.
        ASSERT_EQ(frm->childAt(middle)->window(), frm.get());
        EXPECT_NE(frm->childAt(middle), frm->Panel) << "the movie covers the panel";
        c.input(frm->windowHandle(), middle);
        EXPECT_TRUE(frm->isHidden());
    }
}
