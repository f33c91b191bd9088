// The colour edit under the offscreen platform: stored colour texts in and out, the custom
// colour through the colour dialog, and texts that are no colour.
#include "DialogHelpers.h"
#include "agent/widgets/ColorEdit.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace {

// Picks "Custom..." as a user would and lets answer handle the colour dialog.
void ChooseCustom(TColorEdit& edit, const std::function<void(QColorDialog&)>& answer)
{
    // answered proves the colour dialog actually showed; without it a test would pass silently if
    // WhenModal only timed out.
    bool answered = false;
    // WhenModal polls from a timer every 10 ms, so it is armed before the activation below enters
    // the dialog's modal loop; it rejects the dialog if answer left it open.
    kvtest::WhenModal<QColorDialog>([&](QColorDialog* dialog) {
        answered = true;
        answer(*dialog);
    });
    // Index 0 is the "Custom..." item; setting the index emits no activated signal, so it is
    // emitted by hand, as a click would.
    edit.setCurrentIndex(0);
    emit edit.activated(0);
    EXPECT_TRUE(answered);
}

}  // namespace

TEST(ColorEdit, StoredTextsComeBackUnchanged)
{
    TColorEdit edit;
    // Names, system colours such as clBtnFace, hex texts and clNone must each come back exactly as
    // given.
    for (const char* text : {"clBlack", "clWhite", "clBtnFace", "clInfoBk", "clMoneyGreen", "$00804020", "$00010203",
                             "$80000019", "clNone"}) {
        edit.SetColorText(QString::fromLatin1(text));
        EXPECT_EQ(edit.ColorText(), QString::fromLatin1(text));
    }
}

TEST(ColorEdit, ReadsEveryFormTheStoreAccepts)
{
    struct Case {
        const char* stored;
        const char* shown;
    };
    TColorEdit edit;
    // Names are matched case-insensitively; "$000000FF" and decimal 255 both read as clRed, so hex
    // is taken as blue, green, red from the left; a "0x" prefix comes back with "$".
    for (const Case& c : {Case{"clblack", "clBlack"}, Case{"$000000FF", "clRed"}, Case{"255", "clRed"},
                          Case{"$00FFFFFF", "clWhite"}, Case{"0x00123456", "$00123456"}}) {
        edit.SetColorText(QString::fromLatin1(c.stored));
        EXPECT_EQ(edit.ColorText(), QString::fromLatin1(c.shown)) << c.stored;
    }
}

TEST(ColorEdit, NamedAndSystemColoursAreListedButCustomOnesOnlyWhenSet)
{
    TColorEdit edit;
    EXPECT_EQ(edit.itemText(0), TColorEdit::CustomItemText);
    EXPECT_GE(edit.findText("Black"), 1);
    EXPECT_GE(edit.findText("MoneyGreen"), 1);
    EXPECT_GE(edit.findText("BtnFace"), 1);
    EXPECT_GE(edit.findText("WindowText"), 1);
    // Counted before any custom colour is set, so the extra custom item shows as named + 1.
    const int named = edit.count();
    edit.SetColorText("$00102030");
    EXPECT_EQ(edit.count(), named + 1);
    EXPECT_EQ(edit.currentText(), "$00102030");
    edit.SetColorText("$00405060");  // the one custom item is reused
    EXPECT_EQ(edit.count(), named + 1);
    EXPECT_EQ(edit.currentText(), "$00405060");
    edit.SetColorText("clRed");
    EXPECT_EQ(edit.currentText(), "Red");
}

TEST(ColorEdit, AnUnreadableTextShowsBlack)
{
    TColorEdit edit;
    edit.SetColorText("clWhite");
    // Each unreadable text falls back to clBlack rather than keeping the white set just before.
    for (const char* text : {"", "clNoSuchColour", "$zz", "12abc"}) {
        edit.SetColorText(QString::fromLatin1(text));
        EXPECT_EQ(edit.ColorText(), "clBlack") << text;
        EXPECT_EQ(edit.currentText(), "Black");
    }
}

TEST(ColorEdit, ChoosingANamedItemChangesTheColour)
{
    TColorEdit edit;
    QSignalSpy changed(&edit, &TColorEdit::colorChanged);
    const int teal = edit.findText("Teal");
    edit.setCurrentIndex(teal);
    emit edit.activated(teal);
    EXPECT_EQ(edit.ColorText(), "clTeal");
    ASSERT_GE(changed.count(), 1);
    // The signal carries the numeric colour, compared here with the clTeal constant.
    EXPECT_EQ(changed.last().at(0).toInt(), clTeal);
}

TEST(ColorEdit, CustomColourComesFromTheColourDialog)
{
    TColorEdit edit;
    edit.SetColorText("clNavy");
    ChooseCustom(edit, [](QColorDialog& d) {
        EXPECT_EQ(d.currentColor(), QColor(0, 0, 0x80));  // starts from the shown colour
        d.setCurrentColor(QColor(0x12, 0x34, 0x56));
        d.accept();
    });
    // The chosen RGB 12, 34, 56 is written as $00563412, blue byte first.
    EXPECT_EQ(edit.ColorText(), "$00563412");
    EXPECT_EQ(edit.currentText(), "$00563412");

    // A custom choice that is a named colour gives the name.
    ChooseCustom(edit, [](QColorDialog& d) {
        d.setCurrentColor(QColor(255, 255, 0));
        d.accept();
    });
    EXPECT_EQ(edit.ColorText(), "clYellow");
}

TEST(ColorEdit, CancellingTheColourDialogKeepsTheColour)
{
    TColorEdit edit;
    edit.SetColorText("$00ABCDEF");
    ChooseCustom(edit, [](QColorDialog& d) {
        d.setCurrentColor(QColor(1, 2, 3));
        d.reject();
    });
    EXPECT_EQ(edit.ColorText(), "$00ABCDEF");
    // After a cancel the selection does not stay on the custom item.
    EXPECT_NE(edit.currentIndex(), 0);
}
