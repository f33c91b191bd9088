/*
 * Tests the wallpaper library: composing a picture to the screen size with an optional one-pixel
 * border, finding the dominant colour and the matching icon text colour, loading pictures by
 * extension with validation and a memory limit, saving the wallpaper bitmap with retries, and
 * applying it through registry values and desktop calls. Every test runs in a fixture that
 * supplies a temporary home directory and a fake desktop whose screen is 100 by 80 unless a test
 * changes it. The fake desktop records the calls it receives and the bitmaps it is handed, and the
 * tests check those records. Small helpers build solid images, wrap images as TBitmap values,
 * write BMP files and turn a thrown KvError into its message, so failures can be compared as plain
 * strings.
 */
#include "core/wallpaperLib.h"
#include "platform/KvError.h"
#include "platform/desktop/Desktop.h"
#include "platform/picture/PictureFiles.h"
#include "platform/system/Registry.h"
#include "support/FakeDesktop.h"
#include "support/Psnr.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTimer>
#include <cmath>
#include <functional>

using kvtest::MakeImage;
using kvtest::Pixel;

namespace {

// Every pixel of the w by h image gets the colour c.
QImage Solid(int w, int h, QRgb c)
{
    return MakeImage(w, h, [c](int, int) { return c; });
}

// The reported Size is the image's own size. LoadPicture can report a Size larger than its Pixels
// when it decodes at a reduced scale, but these helper bitmaps never do.
TBitmap Bitmap(const QImage& image)
{
    return TBitmap{image, image.size()};
}

// A failed ASSERT_TRUE here returns only from this helper. The calling test goes on, and its later
// checks fail instead.
void SaveBmp(const QImage& image, const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(platform::WriteBmp(image, f));
}

// Only AutoResize, Border and BorderColor are set, so Placement, AutoColor and any other fields
// keep the TWallpaper defaults. The default "clRed" matters only when border is true, because the
// colour text is not read otherwise.
TWallpaper Options(bool autoResize, bool border = false, const QString& borderColor = "clRed")
{
    TWallpaper w;
    w.AutoResize = autoResize;
    w.Border = border;
    w.BorderColor = borderColor;
    return w;
}

// A KvError is turned into its message and a normal return into "(no error)". Any other exception
// type passes through to the test.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const KvError& e) {
        return e.message();
    }
    return "(no error)";
}

// Members are built in declaration order, so home exists before dir takes its path. The 100 by 80
// screen is what ComposeWallpaper fits to when no screen size is passed.
class WallpaperLib : public ::testing::Test {
protected:
    kvtest::TempHome home;
    kvtest::FakeDesktop desktop{QSize(100, 80)};
    QDir dir{home.path()};
};

}  // namespace

// Each row fits a black picture to the 100 by 80 screen. For 200 by 101 the scale is 100/200,
// which gives 100 by 50.5, and that rounds to 50. For 200 by 103 the height is 51.5 and rounds to
// 52, so halves go to the even value. With a border, 99 by 79 becomes 101 by 81 and is scaled down
// to fill 100 by 80, while 97 by 77 becomes 99 by 79 and stays unscaled.
TEST_F(WallpaperLib, FitTestScalingAndRounding)
{
    struct Row {
        bool autoResize, border;
        QSize picture, composed;
    } rows[] = {
        {true, false, {100, 50}, {100, 50}},     // as wide as the screen: scale 1
        {true, false, {99, 79}, {99, 79}},       // smaller in both directions: unscaled
        {true, true, {99, 79}, {100, 80}},       // with its border larger than the screen: scaled to fill it
        {true, true, {97, 77}, {99, 79}},        // with its border still smaller: unscaled
        {false, false, {300, 200}, {300, 200}},  // no resizing: full size
        {true, false, {200, 100}, {100, 50}},    // limited by the width
        {true, false, {50, 160}, {25, 80}},      // limited by the height
        {true, false, {200, 101}, {100, 50}},    // 50.5 rounds to even
        {true, false, {200, 103}, {100, 52}},    // 51.5 rounds to even
        {true, false, {1000, 10}, {100, 1}},
    };
    for (const Row& r : rows) {
        TBitmap target;
        ComposeWallpaper(Options(r.autoResize, r.border), Bitmap(Solid(r.picture.width(), r.picture.height(), 0)),
                         target);
        EXPECT_EQ(target.Size, r.composed) << r.picture.width() << "x" << r.picture.height() << " border " << r.border;
        EXPECT_EQ(target.Pixels.size(), r.composed);
        // Every composed result, scaled or not, is expected to be 24-bit BGR888.
        EXPECT_EQ(target.Pixels.format(), QImage::Format_BGR888);
    }
    // A screen size the caller has already is used instead of the desktop's.
    TBitmap target;
    // The passed 50 by 40 screen replaces the desktop's, giving a scale of 0.25: 200 by 100
    // becomes 50 by 25.
    ComposeWallpaper(Options(true), Bitmap(Solid(200, 100, 0)), target, QSize(50, 40));
    EXPECT_EQ(target.Size, QSize(50, 25));
}

TEST_F(WallpaperLib, UnscaledCopiesKeepEveryPixelAndTheBorderFramesThem)
{
    // A gradient makes every pixel different, so a shifted or resampled copy cannot match. The
    // largest channel values, 29*8 and 19*12, stay below 256.
    const QImage picture = MakeImage(30, 20, [](int x, int y) { return qRgb(x * 8, y * 12, 99); });
    TBitmap plain, framed;
    ComposeWallpaper(Options(true), Bitmap(picture), plain);
    // At 30 by 20 the picture already fits the screen, so AutoResize leaves every pixel exactly as
    // it was.
    EXPECT_EQ(plain.Pixels, picture);
    // The picture as it is, without a frame, is not copied.
    TBitmap shared;
    ComposeWallpaper(Options(false), Bitmap(picture), shared);
    // Equal constBits pointers show the result shares the source's pixel buffer rather than
    // holding a separate copy.
    EXPECT_EQ(shared.Pixels.constBits(), picture.constBits());

    // This colour text is expected to be drawn as pure green.
    ComposeWallpaper(Options(false, true, "$0000FF00"), Bitmap(picture), framed);
    // The frame adds one pixel on each side, so 30 by 20 becomes 32 by 22.
    ASSERT_EQ(framed.Size, QSize(32, 22));
    for (int x = 0; x < 32; ++x) {
        EXPECT_EQ(framed.Pixels.pixel(x, 0), qRgb(0, 255, 0));
        EXPECT_EQ(framed.Pixels.pixel(x, 21), qRgb(0, 255, 0));
    }
    for (int y = 0; y < 22; ++y) {
        EXPECT_EQ(framed.Pixels.pixel(0, y), qRgb(0, 255, 0));
        EXPECT_EQ(framed.Pixels.pixel(31, y), qRgb(0, 255, 0));
    }
    // The picture sits at an offset of (1, 1) inside the frame.
    EXPECT_EQ(framed.Pixels.copy(1, 1, 30, 20), picture);
}

TEST_F(WallpaperLib, ShrinkingAveragesTheCoveredArea)
{
    // One-pixel checks halved: every target pixel covers two black and two white ones.
    const QImage checks = MakeImage(200, 160, [](int x, int y) { return (x + y) % 2 ? qRgb(255, 255, 255) : 0; });
    TBitmap target;
    ComposeWallpaper(Options(true), Bitmap(checks), target);
    ASSERT_EQ(target.Size, QSize(100, 80));
    // Samples every 7th row and every 9th column instead of all 8000 pixels.
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 100; x += 9) EXPECT_NEAR(qRed(target.Pixels.pixel(x, y)), 128, 1) << x << "," << y;

    // A border takes its pixel on every side; the picture fills the rest.
    TBitmap framed;
    // 200 by 160 plus the frame is 202 by 162. Height limits the scale at 80/162, and the width
    // becomes 202*80/162, about 99.75, which rounds to 100.
    ComposeWallpaper(Options(true, true, "clBlue"), Bitmap(Solid(200, 160, qRgb(10, 20, 30))), framed);
    ASSERT_EQ(framed.Size, QSize(100, 80));  // 202 x 162 at 80/162
    EXPECT_EQ(framed.Pixels.pixel(0, 40), qRgb(0, 0, 255));
    EXPECT_EQ(framed.Pixels.pixel(99, 79), qRgb(0, 0, 255));
    EXPECT_EQ(framed.Pixels.pixel(1, 1), qRgb(10, 20, 30));
    EXPECT_EQ(framed.Pixels.pixel(98, 78), qRgb(10, 20, 30));
}

TEST_F(WallpaperLib, BadBorderColourRaisesTheConversionError)
{
    TBitmap target;
    // "clPink" is not a known colour name, and the text is expected to be reported as a failed
    // integer conversion.
    EXPECT_EQ(ErrorOf([&] { ComposeWallpaper(Options(false, true, "clPink"), Bitmap(Solid(4, 4, 0)), target); }),
              "'clPink' is not a valid integer value");
    // Without a border the colour text is never read.
    ComposeWallpaper(Options(false, false, "clPink"), Bitmap(Solid(4, 4, 0)), target);
    // The call with the same bad colour text succeeds because Border is false.
    EXPECT_EQ(target.Size, QSize(4, 4));
}

// FindDominantColor sets the global DesktopColor and IconTextColor. DesktopColor stores red in the
// low byte and blue in the high byte, so qRgb(37, 201, 90) becomes 0x5AC925. Going by the rows,
// icon text is black (0) only when exactly one channel is above 125 and the other two are below
// 125; every other case gives white.
TEST_F(WallpaperLib, DominantColourIsTheExactColourThatFilledTheFullestBin)
{
    struct Row {
        QRgb color;
        uint32_t desktop, iconText;
    } rows[] = {
        {qRgb(37, 201, 90), 0x5AC925, 0},  // one strong channel: black text
        {qRgb(126, 0, 0), 0x00007E, 0},          {qRgb(125, 0, 0), 0x00007D, 0xFFFFFF},  // 125 is not above 125
        {qRgb(200, 200, 0), 0x00C8C8, 0xFFFFFF}, {qRgb(0, 0, 0), 0, 0xFFFFFF},          {qRgb(0, 0, 255), 0xFF0000, 0},
        {qRgb(200, 125, 0), 0x007DC8, 0xFFFFFF},  // a channel of 125 is not below 125 either
    };
    for (const Row& r : rows) {
        // In a solid 7 by 5 image every pixel falls in the same bin.
        FindDominantColor(Bitmap(Solid(7, 5, r.color)));
        EXPECT_EQ(DesktopColor, r.desktop) << std::hex << r.color;
        EXPECT_EQ(IconTextColor, r.iconText) << std::hex << r.color;
    }
}

TEST_F(WallpaperLib, DominantColourTiesAndBinMembers)
{
    // Equal counts: the bin that reached the count first wins.
    const QRgb a = qRgb(200, 10, 10), b = qRgb(10, 10, 200);
    // In scan order the pixels are a, b, b, a, so b reaches a count of 2 at the third pixel. The
    // expected value is b, qRgb(10, 10, 200), in the reversed byte order.
    FindDominantColor(Bitmap(MakeImage(2, 2, [&](int x, int y) { return (x + y) % 2 ? b : a; })));
    // Row 0 is a b, row 1 is b a: b reaches 2 before a does.
    EXPECT_EQ(DesktopColor, 0xC80A0Au);

    // Two shades in one bin: the colour of the pixel that raised the count last.
    FindDominantColor(Bitmap(MakeImage(3, 1, [](int x, int) {
        // qRgb(17, 0, 0) and qRgb(18, 1, 2) share a bin, and qRgb(0, 99, 0) falls in another bin.
        return x == 0 ? qRgb(17, 0, 0) : x == 1 ? qRgb(0, 99, 0) : qRgb(18, 1, 2);
    })));
    // The result is qRgb(18, 1, 2), the later of the two pixels in the bin with count 2.
    EXPECT_EQ(DesktopColor, 0x020112u);
}

TEST_F(WallpaperLib, DominantColourCountsWrapAtSixteenBits)
{
    // 65,535 pixels of a, then 70,465 of b: b's count wraps and never passes 65,535.
    const QRgb a = qRgb(250, 250, 250), b = qRgb(5, 5, 5);
    // The image has 136,000 pixels. a fills the first 65,535 and reaches the 16-bit maximum first.
    // b ties it at its own 65,535th pixel, which does not displace a, then wraps and ends at a
    // lower count.
    const QImage image = MakeImage(1000, 136, [&](int x, int y) { return y * 1000 + x < 65535 ? a : b; });
    FindDominantColor(Bitmap(image));
    EXPECT_EQ(DesktopColor, 0xFAFAFAu);
}

// A zero-interval timer fires only when events are processed. At least one tick and no more than
// 40 ticks, for 40 scan lines, show that events are handled at most once per line.
TEST_F(WallpaperLib, DominantColourHandlesEventsOncePerScanLine)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    FindDominantColor(Bitmap(Solid(300, 40, qRgb(1, 2, 3))));
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 40);
}

// Every file listed in bad must fail with the same message and leave the bitmap's pixels null. The
// set covers a PNG, files whose content does not match their extension, an empty file, text
// starting with a GIF signature, truncated files and a file that does not exist.
TEST_F(WallpaperLib, LoadPictureRejectsUnreadableAndMislabelledFiles)
{
    const QImage picture = MakeImage(24, 16, [](int x, int y) { return qRgb(x * 10, y * 15, 50); });
    picture.save(dir.filePath("real.png"), "PNG");
    picture.save(dir.filePath("real.jpg"), "JPEG");
    SaveBmp(picture, dir.filePath("real.bmp"));
    QFile::copy(dir.filePath("real.png"), dir.filePath("png.bmp"));
    QFile::copy(dir.filePath("real.png"), dir.filePath("png.jpg"));
    QFile::copy(dir.filePath("real.jpg"), dir.filePath("jpeg.bmp"));
    QFile::copy(dir.filePath("real.jpg"), dir.filePath("jpeg.gif"));
    QFile::copy(dir.filePath("real.bmp"), dir.filePath("bmp.jpeg"));
    QFile::copy(kvtest::DataPath("pictures/twoframes.gif"), dir.filePath("gif.bmp"));
    // The temporary QFile creates the file when it opens and closes it when it is destroyed,
    // leaving an empty file.
    QFile(dir.filePath("empty.jpg")).open(QIODevice::WriteOnly);
    QFile text(dir.filePath("text.gif"));
    text.open(QIODevice::WriteOnly);
    text.write("GIF89a is what this file claims to be");
    text.close();
    // Each copy keeps two thirds of the file's bytes, cutting off the end of the image data.
    for (const QString& name : {"real.jpg", "real.bmp"}) {
        QFile whole(dir.filePath(name));
        whole.open(QIODevice::ReadOnly);
        const QByteArray bytes = whole.readAll();
        QFile cut(dir.filePath("cut-" + name));
        cut.open(QIODevice::WriteOnly);
        cut.write(bytes.left(bytes.size() * 2 / 3));
    }

    const QString bad[] = {"real.png", "png.bmp",   "png.jpg",  "jpeg.bmp",     "jpeg.gif",     "bmp.jpeg",
                           "gif.bmp",  "empty.jpg", "text.gif", "cut-real.jpg", "cut-real.bmp", "missing.bmp"};
    for (const QString& name : bad) {
        const QString path = dir.filePath(name);
        TBitmap bitmap;
        EXPECT_EQ(ErrorOf([&] { LoadPicture(path, bitmap); }), path + " is not a valid Bmp/Jpeg/Gif image!");
        // A failed load must leave the target bitmap untouched.
        EXPECT_TRUE(bitmap.Pixels.isNull()) << name.toStdString();
    }
}

TEST_F(WallpaperLib, LoadPictureChoosesTheReaderByExtensionInAnyCase)
{
    const QImage picture = MakeImage(24, 16, [](int x, int y) { return qRgb(x * 10, y * 15, 50); });
    picture.save(dir.filePath("upper.JPG"), "JPEG", 100);
    QFile::copy(dir.filePath("upper.JPG"), dir.filePath("long.Jpeg"));
    SaveBmp(picture, dir.filePath("bitmap.dat"));  // any other extension: a Windows bitmap
    QFile::copy(kvtest::DataPath("pictures/twoframes.gif"), dir.filePath("frames.GIF"));

    for (const QString& name : {"upper.JPG", "long.Jpeg"}) {
        TBitmap bitmap;
        LoadPicture(dir.filePath(name), bitmap);
        EXPECT_EQ(bitmap.Size, QSize(24, 16));
        // JPEG is lossy even at quality 100, so the check uses a PSNR bound instead of exact
        // equality.
        EXPECT_GT(kvtest::Psnr(bitmap.Pixels, picture), 35) << name.toStdString();
    }
    TBitmap bitmap;
    LoadPicture(dir.filePath("bitmap.dat"), bitmap);
    EXPECT_EQ(bitmap.Pixels, picture);
    LoadPicture(dir.filePath("frames.GIF"), bitmap);
    // The GIF must come back as an 8 by 6 solid red image.
    EXPECT_EQ(bitmap.Pixels, Solid(8, 6, qRgb(255, 0, 0)));
}

TEST_F(WallpaperLib, ScaledJpegDecodingKeepsTheSizeAndMatchesTheFullDecode)
{
    // A detailed picture: gradients, grain and hard edges.
    QRandomGenerator random(42);
    const QImage picture = MakeImage(1600, 1200, [&](int x, int y) {
        const int grain = int(random.bounded(40)) - 20;
        const bool bar = (x / 37 + y / 53) % 5 == 0;
        auto clamp = [](int v) { return std::max(0, std::min(255, v)); };
        return bar ? qRgb(clamp(240 + grain), clamp(235 + grain), 20)
                   : qRgb(clamp(x * 255 / 1600 + grain), clamp(y * 255 / 1200 + grain),
                          clamp(int(128 + 100 * std::sin(x / 40.0) * std::cos(y / 30.0)) + grain));
    });
    const QString file = dir.filePath("detail.jpg");
    ASSERT_TRUE(picture.save(file, "JPEG", 90));

    for (const QSize screen : {QSize(400, 300), QSize(450, 350), QSize(1000, 900)}) {
        desktop.screen = screen;
        const TWallpaper options = Options(true);
        TBitmap full, reduced, fromFull, fromReduced;
        LoadPicture(file, full);
        // The callback gets the picture's full size and returns the size it will be composed to,
        // which lets the decoder work at a reduced scale. The reported Size still stays at the
        // full 1600 by 1200.
        LoadPicture(file, reduced, [&](const QSize& size) { return ComposedPictureSize(options, size, screen); });
        EXPECT_EQ(reduced.Size, QSize(1600, 1200));
        EXPECT_LT(reduced.Pixels.width(), 1600) << "no reduced decoding for " << screen.width();
        ComposeWallpaper(options, full, fromFull);
        ComposeWallpaper(options, reduced, fromReduced);
        ASSERT_EQ(fromReduced.Size, fromFull.Size);
        // Composing from the reduced decode must give the same size as composing from the full
        // decode and stay within 35 dB PSNR of it.
        EXPECT_GE(kvtest::Psnr(fromReduced.Pixels, fromFull.Pixels), 35.0) << screen.width() << "x" << screen.height();
    }
}

TEST_F(WallpaperLib, SaveReplacesAReadOnlyBitmapAndLeavesNoTemporaryFile)
{
    // The bitmap path sits under the fixture's data home.
    const QString path = WallpaperBitmapPath();
    EXPECT_EQ(path, home.dataHome() + "/kestrava-vurada/KvWalllpaper.bmp");
    SaveWallpaperBitmap(Bitmap(Solid(5, 3, qRgb(1, 2, 3))));
    // Making the saved file read-only checks that a second save can still replace it.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));

    const QImage second = MakeImage(7, 4, [](int x, int y) { return qRgb(x * 30, y * 60, 7); });
    SaveWallpaperBitmap(Bitmap(second));
    EXPECT_EQ(platform::ReadBmp(path), second);
    // Only the bitmap remains in its folder, so the save leaves no temporary file behind.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"KvWalllpaper.bmp"});
}

TEST_F(WallpaperLib, SaveGivesUpAfterElevenFailedReplacements)
{
    const QString path = WallpaperBitmapPath();
    // A directory at the bitmap's path cannot be replaced by a file, so every attempt fails.
    ASSERT_TRUE(QDir().mkpath(path + "/in-the-way"));  // a folder that no file can replace
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ErrorOf([] { SaveWallpaperBitmap(Bitmap(Solid(2, 2, 0))); }), "Cannot delete " + path);
    // Eleven attempts with ten pauses of 100 ms between them. The lower bound of 900 ms leaves
    // slack for timer precision.
    EXPECT_GE(timer.elapsed(), 900);  // ten pauses of 100 ms
    // The directory in the way does not appear among files, so the empty list shows that no
    // partial file was left.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{});
}

// With AutoResize set, both values are "0" whatever the placement. Otherwise placement 0 gives "0"
// and "0", placement 1 sets TileWallpaper to "1", placement 2 sets WallpaperStyle to "2", and
// placement 7 reads back as empty for both, replacing the values the previous rows wrote.
TEST_F(WallpaperLib, ApplyWritesTheStyleValuesAndTellsTheDesktop)
{
    struct Row {
        bool autoResize;
        int placement;
        const char* tile;
        const char* style;
    } rows[] = {
        {true, 1, "0", "0"},  {true, 2, "0", "0"},  {false, 0, "0", "0"},
        {false, 1, "1", "0"}, {false, 2, "0", "2"}, {false, 7, "", ""},
    };
    using platform::Registry;
    for (const Row& r : rows) {
        TWallpaper w = Options(r.autoResize);
        w.Placement = r.placement;
        // Only the recorded desktop calls are cleared between rows, not the registry.
        desktop.calls.clear();
        ApplyWallpaper(w);
        EXPECT_EQ(Registry::ReadString(platform::DesktopKey, "TileWallpaper"), QString(r.tile));
        EXPECT_EQ(Registry::ReadString(platform::DesktopKey, "WallpaperStyle"), QString(r.style));
        EXPECT_EQ(Registry::ReadString(platform::DesktopKey, "Wallpaper"), WallpaperBitmapPath());
        EXPECT_EQ(desktop.calls, QStringList{"SetDeskWallpaper"});
        // A null handed bitmap means the desktop was given only the path to read.
        EXPECT_TRUE(desktop.handed.isNull());  // the desktop reads the file
    }
}

TEST_F(WallpaperLib, ApplyWithAutoColorSetsTheColoursFoundLast)
{
    TWallpaper w = Options(false);
    w.AutoColor = true;
    DesktopColor = 0;  // as at start, before any analysis
    IconTextColor = 0;
    ApplyWallpaper(w);
    // With AutoColor, the desktop call carries the colour as six lowercase hex digits and is
    // followed by the icon text colour.
    EXPECT_EQ(desktop.calls, (QStringList{"SetDeskWallpaper over 000000", "SetIconTextColor 000000"}));
}

TEST_F(WallpaperLib, SetWallpaperWritesTheBitmapAndAppliesIt)
{
    const QString file = dir.filePath("sea.bmp");
    SaveBmp(Solid(250, 40, qRgb(0, 90, 200)), file);
    // A 250 by 40 picture with a border is 252 by 42. Width limits the scale at 100/252, and the
    // height becomes 42*100/252, about 16.7, which rounds to 17.
    TWallpaper w = Options(true, true, "clWhite");
    w.AutoColor = true;
    SetWallpaper(file, w);

    const QImage written = platform::ReadBmp(WallpaperBitmapPath());
    EXPECT_EQ(written.size(), QSize(100, 17));  // 252 x 42 at 100/252
    EXPECT_EQ(written.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(written.pixel(50, 8), qRgb(0, 90, 200));
    // qRgb(0, 90, 200) in the reversed byte order. Only blue is above 125 and the other channels
    // are below it, so the icon text is black.
    EXPECT_EQ(DesktopColor, 0xC85A00u);
    EXPECT_EQ(IconTextColor, 0u);
    EXPECT_EQ(desktop.calls, (QStringList{"SetDeskWallpaper over c85a00", "SetIconTextColor 000000"}));
    // The handed image equals the file's contents because the in-memory bitmap that was saved is
    // passed directly.
    EXPECT_EQ(desktop.handed, written);  // the bitmap as saved, not read back
}

TEST_F(WallpaperLib, EachMonitorIsHandedTheWallpaperComposedForItsSize)
{
    // A primary of 400 x 300, a larger one beside it and one as large as the primary.
    desktop.monitors = {QRect(0, 0, 400, 300), QRect(400, 0, 800, 600), QRect(1200, 0, 400, 300)};
    const QString file = dir.filePath("wide.bmp");
    SaveBmp(Solid(1000, 500, qRgb(0, 90, 200)), file);
    SetWallpaper(file, Options(true, true, "clWhite"));

    const QImage written = platform::ReadBmp(WallpaperBitmapPath());
    // 502*400/1002 is about 200.4, which rounds to 200.
    EXPECT_EQ(written.size(), QSize(400, 200));  // 1002 x 502 at 400/1002: the primary's
    ASSERT_EQ(desktop.handedPerMonitor.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(desktop.handedPerMonitor[i].monitor, desktop.monitors[i]);
    EXPECT_EQ(desktop.handedPerMonitor[0].bitmap, written);
    const QImage large = desktop.handedPerMonitor[1].bitmap;
    // 502*800/1002 is about 400.8, which rounds to 401.
    EXPECT_EQ(large.size(), QSize(800, 401));  // 1002 x 502 at 800/1002
    EXPECT_EQ(large.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(large.pixel(400, 200), qRgb(0, 90, 200));
    // The third monitor has the primary's size, so it gets the same bitmap as the file.
    EXPECT_EQ(desktop.handedPerMonitor[2].bitmap, written);

    // Without AutoResize every monitor has the picture as it is.
    SetWallpaper(file, Options(false));
    // Without AutoResize every monitor gets the picture at its own 1000 by 500, regardless of
    // monitor size.
    for (const auto& m : desktop.handedPerMonitor) EXPECT_EQ(m.bitmap.size(), QSize(1000, 500));
}

TEST_F(WallpaperLib, SetWallpaperWithoutAutoColorLeavesTheColoursAlone)
{
    const QString file = dir.filePath("sea.bmp");
    SaveBmp(Solid(20, 10, qRgb(0, 90, 200)), file);
    DesktopColor = 0x123456;
    IconTextColor = 0xFFFFFF;
    SetWallpaper(file, Options(false));
    EXPECT_EQ(DesktopColor, 0x123456u);
    EXPECT_EQ(IconTextColor, 0xFFFFFFu);
    // Without AutoColor, the colours are not analysed, the globals are untouched and no icon text
    // call is made.
    EXPECT_EQ(desktop.calls, QStringList{"SetDeskWallpaper"});
}

TEST_F(WallpaperLib, FailedSetWallpaperWritesNothing)
{
    // A bitmap saved beforehand must survive the failed call unchanged.
    SaveWallpaperBitmap(Bitmap(Solid(3, 3, qRgb(9, 9, 9))));
    const QString missing = dir.filePath("gone.jpg");
    EXPECT_EQ(ErrorOf([&] { SetWallpaper(missing, Options(true)); }), missing + " is not a valid Bmp/Jpeg/Gif image!");
    EXPECT_EQ(platform::ReadBmp(WallpaperBitmapPath()), Solid(3, 3, qRgb(9, 9, 9)));
    EXPECT_TRUE(desktop.calls.isEmpty());
    // The load fails before anything is written: the file, the desktop calls and the registry
    // value all stay as they were.
    EXPECT_FALSE(platform::Registry::ValueExists(platform::DesktopKey, "Wallpaper"));
}

// The pictures have 45.5 million pixels, which at three bytes each is the 130 MiB in the comment
// below. That fits a limit of 512 but not a limit of 64.
TEST_F(WallpaperLib, LargePicturesAreReadAndOnlyThoseBeyondTheMemoryLimitAreRefusedAsTooLarge)
{
    // 7000x6500 pictures (130 MiB of pixels): a GIF whose logical screen is that large and an
    // RLE8 bitmap that ends at once; both files are tiny.
    QByteArray gif("GIF89a", 6);
    gif += QByteArray("\x58\x1B\x64\x19\x80\x00\x00", 7) + QByteArray("\xFF\xFF\xFF\x00\x00\x00", 6);
    gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
    // The buffer holds the 14-byte file header, the 40-byte info header and two 4-byte palette
    // entries. The pixel data offset written at 10 points just past them.
    QByteArray bmp(14 + 40 + 8, '\0');
    // Writes v at position at in little-endian byte order.
    auto put32 = [&bmp](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k) bmp[at + k] = char(v >> (8 * k));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(10, 14 + 40 + 8);
    put32(14, 40);
    put32(18, 7000);
    put32(22, 6500);
    bmp[26] = 1;
    bmp[28] = 8;
    put32(30, 1);                           // RLE8
    put32(46, 2);                           // two colours
    bmp.append(QByteArray("\x00\x01", 2));  // end of bitmap
    for (const auto& [name, bytes] : {std::pair{QString("large.gif"), gif}, std::pair{QString("large.bmp"), bmp}}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The environment variable is saved so its previous value can be restored at the end of the
    // test.
    const QByteArray saved = qgetenv("KESTRAVA_PICTURE_MEMORY_MB");
    qputenv("KESTRAVA_PICTURE_MEMORY_MB", "512");
    // Under the 512 limit both pictures load at full size.
    for (const QString name : {"large.gif", "large.bmp"}) {
        TBitmap bitmap;
        LoadPicture(dir.filePath(name), bitmap);
        EXPECT_EQ(bitmap.Size, QSize(7000, 6500)) << name.toStdString();
    }
    // Under the 64 limit the full-size decode is refused with the too-large message.
    qputenv("KESTRAVA_PICTURE_MEMORY_MB", "64");
    for (const QString name : {"large.gif", "large.bmp"}) {
        const QString path = dir.filePath(name);
        TBitmap bitmap;
        EXPECT_EQ(ErrorOf([&] { LoadPicture(path, bitmap); }),
                  path + " is too large to show: the picture needs more memory than is available.");
    }
    // Shrunk to a 1920 x 1080 screen, they are read at a reduced size that fits the limit and set.
    desktop.screen = QSize(1920, 1080);
    for (const QString name : {"large.gif", "large.bmp"}) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(ErrorOf([&] { SetWallpaper(path, Options(true)); }), "(no error)");
        EXPECT_EQ(desktop.handed.size(), ComposedPictureSize(Options(true), QSize(7000, 6500), desktop.screen));
    }
    // An empty saved value is treated as unset, so the variable is removed rather than set to an
    // empty string.
    if (saved.isEmpty())
        qunsetenv("KESTRAVA_PICTURE_MEMORY_MB");
    else
        qputenv("KESTRAVA_PICTURE_MEMORY_MB", saved);
}

TEST_F(WallpaperLib, ComposedPictureSizeCountsTheBorderAtTheScreenEdge)
{
    // The size a picture is shrunk to while reading must be the inside of the frame that
    // ComposeWallpaper draws: with a border, a picture two pixels short of the screen already
    // fills it, and a picture of the screen's size is made smaller.
    const QSize screen(800, 600);
    const struct {
        bool border;
        QSize picture;
        QSize inside;
    } rows[] = {
        {false, {800, 600}, {800, 600}}, {false, {799, 599}, {799, 599}}, {true, {797, 597}, {797, 597}},
        {true, {798, 598}, {798, 598}},  {true, {799, 599}, {798, 598}},  {true, {800, 600}, {797, 598}},
        {true, {798, 100}, {798, 100}},  {true, {100, 598}, {100, 598}},  {true, {1600, 1200}, {798, 598}},
        // A panorama too thin to keep a row at the screen's width keeps one.
        {false, {10000, 5}, {800, 1}},   {true, {10000, 5}, {798, 1}},    {false, {5, 10000}, {1, 600}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.border ? "border " : "") << r.picture.width() << "x"
                                        << r.picture.height());
        const TWallpaper options = Options(true, r.border);
        EXPECT_EQ(ComposedPictureSize(options, r.picture, screen), r.inside);
        TBitmap composed;
        ComposeWallpaper(options, Bitmap(Solid(r.picture.width(), r.picture.height(), qRgb(9, 9, 9))), composed,
                         screen);
        // The frame adds one pixel on each side, two per dimension, to the inside size.
        const int frame = r.border ? 2 : 0;
        EXPECT_EQ(composed.Size, r.inside + QSize(frame, frame));
    }
}
