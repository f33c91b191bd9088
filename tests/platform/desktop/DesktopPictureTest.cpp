/*
 * Checks how wallpaper placement is read from two setting strings and how RenderDesktopPicture
 * composes a screen image. Each monitor's rectangle gets its wallpaper centred, tiled from its
 * top-left corner or stretched over it, and every pixel outside a picture shows the given colour.
 * Pattern makes each pixel depend on its position, so a misplaced or shifted copy shows up. Render
 * wraps the overload that takes one wallpaper for all monitors. Later tests use the per-monitor
 * MonitorWallpaper list, the overload that draws a screen part from an origin, and WallpaperArea,
 * which bounds what the pictures cover.
 */
#include "platform/desktop/DesktopPicture.h"
#include "support/TestSupport.h"

using platform::WallpaperPlacement;

namespace {

// The pixel at (x, y) is qRgb(x * 10, y * 20, 200). qRgb keeps only the low byte of each channel,
// so the pattern repeats past x 25 or y 12, but horizontal or vertical neighbours always differ.
QImage Pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 10, y * 20, 200));
    return image;
}

// Red is the low byte, so 0x332211 means red 0x11, green 0x22 and blue 0x33, which is exactly
// kBackground.
const uint32_t kColor = 0x332211;  // 0x00BBGGRR
const QRgb kBackground = qRgb(0x11, 0x22, 0x33);

// Two monitors side by side on a 160 x 50 screen; the second one is lower.
const QVector<QRect> kMonitors = {QRect(0, 0, 100, 50), QRect(100, 0, 60, 40)};

// The screen image is not filled first, so every pixel the tests read must have been written by
// the renderer.
QImage Render(const QImage& wallpaper, const QSize& size, const QVector<QRect>& monitors, WallpaperPlacement placement,
              uint32_t colorref)
{
    QImage screen(size, QImage::Format_RGB32);
    platform::RenderDesktopPicture(wallpaper, screen, monitors, placement, colorref);
    return screen;
}

}  // namespace

TEST(PlacementOf, TileFirstThenStretchElseCentre)
{
    // A first argument of "1" picks Tile whatever the second says; otherwise a second argument of
    // "2" picks Stretch, and anything else, empty strings included, falls back to Centre.
    EXPECT_EQ(platform::PlacementOf("1", "0"), WallpaperPlacement::Tile);
    EXPECT_EQ(platform::PlacementOf("1", "2"), WallpaperPlacement::Tile);
    EXPECT_EQ(platform::PlacementOf("0", "2"), WallpaperPlacement::Stretch);
    EXPECT_EQ(platform::PlacementOf("0", "0"), WallpaperPlacement::Centre);
    EXPECT_EQ(platform::PlacementOf("", ""), WallpaperPlacement::Centre);
}

TEST(RenderDesktopPicture, CentredOnEveryMonitorOverTheColour)
{
    // The small screen in one go; the large one (drawn in bands on several threads) the same way.
    struct Row {
        QSize screen;
        QVector<QRect> monitors;
        QSize picture;
        QPoint first, second;  // where the picture lands on each monitor
    } rows[] = {
        {{160, 50}, kMonitors, {20, 10}, {40, 20}, {120, 15}},
        {{1700, 1000}, {QRect(0, 0, 1000, 1000), QRect(1000, 0, 700, 601)}, {251, 333}, {374, 333}, {1224, 134}},
    };
    // Positions round halves down. 1000 - 251 = 749 puts the left edge at 374, and the second
    // monitor's 601 - 333 = 268 puts it 134 from the top. On the small screen a 20 x 10 picture
    // sits at (40, 20) on the 100 x 50 monitor and at (100 + 20, 15) on the 60 x 40 one.
    for (const Row& r : rows) {
        const QImage picture = Pattern(r.picture.width(), r.picture.height());
        const QImage screen = Render(picture, r.screen, r.monitors, WallpaperPlacement::Centre, kColor);
        ASSERT_EQ(screen.size(), r.screen);
        // The renderer keeps the buffer's RGB32 format rather than taking the picture's BGR888.
        ASSERT_EQ(screen.format(), QImage::Format_RGB32);
        for (int y = 0; y < r.screen.height(); ++y)
            for (int x = 0; x < r.screen.width(); ++x) {
                // A pixel is expected to show the colour unless one of the two placed rectangles
                // contains it; then the picture's pixel at the offset from that rectangle's corner
                // is expected.
                QRgb expected = kBackground;
                for (const QPoint& at : {r.first, r.second})
                    if (QRect(at, picture.size()).contains(x, y))
                        expected = picture.pixel(x - at.x(), y - at.y());
                ASSERT_EQ(screen.pixel(x, y), expected) << x << "," << y << " on " << r.screen.width();
            }
    }
}

TEST(RenderDesktopPicture, LargerPictureIsCroppedToItsMonitor)
{
    const QImage picture = Pattern(24, 60);
    const QImage screen = Render(picture, QSize(160, 50), kMonitors, WallpaperPlacement::Centre, kColor);
    // On the second monitor (60 x 40) the picture starts at (118, -10) and stops at its bottom.
    EXPECT_EQ(screen.pixel(118, 0), picture.pixel(0, 10));
    // The last column is 118 + 23 = 141. The monitor's last row, 39, is picture row 39 + 10 = 49,
    // so picture rows 50 to 59 are cut off.
    EXPECT_EQ(screen.pixel(141, 39), picture.pixel(23, 49));
    EXPECT_EQ(screen.pixel(130, 40), kBackground);  // below the second monitor
    // (100, 20) is on the second monitor's left edge, 18 columns before its picture starts, and
    // outside the first monitor's picture at x 38 to 61.
    EXPECT_EQ(screen.pixel(100, 20), kBackground);
}

TEST(RenderDesktopPicture, TiledFromEachMonitorsCorner)
{
    const QImage picture = Pattern(7, 6);
    const QImage screen = Render(picture, QSize(160, 50), kMonitors, WallpaperPlacement::Tile, kColor);
    // Each monitor restarts the tiling at its own corner, so column 100 shows picture column 0,
    // not 100 % 7 = 2. The strip at y 40 to 49 from x 100 on lies on no monitor and shows the
    // colour.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 160; ++x) {
            QRgb expected = kBackground;
            if (x < 100)
                expected = picture.pixel(x % 7, y % 6);
            else if (y < 40)
                expected = picture.pixel((x - 100) % 7, y % 6);
            ASSERT_EQ(screen.pixel(x, y), expected) << x << "," << y;
        }
}

TEST(RenderDesktopPicture, StretchedOverEachMonitor)
{
    // The picture is red in columns 0 to 4 and blue in 5 to 9, so the colour at a screen point
    // tells which half it was stretched from.
    QImage halves(10, 10, QImage::Format_BGR888);
    halves.fill(QColor(255, 0, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x) halves.setPixel(x, y, qRgb(0, 0, 255));
    const QImage screen = Render(halves, QSize(160, 50), kMonitors, WallpaperPlacement::Stretch, kColor);
    // On the 100-wide monitor, x 10 falls in the red half and x 90 in the blue. On the 60-wide
    // one, x 105 is column 5 and x 155 is column 55. (130, 45) is below the second monitor.
    EXPECT_EQ(screen.pixel(10, 25), qRgb(255, 0, 0));
    EXPECT_EQ(screen.pixel(90, 25), qRgb(0, 0, 255));
    EXPECT_EQ(screen.pixel(105, 5), qRgb(255, 0, 0));
    EXPECT_EQ(screen.pixel(155, 35), qRgb(0, 0, 255));
    EXPECT_EQ(screen.pixel(130, 45), kBackground);
}

TEST(RenderDesktopPicture, WithoutAPictureOnlyTheColour)
{
    // A null QImage draws nothing but the colour, corners included.
    const QImage screen = Render(QImage(), QSize(30, 20), {QRect(0, 0, 30, 20)}, WallpaperPlacement::Centre, kColor);
    EXPECT_EQ(screen.pixel(0, 0), kBackground);
    EXPECT_EQ(screen.pixel(29, 19), kBackground);
}

TEST(RenderDesktopPicture, EachMonitorShowsItsOwnPicture)
{
    // Each monitor's own picture, centred on it; a monitor without one shows the colour alone.
    const QImage wide = Pattern(40, 10), small = Pattern(20, 8).mirrored(true, false);
    // small is mirrored so it cannot match the top-left of wide, which Pattern would otherwise
    // make identical.
    for (const WallpaperPlacement placement : {WallpaperPlacement::Centre, WallpaperPlacement::Tile}) {
        QImage screen(QSize(220, 50), QImage::Format_RGB32);
        // The third monitor, at x 160, has a null picture, so under either placement it shows only
        // the colour.
        platform::RenderDesktopPicture({{kMonitors[0], wide}, {kMonitors[1], small}, {QRect(160, 0, 60, 50), QImage()}},
                                       screen, placement, kColor);
        if (placement == WallpaperPlacement::Centre) {
            // wide lands at ((100 - 40) / 2, (50 - 10) / 2) = (30, 20) and ends at (69, 29). small
            // lands at (100 + 20, 16) and ends at (139, 23). The pixel just left of each start
            // shows the colour.
            EXPECT_EQ(screen.pixel(30, 20), wide.pixel(0, 0));
            EXPECT_EQ(screen.pixel(69, 29), wide.pixel(39, 9));
            EXPECT_EQ(screen.pixel(29, 20), kBackground);
            EXPECT_EQ(screen.pixel(120, 16), small.pixel(0, 0));
            EXPECT_EQ(screen.pixel(139, 23), small.pixel(19, 7));
            EXPECT_EQ(screen.pixel(119, 16), kBackground);
        } else {
            // (45, 12) is 45 % 40 = 5, 12 % 10 = 2 into wide, and (125, 10) is 25 % 20 = 5, 10 % 8
            // = 2 into small, each tiled from its monitor's corner.
            EXPECT_EQ(screen.pixel(45, 12), wide.pixel(5, 2));
            EXPECT_EQ(screen.pixel(125, 10), small.pixel(5, 2));
        }
        EXPECT_EQ(screen.pixel(190, 25), kBackground) << int(placement);
    }
}

TEST(RenderDesktopPicture, WhereMonitorsOverlapTheFirstOneShowsItsOwnWallpaper)
{
    // Mirrored monitors of different sizes share the screen's top left corner; the first one (the
    // primary) shows its own wallpaper, border colour included, in the part they share. A larger
    // monitor that comes later keeps its wallpaper where the first one does not reach.
    const QImage forLarge = Pattern(70, 30), forSmall = Pattern(40, 20).mirrored(true, true);
    const QRect large(0, 0, 100, 50), small(0, 0, 60, 40);
    // Draws one monitor's wallpaper by itself on a 100 x 50 screen as the reference image.
    const auto alone = [](const QRect& monitor, const QImage& picture, WallpaperPlacement placement) {
        QImage screen(QSize(100, 50), QImage::Format_RGB32);
        platform::RenderDesktopPicture({{monitor, picture}}, screen, placement, kColor);
        return screen;
    };
    for (const WallpaperPlacement placement :
         {WallpaperPlacement::Centre, WallpaperPlacement::Tile, WallpaperPlacement::Stretch}) {
        QImage screen(QSize(100, 50), QImage::Format_RGB32);
        platform::RenderDesktopPicture({{large, forLarge}, {small, forSmall}}, screen, placement, kColor);
        // The large monitor covers the small one entirely, so with it first the whole result
        // equals the large one drawn alone.
        EXPECT_EQ(screen, alone(large, forLarge, placement)) << "large first, placement " << int(placement);

        // This render reuses the buffer that holds the large-first result, so inside the small
        // monitor it must replace those pixels.
        platform::RenderDesktopPicture({{small, forSmall}, {large, forLarge}}, screen, placement, kColor);
        const QImage largeAlone = alone(large, forLarge, placement), smallAlone = alone(small, forSmall, placement);
        // Inside the 60 x 40 small monitor, the small-alone image is expected, colour border
        // included; everywhere else, the large-alone image.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(screen.pixel(x, y), (small.contains(x, y) ? smallAlone : largeAlone).pixel(x, y))
                    << x << "," << y << " small first, placement " << int(placement);
    }
}

TEST(WallpaperArea, AroundThePicturesOnTheirMonitors)
{
    const QImage small = Pattern(20, 10), tall = Pattern(24, 60);
    const struct {
        const char* name;
        QVector<platform::MonitorWallpaper> monitors;
        WallpaperPlacement placement;
        QRect area;
    } rows[] = {
        {"one centred", {{kMonitors[0], small}}, WallpaperPlacement::Centre, QRect(40, 20, 20, 10)},
        {"cut to its monitor", {{kMonitors[1], tall}}, WallpaperPlacement::Centre, QRect(118, 0, 24, 40)},
        {"both monitors",
         {{kMonitors[0], small}, {kMonitors[1], small}},
         WallpaperPlacement::Centre,
         QRect(40, 15, 80 + 20, 15)},
        {"a monitor without a picture",
         {{kMonitors[0], QImage()}, {kMonitors[1], small}},
         WallpaperPlacement::Centre,
         QRect(120, 15, 20, 10)},
        {"tiled", {{kMonitors[0], small}, {kMonitors[1], small}}, WallpaperPlacement::Tile, QRect(0, 0, 160, 50)},
        {"stretched", {{kMonitors[1], small}}, WallpaperPlacement::Stretch, kMonitors[1]},
    };
    // Each area is the bounding box of the pictures clipped to their monitors. The tall picture's
    // rows from y -10 are cut to 0 to 40. The two small pictures at (40, 20) and (120, 15) join
    // into x 40 to 140 and y 15 to 30. A monitor without a picture adds nothing, and tiled or
    // stretched pictures cover whole monitors.
    for (const auto& r : rows) EXPECT_EQ(platform::WallpaperArea(r.monitors, r.placement), r.area) << r.name;
    // With no picture at all the area is empty.
    EXPECT_TRUE(platform::WallpaperArea({{kMonitors[0], QImage()}}, WallpaperPlacement::Centre).isEmpty());
}

TEST(RenderDesktopPicture, APartIsThatPartOfTheWholeScreen)
{
    // A picture taller than its monitor on the first and a small one on the second, so parts cross
    // cropped edges and the monitor boundary at x 100.
    const QVector<platform::MonitorWallpaper> monitors = {{kMonitors[0], Pattern(24, 60)},
                                                          {kMonitors[1], Pattern(7, 6)}};
    for (const WallpaperPlacement placement :
         {WallpaperPlacement::Centre, WallpaperPlacement::Tile, WallpaperPlacement::Stretch}) {
        QImage screen(QSize(160, 50), QImage::Format_RGB32);
        platform::RenderDesktopPicture(monitors, screen, placement, kColor);
        for (const QRect part : {QRect(30, 0, 100, 50), QRect(95, 3, 40, 41), QRect(0, 0, 160, 50)}) {
            QImage drawn(part.size(), QImage::Format_RGB32);
            // This overload draws the screen region starting at part.topLeft() into a buffer only
            // part.size() large. It must equal the same crop of the full render, including a part
            // starting mid-monitor at (95, 3).
            platform::RenderDesktopPicture(monitors, drawn, part.topLeft(), placement, kColor);
            EXPECT_EQ(drawn, screen.copy(part)) << int(placement) << " " << part.x() << "," << part.y();
        }
    }
}

TEST(RenderDesktopPicture, APartThePictureCoversHasEveryPixelOfIt)
{
    // The part of the screen a centred picture covers (as the background is drawn when the rest
    // is a plain colour), on one monitor or on both at once; odd and even widths, and rows one
    // pixel wider than the picture on each side. Whatever the buffer held before must not show.
    const QVector<QRect> sideBySide = {QRect(0, 0, 1001, 700), QRect(1001, 0, 1001, 700)};
    // 1001 x 700 fills the first monitor exactly; 333 x 211 is centred at (334, 244), the half
    // pixel rounded down.
    for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(333, 211), QSize(640, 480), QSize(1001, 700)}) {
        const QImage picture = Pattern(size.width(), size.height());
        const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
        const QVector<platform::MonitorWallpaper> one = {{sideBySide[0], picture}};
        const QRect area = platform::WallpaperArea(one, WallpaperPlacement::Centre);
        // Every size fits the monitor, so nothing is cropped and the area is exactly the picture.
        ASSERT_EQ(area.size(), size);
        for (const int margin : {0, 1}) {
            // With margin 1 the part grows one column on each side but keeps the picture's rows.
            const QRect part = area.adjusted(-margin, 0, margin, 0);
            QImage drawn(part.size(), QImage::Format_RGB32);
            // A pixel the renderer leaves untouched keeps this value and fails the comparison.
            drawn.fill(0x12345678);
            platform::RenderDesktopPicture(one, drawn, part.topLeft(), WallpaperPlacement::Centre, kColor);
            ASSERT_EQ(drawn.copy(margin, 0, size.width(), size.height()), expected) << size.width() << " " << margin;
            if (margin) {
                // The added columns, checked at the bottom left and the top right, lie outside the
                // picture and show the colour.
                EXPECT_EQ(drawn.pixel(0, size.height() - 1), kBackground);
                EXPECT_EQ(drawn.pixel(part.width() - 1, 0), kBackground);
            }
        }
        // Both monitors: the part spans the gap between their pictures, which shows the colour.
        const QVector<platform::MonitorWallpaper> two = {{sideBySide[0], picture}, {sideBySide[1], picture}};
        // Both pictures sit at the same height, so the area is one picture tall and runs from the
        // first picture's left edge to the second's right edge. For 1 x 1 that is x 500 to 1501,
        // 1002 wide.
        const QRect both = platform::WallpaperArea(two, WallpaperPlacement::Centre);
        QImage drawn(both.size(), QImage::Format_RGB32);
        drawn.fill(0x12345678);
        platform::RenderDesktopPicture(two, drawn, both.topLeft(), WallpaperPlacement::Centre, kColor);
        ASSERT_EQ(drawn.copy(0, 0, size.width(), size.height()), expected) << size.width();
        ASSERT_EQ(drawn.copy(both.width() - size.width(), 0, size.width(), size.height()), expected) << size.width();
        // Only when the pictures leave a gap is the column after the first picture checked. At
        // 1001 x 700 both pictures fill their monitors and leave no gap.
        if (both.width() > 2 * size.width())
            EXPECT_EQ(drawn.pixel(size.width(), size.height() / 2), kBackground) << size.width();
    }
}
