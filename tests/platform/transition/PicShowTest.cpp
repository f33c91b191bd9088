/*
 * These tests drive the TPicShow control through its transition lifecycle. Execute fires OnStart
 * at once and turns Busy on; frames then advance Progress by Step every Delay milliseconds until
 * the placed picture is shown and OnComplete fires. Each run uses either the event loop or a
 * worker thread. Most tests build a Fixture and compare the final Frame, and the widget's own
 * grab, against PlacePicture applied to the same picture at device size. The static PictureRect
 * and PlacePicture are also tested directly for their placement, fitting and scaling rules.
 */
#include "platform/transition/PicShow.h"

#include "platform/KvError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The colour differs from all four quadrant colours, so background pixels can be told from picture
// pixels.
const QColor kBackground(10, 20, 30);

// Frames are in device pixels.
QSize DeviceSize(const QWidget& w)
{
    // Widget size times the device pixel ratio, rounded: 160x90 at ratio 1.5 gives 240x135.
    return (QSizeF(w.size()) * w.devicePixelRatioF()).toSize();
}

QImage Background(const QWidget& w)
{
    QImage img(DeviceSize(w), QImage::Format_RGB32);
    img.fill(kBackground);
    return img;
}

QImage Grab(QWidget& w)
{
    // Converted to RGB32 so the grab compares equal to the RGB32 images built here.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Four quadrants of different colours, so placement and scaling show.
QImage Quadrants(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    // With the fixture's 80x60 picture each quadrant is 40x30: red top left, green top right, blue
    // bottom left, yellow bottom right.
    const int hw = size.width() / 2, hh = size.height() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(
                x, y,
                y < hh ? (x < hw ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) : (x < hw ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return img;
}

// Runs the event loop until done returns true or ms milliseconds pass, 10 s by default, and
// returns whether done was met.
bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

// A control with a picture and event recorders.
struct Fixture {
    // Step is the progress increment, so 10 gives ten steps to 100. A delay of 0 runs them back to
    // back, and centre with stretch fits the 80x60 picture into the control.
    explicit Fixture(QSize size = QSize(160, 90))
    {
        show.resize(size);
        show.SetBackgroundColor(kBackground);
        show.SetPicture(Quadrants(QSize(80, 60)));
        show.SetCenter(true);
        show.SetStretch(true);
        show.SetDelay(0);
        show.SetStep(10);
        // OnStart must see the control already busy, and OnComplete must see it idle again.
        show.OnStart = [this](TPicShow* sender) {
            EXPECT_EQ(sender, &show);
            EXPECT_TRUE(show.Busy());
            events.push_back("start");
        };
        show.OnComplete = [this](TPicShow*) {
            EXPECT_FALSE(show.Busy());
            events.push_back("complete");
        };
    }
    // The frame a finished transition must leave: the picture placed at the control's device size
    // with its current centre, stretch and fine settings.
    QImage Placed() const
    {
        return TPicShow::PlacePicture(show.Picture(), DeviceSize(show), kBackground, show.Center(), show.Stretch(),
                                      show.StretchFine());
    }
    int Completes() const { return int(std::count(events.begin(), events.end(), "complete")); }

    TPicShow show;
    std::vector<std::string> events;
};

}  // namespace

// The parameter is the Threaded setting, so each test runs once in each mode.
class PicShowModes : public ::testing::TestWithParam<bool> {};

TEST_P(PicShowModes, StartsOnceEndsOnceOnThePlacedPicture)
{
    Fixture f;
    f.show.SetThreaded(GetParam());
    f.show.SetStyle(84);
    // OnStart fires inside Execute, so "start" is recorded before Execute returns and the control
    // is still busy.
    f.show.Execute();
    ASSERT_EQ(f.events, std::vector<std::string>{"start"});
    ASSERT_TRUE(f.show.Busy());
    ASSERT_TRUE(WaitFor([&] { return f.Completes() > 0; }));
    QTest::qWait(50);  // nothing more may come
    EXPECT_EQ(f.events, (std::vector<std::string>{"start", "complete"}));
    EXPECT_FALSE(f.show.Busy());
    EXPECT_EQ(f.show.Progress(), 100);
    EXPECT_EQ(f.show.Frame(), f.Placed());
    EXPECT_EQ(Grab(f.show), f.Placed());
}

INSTANTIATE_TEST_SUITE_P(ThreadedAndNot, PicShowModes, ::testing::Bool());

// With step 25, progress passes 25, 50, 75 and 100. OnCustomDraw runs for the three middle values,
// and the 100 frame is the placed picture without a draw call, which gives three calls.
TEST(PicShow, CustomStyleDrawsEveryMiddleFrameOnTheWorkerThread)
{
    Fixture f;
    f.show.SetThreaded(true);
    f.show.SetStyle(0);
    f.show.SetStep(25);
    struct Call {
        std::thread::id thread;
        int progress;
        bool startedBefore;
        QImage frameBefore;
    };
    // The draw handler runs on the worker thread while the test thread reads the calls, so both
    // take the mutex.
    std::mutex m;
    std::vector<Call> calls;
    std::atomic<bool> started{false};
    f.show.OnStart = [&](TPicShow*) { started = true; };
    f.show.OnComplete = [&](TPicShow*) { f.events.push_back("complete"); };
    f.show.OnCustomDraw = [&](TPicShow* sender, const QImage& picture, QImage& frame) {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back({std::this_thread::get_id(), sender->Progress(), started.load(), frame.copy()});
        EXPECT_EQ(picture.size(), frame.size());
        // Filling magenta lets the next call see that its frame holds what the previous call drew.
        frame.fill(Qt::magenta);
    };
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() > 0; }));
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_NE(calls[i].thread, std::this_thread::get_id());
        EXPECT_EQ(calls[i].progress, int(i + 1) * 25);
        EXPECT_TRUE(calls[i].startedBefore);
    }
    // The first frame holds what was shown (the background), later ones what was drawn.
    EXPECT_EQ(calls[0].frameBefore, Background(f.show));
    EXPECT_EQ(calls[1].frameBefore.pixel(5, 5), QColor(Qt::magenta).rgb());
    // The last frame is the picture itself.
    EXPECT_EQ(f.show.Frame(), f.Placed());
}

// Step 1000 makes the first transition a single step straight to the placed picture. The second,
// custom one at step 50 makes one draw call, which must receive that earlier final frame as its
// starting frame.
TEST(PicShow, TransitionStartsFromWhatIsShown)
{
    Fixture f;
    f.show.SetStyle(5);
    f.show.SetStep(1000);
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() == 1; }));
    const QImage first = f.show.Frame();

    QImage seen;
    f.show.SetPicture(Quadrants(QSize(40, 40)).mirrored(true, true));
    f.show.SetStyle(0);
    f.show.SetStep(50);
    f.show.SetThreaded(true);
    f.show.OnCustomDraw = [&](TPicShow*, const QImage&, QImage& frame) { seen = frame.copy(); };
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() == 2; }));
    EXPECT_EQ(seen, first);
    EXPECT_NE(f.show.Frame(), first);
    EXPECT_EQ(f.show.Frame(), f.Placed());
}

// Fade with step 1 runs for 100 steps. Stop must turn Busy off at once, and no later frame,
// progress change or completion may follow.
TEST(PicShow, StopEndsPromptlyWithoutOnComplete)
{
    Fixture f;
    f.show.SetThreaded(true);
    f.show.SetStyle(118);
    f.show.SetStep(1);

    // Stopped after a few frames: no frame and no completion follows.
    f.show.SetDelay(5);  // half a second for the 100 steps
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.show.Progress() >= 3; }));
    f.show.Stop();
    EXPECT_FALSE(f.show.Busy());
    const int progress = f.show.Progress();
    const QImage frame = f.show.Frame();
    QTest::qWait(600);  // the rest of the transition would have run by now
    EXPECT_EQ(f.show.Progress(), progress);
    EXPECT_EQ(f.show.Frame(), frame);
    EXPECT_EQ(f.Completes(), 0);

    // Stopped while it waits a minute for its next frame.
    f.show.SetDelay(60000);
    // A 60 s delay leaves the worker waiting. Stop must wake it and return within 5 s rather than
    // wait out the delay.
    f.show.Execute();
    QElapsedTimer timer;
    timer.start();
    f.show.Stop();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(f.show.Busy());

    // The next transition completes once.
    f.show.SetStep(1000);
    f.show.SetDelay(0);
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() > 0; }));
    QTest::qWait(50);
    // Each of the three Execute calls fired OnStart, and only the last one completed.
    EXPECT_EQ(f.events, (std::vector<std::string>{"start", "start", "start", "complete"}));
    EXPECT_EQ(f.show.Frame(), f.Placed());
}

// The first run waits 60 s before its next frame. A second Execute replaces it and finishes in one
// step, and only that second run reports completion.
TEST(PicShow, ExecuteWhileBusyRestartsWithOneCompletion)
{
    Fixture f;
    f.show.SetThreaded(true);
    f.show.SetStep(1);
    f.show.SetDelay(60000);
    f.show.Execute();
    f.show.SetStep(1000);
    f.show.SetDelay(0);
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() > 0; }));
    QTest::qWait(50);
    EXPECT_EQ(f.events, (std::vector<std::string>{"start", "start", "complete"}));
}

// Threaded with zero delay, progress advances while the test thread yields without handling
// events, so frames queue for delivery. Destroying the control, then processing those queued
// events, must not run OnComplete. This is checked for a built-in effect and for a custom draw.
TEST(PicShow, DestroyingDuringATransitionIsSafe)
{
    for (bool custom : {false, true}) {
        auto show = std::make_unique<TPicShow>();
        show->resize(640, 360);
        show->SetPicture(Quadrants(QSize(640, 360)));
        show->SetStretch(true);
        show->SetThreaded(true);
        show->SetStyle(custom ? 0 : 119);
        show->SetStep(1);
        show->SetDelay(0);
        bool completed = false;
        show->OnComplete = [&](TPicShow*) { completed = true; };
        show->OnCustomDraw = [](TPicShow*, const QImage& picture, QImage& frame) { frame = picture.copy(); };
        show->Execute();
        // Let frames queue up for the event loop without delivering them.
        QElapsedTimer timer;
        timer.start();
        while (show->Progress() < 5 && timer.elapsed() < 10000) std::this_thread::yield();
        ASSERT_GE(show->Progress(), 5);
        show.reset();
        QCoreApplication::processEvents();
        QTest::qWait(20);
        EXPECT_FALSE(completed);
    }
}

// Clear is ignored while a transition is running. Once the control is idle it empties the frame,
// and the widget then paints only the background.
TEST(PicShow, ClearWhileIdleEmptiesTheFrame)
{
    Fixture f;
    f.show.SetStep(1000);
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() == 1; }));
    ASSERT_FALSE(f.show.Frame().isNull());

    // While busy Clear does nothing.
    f.show.SetThreaded(true);
    f.show.SetStep(1);
    f.show.SetDelay(60000);
    f.show.Execute();
    f.show.Clear();
    EXPECT_FALSE(f.show.Frame().isNull());
    f.show.Stop();

    f.show.Clear();
    EXPECT_TRUE(f.show.Frame().isNull());
    EXPECT_EQ(Grab(f.show), Background(f.show));
}

// An exception from OnStart propagates out of Execute and leaves the control idle, with no
// completion and the frame still null.
TEST(PicShow, OnStartFailureLeavesNoTransition)
{
    Fixture f;
    f.show.OnStart = [](TPicShow*) { throw KvError("no picture"); };
    EXPECT_THROW(f.show.Execute(), KvError);
    EXPECT_FALSE(f.show.Busy());
    QTest::qWait(50);
    EXPECT_EQ(f.Completes(), 0);
    EXPECT_TRUE(f.show.Frame().isNull());
}

// A file holding text rather than image data makes ReadPicture throw KvError. The message starts
// with a fixed prefix that quotes the path, and the path appears only that once.
TEST(PicShow, APictureThatCannotBeReadIsNamedOnceInItsMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.jpg");
    kvtest::WriteBytes(path, "not a picture\n");
    try {
        TPicShow::ReadPicture(path);
        FAIL() << "read";
    } catch (const KvError& e) {
        EXPECT_TRUE(e.message().startsWith("Cannot load the picture \"" + path + "\": ")) << e.message().toStdString();
        EXPECT_EQ(e.message().count(path), 1) << e.message().toStdString();
    }
}

// Worked cases: 50x40 fitted into 200x100 scales by min(4, 2.5) = 2.5 to 125x100 at x = 75 / 2 =
// 37. 400x100 centred unscaled starts at (200 - 400) / 2 = -100. 400x100 fitted scales by 0.5 to
// 200x50 at y = 25.
TEST(PicShow, SizeRulesForSmallAndLargePictures)
{
    const QSize frame(200, 100);
    struct Row {
        QSize picture;
        bool center, stretch;
        QRect expected;
    } rows[] = {
        {QSize(50, 40), false, false, QRect(0, 0, 50, 40)},        // own size, top left
        {QSize(50, 40), true, false, QRect(75, 30, 50, 40)},       // own size, centred
        {QSize(50, 40), false, true, QRect(0, 0, 200, 100)},       // fills the control
        {QSize(50, 40), true, true, QRect(37, 0, 125, 100)},       // fitted, enlarged
        {QSize(400, 100), true, false, QRect(-100, 0, 400, 100)},  // centred, cut at both sides
        {QSize(400, 100), false, true, QRect(0, 0, 200, 100)},
        {QSize(400, 100), true, true, QRect(0, 25, 200, 50)},  // fitted, shrunk
        {QSize(400, 100), false, false, QRect(0, 0, 400, 100)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TPicShow::PictureRect(r.picture, frame, r.center, r.stretch), r.expected)
            << r.picture.width() << "x" << r.picture.height() << " center " << r.center << " stretch " << r.stretch;
        const QImage placed =
            TPicShow::PlacePicture(Quadrants(r.picture), frame, kBackground, r.center, r.stretch, false);
        // The part of the picture inside the frame; negative or overhanging parts are clipped off.
        const QRect shown = r.expected.intersected(QRect(QPoint(0, 0), frame));
        // Inside: the quadrant of the picture at that place; outside: background.
        const QImage picture = Quadrants(r.picture);
        for (const QPoint p : {shown.topLeft(), shown.bottomRight(), shown.center()}) {
            // Maps a frame pixel back to the picture proportionally. In the 200x100 stretch case,
            // (199, 99) maps to (199 * 50 / 200, 99 * 40 / 100) = (49, 39).
            const QPoint source((p.x() - r.expected.x()) * r.picture.width() / r.expected.width(),
                                (p.y() - r.expected.y()) * r.picture.height() / r.expected.height());
            EXPECT_EQ(placed.pixel(p), picture.pixel(source)) << p.x() << "," << p.y();
        }
        // The pixel just past the picture's right or bottom edge is checked only when that edge
        // falls inside the frame.
        if (shown.right() + 1 < frame.width()) {
            EXPECT_EQ(placed.pixel(shown.right() + 1, 0), kBackground.rgb());
        }
        if (shown.bottom() + 1 < frame.height()) {
            EXPECT_EQ(placed.pixel(0, shown.bottom() + 1), kBackground.rgb());
        }
    }
}

// A fitted side is never smaller than one pixel. 4000x3 into 1024x768 scales by 0.256, which makes
// the height 0.768; it is kept at 1 and centred at (768 - 1) / 2 = 383. With 2001x1501 the scale
// is 768 / 1501, which makes the width 1023.8, and this rounds to the full 1024.
TEST(PicShow, AFittedPictureKeepsAPixelInEachDirectionAndFillsTheFrameWhenItCan)
{
    const QColor red(255, 0, 0);
    struct Row {
        QSize picture, frame;
        QRect expected;
    } rows[] = {
        {QSize(4000, 3), QSize(1024, 768), QRect(0, 383, 1024, 1)},  // a row, centred
        {QSize(3, 4000), QSize(1024, 768), QRect(511, 0, 1, 768)},   // a column, centred
        {QSize(1, 5000), QSize(800, 600), QRect(399, 0, 1, 600)},
        // 1023.8 pixels wide: rounded to the whole frame, no background column left.
        {QSize(2001, 1501), QSize(1024, 768), QRect(0, 0, 1024, 768)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.picture.width() << "x" << r.picture.height());
        EXPECT_EQ(TPicShow::PictureRect(r.picture, r.frame, true, true), r.expected);
        QImage picture(r.picture, QImage::Format_RGB32);
        picture.fill(red);
        QImage expected(r.frame, QImage::Format_RGB32);
        expected.fill(kBackground);
        QPainter(&expected).fillRect(r.expected, red);
        // Fast and fine scaling must both cover exactly the expected rectangle. The count of red
        // pixels appears in the message.
        for (const bool fine : {false, true}) {
            SCOPED_TRACE(fine ? "fine" : "fast");
            const QImage placed = TPicShow::PlacePicture(picture, r.frame, kBackground, true, true, fine);
            int shown = 0;
            for (int y = 0; y < placed.height(); ++y)
                for (int x = 0; x < placed.width(); ++x) shown += placed.pixel(x, y) == red.rgb();
            EXPECT_TRUE(placed == expected) << shown << " pixels of the picture";
        }
    }
}

// A black pixel and a white pixel stretched to 100 columns: fast scaling keeps only black and
// white, while fine scaling gives more than 10 intermediate greys on row 5.
TEST(PicShow, StretchFineScalesSmoothly)
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(255, 255, 255));
    auto middleGreys = [](const QImage& img) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x) n += qRed(img.pixel(x, 5)) > 10 && qRed(img.pixel(x, 5)) < 245;
        return n;
    };
    const QImage fast = TPicShow::PlacePicture(two, QSize(100, 10), kBackground, false, true, false);
    const QImage fine = TPicShow::PlacePicture(two, QSize(100, 10), kBackground, false, true, true);
    EXPECT_EQ(middleGreys(fast), 0);
    EXPECT_GT(middleGreys(fine), 10);
}

// Without an explicit background, the control takes its parent's Window palette colour.
TEST(PicShow, BackgroundComesFromTheParentWindow)
{
    QWidget parent;
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    parent.setPalette(pal);
    TPicShow show(&parent);
    EXPECT_EQ(show.BackgroundColor(), QColor(1, 2, 3));
}

// After a completed transition, resizing the idle control places the picture again at the new
// size. Waiting for exposure lets the repaint happen before the grab.
TEST(PicShow, ResizeWhenIdlePlacesThePictureAgain)
{
    Fixture f;
    f.show.SetStep(1000);
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() == 1; }));
    f.show.show();
    f.show.resize(90, 120);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.show));
    EXPECT_EQ(f.show.Frame(), f.Placed());
    EXPECT_EQ(Grab(f.show), f.Placed());
}

TEST(PicShow, MouseMovesReachTheOwner)
{
    Fixture f;
    std::vector<QPoint> moves;
    f.show.OnMouseMove = [&](TPicShow* sender, Qt::KeyboardModifiers, QPoint pos) {
        EXPECT_EQ(sender, &f.show);
        moves.push_back(pos);
    };
    f.show.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.show));
    // Two moves: a move to where the cursor already is would not be delivered.
    QTest::mouseMove(&f.show, QPoint(5, 6));
    QTest::mouseMove(&f.show, QPoint(12, 34));
    // (Under a scaled display the test's positions may round by a pixel.)
    ASSERT_TRUE(
        WaitFor([&] { return !moves.empty() && (moves.back() - QPoint(12, 34)).manhattanLength() <= 2; }, 2000));
}

// SetStyle keeps the last accepted value: 150 is the last style, while 151 and -1 are dropped.
TEST(PicShow, StyleSetterIgnoresUnknownStyles)
{
    TPicShow show;
    show.SetStyle(150);
    show.SetStyle(151);
    show.SetStyle(-1);
    EXPECT_EQ(show.Style(), 150);
    EXPECT_EQ(TPicShow::StyleName(119), "Pivot from top left");
}

// The counter is atomic because in threaded mode the draw handler runs on the worker thread.
TEST_P(PicShowModes, StepsAndDelaysPaceTheFrames)
{
    Fixture f;
    f.show.SetThreaded(GetParam());
    f.show.SetStyle(0);
    f.show.SetStep(TPicShow::DefaultStep);
    std::atomic<int> frames{0};
    f.show.OnCustomDraw = [&](TPicShow*, const QImage&, QImage&) { ++frames; };
    // The default step: 50 steps, the last one the picture itself.
    EXPECT_EQ(TPicShow().Step(), TPicShow::DefaultStep);
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() == 1; }));
    // 49 custom draws: every step but the last, which is the placed picture itself.
    EXPECT_EQ(frames.load(), 49);

    // Five steps 20 ms apart take at least 100 ms.
    f.show.SetStep(20);
    f.show.SetDelay(20);
    QElapsedTimer timer;
    timer.start();
    f.show.Execute();
    ASSERT_TRUE(WaitFor([&] { return f.Completes() == 2; }));
    EXPECT_GE(timer.elapsed(), 100);
    // Step 20 makes five steps, four of them drawn, on top of the 49 from the first run.
    EXPECT_EQ(frames.load(), 49 + 4);
}
