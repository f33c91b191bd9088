// The wallpaper change, the error picture and the wallpaper timer, with a fake desktop.
#include "AgentTestSupport.h"
#include "core/ioLib.h"
#include "core/wallpaperLib.h"
#include "platform/desktop/Desktop.h"
#include "platform/picture/PictureFiles.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using kvtest::AgentFixture;

namespace {

constexpr TDateTime kSecond = 1.0 / 86400;

QAction* Act(TfrmMain& w, const char* name)
{
    return w.findChild<QAction*>(QString::fromLatin1(name));
}

bool NearColor(QRgb got, QColor want, int tolerance = 40)
{
    return std::abs(qRed(got) - want.red()) <= tolerance && std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class WallpaperChange : public AgentFixture {
protected:
    // A fixed clock, moved by the test.
    void FixClock(TDateTime at)
    {
        clock_ = at;
        SetClockForTesting([this] { return clock_; });
    }
    // The wallpaper list a.bmp (red), b.bmp (green), c.bmp (blue), changed in order, with more
    // wallpaper options.
    void MakeRedGreenBlueInOrder(const QString& options = QString())
    {
        kvtest::WritePicture(Pics() + "/a.bmp", Qt::red);
        kvtest::WritePicture(Pics() + "/b.bmp", Qt::green);
        kvtest::WritePicture(Pics() + "/c.bmp", Qt::blue);
        MakeDb(kvtest::WallpaperListSql({Pics()}) + "UPDATE Wallpaper SET RandomType=0" + options + ";");
    }
    // The wallpaper list a.bmp (red), b.bmp (green), in order, changed by time every 10 seconds.
    void MakeRedGreenEveryTenSeconds()
    {
        kvtest::WritePicture(Pics() + "/a.bmp", Qt::red);
        kvtest::WritePicture(Pics() + "/b.bmp", Qt::green);
        MakeDb(kvtest::WallpaperListSql({Pics()}) +
               "UPDATE Wallpaper SET Activate=-1, IntervalType=0, IntervalHour=0, IntervalMinute=0, "
               "IntervalSecond=10, RandomType=0;");
    }
    // Waits until the change releases its busy flag.
    static void WaitUntilIdle(TfrmMain& w)
    {
        ASSERT_TRUE(kvtest::WaitFor([&] { return !w.WallpaperChanging; }, 5000));
    }

    TDateTime clock_ = 0;
};

TEST_F(WallpaperChange, NextWallpaperRecordsTheFileThenAppliesItInOrder)
{
    kvtest::WritePicture(Pics() + "/a.bmp", Qt::red);
    kvtest::WritePicture(Pics() + "/b.bmp", Qt::green);
    MakeDb(kvtest::WallpaperListSql({Pics()}) + "UPDATE Wallpaper SET RandomType=0;");
    FixClock(EncodeDateTime(2005, 6, 1, 10, 0, 0));
    TfrmMain w;
    ASSERT_TRUE(w.ModelLoaded());

    Act(w, "actNextWallpaper")->trigger();
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/a.bmp");
    EXPECT_DOUBLE_EQ(w.Wallpaper.PrevChange, clock_);
    TWallpaper stored = StoredWallpaper();
    EXPECT_EQ(stored.LastWallpaper, Pics() + "/a.bmp");
    EXPECT_DOUBLE_EQ(stored.PrevChange, clock_);
    EXPECT_EQ(desktop.calls.count("SetDeskWallpaper"), 1);
    const QImage shown = platform::ReadBmp(WallpaperBitmapPath());
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(NearColor(shown.pixel(shown.width() / 2, shown.height() / 2), Qt::red));

    // A second request while the first change holds the flag is dropped, not queued.
    EXPECT_TRUE(w.WallpaperChanging);
    Act(w, "actNextWallpaper")->trigger();
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/a.bmp");
    EXPECT_EQ(desktop.calls.count("SetDeskWallpaper"), 1);

    WaitUntilIdle(w);
    Act(w, "actNextWallpaper")->trigger();
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/b.bmp");
    EXPECT_EQ(StoredWallpaper().LastWallpaper, Pics() + "/b.bmp");
    EXPECT_EQ(desktop.calls.count("SetDeskWallpaper"), 2);
}

TEST_F(WallpaperChange, FailuresPutUpTheErrorPictureWithTheirText)
{
    kvtest::WritePicture(Pics() + "/gone.bmp", Qt::blue);
    {
        QFile bad(Pics() + "/bad.jpg");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("this is no picture");
    }
    struct Row {
        const char* what;
        QStringList entries;
        QString removeAfterLoad;
        QString message;
        bool recorded;  // LastWallpaper and PrevChange are stored and in memory those of this change
    } rows[] = {
        {"empty list", {}, {}, "There is no picture file in the specialized randomlist", false},
        {"file gone", {Pics() + "/gone.bmp"}, Pics() + "/gone.bmp", "Cannot find " + Pics() + "/gone.bmp", false},
        {"unreadable picture", {Pics() + "/bad.jpg"}, {}, Pics() + "/bad.jpg is not a valid Bmp/Jpeg/Gif image!", true},
    };
    const TDateTime before = EncodeDateTime(2005, 6, 1, 10, 0, 0);
    FixClock(before + 1);
    for (const Row& r : rows) {
        QFile::remove(DbFile());
        QFile::remove(TfrmMain::ErrorBitmapPath());
        MakeDb(kvtest::WallpaperListSql(r.entries) +
               QString("UPDATE Wallpaper SET LastWallpaper='before', PrevChange=%1;").arg(before, 0, 'f', 6));
        desktop.calls.clear();
        TfrmMain w;
        ASSERT_TRUE(w.ModelLoaded()) << r.what;
        if (!r.removeAfterLoad.isEmpty())
            ASSERT_TRUE(QFile::remove(r.removeAfterLoad));
        QSignalSpy shown(&w, &TfrmMain::errorWallpaperShown);

        Act(w, "actNextWallpaper")->trigger();
        ASSERT_EQ(shown.count(), 1) << r.what;
        EXPECT_EQ(shown[0][0].toString(), r.message) << r.what;
        EXPECT_TRUE(boxes.shown.isEmpty()) << r.what;
        const TWallpaper stored = StoredWallpaper();
        EXPECT_EQ(stored.LastWallpaper, r.recorded ? r.entries.first() : QString("before")) << r.what;
        EXPECT_EQ(w.Wallpaper.LastWallpaper, r.recorded ? r.entries.first() : QString("before")) << r.what;
        EXPECT_NEAR(stored.PrevChange, r.recorded ? clock_ : before, kSecond) << r.what;
        EXPECT_NEAR(w.Wallpaper.PrevChange, r.recorded ? clock_ : before, kSecond) << r.what;

        // Error.Bmp in the data folder, and the wallpaper bitmap is a copy of it on the desktop.
        EXPECT_EQ(TfrmMain::ErrorBitmapPath(), GetWindowsDir() + "/Error.Bmp");
        const QImage error = platform::ReadBmp(TfrmMain::ErrorBitmapPath());
        ASSERT_EQ(error.size(), QSize(480, 360)) << r.what;
        EXPECT_TRUE(NearColor(error.pixel(400, 300), QColor(255, 216, 58))) << r.what;  // the yellow field
        EXPECT_EQ(error.pixel(46, 21), qRgb(255, 255, 255)) << r.what;                  // the box behind "Error"
        EXPECT_EQ(error.pixel(46, 141), qRgb(255, 255, 255)) << r.what;                 // the restart line's box
        EXPECT_EQ(FileBytes(WallpaperBitmapPath()), FileBytes(TfrmMain::ErrorBitmapPath())) << r.what;
        EXPECT_EQ(desktop.calls.count("SetDeskWallpaper"), 1) << r.what;
        EXPECT_EQ(platform::Registry::ReadString(platform::DesktopKey, platform::WallpaperValue), WallpaperBitmapPath())
            << r.what;
        WaitUntilIdle(w);
    }
}

TEST_F(WallpaperChange, TheErrorPictureShowsItsMessage)
{
    MakeDb();
    TfrmMain w;
    w.ShowErrorWallpaper("short");
    const QImage a = platform::ReadBmp(TfrmMain::ErrorBitmapPath());
    w.ShowErrorWallpaper("a much longer message that reaches further to the right");
    const QImage b = platform::ReadBmp(TfrmMain::ErrorBitmapPath());
    ASSERT_EQ(a.size(), b.size());
    // Only the message line differs: its white box is wider for the longer text.
    EXPECT_NE(a.copy(0, 120, 480, 18), b.copy(0, 120, 480, 18));
    EXPECT_EQ(a.copy(0, 0, 480, 118), b.copy(0, 0, 480, 118));
    EXPECT_TRUE(NearColor(a.pixel(300, 125), QColor(255, 216, 58)));
    EXPECT_EQ(b.pixel(300, 121), qRgb(255, 255, 255));
}

TEST_F(WallpaperChange, TheErrorPictureReachesTheDesktopWhenItsCopyCannotBeMade)
{
    // A full disk (here a folder where the wallpaper bitmap goes) keeps the copy from being made:
    // the desktop is still given the error picture rather than a file that is not there.
    MakeDb();
    TfrmMain w;
    ASSERT_TRUE(QDir().mkpath(WallpaperBitmapPath() + "/in-the-way"));
    desktop.calls.clear();
    w.ShowErrorWallpaper("disk full");
    EXPECT_EQ(desktop.calls.count("SetDeskWallpaper"), 1);
    EXPECT_EQ(desktop.handed.size(), QSize(480, 360));
    EXPECT_EQ(desktop.handed.convertToFormat(QImage::Format_RGB32),
              platform::ReadBmp(TfrmMain::ErrorBitmapPath()).convertToFormat(QImage::Format_RGB32));
    QDir(WallpaperBitmapPath()).removeRecursively();
}

TEST_F(WallpaperChange, AnActiveWallpaperChangesAtStartAndEveryStartOnceMore)
{
    kvtest::WritePicture(Pics() + "/a.bmp", Qt::red);
    kvtest::WritePicture(Pics() + "/b.bmp", Qt::green);
    MakeDb(kvtest::WallpaperListSql({Pics()}) + "UPDATE Wallpaper SET Activate=-1, IntervalType=1, RandomType=0;");
    TfrmMain w;
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/a.bmp");
    EXPECT_TRUE(w.TimerPaper.isActive());
    EXPECT_TRUE(Act(w, "actActivate")->isChecked());
    w.TimerPaper.stop();  // the test runs the ticks itself
    WaitUntilIdle(w);
    // The first tick of "every start" changes once more and leaves the timer off.
    w.TimerPaperTimer();
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/b.bmp");
    EXPECT_FALSE(w.TimerPaper.isActive());
}

// The window's own timer, left alone: the start change and the timer's changes after it.
TEST_F(WallpaperChange, EveryStartTheTimerChangesOnceAfterTheStartChangeUnlessItsTickMeetsTheChange)
{
    struct Case {
        const char* name;
        int firstApplyMs;  // how long the desktop takes to show the first picture
        const char* last;
        int applies;
    };
    // The first tick falls due a second after the start. When that is in the second that follows
    // the start change, it comes after it and changes once more; when the change itself still
    // runs then, it meets the busy flag and changes nothing.
    for (const Case& c : {Case{"quick desktop", 0, "/b.bmp", 2}, Case{"slow desktop", 1500, "/a.bmp", 1}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(DbFile());  // each case starts with no last wallpaper
        MakeRedGreenBlueInOrder(", Activate=-1, IntervalType=1");
        int applies = 0;
        desktop.onSetDeskWallpaper = [&] {
            if (applies++ == 0)
                QThread::msleep(c.firstApplyMs);
        };
        TfrmMain w;
        EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/a.bmp");
        EXPECT_TRUE(kvtest::WaitFor([&] { return w.Wallpaper.LastWallpaper == Pics() + c.last; }, 15000));
        // Then the timer stays off: no further change within what would be a few ticks.
        QTest::qWait(4000);
        EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + c.last);
        EXPECT_EQ(applies, c.applies);
        EXPECT_FALSE(w.TimerPaper.isActive());
        desktop.onSetDeskWallpaper = {};
    }
}

TEST_F(WallpaperChange, ChangesByTheTimerAreThreeSecondsApartEvenWithAOneSecondInterval)
{
    MakeRedGreenBlueInOrder(", Activate=-1, IntervalType=0, IntervalHour=0, IntervalMinute=0, IntervalSecond=1");
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> appliedAt;
    desktop.onSetDeskWallpaper = [&] { appliedAt << clock.elapsed(); };
    TfrmMain w;
    // The start change, then three by the timer.
    ASSERT_TRUE(kvtest::WaitFor([&] { return appliedAt.size() >= 4; }, 30000));
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/a.bmp");  // a (start), b, c, a: no error pictures
    EXPECT_TRUE(boxes.shown.isEmpty());
    // Each timer change waits for the change before it (its second) and for the tick's own second,
    // then for the timer's interval.
    for (int i = 2; i < appliedAt.size(); ++i)
        EXPECT_GE(appliedAt[i] - appliedAt[i - 1], 2900) << "between changes " << i - 1 << " and " << i;
}

TEST_F(WallpaperChange, ByTimeTheTimerChangesOnMultiplesAndAZeroIntervalStopsIt)
{
    MakeRedGreenEveryTenSeconds();
    const TDateTime start = EncodeDateTime(2005, 6, 1, 10, 0, 0);
    FixClock(start);
    TfrmMain w;
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/a.bmp");
    w.TimerPaper.stop();  // the test runs the ticks itself
    WaitUntilIdle(w);

    clock_ = start + 7 * kSecond;
    w.TimerPaperTimer();
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/a.bmp");
    EXPECT_TRUE(w.TimerPaper.isActive());

    clock_ = start + 10 * kSecond;
    w.TimerPaperTimer();
    EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/b.bmp");
    EXPECT_FALSE(w.TimerPaper.isActive());  // off during the pause after a change...
    EXPECT_TRUE(kvtest::WaitFor([&] { return w.TimerPaper.isActive(); }, 5000));  // ...then on again

    w.Wallpaper.IntervalSecond = 0;
    w.TimerPaperTimer();
    EXPECT_FALSE(w.TimerPaper.isActive());
}

TEST_F(WallpaperChange, SwitchedOffJustAfterAChangeTheTimerStaysOff)
{
    // The timer comes back a second after a change; switched off within that second (the tray
    // item, the options, a Reload with the option off), it stays off.
    MakeRedGreenEveryTenSeconds();
    const TDateTime start = EncodeDateTime(2005, 6, 1, 10, 0, 0);
    FixClock(start);
    for (const int way : {0, 1}) {
        SCOPED_TRACE(way == 0 ? "tray item" : "reload with the option off");
        TfrmMain w;
        w.TimerPaper.stop();
        WaitUntilIdle(w);
        clock_ = start + 10 * kSecond;
        w.TimerPaperTimer();
        ASSERT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/b.bmp");
        ASSERT_FALSE(w.TimerPaper.isActive());  // its pause after the change
        if (way == 0) {
            Act(w, "actActivate")->trigger();
            ASSERT_FALSE(Act(w, "actActivate")->isChecked());
        } else {
            w.Wallpaper.Activate = false;
            Act(w, "actReload")->trigger();
        }
        QTest::qWait(2500);  // past the change's second and the tick's own
        EXPECT_FALSE(w.TimerPaper.isActive());
        clock_ = start;  // the next window starts as this one did
    }
}

TEST_F(WallpaperChange, AfterAnErrorPictureTheTimerWaitsForTheNextInterval)
{
    // Every day, last change two days ago, nothing to show.
    const TDateTime start = EncodeDateTime(2005, 6, 10, 9, 0, 0);
    MakeDb(
        kvtest::WallpaperListSql({}) +
        QStringLiteral("UPDATE Wallpaper SET Activate=-1, IntervalType=2, PrevChange=%1;").arg(start - 2, 0, 'f', 8));
    FixClock(start);
    TfrmMain w;
    QSignalSpy shown(&w, &TfrmMain::errorWallpaperShown);
    ASSERT_EQ(w.ErrorWallpaperTime, start);  // the change at start put up the error picture
    WaitUntilIdle(w);

    for (int i = 1; i <= 3; ++i) {
        clock_ = start + i * 60 * kSecond;
        w.TimerPaperTimer();
    }
    EXPECT_EQ(shown.count(), 0);
    EXPECT_TRUE(w.TimerPaper.isActive());

    clock_ = start + 1;  // the next day
    w.TimerPaperTimer();
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(WallpaperChange, AReloadAfterTheErrorPictureLetsTheNextTickChange)
{
    // The picture folder was empty at start (a share not mounted yet); the user puts it right and
    // saves the lists, which reloads them: the next tick changes, whatever the interval type.
    for (const int type : {piEveryDay, piEveryWeek, piEveryMonth}) {
        QDir(Pics()).removeRecursively();
        QDir().mkpath(Pics());
        QFile::remove(DbFile());
        const TDateTime start = EncodeDateTime(2005, 6, 10, 9, 0, 0);
        MakeDb(kvtest::WallpaperListSql({Pics()}) +
               QStringLiteral("UPDATE Wallpaper SET Activate=-1, IntervalType=%1, PrevChange=%2;")
                   .arg(type)
                   .arg(start - 40, 0, 'f', 8));
        FixClock(start);
        TfrmMain w;
        ASSERT_EQ(w.ErrorWallpaperTime, start) << type;
        WaitUntilIdle(w);

        kvtest::WritePicture(Pics() + "/a.bmp", Qt::red);
        Act(w, "actReload")->trigger();
        clock_ = start + 60 * kSecond;
        w.TimerPaperTimer();
        EXPECT_EQ(w.Wallpaper.LastWallpaper, Pics() + "/a.bmp") << type;
        WaitUntilIdle(w);
    }
}

TEST_F(WallpaperChange, ReloadRebuildsTheListAndActivateOnlySwitchesTheTimer)
{
    kvtest::WritePicture(Pics() + "/a.bmp", Qt::red);
    MakeDb(kvtest::WallpaperListSql({Pics()}) + "UPDATE Wallpaper SET Activate=-1, IntervalMinute=30;");
    TfrmMain w;
    ASSERT_TRUE(w.TimerPaper.isActive());
    EXPECT_EQ(w.WallpaperPicker->Items().Count(), 1);

    Act(w, "actActivate")->trigger();
    EXPECT_FALSE(w.TimerPaper.isActive());
    EXPECT_FALSE(Act(w, "actActivate")->isChecked());
    EXPECT_TRUE(w.Wallpaper.Activate);
    EXPECT_TRUE(StoredWallpaper().Activate);

    kvtest::WritePicture(Pics() + "/b.bmp", Qt::green);
    Act(w, "actReload")->trigger();
    EXPECT_EQ(w.WallpaperPicker->Items().Count(), 2);
    EXPECT_TRUE(w.TimerPaper.isActive());
    EXPECT_TRUE(Act(w, "actActivate")->isChecked());

    w.Wallpaper.Activate = false;
    Act(w, "actReload")->trigger();
    EXPECT_FALSE(w.TimerPaper.isActive());
    EXPECT_FALSE(Act(w, "actActivate")->isChecked());
    Act(w, "actActivate")->trigger();
    EXPECT_TRUE(w.TimerPaper.isActive());
    EXPECT_FALSE(w.Wallpaper.Activate);
}

TEST_F(WallpaperChange, AFailureTheChangeCannotHandleIsShownAndReleasesTheFlag)
{
    kvtest::WritePicture(Pics() + "/a.bmp", Qt::red);
    MakeDb(kvtest::WallpaperListSql({Pics()}) + "UPDATE Wallpaper SET Activate=-1, IntervalType=0, IntervalMinute=30;");
    const TDateTime start = EncodeDateTime(2005, 6, 1, 10, 0, 0);
    FixClock(start);
    TfrmMain w;
    clock_ = start + 10 * kSecond;  // no tick changes meanwhile
    WaitUntilIdle(w);
    ASSERT_TRUE(w.TimerPaper.isActive());
    const QString before = w.Wallpaper.LastWallpaper;
    ASSERT_TRUE(QFile::remove(DbFile()));  // the change cannot be recorded

    Act(w, "actNextWallpaper")->trigger();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "Cannot find the file \r\n" + DbFile());
    EXPECT_FALSE(w.WallpaperChanging);
    EXPECT_EQ(w.Wallpaper.LastWallpaper, before);

    // In a tick, the timer then stays off until it is switched on again.
    clock_ = start + 1800 * kSecond;
    emit w.TimerPaper.timeout({});
    EXPECT_EQ(boxes.shown.size(), 2);
    EXPECT_FALSE(w.WallpaperChanging);
    EXPECT_FALSE(w.TimerPaper.isActive());
}

TEST_F(WallpaperChange, AMissingFileDoesNotStopTheRotation)
{
    MakeRedGreenBlueInOrder();
    TfrmMain w;
    ASSERT_TRUE(w.ModelLoaded());
    ASSERT_TRUE(QFile::remove(Pics() + "/b.bmp"));  // gone after the list was read
    QSignalSpy errors(&w, &TfrmMain::errorWallpaperShown);
    QStringList last;
    for (int i = 0; i < 4; ++i) {
        Act(w, "actNextWallpaper")->trigger();
        last << w.Wallpaper.LastWallpaper.mid(Pics().size() + 1);
        WaitUntilIdle(w);
    }
    // The error picture for b, and the last wallpaper stays a meanwhile; b is not tried again.
    EXPECT_EQ(last, QStringList({"a.bmp", "a.bmp", "c.bmp", "a.bmp"}));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), "Cannot find " + Pics() + "/b.bmp");
    EXPECT_EQ(StoredWallpaper().LastWallpaper, Pics() + "/a.bmp");
}

TEST_F(WallpaperChange, AfterAMissingFileAReloadOrARestartGoesOnAfterIt)
{
    // The stored wallpaper stays the last one shown; the rebuilt list no longer holds the
    // missing file, so the next change shows the picture after the gap.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "Reload");
        QDir(Pics()).removeRecursively();
        QDir().mkpath(Pics());
        QFile::remove(DbFile());
        MakeRedGreenBlueInOrder();
        auto w = std::make_unique<TfrmMain>();
        ASSERT_TRUE(w->ModelLoaded());
        Act(*w, "actNextWallpaper")->trigger();
        ASSERT_EQ(w->Wallpaper.LastWallpaper, Pics() + "/a.bmp");
        WaitUntilIdle(*w);
        ASSERT_TRUE(QFile::remove(Pics() + "/b.bmp"));
        QSignalSpy errors(w.get(), &TfrmMain::errorWallpaperShown);
        Act(*w, "actNextWallpaper")->trigger();
        EXPECT_EQ(errors.count(), 1);
        WaitUntilIdle(*w);
        EXPECT_EQ(StoredWallpaper().LastWallpaper, Pics() + "/a.bmp");

        if (restart) {
            w.reset();
            w = std::make_unique<TfrmMain>();
            ASSERT_TRUE(w->ModelLoaded());
        } else {
            Act(*w, "actReload")->trigger();
        }
        QSignalSpy later(w.get(), &TfrmMain::errorWallpaperShown);
        Act(*w, "actNextWallpaper")->trigger();
        EXPECT_EQ(later.count(), 0);
        EXPECT_EQ(w->Wallpaper.LastWallpaper, Pics() + "/c.bmp");
        EXPECT_EQ(StoredWallpaper().LastWallpaper, Pics() + "/c.bmp");
        const QImage shown = platform::ReadBmp(WallpaperBitmapPath());
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(NearColor(shown.pixel(shown.width() / 2, shown.height() / 2), Qt::blue));
        WaitUntilIdle(*w);
    }
}
