/*
 * Tests the saver's preview mode. The program runs with /p or /P and the id of a host window
 * created on a private X server, then the host's pixels are grabbed to check a fixed layout: a
 * white line, three black text cells and an icon whose key colour is left out, with the grey host
 * background everywhere else. Host owns one X window for its lifetime. The Preview fixture opens
 * the display only when the server is available, and each test skips otherwise. RunSaver starts
 * the program with DISPLAY pointed at that server and can act while it runs. The last test checks
 * the preview picture directly, without a server.
 */
#include "platform/KvError.h"
#include "saver/TovraSaver.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>
#include <QTimer>

namespace {

// Every host window is filled with this colour, so any pixel still equal to it was not drawn by
// the saver.
constexpr unsigned long Grey = 0x808080;

// A host window of the test's own on a private X server, as a settings dialog would give.
class Host {
public:
    // With map false the window stays hidden until Map is called. XSync makes the window exist on
    // the server before its id is handed to the saver.
    Host(Display* d, int w, int h, bool map) : d_(d)
    {
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), 0, 0, Grey);
        if (map)
            Map();
        XSync(d, False);
    }
    ~Host()
    {
        XDestroyWindow(d_, window_);
        XSync(d_, False);
    }
    void Map()
    {
        XMapWindow(d_, window_);
        XSync(d_, False);
    }
    Window id() const { return window_; }
    // The window's pixels as 0xRRGGBB values.
    QImage Grab(int w, int h) const
    {
        // Pixel values are taken as 0xRRGGBB, and alpha is forced opaque so that comparisons under
        // the 0xFFFFFF mask see only the colour.
        XImage* xi = XGetImage(d_, window_, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        QImage out(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.setPixel(x, y, QRgb(XGetPixel(xi, x, y)) | 0xFF000000u);
        XDestroyImage(xi);
        return out;
    }

private:
    Display* d_;
    Window window_;
};

class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When the server is unavailable, display stays null and the tests skip through
        // KV_REQUIRE_SERVICE.
        if (!server.Unavailable().isEmpty())
            return;
        display = XOpenDisplay(server.Display().toLatin1().constData());
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
    }
    // Runs "TovraSaver.SCR <arguments>" on the private server; its exit code, -1 when it hangs.
    int RunSaver(const QStringList& arguments, QString* errors = nullptr, const std::function<void()>& meanwhile = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", server.Display());
        p.setProcessEnvironment(env);
        p.start(kvtest::ProgramPath("TovraSaver.SCR"), arguments);
        // Returns -2 when the program never started, which keeps that case apart from -1, a run
        // that hung.
        if (!p.waitForStarted(5000))
            return -2;
        // The callback runs after the start and before the wait, so a test can act on the host
        // while the saver runs.
        if (meanwhile)
            meanwhile();
        // A run that passes 20 seconds is killed and reaped, so no saver outlives the test.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (errors)
            *errors = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitCode();
    }

    kvtest::PrivateXServer server;
    Display* display = nullptr;
};

}  // namespace

TEST_F(Preview, DrawsIntoTheHostWindowAtFixedPlaces)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    QImage small, large;
    // The layout must not depend on the host size. Both windows are drawn at the same places, and
    // the larger one keeps grey beyond 152 × 112.
    for (QSize size : {QSize(152, 112), QSize(400, 300)}) {
        Host host(display, size.width(), size.height(), true);
        ASSERT_EQ(RunSaver({"/p", QString::number(host.id())}), 0);
        const QImage shot = host.Grab(size.width(), size.height());
        (size.width() == 152 ? small : large) = shot.copy(0, 0, 152, 112);

        // The white line on y = 72 from x = 6 to 137.
        for (int x = 6; x < 138; ++x) ASSERT_EQ(shot.pixel(x, 72) & 0xFFFFFF, 0xFFFFFFu) << "x " << x;
        // The neighbours at x = 5 and x = 138 stay grey, so the line spans exactly 132 pixels.
        EXPECT_EQ(shot.pixel(5, 72) & 0xFFFFFF, Grey);
        EXPECT_EQ(shot.pixel(138, 72) & 0xFFFFFF, Grey);
        // The texts stand on black cells that begin at their positions.
        for (QPoint cell : {QPoint(40, 36), QPoint(40, 50), QPoint(28, 76)}) {
            EXPECT_EQ(shot.pixel(cell) & 0xFFFFFF, 0u) << cell.x() << "," << cell.y();
            // A black origin with a grey upper-left neighbour shows that the cell begins exactly
            // there.
            EXPECT_EQ(shot.pixel(cell - QPoint(1, 1)) & 0xFFFFFF, Grey) << cell.x() << "," << cell.y();
            // Counts the pixels brighter than grey 160 in a 40 × 10 area of the cell. More than 10
            // such pixels means text was drawn.
            int light = 0;
            for (int dx = 0; dx < 40; ++dx)
                for (int dy = 0; dy < 10; ++dy) light += qGray(shot.pixel(cell + QPoint(dx, dy))) > 160;
            EXPECT_GT(light, 10) << "text in the cell at " << cell.x() << "," << cell.y();
        }
        // The icon at (6, 36) leaves its key colour out: its corner shows the host.
        EXPECT_EQ(shot.pixel(6, 36 + 31) & 0xFFFFFF, Grey);
        // The icon's inside is drawn while its bottom-left corner (6, 67) shows the host, so the
        // key colour is transparent.
        EXPECT_NE(shot.pixel(6 + 16, 36 + 12) & 0xFFFFFF, Grey);
        // Nothing else is drawn.
        EXPECT_EQ(shot.pixel(3, 3) & 0xFFFFFF, Grey);
        EXPECT_EQ(shot.pixel(150, 100) & 0xFFFFFF, Grey);
        if (size.width() > 152)
            EXPECT_EQ(shot.pixel(300, 200) & 0xFFFFFF, Grey);
    }
    // The same pixels in both windows, but for the icon, whose variant is chosen at random.
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 152; ++x)
            if (x < 6 || x >= 38 || y < 36 || y >= 68)
                ASSERT_EQ(small.pixel(x, y), large.pixel(x, y)) << x << "," << y;
}

// The window is mapped only 300 ms after the start. The saver must wait for it and still draw, and
// (20, 72) lies on the white line.
TEST_F(Preview, WaitsForTheHostToBeShown)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    Host host(display, 152, 112, false);
    const int code = RunSaver({"/P", QString::number(host.id())}, nullptr, [&] {
        QThread::msleep(300);
        host.Map();
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(host.Grab(152, 112).pixel(20, 72) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Preview, ABadWindowIdEndsWithAnErrorAtOnce)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    QString errors;
    // The run must end with code 1 and an error naming the id, not hang until the 20-second limit.
    EXPECT_EQ(RunSaver({"/p", "123456789"}, &errors), 1);
    EXPECT_TRUE(errors.contains("There is no window 123456789")) << errors.toStdString();
}

TEST(PreviewPicture, IsTheSameWhateverTheVariantButForTheIcon)
{
    const QImage a = saver::PreviewPicture(0), b = saver::PreviewPicture(1);
    ASSERT_EQ(a.size(), b.size());
    int iconDiffers = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool inIcon = x >= 6 && x < 38 && y >= 36 && y < 68;
            if (!inIcon)
                ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
            else
                iconDiffers += a.pixel(x, y) != b.pixel(x, y);
        }
    EXPECT_GT(iconDiffers, 100);
    // A transparent pixel at (0, 0) is what lets the grey host show through around the drawing.
    EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0);
}
