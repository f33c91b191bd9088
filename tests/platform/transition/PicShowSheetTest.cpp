/*
 * Runs the kvpicsheet tool as a separate process that writes its PNG into a temporary directory.
 * The test allows it two minutes and requires a normal exit with code 0, printing its standard
 * error otherwise. It then cuts each style's three frames out of the sheet using the layout
 * constants from PicShowSheetLayout and requires each pair of adjacent frames to differ.
 */
#include "support/TestSupport.h"
#include "tools/PicShowSheetLayout.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

// The contact sheet tool writes a PNG with a tile per style whose three frames differ.
TEST(PicShowSheet, RendersEveryStyleIntoOnePng)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("sheet.png");
    QProcess tool;
    tool.start(kvtest::ProgramPath("tools/kvpicsheet"), {out});
    ASSERT_TRUE(tool.waitForFinished(120000)) << tool.errorString().toStdString();
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const QImage sheet(out, "PNG");
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.size(), picsheet::SheetSize);
    using namespace picsheet;
    for (int style = FirstStyle; style <= LastStyle; ++style) {
        QImage frames[3];
        for (int k = 0; k < 3; ++k) frames[k] = sheet.copy(QRect(FrameOrigin(style, k), QSize(FrameW, FrameH)));
        EXPECT_NE(frames[0], frames[1]) << style;
        EXPECT_NE(frames[1], frames[2]) << style;
    }
}
