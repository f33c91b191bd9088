// The show on an X server of several monitors (RandR monitors made with xrandr --setmonitor),
// under a window manager: the show is on the primary monitor and every other monitor is blanked
// by a cover that belongs to the show.
#include "saver/ProgramOnItsOwnServer.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <QHash>
#include <QRect>
#include <algorithm>
#include <functional>
#include <vector>

using kvtest::ProgramOnItsOwnServer;
using kvtest::ScreenPixel;

namespace {

struct Monitor {
    const char* name;
    QRect area;
    bool primary;
};

struct Layout {
    const char* name;
    std::vector<Monitor> monitors;
};

// The name of the layout in the test's name.
void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.name;
}

}  // namespace

// A colour as a failure shows it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& colour, std::ostream* os)
{
    *os << colour.name().toStdString();
}
QT_END_NAMESPACE

namespace {

const QColor Wallpaper(0x33, 0x66, 0xCC);
const QColor Red(0xFF, 0, 0);
const QColor Black(0, 0, 0);

}  // namespace

class ShowCovers : public ProgramOnItsOwnServer, public testing::WithParamInterface<Layout> {
protected:
    // Room for every layout of the table.
    ShowCovers() : ProgramOnItsOwnServer(QStringLiteral("3840x1920x24")) {}

    void SetUp() override
    {
        ProgramOnItsOwnServer::SetUp();
        if (!server.Unavailable().isEmpty())
            return;
        AddShow();
    }

    // The show the test starts.
    virtual void AddShow() { AddRedPictureShow(); }

    // The monitors of the layout, made before the window manager starts, and a plain wallpaper.
    void SetUpScreen(const std::vector<Monitor>& monitors)
    {
        for (const Monitor& m : monitors) ASSERT_TRUE(SetMonitor(m)) << m.name;
        ASSERT_TRUE(server.StartWindowManager()) << server.Unavailable().toStdString();
        const Window root = DefaultRootWindow(display);
        XSetWindowBackground(display, root, Wallpaper.rgb() & 0xFFFFFF);
        XClearWindow(display, root);
        XSync(display, False);
        const QPoint centre = monitors.front().area.center();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return ScreenPixel(display, centre.x(), centre.y()) == Wallpaper; }));
    }

    bool SetMonitor(const Monitor& m) const
    {
        // The primary monitor holds the server's one output; the others none.
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(m.area.width())
                                     .arg(m.area.width() / 4)
                                     .arg(m.area.height())
                                     .arg(m.area.height() / 4)
                                     .arg(m.area.x())
                                     .arg(m.area.y());
        return Tool("xrandr", {"--setmonitor", (m.primary ? "*" : "") + QString::fromLatin1(m.name), geometry,
                               m.primary ? "screen" : "none"});
    }

    bool Tool(const QString& program, const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(program, arguments);
        return tool.waitForFinished(30000) && tool.exitCode() == 0;
    }

    // What xdotool writes.
    QByteArray XdotoolOutput(const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start("xdotool", arguments);
        tool.waitForFinished(30000);
        return tool.readAllStandardOutput().trimmed();
    }

    // The windows of the show on the screen: the show's and its covers.
    int ShowWindows() const
    {
        return int(
            XdotoolOutput({"search", "--onlyvisible", "--pid", QString::number(saver.processId())}).split('\n').size());
    }

    // Where a window of the show with that title is on the screen; empty while it has none.
    QRect ShowWindowNamed(const QString& title) const
    {
        const QByteArray found = XdotoolOutput(
            {"search", "--all", "--onlyvisible", "--pid", QString::number(saver.processId()), "--name", title});
        if (found.isEmpty())
            return {};
        QHash<QByteArray, int> values;
        for (const QByteArray& line :
             XdotoolOutput({"getwindowgeometry", "--shell", found.split('\n').front()}).split('\n'))
            if (const int eq = line.indexOf('='); eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
    }

    QColor CentreOf(const Monitor& m) const { return ScreenPixel(display, m.area.center().x(), m.area.center().y()); }

    // What a monitor shows during the show: the picture on the primary monitor and on one that
    // shows (part of) the primary's area, as a mirror does; black on the others.
    static QColor ShownOn(const Monitor& m, const std::vector<Monitor>& monitors)
    {
        const auto primary =
            std::find_if(monitors.cbegin(), monitors.cend(), [](const Monitor& p) { return p.primary; });
        return m.primary || (primary != monitors.cend() && m.area.intersects(primary->area)) ? Red : Black;
    }

    // The covers the show puts up: one on each monitor that shows black.
    static int CoversOf(const std::vector<Monitor>& monitors)
    {
        return int(std::count_if(monitors.cbegin(), monitors.cend(),
                                 [&](const Monitor& m) { return ShownOn(m, monitors) == Black; }));
    }

    // A window of another program, mapped where asked and filled with colour.
    Window MapOtherProgramsWindow(const QRect& area, const QColor& colour)
    {
        const Window other =
            XCreateSimpleWindow(display, DefaultRootWindow(display), area.x(), area.y(), unsigned(area.width()),
                                unsigned(area.height()), 0, 0, colour.rgb() & 0xFFFFFF);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = area.x();
        hints.y = area.y();
        hints.width = area.width();
        hints.height = area.height();
        XSetWMNormalHints(display, other, &hints);
        XStoreName(display, other, "Another program");
        XMapWindow(display, other);
        XSync(display, False);
        return other;
    }

    // Starts the show and waits until it is up: the picture on the primary monitor and its
    // mirrors, black on the others.
    void StartAndWaitForCovers(const std::vector<Monitor>& monitors)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        QString seen;
        const bool up = kvtest::WaitUntil(
            [&] {
                seen.clear();
                bool all = true;
                for (const Monitor& m : monitors) {
                    const QColor c = CentreOf(m);
                    seen += QStringLiteral("%1 %2; ").arg(QLatin1String(m.name), c.name());
                    all = all && c == ShownOn(m, monitors);
                }
                return all;
            },
            30000);
        ASSERT_TRUE(up) << "monitor centres: " << seen.toStdString() << "\n"
                        << saver.readAllStandardError().toStdString();
    }

    // The show's exit code once it ended, -1 when it is still running after a generous while.
    int WaitForEnd()
    {
        if (saver.state() != QProcess::NotRunning && !saver.waitForFinished(30000))
            return -1;
        return saver.exitStatus() == QProcess::NormalExit ? saver.exitCode() : -2;
    }
};

TEST_P(ShowCovers, EveryOtherMonitorIsBlackAndItsMouseMovesAndClicksEndTheShow)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    const std::vector<Monitor>& monitors = GetParam().monitors;
    ASSERT_NO_FATAL_FAILURE(SetUpScreen(monitors));
    const Monitor& other = monitors.back().primary ? monitors.front() : monitors.back();
    const QRect area = other.area;

    const auto moves = [&] {
        // Moves over the cover count as moves over the show: enough of them end it.
        for (int i = 0; i < 200 && saver.state() != QProcess::NotRunning; ++i) {
            const QPoint p = area.center() + QPoint((i % 7) * 13 - 40, (i % 5) * 17 - 30);
            Tool("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
            saver.waitForFinished(50);
        }
    };
    const auto click = [&] {
        Tool("xdotool",
             {"mousemove", QString::number(area.center().x()), QString::number(area.center().y()), "click", "1"});
    };
    // The keyboard stays with the show.
    const auto key = [&] { Tool("xdotool", {"key", "space"}); };
    const struct {
        const char* input;
        std::function<void()> act;
    } inputs[] = {{"mouse moves", moves}, {"click", click}, {"key", key}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.input);
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForCovers(monitors));
        input.act();
        EXPECT_EQ(WaitForEnd(), 0) << saver.readAllStandardError().toStdString();
        if (saver.state() != QProcess::NotRunning) {
            saver.kill();
            saver.waitForFinished();
        }
    }
}

// Another program's window made the active one takes the show's focus, and with it the show's
// place above other windows: still nothing but the show lies over the show.
TEST_P(ShowCovers, TheShowStaysInSightWhenAnotherProgramsWindowIsActivated)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    const std::vector<Monitor>& monitors = GetParam().monitors;
    ASSERT_NO_FATAL_FAILURE(SetUpScreen(monitors));
    const Monitor& primary =
        *std::find_if(monitors.cbegin(), monitors.cend(), [](const Monitor& m) { return m.primary; });
    // Small, in a corner of the primary monitor away from its centre and from the other monitor
    // (the window manager keeps a full-screen window above one it counts on another monitor).
    const QColor green(0, 0xFF, 0);
    const QRect corner(primary.area.bottomRight() - QPoint(240, 190), QSize(200, 150));
    const Window other = MapOtherProgramsWindow(corner, green);
    const auto cornerColour = [&] { return ScreenPixel(display, corner.center().x(), corner.center().y()); };
    ASSERT_TRUE(kvtest::WaitUntil([&] { return cornerColour() == green; }, 30000))
        << testing::PrintToString(cornerColour());

    ASSERT_NO_FATAL_FAILURE(StartAndWaitForCovers(monitors));
    EXPECT_EQ(ShowWindows(), 1 + CoversOf(monitors));
    ASSERT_TRUE(Tool("xdotool", {"windowactivate", "--sync", QString::number(other)}));
    XSync(display, False);
    // The window activated comes above the show, which is below it now.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return cornerColour() == green; }, 30000))
        << testing::PrintToString(cornerColour());
    EXPECT_EQ(CentreOf(primary), Red);
    EXPECT_EQ(ShowWindows(), 1 + CoversOf(monitors));
    XDestroyWindow(display, other);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ShowCovers,
    testing::Values(Layout{"SideBySide", {{"A", {0, 0, 1920, 1080}, true}, {"B", {1920, 0, 1920, 1080}, false}}},
                    Layout{"PrimaryOnTheRight", {{"B", {0, 0, 1920, 1080}, false}, {"A", {1920, 0, 1920, 1080}, true}}},
                    Layout{"LandscapeAndPortrait",
                           {{"A", {0, 0, 1920, 1080}, true}, {"B", {1920, 0, 1080, 1920}, false}}},
                    Layout{"Mirrored", {{"A", {0, 0, 1920, 1200}, true}, {"B", {0, 0, 1920, 1200}, false}}},
                    Layout{"MirroredSmaller", {{"A", {0, 0, 1920, 1200}, true}, {"B", {0, 0, 1024, 768}, false}}}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Tests of one layout.
class ShowCoversOfTwo : public ShowCovers {
protected:
    const Monitor a{"A", {0, 0, 1920, 1080}, true};
    const Monitor b{"B", {1920, 0, 1920, 1080}, false};
};

// A monitor added during the show is covered at once, and the cover of a monitor that went goes
// with it; the show and the other covers stay.
TEST_F(ShowCoversOfTwo, AMonitorAddedIsCoveredAndTheCoverOfOneRemovedGoes)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    const Monitor c{"C", {0, 1080, 1000, 800}, false};
    ASSERT_NO_FATAL_FAILURE(SetUpScreen({a, b}));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForCovers({a, b}));

    EXPECT_EQ(ShowWindows(), 2);
    ASSERT_TRUE(SetMonitor(c));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return CentreOf(c) == Black; }, 30000)) << testing::PrintToString(CentreOf(c));
    ASSERT_TRUE(Tool("xrandr", {"--delmonitor", b.name}));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return CentreOf(b) == Wallpaper; }, 30000))
        << testing::PrintToString(CentreOf(b));
    EXPECT_EQ(CentreOf(a), Red);
    EXPECT_EQ(CentreOf(c), Black);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return ShowWindows() == 2; }, 30000)) << ShowWindows();

    // The new cover is the show's too.
    ASSERT_TRUE(Tool("xdotool", {"mousemove", QString::number(c.area.center().x()),
                                 QString::number(c.area.center().y()), "click", "1"}));
    EXPECT_EQ(WaitForEnd(), 0) << saver.readAllStandardError().toStdString();
}

// The show's warning is its own: it comes on the show, on the primary monitor and above the
// covers, also when the pointer is on another monitor (where a box of no window comes).
class ShowCoversWarning : public ShowCoversOfTwo {
protected:
    void AddShow() override { AddRedPictureShow(nullptr, {File("bad.bmp", "this is no picture")}, 1); }
};

TEST_F(ShowCoversWarning, APictureErrorComesOnTheShowWhereverThePointerIs)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    ASSERT_NO_FATAL_FAILURE(SetUpScreen({a, b}));
    ASSERT_TRUE(
        Tool("xdotool", {"mousemove", QString::number(b.area.center().x()), QString::number(b.area.center().y())}));
    ASSERT_NO_FATAL_FAILURE(Start());

    QRect box;
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !(box = ShowWindowNamed("^Warning$")).isEmpty(); }, 60000))
        << saver.readAllStandardError().toStdString();
    EXPECT_TRUE(a.area.contains(box.center())) << "the box is at " << box.x() << "," << box.y();
    EXPECT_TRUE(kvtest::WaitUntil([&] { return ScreenPixel(display, box.center().x(), box.center().y()) != Black; }))
        << "the box is under a cover";
}

// A window of another program on the other monitor stays below the cover, also when it is made
// the active window; a click there still reaches the show.
TEST_F(ShowCoversOfTwo, AnotherProgramsWindowOnTheOtherMonitorStaysBelowTheCover)
{
    KV_REQUIRE_SERVICE(server.Unavailable());
    ASSERT_NE(display, nullptr);
    ASSERT_NO_FATAL_FAILURE(SetUpScreen({a, b}));
    const QColor green(0, 0xFF, 0);
    const QRect area = b.area.adjusted(200, 200, -200, -200);
    const Window other = MapOtherProgramsWindow(area, green);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return CentreOf(b) == green; }, 30000)) << testing::PrintToString(CentreOf(b));

    ASSERT_NO_FATAL_FAILURE(StartAndWaitForCovers({a, b}));
    ASSERT_TRUE(Tool("xdotool", {"windowactivate", "--sync", QString::number(other)}));
    XSync(display, False);
    EXPECT_EQ(CentreOf(b), Black);
    ASSERT_TRUE(Tool("xdotool", {"mousemove", QString::number(b.area.center().x()),
                                 QString::number(b.area.center().y()), "click", "1"}));
    EXPECT_EQ(WaitForEnd(), 0) << saver.readAllStandardError().toStdString();
    XDestroyWindow(display, other);
}
