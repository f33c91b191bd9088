// The wallpaper on a real X server: the root window read back after SetWallpaper, and the
// retained pixmaps. Each test has an X server of its own: on a shared one, other programs'
// connections take the client numbers of the killed wallpaper connections, and with them the
// resource ids of the freed pixmaps, so a freed pixmap's id may name someone's new window.
#include "core/wallpaperLib.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/X11RootPixmap.h"
#include "platform/picture/PictureFiles.h"
#include "platform/system/Registry.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <tuple>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int gXErrors = 0;
int CountXError(Display*, XErrorEvent*)
{
    ++gXErrors;
    return 0;
}

class X : public ::testing::Test {
protected:
    explicit X(const QString& screen = QStringLiteral("1024x768x24")) : server_(screen) {}

    void SetUp() override
    {
        // Never touch the settings of the desktop the tests happen to run in.
        desktopName_ = qgetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("XDG_CURRENT_DESKTOP");
        KV_REQUIRE_SERVICE(server_.Unavailable());
        // The code under test opens the display that DISPLAY names.
        oldDisplay_ = qgetenv("DISPLAY");
        displaySwitched_ = true;
        qputenv("DISPLAY", server_.Display().toLatin1());
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        root_ = DefaultRootWindow(display_);
        screen_ =
            QSize(DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_)));
    }
    void TearDown() override
    {
        if (display_)
            XCloseDisplay(display_);
        if (displaySwitched_ && oldDisplay_.isEmpty())
            qunsetenv("DISPLAY");
        else if (displaySwitched_)
            qputenv("DISPLAY", oldDisplay_);
        if (!desktopName_.isEmpty())
            qputenv("XDG_CURRENT_DESKTOP", desktopName_);
    }

    // What the root window shows, each channel widened to 8 bits.
    QImage GrabRoot()
    {
        XImage* x =
            XGetImage(display_, root_, 0, 0, unsigned(screen_.width()), unsigned(screen_.height()), AllPlanes, ZPixmap);
        EXPECT_NE(x, nullptr);
        QImage image(screen_, QImage::Format_RGB32);
        if (!x)
            return image;
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            const unsigned long max = mask >> shift;
            return int((((pixel & mask) >> shift) * 255 + max / 2) / max);
        };
        for (int y = 0; y < screen_.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int px = 0; px < screen_.width(); ++px) {
                const unsigned long p = XGetPixel(x, px, y);
                row[px] = qRgb(channel(p, x->red_mask), channel(p, x->green_mask), channel(p, x->blue_mask));
            }
        }
        XDestroyImage(x);
        return image;
    }

    Pixmap PixmapProperty(const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Pixmap p = 0;
        XGetWindowProperty(display_, root_, XInternAtom(display_, name, False), 0, 1, False, XA_PIXMAP, &type, &format,
                           &count, &after, &data);
        if (data && count == 1)
            p = Pixmap(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return p;
    }

    // The size of a pixmap, or an empty size when the server no longer knows it.
    QSize PixmapSize(Pixmap pixmap)
    {
        const XErrorHandler previous = XSetErrorHandler(CountXError);
        gXErrors = 0;
        Window r;
        int x, y;
        unsigned w = 0, h = 0, border, depth;
        const Status ok = XGetGeometry(display_, pixmap, &r, &x, &y, &w, &h, &border, &depth);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return ok && gXErrors == 0 ? QSize(int(w), int(h)) : QSize();
    }

    // Runs xrandr on the test's server; the error it printed, empty when it succeeded.
    QString Xrandr(const QStringList& arguments)
    {
        QProcess xrandr;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", server_.Display());
        xrandr.setProcessEnvironment(env);
        xrandr.start("xrandr", arguments);
        if (!xrandr.waitForFinished(10000))
            return "xrandr did not finish";
        return xrandr.exitCode() == 0 ? QString()
                                      : "xrandr failed: " + QString::fromLocal8Bit(xrandr.readAllStandardError());
    }

    QString SavePicture(const QImage& image, const QString& name)
    {
        const QString path = home_.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(platform::WriteBmp(image, f));
        return path;
    }

    kvtest::PrivateXServer server_;
    QByteArray desktopName_;
    QByteArray oldDisplay_;
    bool displaySwitched_ = false;
    kvtest::TempHome home_;
    Display* display_ = nullptr;
    Window root_ = 0;
    QSize screen_;
};

int CountDifferences(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QImage Filled(int w, int h, QRgb c)
{
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(QColor::fromRgb(c));
    return image;
}

}  // namespace

TEST_F(X, CentredPictureWithItsBorderOverTheDominantColour)
{
    const QRgb sea = qRgb(20, 80, 160), mark = qRgb(250, 200, 0), red = qRgb(255, 0, 0);
    QImage picture = Filled(200, 100, sea);
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 60; ++x) picture.setPixel(x, y, mark);
    TWallpaper w;
    w.Placement = 0;
    w.AutoColor = true;
    w.Border = true;
    w.BorderColor = "clRed";
    SetWallpaper(SavePicture(picture, "centre.bmp"), w);

    // 202 x 102 with the border, centred; the desktop colour is the picture's dominant one.
    const QPoint at((screen_.width() - 202) / 2, (screen_.height() - 102) / 2);
    QImage expected(screen_, QImage::Format_RGB32);
    expected.fill(QColor::fromRgb(sea));
    for (int y = 0; y < 102; ++y)
        for (int x = 0; x < 202; ++x) {
            const bool frame = x == 0 || y == 0 || x == 201 || y == 101;
            expected.setPixel(at.x() + x, at.y() + y, frame ? red : picture.pixel(x - 1, y - 1));
        }
    const QImage root = GrabRoot();
    EXPECT_EQ(CountDifferences(root, expected), 0);
    EXPECT_EQ(root.pixel(at.x() + 11, at.y() + 11), mark);
    EXPECT_EQ(platform::Registry::ReadString("Control Panel\\Colors", "Background"), QString("20 80 160"));
}

TEST_F(X, TiledPictureRepeatsFromTheCorner)
{
    QImage picture(64, 48, QImage::Format_BGR888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, qRgb(x * 4, y * 5, 77));
    TWallpaper w;
    w.Placement = 1;
    SetWallpaper(SavePicture(picture, "tile.bmp"), w);

    QImage expected(screen_, QImage::Format_RGB32);
    for (int y = 0; y < screen_.height(); ++y)
        for (int x = 0; x < screen_.width(); ++x) expected.setPixel(x, y, picture.pixel(x % 64, y % 48));
    EXPECT_EQ(CountDifferences(GrabRoot(), expected), 0);
}

TEST_F(X, StretchedPictureCoversTheScreen)
{
    // Quadrants of four colours, stretched to the whole screen.
    const QRgb tl = qRgb(255, 0, 0), tr = qRgb(0, 255, 0), bl = qRgb(0, 0, 255), br = qRgb(255, 255, 0);
    QImage picture(160, 128, QImage::Format_BGR888);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 160; ++x) picture.setPixel(x, y, y < 64 ? (x < 80 ? tl : tr) : (x < 80 ? bl : br));
    TWallpaper w;
    w.Placement = 2;
    SetWallpaper(SavePicture(picture, "stretch.bmp"), w);

    const QImage root = GrabRoot();
    const int W = screen_.width(), H = screen_.height();
    // Well inside each quadrant, away from the blended seams.
    for (const auto& [x, y, c] :
         {std::tuple{4, 4, tl}, std::tuple{W / 2 - 40, H / 2 - 40, tl}, std::tuple{W / 2 + 40, 4, tr},
          std::tuple{W - 5, H / 2 - 40, tr}, std::tuple{4, H - 5, bl}, std::tuple{W / 2 - 40, H / 2 + 40, bl},
          std::tuple{W - 5, H - 5, br}, std::tuple{W / 2 + 40, H / 2 + 40, br}})
        EXPECT_EQ(root.pixel(x, y), c) << x << "," << y;
}

TEST_F(X, EachChangeFreesThePreviousPixmapAndKeepsOne)
{
    TWallpaper w;
    std::vector<Pixmap> pixmaps;
    for (QRgb c : {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)}) {
        SetWallpaper(SavePicture(Filled(32, 32, c), "plain.bmp"), w);
        const Pixmap current = PixmapProperty("_XROOTPMAP_ID");
        ASSERT_NE(current, Pixmap(0));
        EXPECT_EQ(PixmapProperty("ESETROOT_PMAP_ID"), current);
        EXPECT_EQ(PixmapSize(current), screen_);
        // Every earlier pixmap is gone; the server may hand a freed id out again, to the current one.
        for (Pixmap old : pixmaps)
            if (old != current)
                EXPECT_EQ(PixmapSize(old), QSize()) << "pixmap " << old << " is still there";
        if (!pixmaps.empty())
            EXPECT_NE(current, pixmaps.back());
        pixmaps.push_back(current);
        EXPECT_EQ(GrabRoot().pixel(screen_.width() / 2, screen_.height() / 2), c);
    }
}

// Every way the picture can travel, each with a picture of its own.
const std::pair<platform::PictureTransfer, int> kTransfers[] = {
    {platform::PictureTransfer::Best, 9},
    {platform::PictureTransfer::SharedSegment, 99},
    {platform::PictureTransfer::Connection, 199},
};

// Sets the root background to a ramp with the given blue, sent the given way; the picture drawn,
// or a null image when the background was not set.
QImage SetRamp(platform::PictureTransfer transfer, int blue)
{
    QImage drawn;
    const bool set = platform::X11SetRootBackground(
        [&](QImage& screen) {
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x) screen.setPixel(x, y, qRgb(x % 251, y % 241, blue));
            drawn = screen.copy();
        },
        transfer);
    return set ? drawn : QImage();
}

TEST_F(X, PictureReachesTheServerEveryWay)
{
    for (const auto& [transfer, blue] : kTransfers) {
        const QImage drawn = SetRamp(transfer, blue);
        ASSERT_FALSE(drawn.isNull()) << "transfer " << int(transfer);
        EXPECT_EQ(CountDifferences(GrabRoot(), drawn), 0) << "transfer " << int(transfer);
    }
}

// The memory file shared with the server is kept from one picture to the next: each picture
// still reaches the server whole, and none shows through the next.
TEST_F(X, KeptMemoryFileCarriesEachPicture)
{
    for (int blue : {17, 230, 17, 101}) {
        const QImage drawn = SetRamp(platform::PictureTransfer::Best, blue);
        ASSERT_FALSE(drawn.isNull()) << blue;
        EXPECT_EQ(CountDifferences(GrabRoot(), drawn), 0) << blue;
    }
}

namespace {
// The screen a part picture should give: the colour, and a ramp (in screen coordinates) on the
// part of area that lies on the screen.
QImage RampOverColour(const QSize& screen, const QRect& area, QRgb colour)
{
    QImage expected(screen, QImage::Format_RGB32);
    expected.fill(colour);
    const QRect on = area.intersected(expected.rect());
    for (int y = on.top(); y <= on.bottom(); ++y)
        for (int x = on.left(); x <= on.right(); ++x) expected.setPixel(x, y, qRgb(x % 251, y % 241, 77));
    return expected;
}

// Sets the root background to the colour with the ramp drawn on area only; false when not set.
bool SetRampPart(platform::PictureTransfer transfer, const QRect& area, QRgb colour)
{
    return platform::X11SetRootBackground(
        {colour, area,
         [](QImage& part, const QPoint& origin) {
             for (int y = 0; y < part.height(); ++y)
                 for (int x = 0; x < part.width(); ++x)
                     part.setPixel(x, y, qRgb((origin.x() + x) % 251, (origin.y() + y) % 241, 77));
         }},
        transfer);
}
}  // namespace

// Only a part of the screen drawn and sent, the rest filled with the colour by the server: every
// way, for parts large and small (the kept memory file serves the smaller ones after a larger),
// one partly off the screen, and none at all.
TEST_F(X, PartOfTheScreenOverTheColourEveryWay)
{
    const QRect areas[] = {QRect(100, 50, 800, 600), QRect(0, 0, 30, 20), QRect(900, 700, 300, 300), QRect(),
                           QRect(5, 7, 1000, 700)};
    int round = 0;
    for (const auto& [transfer, blue] : kTransfers)
        for (const QRect& area : areas) {
            const QRgb colour = qRgb(10 * round++, 200, blue);
            ASSERT_TRUE(SetRampPart(transfer, area, colour)) << int(transfer);
            EXPECT_EQ(CountDifferences(GrabRoot(), RampOverColour(screen_, area, colour)), 0)
                << "transfer " << int(transfer) << " part " << area.x() << "," << area.y() << " " << area.width();
        }
}

namespace {
// Whether this process maps the memory file that the pictures go to the server in.
bool MapsTheMemoryFile()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("memfd:kv-desktop-picture");
}
}  // namespace

// The memory file is let go a few seconds after the last picture.
TEST_F(X, KeptMemoryFileGoesWhenNoPictureFollows)
{
    ASSERT_FALSE(SetRamp(platform::PictureTransfer::Best, 40).isNull());
    EXPECT_TRUE(MapsTheMemoryFile());
    EXPECT_TRUE(kvtest::WaitUntil([] { return !MapsTheMemoryFile(); }, 30000));
    // and a picture after that still arrives whole
    const QImage drawn = SetRamp(platform::PictureTransfer::Best, 41);
    EXPECT_EQ(CountDifferences(GrabRoot(), drawn), 0);
}

// Screens whose picture takes other ways to the server: one of 16 bits per pixel (the picture is
// packed for it and sent through the connection), and one too large for a single request.
class OtherScreen : public X, public ::testing::WithParamInterface<const char*> {
protected:
    OtherScreen() : X(QString::fromLatin1(GetParam())) {}
};

TEST_P(OtherScreen, PictureReachesTheServer)
{
    for (const auto& [transfer, blue] : kTransfers) {
        const QImage drawn = SetRamp(transfer, blue);
        ASSERT_FALSE(drawn.isNull()) << "transfer " << int(transfer);
        const QImage root = GrabRoot();
        int far = 0;  // further off than 5- and 6-bit channels round
        for (int y = 0; y < root.height(); ++y)
            for (int x = 0; x < root.width(); ++x) {
                const QRgb a = root.pixel(x, y), b = drawn.pixel(x, y);
                far += std::abs(qRed(a) - qRed(b)) > 4 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                       std::abs(qBlue(a) - qBlue(b)) > 4;
            }
        EXPECT_EQ(far, 0) << GetParam() << ", transfer " << int(transfer);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, OtherScreen, ::testing::Values("640x480x16", "2100x2100x24"));

TEST_F(X, PrimaryScreenSizeIsTheRootWindowWithoutQtOnX11)
{
    EXPECT_EQ(platform::Desktop().PrimaryScreenSize(), screen_);
}

// A new session's root window shows nothing of the last: the wallpaper stored then is shown
// again. A picture that another program has put on the root window is left alone.
TEST_F(X, TheStoredWallpaperIsShownAgainWhereTheRootShowsNone)
{
    const QRgb green = qRgb(0, 200, 0), blue = qRgb(0, 0, 255);
    SetWallpaper(SavePicture(Filled(64, 48, green), "green.bmp"), TWallpaper());
    const QPoint centre(screen_.width() / 2, screen_.height() / 2);
    // As a new X server starts: no picture, a black root.
    XDeleteProperty(display_, root_, XInternAtom(display_, "_XROOTPMAP_ID", False));
    XDeleteProperty(display_, root_, XInternAtom(display_, "ESETROOT_PMAP_ID", False));
    XSetWindowBackground(display_, root_, 0);
    XClearWindow(display_, root_);
    XSync(display_, False);
    ASSERT_NE(GrabRoot().pixel(centre), green);

    platform::Desktop().ShowStoredWallpaper();
    EXPECT_EQ(GrabRoot().pixel(centre), green);
    EXPECT_NE(PixmapProperty("_XROOTPMAP_ID"), Pixmap(0));

    // Another program's picture (its pixmap named by the property) stays.
    XSetWindowBackground(display_, root_, 0x0000FF);
    XClearWindow(display_, root_);
    XSync(display_, False);
    platform::Desktop().ShowStoredWallpaper();
    EXPECT_EQ(GrabRoot().pixel(centre), blue);
}

TEST_F(X, OnWaylandTheRootWindowIsLeftAlone)
{
    const QByteArray old = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-kvtest");
    SetWallpaper(SavePicture(Filled(32, 32, qRgb(200, 0, 0)), "plain.bmp"), TWallpaper());
    EXPECT_EQ(PixmapProperty("_XROOTPMAP_ID"), Pixmap(0));
    EXPECT_TRUE(QFileInfo::exists(WallpaperBitmapPath()));
    if (old.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", old);
}

// The screen's size changes under the wallpaper (`xrandr --fb`, as a new resolution does): the
// root is drawn anew for the new size, the picture where its placement puts it on the new screen
// and nowhere else, over the desktop's colour, and nothing stored is touched.
class ScreenResized : public X {
protected:
    void SetUp() override
    {
        X::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xrandr").isEmpty() ? "xrandr is not installed" : "");
    }
    void Resize(const QSize& size)
    {
        // Xvfb's one output has the server's first size: it is let go, as a change of resolution
        // in a session does, so that the screen can be smaller.
        ASSERT_EQ(
            Xrandr({"--output", "screen", "--off", "--fb", QString("%1x%2").arg(size.width()).arg(size.height())}),
            QString());
        screen_ = size;
    }
};

namespace {
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST_F(ScreenResized, ACentredPictureMovesToTheNewCentre)
{
    const QRgb navy = qRgb(0, 0, 128), mark = qRgb(250, 200, 0);
    QImage picture = Filled(200, 100, qRgb(20, 80, 160));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) picture.setPixel(x, y, mark);  // tells a copy's corner
    auto expected = [&](const QSize& screen) {
        QImage e(screen, QImage::Format_RGB32);
        e.fill(navy);
        const QPoint at((screen.width() - 200) / 2, (screen.height() - 100) / 2);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) e.setPixel(at.x() + x, at.y() + y, picture.pixel(x, y));
        return e;
    };
    // Each way: the change composes it (growing and shrinking the screen), and the bitmap file
    // shown as it is, as the error picture is.
    const struct {
        QSize from, to;
        bool fileAsItIs;
    } cases[] = {
        {QSize(640, 480), QSize(800, 600), false},
        {QSize(800, 600), QSize(640, 480), false},
        {QSize(640, 480), QSize(1024, 768), true},
    };
    platform::Registry::WriteString("Control Panel\\Colors", "Background", "0 0 128");
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Resize(c.from));
        TWallpaper w;  // centred, its colour the desktop's
        if (c.fileAsItIs) {
            QFile out(WallpaperBitmapPath());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_TRUE(platform::WriteBmp(picture, out));
            out.close();
            ApplyWallpaper(w);
        } else {
            SetWallpaper(SavePicture(picture, "centre.bmp"), w);
        }
        ASSERT_EQ(CountDifferences(GrabRoot(), expected(c.from)), 0) << c.from.width();
        const QByteArray file = FileBytes(WallpaperBitmapPath());

        ASSERT_NO_FATAL_FAILURE(Resize(c.to));
        const QImage wanted = expected(c.to);
        EXPECT_TRUE(kvtest::WaitUntil([&] { return CountDifferences(GrabRoot(), wanted) == 0; }, 20000))
            << c.from.width() << " to " << c.to.width() << ": " << CountDifferences(GrabRoot(), wanted)
            << " pixels differ";
        EXPECT_EQ(PixmapSize(PixmapProperty("_XROOTPMAP_ID")), c.to);
        EXPECT_EQ(FileBytes(WallpaperBitmapPath()), file);
        EXPECT_EQ(platform::Registry::ReadString("Control Panel\\Colors", "Background"), QString("0 0 128"));
    }
}

// Another program has put its own picture on the root since the last change: a new screen
// layout leaves it there.
TEST_F(ScreenResized, APictureAnotherProgramPutOnTheRootStays)
{
    ASSERT_NO_FATAL_FAILURE(Resize(QSize(640, 480)));
    SetWallpaper(SavePicture(Filled(200, 100, qRgb(20, 80, 160)), "ours.bmp"), TWallpaper());
    const Pixmap theirs =
        XCreatePixmap(display_, root_, 640, 480, unsigned(DefaultDepth(display_, DefaultScreen(display_))));
    GC gc = XCreateGC(display_, theirs, 0, nullptr);
    XSetForeground(display_, gc, 0xFF0000);
    XFillRectangle(display_, theirs, gc, 0, 0, 640, 480);
    XFreeGC(display_, gc);
    XChangeProperty(display_, root_, XInternAtom(display_, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&theirs), 1);
    XSetWindowBackgroundPixmap(display_, root_, theirs);
    XClearWindow(display_, root_);
    XSync(display_, False);
    ASSERT_EQ(GrabRoot().pixel(10, 10), qRgb(255, 0, 0));

    ASSERT_NO_FATAL_FAILURE(Resize(QSize(800, 600)));
    QTest::qWait(2000);  // well past the moment a redraw would come (the layout settles in 500 ms)
    EXPECT_EQ(GrabRoot().pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(PixmapProperty("_XROOTPMAP_ID"), theirs);
}

TEST_F(ScreenResized, AStretchedPictureFillsTheNewScreenOnce)
{
    const QRgb tl = qRgb(255, 0, 0), tr = qRgb(0, 255, 0), bl = qRgb(0, 0, 255), br = qRgb(255, 255, 0);
    QImage picture(160, 128, QImage::Format_BGR888);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 160; ++x) picture.setPixel(x, y, y < 64 ? (x < 80 ? tl : tr) : (x < 80 ? bl : br));
    // Well inside each quadrant of the screen, away from the blended seams: a second copy of the
    // smaller screen's picture puts its top left quadrant where the bottom right one belongs.
    auto fills = [&](const QImage& root) {
        const int W = root.width(), H = root.height();
        for (const auto& [x, y, c] :
             {std::tuple{4, 4, tl}, std::tuple{W / 2 - 40, H / 2 - 40, tl}, std::tuple{W / 2 + 40, 4, tr},
              std::tuple{W - 5, H / 2 - 40, tr}, std::tuple{4, H - 5, bl}, std::tuple{W / 2 - 40, H / 2 + 40, bl},
              std::tuple{W - 5, H - 5, br}, std::tuple{W / 2 + 40, H / 2 + 40, br}, std::tuple{W - 90, H - 70, br}})
            if (root.pixel(x, y) != c)
                return false;
        return true;
    };
    TWallpaper w;
    w.Placement = 2;
    for (const auto& [from, to] :
         {std::pair{QSize(640, 480), QSize(800, 600)}, std::pair{QSize(800, 600), QSize(640, 480)}}) {
        ASSERT_NO_FATAL_FAILURE(Resize(from));
        SetWallpaper(SavePicture(picture, "stretch.bmp"), w);
        ASSERT_TRUE(fills(GrabRoot()));
        ASSERT_NO_FATAL_FAILURE(Resize(to));
        EXPECT_TRUE(kvtest::WaitUntil([&] { return fills(GrabRoot()); }, 20000))
            << from.width() << " to " << to.width();
    }
}

// One X screen split into two monitors of different sizes (RandR 1.5 monitors), as
// `xrandr --setmonitor` makes them: A of 600 x 600 at the left, B of 400 x 300 beside it.
class TwoMonitors : public X {
protected:
    explicit TwoMonitors(bool splitAtStart = true) : X(QStringLiteral("1000x600x24")), splitAtStart_(splitAtStart) {}
    void SetUp() override
    {
        X::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xrandr").isEmpty() ? "xrandr is not installed" : "");
        if (splitAtStart_)
            Split();
    }
    void Split()
    {
        for (const QStringList& args : {QStringList{"--setmonitor", "A", "600/160x600/160+0+0", "screen"},
                                        QStringList{"--setmonitor", "B", "400/100x300/80+600+0", "none"},
                                        QStringList{"--output", "screen", "--primary"}})
            ASSERT_EQ(Xrandr(args), QString());
    }

    // Whether the root shows colour c exactly inside r and something else just around it.
    static bool ShowsBlock(const QImage& root, const QRect& r, QRgb c)
    {
        for (const QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
            if (root.pixel(p) != c)
                return false;
        for (const QPoint p : {r.topLeft() - QPoint(1, 1), r.bottomRight() + QPoint(1, 1)})
            if (root.rect().contains(p) && root.pixel(p) == c)
                return false;
        return true;
    }
    void ExpectBlock(const QImage& root, const QRect& r, QRgb c)
    {
        for (const QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
            EXPECT_EQ(root.pixel(p), c) << p.x() << "," << p.y();
        for (const QPoint p : {r.topLeft() - QPoint(1, 1), r.bottomRight() + QPoint(1, 1)})
            if (root.rect().contains(p))
                EXPECT_NE(root.pixel(p), c) << p.x() << "," << p.y();
    }

private:
    bool splitAtStart_;
};

// The screen split into monitors after the change: each monitor is shown the wallpaper made for
// its own size.
class MonitorsAdded : public TwoMonitors {
protected:
    MonitorsAdded() : TwoMonitors(false) {}
};

TEST_F(MonitorsAdded, EachNewMonitorShowsTheWallpaperMadeForIt)
{
    const QRgb sea = qRgb(20, 80, 160);
    TWallpaper w;
    w.AutoResize = true;
    SetWallpaper(SavePicture(Filled(500, 200, sea), "wide.bmp"), w);
    ASSERT_TRUE(ShowsBlock(GrabRoot(), QRect(250, 200, 500, 200), sea));  // one monitor: the screen

    ASSERT_NO_FATAL_FAILURE(Split());
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            const QImage root = GrabRoot();
            return ShowsBlock(root, QRect(50, 200, 500, 200), sea) && ShowsBlock(root, QRect(600, 70, 400, 160), sea);
        },
        20000));
    const QImage root = GrabRoot();
    ExpectBlock(root, QRect(50, 200, 500, 200), sea);
    ExpectBlock(root, QRect(600, 70, 400, 160), sea);
    EXPECT_EQ(root.pixel(800, 450), qRgb(0, 0, 0));  // below B, outside every monitor
}

TEST_F(TwoMonitors, EachMonitorShowsTheWallpaperMadeForItsSize)
{
    const QRgb sea = qRgb(20, 80, 160), black = qRgb(0, 0, 0);
    TWallpaper w;
    w.AutoResize = true;
    SetWallpaper(SavePicture(Filled(500, 200, sea), "wide.bmp"), w);

    const QImage root = GrabRoot();
    // On A it fits and stays as it is, centred; on B it is shrunk to B's width, centred in B.
    ExpectBlock(root, QRect(50, 200, 500, 200), sea);
    ExpectBlock(root, QRect(600, 70, 400, 160), sea);
    EXPECT_EQ(root.pixel(800, 50), black);
    EXPECT_EQ(root.pixel(800, 450), black);  // below B, outside every monitor
    EXPECT_EQ(root.pixel(20, 20), black);
    // The file holds the primary monitor's wallpaper.
    EXPECT_EQ(platform::ReadBmp(WallpaperBitmapPath()).size(), QSize(500, 200));
}

TEST_F(TwoMonitors, WithoutAutoResizeALargerPictureIsCroppedToItsMonitor)
{
    const QRgb sea = qRgb(20, 80, 160), black = qRgb(0, 0, 0);
    SetWallpaper(SavePicture(Filled(500, 200, sea), "wide.bmp"), TWallpaper());

    const QImage root = GrabRoot();
    ExpectBlock(root, QRect(50, 200, 500, 200), sea);
    // B is narrower than the picture: it is filled from edge to edge, A's side untouched.
    EXPECT_EQ(root.pixel(600, 50), sea);
    EXPECT_EQ(root.pixel(999, 249), sea);
    EXPECT_EQ(root.pixel(599, 60), black);
    EXPECT_EQ(root.pixel(700, 49), black);
    EXPECT_EQ(root.pixel(700, 250), black);
}

TEST_F(TwoMonitors, TheDesktopReportsBothMonitorsPrimaryFirst)
{
    EXPECT_EQ(platform::Desktop().Monitors(), (QVector<QRect>{QRect(0, 0, 600, 600), QRect(600, 0, 400, 300)}));
    EXPECT_EQ(platform::Desktop().PrimaryScreenSize(), QSize(600, 600));
}

TEST_F(TwoMonitors, XfceShowsEachMonitorTheWallpaperMadeForIt)
{
    kvtest::PrivateSessionBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    QProcessEnvironment env;
    env.insert("XDG_CONFIG_HOME", home_.configHome());
    const QString daemon = kvtest::PrivateSessionBus::XfconfDaemon();
    KV_REQUIRE_SERVICE(daemon.isEmpty() ? "xfconfd is not installed" : "");
    KV_REQUIRE_SERVICE(bus.StartService(daemon, "org.xfce.Xfconf", env) ? QString() : bus.Unavailable());
    const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP"), oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toLatin1());

    TWallpaper w;
    w.AutoResize = true;
    SetWallpaper(SavePicture(Filled(500, 200, qRgb(20, 80, 160)), "wide.bmp"), w);

    QDBusInterface xfconf("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", bus.Connect("kvtest-read"));
    auto lastImage = [&](const QString& monitor) {
        const QDBusReply<QDBusVariant> reply = xfconf.call(
            "GetProperty", "xfce4-desktop", "/backdrop/screen0/monitor" + monitor + "/workspace0/last-image");
        return reply.isValid() ? reply.value().variant().toString() : QString();
    };
    EXPECT_EQ(platform::ReadBmp(lastImage("A")).size(), QSize(500, 200));
    EXPECT_EQ(platform::ReadBmp(lastImage("B")).size(), QSize(400, 160));
    qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
}
