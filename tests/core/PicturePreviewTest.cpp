/*
 * Tests PicturePreview on a TPicShow set up like the editors' preview: a picture, a BMP or a JPEG,
 * appears at once without a transition, an animated GIF shows its first frame, a transition still
 * running is replaced, and an unreadable or missing file throws KvError and empties the control.
 * The Preview helper counts OnComplete calls and computes the expected frame with the control's
 * own placement routine at its device pixel size.
 */
#include "core/tovraLib.h"
#include "platform/KvError.h"
#include "platform/transition/PicShow.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage Picture()
{
    // A gradient so a mirrored or misplaced picture differs: at x=63, y=39 the channels are 252,
    // 234 and 129, all within 0 to 255.
    QImage img(64, 40, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 4, y * 6, 255 - x * 2));
    return img;
}

// A preview control as the editors and the search dialog make it.
struct Preview {
    Preview()
    {
        show.resize(120, 90);
        show.SetStretch(true);
        show.SetStretchFine(true);
        // Counts completions, so the tests can check that exactly one arrives.
        show.OnComplete = [this](TPicShow*) { ++completes; };
    }
    QImage Expected(const QImage& picture) const
    {
        // The frame is in device pixels: 120×90 at a pixel ratio of 2 gives 240×180.
        const QSize device = (QSizeF(show.size()) * show.devicePixelRatioF()).toSize();
        return TPicShow::PlacePicture(picture, device, show.BackgroundColor(), false, true, true);
    }
    TPicShow show;
    int completes = 0;
};

}  // namespace

TEST(PicturePreview, ShowsThePictureAtOnce)
{
    QTemporaryDir dir;
    const QString bmp = dir.filePath("p.bmp"), jpg = dir.filePath("p.JPG");
    ASSERT_TRUE(Picture().save(bmp, "BMP"));
    ASSERT_TRUE(Picture().save(jpg, "JPEG"));
    for (const QString& file : {bmp, jpg}) {
        Preview p;
        ASSERT_FALSE(p.show.isVisible());
        PicturePreview(file, &p.show);
        // Before any event is processed the picture is the frame shown.
        EXPECT_TRUE(p.show.isVisible());
        EXPECT_EQ(p.show.Frame(), p.Expected(QImage(file))) << file.toStdString();
        // The preview runs with style 0, no delay and a step of 1000.
        EXPECT_EQ(p.show.Style(), 0);
        EXPECT_EQ(p.show.Delay(), 0);
        EXPECT_EQ(p.show.Step(), 1000);
        // Completion still arrives through the event loop, exactly once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.completes == 1; }, 5000));
        EXPECT_FALSE(p.show.Busy());
        EXPECT_EQ(p.show.Frame(), p.Expected(QImage(file)));
    }
}

TEST(PicturePreview, ShowsTheFirstFrameOfAnAnimatedGif)
{
    Preview p;
    PicturePreview(kvtest::DataPath("picshow-anim.gif"), &p.show);  // red, then blue
    // At a pixel ratio of 1, (60, 45) is the control's centre.
    EXPECT_EQ(p.show.Frame().pixel(60, 45), qRgb(255, 0, 0));
}

TEST(PicturePreview, ReplacesATransitionThatStillRuns)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("p.bmp");
    ASSERT_TRUE(Picture().save(file, "BMP"));
    Preview p;
    p.show.SetPicture(Picture().mirrored(true, false));
    p.show.SetThreaded(true);
    p.show.SetStep(1);
    p.show.SetDelay(60000);
    // A threaded transition to the mirrored picture with step 1 and a 60-second delay is still
    // running when the preview starts.
    p.show.Execute();
    PicturePreview(file, &p.show);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.completes == 1; }, 5000));
    QTest::qWait(50);
    // After 50 more milliseconds there is still one completion: the replaced transition reports
    // none.
    EXPECT_EQ(p.completes, 1);
    EXPECT_EQ(p.show.Frame(), p.Expected(Picture()));
}

TEST(PicturePreview, UnreadableFileRaisesAndLeavesTheControlEmpty)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.jpg");
    // Text bytes under a picture name; the second file does not exist at all.
    kvtest::WriteBytes(broken, "not a picture");
    for (const QString& file : {broken, dir.filePath("missing.bmp")}) {
        Preview p;
        p.show.SetPicture(Picture());
        p.show.SetStep(1000);
        p.show.Execute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.completes == 1; }, 5000));
        // The control shows a picture first, so the emptying below can be seen.
        ASSERT_FALSE(p.show.Frame().isNull());
        EXPECT_THROW(PicturePreview(file, &p.show), KvError) << file.toStdString();
        EXPECT_TRUE(p.show.Frame().isNull());
        // After the throw the control is left idle.
        EXPECT_FALSE(p.show.Busy());
    }
}
