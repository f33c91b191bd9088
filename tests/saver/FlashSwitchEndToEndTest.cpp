// The real program on an X server of its own, under a window manager: a black show of two movies
// that switch every two seconds, watched from its start. Between movies (and before the first)
// only the show's colour may be seen, never a page the player has not drawn yet.
#include "saver/ProgramOnItsOwnServer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QThread>
// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using kvtest::Near;
using kvtest::ProgramOnItsOwnServer;

namespace {

struct SwitchCase {
    const char* name;
    uint8_t flashsize;  // 0 the movie's own size, 1 full screen
};

// What the middle row of the screen shows at one moment.
struct Row {
    QColor left;   // inside both movies' pictures, left of the centre
    QColor white;  // the first white pixel of the row, invalid when there is none
    int whiteAt = -1;
};

const QColor Blue(0x20, 0x40, 0xC0);  // second.swf, left half
const QColor Red(0xC0, 0x30, 0x20);   // stops.swf
const QColor White(0xFF, 0xFF, 0xFF);

Row ReadRow(Display* d)
{
    Row row;
    const int w = DisplayWidth(d, 0), h = DisplayHeight(d, 0);
    XImage* xi = XGetImage(d, DefaultRootWindow(d), 0, h / 2, unsigned(w), 1, AllPlanes, ZPixmap);
    if (!xi)
        return row;
    const auto colour = [xi](int x) {
        const unsigned long p = XGetPixel(xi, x, 0);
        return QColor(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
    };
    row.left = colour(w / 2 - 40);
    for (int x = 0; x < w && row.whiteAt < 0; ++x) {
        if (Near(colour(x), White)) {
            row.white = colour(x);
            row.whiteAt = x;
        }
    }
    XDestroyImage(xi);
    return row;
}

}  // namespace

class FlashSwitchEndToEnd : public ProgramOnItsOwnServer, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(FlashSwitchEndToEnd, NothingWhiteIsSeenAtTheStartNorBetweenMovies)
{
    KV_REQUIRE_SERVICE(server.StartWindowManager() ? QString() : server.Unavailable());
    ASSERT_NE(display, nullptr);
    // Xvfb's root window is woven of black and white: grey instead, so that white is the show's.
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, 0x606060);
    XClearWindow(display, root);
    XSync(display, False);
    // The window manager's note of the desktop it was moved to (as it started) goes first.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !ReadRow(display).white.isValid(); }, 20000));

    // second.swf is blue with a green right half (200 x 100), stops.swf red (160 x 120): left of
    // the screen's centre both show their colour, full screen or at their own size.
    const QString second = installDir + "/files/second.swf", stops = installDir + "/files/stops.swf";
    ASSERT_TRUE(QFile::copy(kvtest::DataPath("swf/second.swf"), second));
    ASSERT_TRUE(QFile::copy(kvtest::DataPath("swf/stops.swf"), stops));
    TScheduleRecord r = Daily("Every day", {AddList("Movies", 2, {second, stops})});
    r.Flash.flashrt = 2;
    r.Flash.flashsize = GetParam().flashsize;
    r.Flash.switch_ = 1;
    r.Flash.flashinterval = 2;
    AddSchedule(r);
    Start();

    // Every 50 ms from the start until the movie has changed twice.
    QString seen;  // the movies in the order seen: 'b' blue, 'r' red
    int samples = 0;
    QElapsedTimer clock;
    clock.start();
    while (seen.size() < 3 && clock.elapsed() < 90000 && saver.state() == QProcess::Running) {
        const Row row = ReadRow(display);
        ++samples;
        ASSERT_FALSE(row.white.isValid()) << "white at (" << row.whiteAt << ", middle) " << clock.elapsed()
                                          << " ms after the start, movies seen: " << seen.toStdString();
        const QChar movie = Near(row.left, Blue) ? 'b' : Near(row.left, Red) ? 'r' : QChar();
        if (!movie.isNull() && !seen.endsWith(movie))
            seen += movie;
        QThread::msleep(50);
    }
    std::printf("%d samples in %lld ms, movies seen: %s\n", samples, clock.elapsed(), qPrintable(seen));
    EXPECT_EQ(seen.size(), 3) << "the movies did not change twice: " << saver.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FlashSwitchEndToEnd,
                         ::testing::Values(SwitchCase{"FullScreen", 1}, SwitchCase{"OwnSize", 0}),
                         [](const auto& info) { return std::string(info.param.name); });
