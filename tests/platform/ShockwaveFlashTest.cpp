/*
 * Sets a movie on a shown 400 by 400 widget, waits until it loads or reports an error, then checks
 * one pixel's colour in each half and that it is playing.
 */
#include "platform/ShockwaveFlash.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Polls every 10 ms through qWait, which keeps Qt's event loop running so the widget can load;
// false once ms has passed.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

TEST(ShockwaveFlash, Smoke)
{
    TShockwaveFlash flash;
    flash.resize(400, 400);
    flash.show();
    flash.SetMovie(kvtest::DataPath("swf/second.swf"));
    ASSERT_TRUE(WaitFor([&] { return flash.IsLoaded() || !flash.LastError().isEmpty(); }, 20000)) << "timeout";
    ASSERT_TRUE(flash.LastError().isEmpty()) << flash.LastError().toStdString();
    QTest::qWait(300);
    const QImage img = flash.grab().toImage();
    EXPECT_EQ(img.pixelColor(100, 200).name().toStdString(), "#2040c0");
    EXPECT_EQ(img.pixelColor(300, 200).name().toStdString(), "#20c040");
    EXPECT_TRUE(flash.Playing());
    std::printf("frame %d total %d\n", flash.CurrentFrame(), flash.TotalFrames());
}

}  // namespace
