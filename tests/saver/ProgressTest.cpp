/*
 * Shows the splash and checks its size and picture. A key of code 0 must not call the terminate
 * action, while Escape and pointer moves over the picture must; calls are counted through the test
 * hook.
 */
#include "saver/TovraSaver.h"
#include "saver/fProgress.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

TEST(Progress, ShowsItsPictureAndEndsTheProgramOnAKeyOrAMoveOverIt)
{
    // A no-op action, so terminating only counts and never ends the test process; it is cleared at
    // the end.
    saver::SetTerminateActionForTesting([] {});
    TfrmProgress splash;
    splash.ShowNow();
    EXPECT_EQ(splash.size(), QSize(322, 103));
    auto* image = splash.findChild<QLabel*>("Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixmap().size(), QSize(320, 100));

    const int before = saver::TerminateCount();
    splash.FormKeyDown(0);
    EXPECT_EQ(saver::TerminateCount(), before);
    QTest::keyClick(&splash, Qt::Key_Escape);
    EXPECT_EQ(saver::TerminateCount(), before + 1);
    QTest::mouseMove(image, QPoint(10, 10));
    QTest::mouseMove(image, QPoint(20, 12));
    // At least one more call, since two moves may each count.
    EXPECT_GE(saver::TerminateCount(), before + 2);
    saver::SetTerminateActionForTesting({});
}
