// The wallpaper options dialog under the offscreen platform: every option loaded and read back,
// the enabling rules, the spin edits' ranges, and Cancel.
#include "agent/dialogs/fWallpaperOption.h"
#include "agent/widgets/ColorEdit.h"
#include "core/colorLib.h"
#include "support/WaitUntil.h"
#include "ui_fWallpaperOption.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Loads TWallpaper records into TfrmWallpaperOption with LoadRecord and reads them back with
// ReadRecord, or runs the whole dialog through EditWallpaperOption using Edit, whose callback
// works the modal dialog and must end it. Record fills the shown fields from its arguments and
// sets wid, LastWallpaper, WallpaperRLs and PrevChange to fixed values that no control shows. The
// local operator== therefore checks both that shown fields round-trip and that unshown ones
// survive. Colours are stored as strings and compared through StringToColor or by their stored
// name.
TWallpaper Record(int placement, int randomType, int intervalType, int h, int m, int s, bool activate, bool autoResize,
                  bool autoColor, bool border, const QString& color)
{
    TWallpaper w;
    w.wid = 7;
    w.Placement = placement;
    w.RandomType = randomType;
    w.IntervalType = intervalType;
    w.IntervalHour = h;
    w.IntervalMinute = m;
    w.IntervalSecond = s;
    w.Activate = activate;
    w.AutoResize = autoResize;
    w.AutoColor = autoColor;
    w.Border = border;
    w.BorderColor = color;
    w.LastWallpaper = "/pics/last.jpg";
    w.WallpaperRLs = {3, 1};
    w.PrevChange = 45000.5;
    return w;
}

bool operator==(const TWallpaper& a, const TWallpaper& b)
{
    // Whole-record equality, field by field; PrevChange is compared with == on the double, so any
    // change to it fails.
    return a.wid == b.wid && a.Placement == b.Placement && a.RandomType == b.RandomType &&
           a.IntervalType == b.IntervalType && a.IntervalHour == b.IntervalHour &&
           a.IntervalMinute == b.IntervalMinute && a.IntervalSecond == b.IntervalSecond && a.Activate == b.Activate &&
           a.AutoResize == b.AutoResize && a.AutoColor == b.AutoColor && a.Border == b.Border &&
           a.BorderColor == b.BorderColor && a.LastWallpaper == b.LastWallpaper && a.WallpaperRLs == b.WallpaperRLs &&
           a.PrevChange == b.PrevChange;
}

// Runs EditWallpaperOption with act working the open dialog (act must end it).
bool Edit(TWallpaper& w, const std::function<void(TfrmWallpaperOption&)>& act)
{
    // The single shot fires inside the modal loop that EditWallpaperOption starts, then polls for
    // up to 5000 ms until the dialog is the active modal widget; if none appears, act is never
    // run.
    QTimer::singleShot(0, [&] {
        TfrmWallpaperOption* dlg = nullptr;
        kvtest::WaitFor(
            [&] { return (dlg = qobject_cast<TfrmWallpaperOption*>(QApplication::activeModalWidget())) != nullptr; },
            5000);
        if (dlg)
            act(*dlg);
    });
    return EditWallpaperOption(w);
}

// Types text into a spin edit that has the focus, then moves the focus on.
void Type(QSpinBox* box, const QString& text)
{
    box->setFocus();
    // Selecting everything and pressing Delete empties the box first, so the typed text replaces
    // the value instead of adding to it; empty text leaves the box empty.
    box->findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

}  // namespace

TEST(WallpaperOption, EveryOptionIsShownAndReadBackUnchanged)
{
    // Together the records cover interval types 0 to 4, all three placements, both random types,
    // each switch on and off, named and numeric colours, and the spin maxima of 24 and 100.
    const TWallpaper records[] = {
        Record(0, 0, 0, 0, 0, 0, false, false, false, false, "clBlack"),
        Record(1, 1, 1, 24, 100, 100, true, true, true, true, "clRed"),
        Record(2, 0, 2, 3, 45, 7, true, false, true, false, "$00123456"),
        Record(0, 1, 3, 12, 0, 30, false, true, false, true, "clBtnFace"),
        Record(2, 1, 4, 1, 2, 3, true, true, true, true, "$0000FF01"),
    };
    for (const TWallpaper& r : records) {
        TfrmWallpaperOption dlg;
        dlg.LoadRecord(r);
        const auto* ui = dlg.ui;
        EXPECT_EQ(ui->cboxPlacement->currentIndex(), r.Placement);
        EXPECT_EQ(ui->cboxRandomType->currentIndex(), r.RandomType);
        EXPECT_EQ(ui->cboxIntervalType->currentIndex(), r.IntervalType);
        EXPECT_EQ(ui->txtHour->value(), r.IntervalHour);
        EXPECT_EQ(ui->txtMinute->value(), r.IntervalMinute);
        EXPECT_EQ(ui->txtSecond->value(), r.IntervalSecond);
        EXPECT_EQ(ui->chkActivate->isChecked(), r.Activate);
        EXPECT_EQ(ui->chkAutoResize->isChecked(), r.AutoResize);
        EXPECT_EQ(ui->chkAutoColor->isChecked(), r.AutoColor);
        EXPECT_EQ(ui->chkBorder->isChecked(), r.Border);
        EXPECT_EQ(ui->txtBorderColor->Color(), StringToColor(r.BorderColor));
        // back starts with every shown field different from r, so ReadRecord must overwrite each
        // one; the unshown fields are copied from r, and ReadRecord must leave them alone.
        TWallpaper back = Record(9, 9, 9, 9, 9, 9, !r.Activate, !r.AutoResize, !r.AutoColor, !r.Border, "clNone");
        back.wid = r.wid;
        back.LastWallpaper = r.LastWallpaper;
        back.WallpaperRLs = r.WallpaperRLs;
        back.PrevChange = r.PrevChange;
        dlg.ReadRecord(back);
        EXPECT_TRUE(back == r) << r.Placement << " " << r.IntervalType << " " << back.BorderColor.toStdString();
    }
}

TEST(WallpaperOption, OkStoresWhatTheControlsShowAndLeavesTheRestAlone)
{
    TWallpaper w = Record(0, 0, 2, 1, 2, 3, false, false, false, false, "clBlack");
    const bool ok = Edit(w, [](TfrmWallpaperOption& dlg) {
        auto* ui = dlg.ui;
        ui->cboxPlacement->setCurrentIndex(2);
        ui->chkAutoResize->setChecked(true);  // disables the placement, which is still stored
        ui->cboxRandomType->setCurrentIndex(1);
        ui->cboxIntervalType->setCurrentIndex(0);
        ui->txtHour->setValue(0);
        ui->txtMinute->setValue(0);
        ui->txtSecond->setValue(5);
        ui->chkActivate->setChecked(true);
        ui->chkAutoColor->setChecked(true);
        ui->chkBorder->setChecked(true);
        ui->txtBorderColor->SetColor(clNavy);
        QTest::mouseClick(ui->btOK, Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    // Placement 2 is stored even though its box was disabled, and the unshown fields still hold
    // Record's fixed values.
    EXPECT_TRUE(w == Record(2, 1, 0, 0, 0, 5, true, true, true, true, "clNavy"));
}

TEST(WallpaperOption, CancelTheCloseBoxAndEscapeChangeNothing)
{
    const TWallpaper original = Record(1, 1, 0, 2, 30, 0, true, false, true, true, "clRed");
    // Three ways out: Cancel, closing the window, and Escape, which leaves the dialog open, so
    // that case closes it afterwards.
    const std::function<void(TfrmWallpaperOption&)> ends[] = {
        [](TfrmWallpaperOption& dlg) { QTest::mouseClick(dlg.ui->btCancel, Qt::LeftButton); },
        [](TfrmWallpaperOption& dlg) { dlg.close(); },
        [](TfrmWallpaperOption& dlg) {
            QTest::keyClick(&dlg, Qt::Key_Escape);  // no cancel button: the dialog stays
            EXPECT_TRUE(dlg.isVisible());
            dlg.close();
        },
    };
    for (const auto& end : ends) {
        TWallpaper w = original;
        const bool ok = Edit(w, [&](TfrmWallpaperOption& dlg) {
            dlg.ui->cboxPlacement->setCurrentIndex(0);
            dlg.ui->chkActivate->setChecked(false);
            dlg.ui->txtMinute->setValue(7);
            dlg.ui->chkBorder->setChecked(false);
            end(dlg);
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(w == original);
    }
}

TEST(WallpaperOption, EnablingFollowsBorderAutoResizeAndIntervalType)
{
    struct Case {
        bool border, autoResize;
        int intervalType;
    } cases[] = {{false, false, 0}, {true, true, 1}, {true, false, 2}, {false, true, 3}, {true, false, 4}};
    for (const Case& c : cases) {
        TfrmWallpaperOption dlg;
        dlg.LoadRecord(Record(0, 0, c.intervalType, 1, 1, 1, false, c.autoResize, false, c.border, "clBlack"));
        const auto* ui = dlg.ui;
        EXPECT_EQ(ui->txtBorderColor->isEnabled(), c.border);
        EXPECT_EQ(ui->cboxPlacement->isEnabled(), !c.autoResize);
        for (QSpinBox* box : {ui->txtHour, ui->txtMinute, ui->txtSecond})
            EXPECT_EQ(box->isEnabled(), c.intervalType == 0) << c.intervalType;

        // Each rule follows its control when it changes.
        ui->chkBorder->click();
        EXPECT_EQ(ui->txtBorderColor->isEnabled(), !c.border);
        ui->chkAutoResize->click();
        EXPECT_EQ(ui->cboxPlacement->isEnabled(), c.autoResize);
        // Switching from type 0 to 2, or from any other type to 0, turns the time boxes the other
        // way.
        ui->cboxIntervalType->setCurrentIndex(c.intervalType == 0 ? 2 : 0);
        EXPECT_EQ(ui->txtHour->isEnabled(), c.intervalType != 0);
        EXPECT_EQ(ui->txtSecond->isEnabled(), c.intervalType != 0);
    }
}

TEST(WallpaperOption, TypedIntervalsAreBroughtIntoRange)
{
    TWallpaper w = Record(0, 0, 0, 1, 1, 1, false, false, false, false, "clBlack");
    const bool ok = Edit(w, [](TfrmWallpaperOption& dlg) {
        // The dialog is activated so that the spin boxes Type focuses can take the typed keys.
        dlg.activateWindow();
        Type(dlg.ui->txtHour, "25");
        Type(dlg.ui->txtMinute, "150");
        Type(dlg.ui->txtSecond, "");
        // Clicked with the mouse, OK takes the focus from the last box.
        QTest::mouseClick(dlg.ui->btOK, Qt::LeftButton);
    });
    ASSERT_TRUE(ok);
    // 25 hours is brought down to 24, 150 minutes to 100, and an empty seconds box reads back as
    // 0.
    EXPECT_EQ(w.IntervalHour, 24);
    EXPECT_EQ(w.IntervalMinute, 100);
    EXPECT_EQ(w.IntervalSecond, 0);
}

TEST(WallpaperOption, AColourWithANameIsStoredUnderItsName)
{
    // The colour is given as a number; after a load and a read it comes back under its name,
    // clLime.
    TWallpaper w = Record(0, 0, 0, 0, 0, 0, false, false, false, true, "$0000FF00");
    TfrmWallpaperOption dlg;
    dlg.LoadRecord(w);
    dlg.ReadRecord(w);
    EXPECT_EQ(w.BorderColor, "clLime");
}

TEST(WallpaperOption, AnUnreadableBorderColourShowsAsBlack)
{
    // A string StringToColor cannot read loads as black and is then written back as clBlack.
    TWallpaper w = Record(0, 0, 0, 0, 0, 0, false, false, false, true, "no colour");
    TfrmWallpaperOption dlg;
    dlg.LoadRecord(w);
    EXPECT_EQ(dlg.ui->txtBorderColor->Color(), clBlack);
    dlg.ReadRecord(w);
    EXPECT_EQ(w.BorderColor, "clBlack");
}

TEST(WallpaperOption, ShowsTheTextsOfItsLayout)
{
    TfrmWallpaperOption dlg;
    EXPECT_EQ(dlg.windowTitle(), "Wallpaper Options");
    EXPECT_EQ(dlg.ui->gboxPlacement->title(), "   Placement");
    EXPECT_EQ(dlg.ui->gboxRandomType->title(), "  RandomType");
    EXPECT_EQ(dlg.ui->chkAutoResize->toolTip(),
              "If the size of wallpaper is larger than the screen size, the image will be resized to fit the screen "
              "according to the scale. ");
    EXPECT_EQ(dlg.ui->cboxIntervalType->count(), 5);
    EXPECT_EQ(dlg.ui->cboxIntervalType->itemText(4), "Every Month");
    EXPECT_EQ(dlg.ui->txtHour->maximum(), 24);
    EXPECT_EQ(dlg.ui->txtMinute->maximum(), 100);
    // Neither default nor auto-default, so Return in a field does not press OK.
    EXPECT_FALSE(dlg.ui->btOK->isDefault());
    EXPECT_FALSE(dlg.ui->btOK->autoDefault());
}
