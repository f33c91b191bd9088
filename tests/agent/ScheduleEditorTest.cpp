// The schedule editor under the offscreen platform: defaults of a new schedule, the enabling
// rules, a record through the controls and back, the random list operations and the checks.
#include "DialogHelpers.h"
#include "RandomListItems.h"
#include "agent/dialogs/fScheduleEditor.h"
#include "agent/widgets/ColorEdit.h"
#include "agent/widgets/DateTimeEdits.h"
#include "agent/widgets/SchedulePages.h"
#include "core/msgLib.h"
#include "support/ScheduleText.h"
#include "support/WaitUntil.h"
#include "ui_ScheduleFlashPage.h"
#include "ui_SchedulePicturePage.h"
#include "ui_SchedulePlanPage.h"
#include "ui_ScheduleSaverPage.h"
#include "ui_fRandomListLoader.h"
#include "ui_fScheduleEditor.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Every field away from its default.
TScheduleRecord FullRecord()
{
    TScheduleRecord r;
    r.sid = 42;
    r.sname = "Nights";
    r.sdesc = "Only at night";
    r.randomtype = 1;
    r.plantype = 1;
    r.planid = 6;
    // A leap day with times that carry seconds, so both the date part and the time part of cbegin
    // and cend are exercised.
    r.cbegin = EncodeDateTime(2024, 2, 29, 22, 15, 30);
    r.cend = EncodeDateTime(2025, 1, 2, 6, 0, 1);
    r.saverrt = 3;
    r.savermute = true;
    // 65535 is the saver interval box's maximum, as TypedIntervalsAreBroughtIntoTheirRange shows.
    r.saverinterval = 65535;
    r.Flash = {2, 1, 1, 60000, true, "$00804020"};
    r.Picture = {3, 151, 100, 100, "clBtnFace"};
    r.playmusic = true;
    r.playtype = 1;
    r.loop = true;
    // Ids 9 and 2 are the fixture's Movies and Savers, so both survive the editor dropping unknown
    // ids.
    r.RLs = {9, 2};
    return r;
}

// Every field of a record, its id and its lists included.
std::string Describe(const TScheduleRecord& r)
{
    QStringList ids;
    for (int32_t id : r.RLs) ids << QString::number(id);
    // Compared as one string so a failing EXPECT_EQ prints every field of both records side by
    // side.
    return kvtest::ScheduleSettings(r) + QString(" sid=%1 RLs=%2").arg(r.sid).arg(ids.join(',')).toStdString();
}

class ScheduleEditor : public ::testing::Test {
protected:
    // Ids 5, 2, 9 with kinds 3, 1, 2; Pics, Savers, Movies is the main order the picker follows.
    QVector<TRLItem> lists{kvtest::MakeList(5, 3, "Pics"), kvtest::MakeList(2, 1, "Savers"),
                           kvtest::MakeList(9, 2, "Movies")};
    // Message boxes shown during a test are recorded in boxes.shown, which several tests check.
    msgLib::FakeMessageBoxService boxes;

    // An editor shown on record in the given mode.
    std::unique_ptr<TfrmScheduleEditor> Open(uint8_t mode, const TScheduleRecord& record)
    {
        // Mode and Schedule are set before show, so the controls must be filled from them by the
        // time the editor is shown.
        auto editor = std::make_unique<TfrmScheduleEditor>(lists);
        editor->Mode = mode;
        editor->Schedule = record;
        editor->show();
        return editor;
    }
    // Confirms and returns the record that OK stores.
    TScheduleRecord Save(TfrmScheduleEditor& editor)
    {
        // Acceptance is checked before the stored record is read back from editor.Schedule.
        QTest::mouseClick(editor.ui->btOK, Qt::LeftButton);
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        return editor.Schedule;
    }
    QStringList Rows(TfrmScheduleEditor& editor)
    {
        QStringList rows;
        for (int i = 0; i < editor.ui->lsRandom->topLevelItemCount(); ++i)
            rows << editor.ui->lsRandom->topLevelItem(i)->text(1);
        return rows;
    }
    void Select(TfrmScheduleEditor& editor, int row)
    {
        // The current row is what Remove, Move up and Move down act on.
        editor.ui->lsRandom->setCurrentItem(editor.ui->lsRandom->topLevelItem(row));
    }
};

// Dates as a British user types and reads them: day, month, year.
void InBritishShortFormat(TDayEdit& date)
{
    // A fixed British format, so typed text such as "24/12" is day then month whatever the
    // machine's locale.
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    date.setLocale(british);
    date.setDisplayFormat(british.dateFormat(QLocale::ShortFormat));
}

}  // namespace

TEST_F(ScheduleEditor, ANewScheduleStartsWithTheDefaults)
{
    // A new schedule opens on the plan tab with its begin date empty.
    auto editor = Open(TfrmScheduleEditor::emNew, TScheduleRecord{});
    EXPECT_EQ(editor->windowTitle(), "Schedule Editor");
    EXPECT_EQ(editor->ui->page->currentWidget(), editor->ui->tabPlan);
    EXPECT_TRUE(editor->ui->palPlan->ui->txtBeginDate->IsEmpty());
    EXPECT_EQ(editor->ui->palPlan->ui->txtBeginDate->text().trimmed(), "");
    QTest::keyClicks(editor->ui->txtScheduleName, "Fresh");
    // Only the name is typed; every other field must equal NewScheduleDefaults.
    const TScheduleRecord r = Save(*editor);

    TScheduleRecord expected = NewScheduleDefaults();
    expected.sname = "Fresh";
    EXPECT_EQ(Describe(r), Describe(expected));
    // These literals pin a few defaults, so a change to NewScheduleDefaults itself is noticed,
    // which comparing with it alone would not catch.
    EXPECT_EQ(r.saverinterval, 500);
    EXPECT_EQ(r.Picture.picinterval, 5);
    EXPECT_EQ(r.Picture.step, 20);
    EXPECT_EQ(r.Flash.flashbackground, "clBlack");
    EXPECT_EQ(r.Picture.picbackground, "clBlack");
    // An untouched empty date saves as 0.
    EXPECT_EQ(r.cbegin, 0.0);
    EXPECT_EQ(r.cend, 0.0);
    EXPECT_TRUE(r.RLs.isEmpty());
}

TEST_F(ScheduleEditor, ARecordComesBackUnchanged)
{
    // The second record switches off the plan, the music, the picture style and the flash switch
    // while keeping their values, and its dates have only a time part.
    TScheduleRecord empty = FullRecord();
    empty.plantype = 0;
    empty.cbegin = 0;   // an empty date at midnight
    empty.cend = 0.75;  // an empty date at 18:00
    empty.playmusic = false;
    empty.Picture.style = 0;
    empty.Flash.switch_ = 0;
    // Both the full record and the one with disabled controls must come back field for field.
    for (const TScheduleRecord& r : {FullRecord(), empty}) {
        auto editor = Open(TfrmScheduleEditor::emModify, r);
        EXPECT_EQ(editor->ui->txtScheduleName->text(), r.sname);
        const TScheduleRecord back = Save(*editor);
        EXPECT_EQ(Describe(back), Describe(r));
    }
}

TEST_F(ScheduleEditor, StyleItemsFollowTheTransitionStyles)
{
    auto editor = Open(TfrmScheduleEditor::emNew, TScheduleRecord{});
    QComboBox* styles = editor->ui->palPicture->ui->cboxPicutreStyle;
    // 152 items, "Random All" and "Custom" first, so each item's index is the stored style code,
    // checked at 0, 1 and 151.
    ASSERT_EQ(styles->count(), 152);
    EXPECT_EQ(styles->itemText(0), "Random All");
    EXPECT_EQ(styles->itemText(1), "Custom");
    EXPECT_EQ(styles->itemText(2), "Expand from right");
    EXPECT_EQ(styles->itemText(151), "Rotational star");
    for (int style : {0, 1, 151}) {
        TScheduleRecord r = FullRecord();
        r.Picture.style = uint8_t(style);
        auto shown = Open(TfrmScheduleEditor::emModify, r);
        EXPECT_EQ(shown->ui->palPicture->ui->cboxPicutreStyle->currentIndex(), style);
    }
}

TEST_F(ScheduleEditor, EnablingRules)
{
    // Each case runs on a fresh new editor and checks only the widgets it lists; "at first" lists
    // the starting state.
    struct Case {
        const char* what;
        std::function<void(TfrmScheduleEditor&)> act;
        std::vector<std::pair<std::function<QWidget*(TfrmScheduleEditor&)>, bool>> expect;
    };
    using W = std::function<QWidget*(TfrmScheduleEditor&)>;
    const W builtInList = [](TfrmScheduleEditor& e) { return e.ui->palPlan->ui->cboxBuildinPlan; };
    const W beginDate = [](TfrmScheduleEditor& e) { return e.ui->palPlan->ui->txtBeginDate; };
    const W endTime = [](TfrmScheduleEditor& e) { return e.ui->palPlan->ui->txtEndTime; };
    const W beginLabel = [](TfrmScheduleEditor& e) { return e.ui->palPlan->ui->labPlanBegin; };
    const W flashInterval = [](TfrmScheduleEditor& e) { return e.ui->palFlash->ui->txtFlashInterval; };
    const W flashLabel = [](TfrmScheduleEditor& e) { return e.ui->palFlash->ui->labFlashInterval; };
    const W musicGroup = [](TfrmScheduleEditor& e) { return e.ui->gboxMusicOption; };
    const W musicLoop = [](TfrmScheduleEditor& e) { return e.ui->chkPlayMusicLoop; };
    // "and back" and "flash waits again" check that each rule reverses, not only that it applies
    // once.
    const Case cases[] = {
        {"at first",
         [](TfrmScheduleEditor&) {},
         {{builtInList, true},
          {beginDate, false},
          {endTime, false},
          {beginLabel, false},
          {flashInterval, false},
          {flashLabel, false},
          {musicGroup, false},
          {musicLoop, false}}},
        {"customize plan",
         [](TfrmScheduleEditor& e) { e.ui->palPlan->ui->rbCustomizePlan->click(); },
         {{builtInList, false}, {beginDate, true}, {endTime, true}, {beginLabel, true}}},
        {"and back",
         [](TfrmScheduleEditor& e) {
             e.ui->palPlan->ui->rbCustomizePlan->click();
             e.ui->palPlan->ui->rbBuildinPlan->click();
         },
         {{builtInList, true}, {beginDate, false}, {endTime, false}}},
        {"flash interval",
         [](TfrmScheduleEditor& e) { e.ui->palFlash->ui->cboxFlashSwitch->setCurrentIndex(1); },
         {{flashInterval, true}, {flashLabel, true}}},
        {"flash waits again",
         [](TfrmScheduleEditor& e) {
             // Flash switch item 1 enables the interval box and its label, item 0 disables them
             // again.
             e.ui->palFlash->ui->cboxFlashSwitch->setCurrentIndex(1);
             e.ui->palFlash->ui->cboxFlashSwitch->setCurrentIndex(0);
         },
         {{flashInterval, false}, {flashLabel, false}}},
        {"music on",
         [](TfrmScheduleEditor& e) { QTest::mouseClick(e.ui->chkEnableMusic, Qt::LeftButton); },
         {{musicGroup, true}, {musicLoop, true}}},
    };
    for (const Case& c : cases) {
        auto editor = Open(TfrmScheduleEditor::emNew, TScheduleRecord{});
        c.act(*editor);
        // The failure message names the case and the widget's object name.
        for (const auto& [widget, enabled] : c.expect)
            EXPECT_EQ(widget(*editor)->isEnabled(), enabled)
                << c.what << " " << widget(*editor)->objectName().toStdString();
    }
}

TEST_F(ScheduleEditor, LoadingAModifiedScheduleSetsTheRulesAsTheUserWould)
{
    // Loading must leave the same enabled state a user's clicks would.
    auto editor = Open(TfrmScheduleEditor::emModify, FullRecord());  // period, interval switch, music on
    EXPECT_FALSE(editor->ui->palPlan->ui->cboxBuildinPlan->isEnabled());
    EXPECT_TRUE(editor->ui->palPlan->ui->txtEndDate->isEnabled());
    EXPECT_TRUE(editor->ui->palFlash->ui->txtFlashInterval->isEnabled());
    EXPECT_TRUE(editor->ui->gboxMusicOption->isEnabled());
    // A playtype of 1 shows as the "sequentially" button.
    EXPECT_TRUE(editor->ui->rbPlayMusicSequentially->isChecked());
}

TEST_F(ScheduleEditor, DisabledControlsAreStoredToo)
{
    TScheduleRecord r = FullRecord();
    auto editor = Open(TfrmScheduleEditor::emModify, r);
    // Going back to the built-in plan and unticking music disables their controls, but the period,
    // playtype 1 and loop are still saved.
    editor->ui->palPlan->ui->rbBuildinPlan->click();
    editor->ui->chkEnableMusic->click();
    const TScheduleRecord back = Save(*editor);
    EXPECT_EQ(back.plantype, 0);
    EXPECT_EQ(back.cbegin, r.cbegin);
    EXPECT_EQ(back.cend, r.cend);
    EXPECT_FALSE(back.playmusic);
    EXPECT_EQ(back.playtype, 1);
    EXPECT_TRUE(back.loop);
}

TEST_F(ScheduleEditor, TypedIntervalsAreBroughtIntoTheirRange)
{
    // A number typed past the maximum becomes the maximum (not its first digits), one below the
    // minimum the minimum; whether OK is clicked or Enter is pressed in the box itself.
    using Box = QSpinBox* (*)(TfrmScheduleEditor&);
    using Field = int (*)(const TScheduleRecord&);
    // Each row names the box, the record field read back, the text typed and the value expected;
    // every row runs once with OK and once with Enter.
    const struct {
        const char* name;
        Box box;
        Field field;
        const char* typed;
        int stored;
    } rows[] = {
        {"picture interval",
         [](TfrmScheduleEditor& e) -> QSpinBox* { return e.ui->palPicture->ui->txtPictureInterval; },
         [](const TScheduleRecord& r) { return int(r.Picture.picinterval); }, "150", 100},
        {"step", [](TfrmScheduleEditor& e) -> QSpinBox* { return e.ui->palPicture->ui->txtStep; },
         [](const TScheduleRecord& r) { return int(r.Picture.step); }, "150", 100},
        {"Flash interval", [](TfrmScheduleEditor& e) -> QSpinBox* { return e.ui->palFlash->ui->txtFlashInterval; },
         [](const TScheduleRecord& r) { return int(r.Flash.flashinterval); }, "70000", 60000},
        {"saver interval", [](TfrmScheduleEditor& e) -> QSpinBox* { return e.ui->palSaver->ui->txtSaverInterval; },
         [](const TScheduleRecord& r) { return int(r.saverinterval); }, "99999", 65535},
        {"saver interval at 0", [](TfrmScheduleEditor& e) -> QSpinBox* { return e.ui->palSaver->ui->txtSaverInterval; },
         [](const TScheduleRecord& r) { return int(r.saverinterval); }, "0", 1},
        {"picture interval in range",
         [](TfrmScheduleEditor& e) -> QSpinBox* { return e.ui->palPicture->ui->txtPictureInterval; },
         [](const TScheduleRecord& r) { return int(r.Picture.picinterval); }, "42", 42},
    };
    for (const auto& r : rows) {
        for (const bool enter : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.name << (enter ? ", Enter" : ", OK"));
            auto editor = Open(TfrmScheduleEditor::emNew, TScheduleRecord{});
            editor->ui->txtScheduleName->setText("x");
            // The flash interval box is disabled at first, so switch item 1 enables it for its
            // row.
            editor->ui->palFlash->ui->cboxFlashSwitch->setCurrentIndex(1);  // its interval box in use
            QSpinBox* box = r.box(*editor);
            ASSERT_TRUE(box->isEnabled());
            box->setFocus();
            // Selecting all makes the typed text replace the value shown.
            box->selectAll();
            QTest::keyClicks(box, r.typed);
            if (enter) {
                // Enter in the box accepts the dialog, and the record must already hold the
                // clamped value.
                QTest::keyClick(box, Qt::Key_Return);
                ASSERT_EQ(editor->result(), QDialog::Accepted);
                EXPECT_EQ(r.field(editor->Schedule), r.stored);
            } else {
                EXPECT_EQ(r.field(Save(*editor)), r.stored);
            }
        }
    }
}

TEST_F(ScheduleEditor, CodesOutsideTheItemsAreKeptUntilChanged)
{
    TScheduleRecord r = FullRecord();
    // Style 200 has no item, so the combo shows -1; the style and both sizes come back unchanged
    // as long as their combos are not touched.
    r.Picture.style = 200;
    r.Picture.picsize = 7;
    r.Flash.flashsize = 9;
    {
        auto editor = Open(TfrmScheduleEditor::emModify, r);
        EXPECT_EQ(editor->ui->palPicture->ui->cboxPicutreStyle->currentIndex(), -1);
        const TScheduleRecord back = Save(*editor);
        EXPECT_EQ(back.Picture.style, 200);
        EXPECT_EQ(back.Picture.picsize, 7);
        EXPECT_EQ(back.Flash.flashsize, 9);
    }
    auto editor = Open(TfrmScheduleEditor::emModify, r);
    // Choosing item 4 replaces the kept code with 4.
    editor->ui->palPicture->ui->cboxPicutreStyle->setCurrentIndex(4);
    EXPECT_EQ(Save(*editor).Picture.style, 4);
}

TEST_F(ScheduleEditor, AnUnreadableColourShowsBlackAndSavesTheChoice)
{
    TScheduleRecord r = FullRecord();
    // An unknown name and an empty string both show as black without any message box; the changed
    // colour saves as chosen and the untouched one as "clBlack".
    r.Picture.picbackground = "clNoSuchColour";
    r.Flash.flashbackground = "";
    auto editor = Open(TfrmScheduleEditor::emModify, r);
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(editor->ui->palPicture->ui->txtPicBackground->ColorText(), "clBlack");
    editor->ui->palPicture->ui->txtPicBackground->SetColorText("clRed");
    const TScheduleRecord back = Save(*editor);
    EXPECT_EQ(back.Picture.picbackground, "clRed");
    EXPECT_EQ(back.Flash.flashbackground, "clBlack");
}

TEST_F(ScheduleEditor, AnEmptyNameIsRefused)
{
    auto editor = Open(TfrmScheduleEditor::emModify, FullRecord());
    editor->ui->txtScheduleName->clear();
    editor->ui->txtScheduleDesc->setText("kept");
    QTest::mouseClick(editor->ui->btOK, Qt::LeftButton);
    // One box with that text; the editor stays open with the description kept, and Schedule still
    // holds the old name.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "Please input the name!");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->ui->txtScheduleDesc->text(), "kept");
    EXPECT_EQ(editor->Schedule.sname, "Nights");
}

TEST_F(ScheduleEditor, ListIdsWithoutARandomListAreDropped)
{
    TScheduleRecord r = FullRecord();
    // Ids 77 and 78 match no list; 9 and 5 stay in the record's order, not the fixture's.
    r.RLs = {77, 9, 5, 78};
    auto editor = Open(TfrmScheduleEditor::emModify, r);
    EXPECT_EQ(Rows(*editor), QStringList({"Movies", "Pics"}));
    EXPECT_EQ(Save(*editor).RLs, QVector<int32_t>({9, 5}));
}

TEST_F(ScheduleEditor, RemoveAndMoves)
{
    TScheduleRecord r = FullRecord();
    r.RLs = {5, 2, 9};
    auto editor = Open(TfrmScheduleEditor::emModify, r);
    // Without a selection nothing happens.
    editor->ui->actRemove->trigger();
    editor->ui->actMoveup->trigger();
    editor->ui->actMovedown->trigger();
    EXPECT_EQ(Rows(*editor), QStringList({"Pics", "Savers", "Movies"}));
    // Moving the first row up or the last row down changes nothing.
    Select(*editor, 0);
    editor->ui->actMoveup->trigger();
    EXPECT_EQ(Rows(*editor), QStringList({"Pics", "Savers", "Movies"}));
    Select(*editor, 2);
    editor->ui->actMovedown->trigger();
    EXPECT_EQ(Rows(*editor), QStringList({"Pics", "Savers", "Movies"}));
    Select(*editor, 2);
    // After a move no row is left selected.
    editor->ui->actMoveup->trigger();
    EXPECT_EQ(Rows(*editor), QStringList({"Pics", "Movies", "Savers"}));
    EXPECT_TRUE(editor->ui->lsRandom->selectedItems().isEmpty());
    Select(*editor, 0);
    editor->ui->actMovedown->trigger();
    EXPECT_EQ(Rows(*editor), QStringList({"Movies", "Pics", "Savers"}));
    Select(*editor, 1);
    // The editor must be the active window for the Delete key to reach the tree.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    editor->ui->lsRandom->setFocus();
    QTest::keyClick(editor->ui->lsRandom, Qt::Key_Delete);
    EXPECT_EQ(Rows(*editor), QStringList({"Movies", "Savers"}));
    EXPECT_EQ(Save(*editor).RLs, QVector<int32_t>({9, 2}));
}

TEST_F(ScheduleEditor, ExchangeItemsChecksBothIndexes)
{
    auto editor = Open(TfrmScheduleEditor::emNew, TScheduleRecord{});
    // WorkList is set directly; ExchangeItems refuses equal indexes and any index outside 0 to
    // size minus 1, leaving the list untouched, and gives true only for a real swap.
    editor->WorkList = {&lists[0], &lists[1]};
    EXPECT_FALSE(editor->ExchangeItems(0, 0));
    EXPECT_FALSE(editor->ExchangeItems(-1, 1));
    EXPECT_FALSE(editor->ExchangeItems(0, 2));
    EXPECT_EQ(editor->WorkList, TRLPointerList({&lists[0], &lists[1]}));
    EXPECT_TRUE(editor->ExchangeItems(1, 0));
    EXPECT_EQ(editor->WorkList, TRLPointerList({&lists[1], &lists[0]}));
}

TEST_F(ScheduleEditor, LoadRandomlistThroughThePickerAndCancelKeepsTheRecord)
{
    TScheduleRecord r = FullRecord();
    r.RLs = {9};
    // picked marks that the picker was handled, loading that actLoadRL was queued, so each happens
    // once.
    bool picked = false, loading = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polled every 10 ms because both the editor and then the picker run modal loops inside
        // EditSchedule.
        auto* picker = qobject_cast<TfrmRLLoader*>(QApplication::activeModalWidget());
        if (picker && !picked) {
            picked = true;
            // Kind 0 offers every list; row 1 is Savers in the fixture's order.
            EXPECT_EQ(picker->Kind, 0);
            picker->ui->lsRst->topLevelItem(1)->setCheckState(0, Qt::Checked);  // Savers
            QTest::mouseClick(picker->ui->btOk, Qt::LeftButton);
            return;
        }
        auto* editor = qobject_cast<TfrmScheduleEditor*>(QApplication::activeModalWidget());
        // Two rows mean the picker's result reached the editor: Savers before Movies, the main
        // order, though Movies was held first.
        if (editor && picked && editor->ui->lsRandom->topLevelItemCount() == 2) {
            // The main window's order, then Cancel.
            EXPECT_EQ(editor->ui->lsRandom->topLevelItem(0)->text(1), "Savers");
            EXPECT_EQ(editor->ui->lsRandom->topLevelItem(1)->text(1), "Movies");
            QTest::mouseClick(editor->ui->btCancel, Qt::LeftButton);
        } else if (editor && !picked && !loading) {
            // Queued: the picker's own loop must run outside this handler.
            loading = true;
            QTimer::singleShot(0, editor->ui->actLoadRL, &QAction::trigger);
        }
    });
    poll.start(10);
    // Cancel makes EditSchedule return false, and r must equal this copy.
    const TScheduleRecord before = r;
    EXPECT_FALSE(EditSchedule(TfrmScheduleEditor::emModify, r, lists));
    EXPECT_TRUE(picked);
    EXPECT_EQ(Describe(r), Describe(before));
}

TEST_F(ScheduleEditor, EditScheduleHandsBackTheEditedCopyOnOk)
{
    TScheduleRecord r = FullRecord();
    kvtest::WhenModal<TfrmScheduleEditor>([](TfrmScheduleEditor* editor) {
        editor->ui->txtScheduleName->setText("Renamed");
        QTest::mouseClick(editor->ui->btOK, Qt::LeftButton);
    });
    // OK makes EditSchedule return true and write the edited copy back into r.
    EXPECT_TRUE(EditSchedule(TfrmScheduleEditor::emModify, r, lists));
    TScheduleRecord expected = FullRecord();
    expected.sname = "Renamed";
    EXPECT_EQ(Describe(r), Describe(expected));
}

// Escape does not close the editor (it has no cancel button): what was typed stays.
TEST_F(ScheduleEditor, EscapeKeepsTheEditorAndWhatWasTyped)
{
    TScheduleRecord r = FullRecord();
    bool stillShown = false;
    kvtest::WhenModal<TfrmScheduleEditor>([&](TfrmScheduleEditor* editor) {
        editor->ui->txtScheduleName->setText("Renamed");
        // Escape is pressed in the name field; the editor must still be shown with the typed name,
        // which OK then saves.
        QTest::keyClick(editor->ui->txtScheduleName, Qt::Key_Escape);
        stillShown = editor->isVisible() && editor->ui->txtScheduleName->text() == "Renamed";
        QTest::mouseClick(editor->ui->btOK, Qt::LeftButton);
    });
    EXPECT_TRUE(EditSchedule(TfrmScheduleEditor::emModify, r, lists));
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(r.sname, "Renamed");
}

TEST(DateTimeEdits, DaysAndTimesSplitAndJoinBack)
{
    // Fractions, negative days and a value just short of midnight must all round-trip within 1e-8
    // of a day.
    for (TDateTime d : {0.0, 0.5, 1.0, 45351.927430555555, -1.25, -700.0, 36526.99998842592}) {
        EXPECT_NEAR(JoinDateTime(SplitDateTime(d)), d, 1e-8) << d;
    }
    // -1.25 splits into day -1 and a quarter day: 0.25 × 86,400,000 = 21,600,000 ms, so the
    // fraction's size is the time of day and is not subtracted from the day.
    const TDateTimeParts parts = SplitDateTime(-1.25);
    EXPECT_EQ(parts.days, -1);
    EXPECT_EQ(parts.msecs, 6 * 3600 * 1000);
}

TEST(DateTimeEdits, ADateTypedIntoTheEmptyEditIsTaken)
{
    TDayEdit date;
    // The C locale's short format, which the typed "31 Dec 2026" follows.
    date.setLocale(QLocale::c());
    date.setDisplayFormat(QLocale::c().dateFormat(QLocale::ShortFormat));
    date.show();
    date.setFocus();
    ASSERT_TRUE(date.IsEmpty());
    QTest::keyClicks(&date, "31 Dec 2026");
    // Tab moves focus away, and the typed date must be taken when the edit loses focus.
    QTest::keyClick(&date, Qt::Key_Tab);  // leaves the edit
    EXPECT_EQ(date.date(), QDate(2026, 12, 31)) << date.text().toStdString();
    // Days gives the day number that this test pairs with 31 December 2026.
    EXPECT_EQ(date.Days(), 46387);
}

// Typing only part of a date into the empty edit keeps today's for the other parts, whether the
// typing ends with Enter or with a step of the arrows.
TEST(DateTimeEdits, PartsNotTypedIntoTheEmptyEditAreTodays)
{
    const QDate today = QDate::currentDate();
    // The rows cover a day and month, a lone day, a year stepped with the Up arrow after a day and
    // month, and a full leap day.
    const struct {
        const char* typed;
        Qt::Key end;
        QDate want;
    } rows[] = {
        {"24/12", Qt::Key_Return, QDate(today.year(), 12, 24)},
        {"5", Qt::Key_Return, QDate(today.year(), today.month(), 5)},
        {"24/12", Qt::Key_Up, QDate(today.year() + 1, 12, 24)},  // the year was next
        {"29/02/2028", Qt::Key_Return, QDate(2028, 2, 29)},
    };
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    for (const auto& row : rows) {
        TDayEdit date;
        InBritishShortFormat(date);
        date.show();
        date.setFocus();
        QTest::keyClicks(&date, row.typed);
        QTest::keyClick(&date, row.end);
        EXPECT_EQ(date.date().toString(Qt::ISODate).toStdString(), row.want.toString(Qt::ISODate).toStdString())
            << row.typed;
        // The text must show the full date in the display format, not only the parts typed.
        EXPECT_EQ(date.text().toStdString(), british.toString(row.want, date.displayFormat()).toStdString())
            << row.typed;
    }
}

// A stray key in the empty edit types no part of a date: a key the edit refuses leaves it empty, and
// a part left incomplete ("0" of a day) takes today's like the parts never typed.
TEST(DateTimeEdits, AStrayKeyInTheEmptyEditTypesNoPartOfADate)
{
    const QDate today = QDate::currentDate();
    // The rows cover a letter, a lone zero, a separator and Backspace.
    const struct {
        char text;    // the key typing this, or
        Qt::Key key;  // this key when 0
        QDate want;   // null: still empty
    } rows[] = {
        {'q', {}, QDate()},
        {'0', {}, today},
        {'/', {}, QDate()},
        {0, Qt::Key_Backspace, QDate()},
    };
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "key '" << row.text << "' " << row.key);
        QWidget window;
        auto* date = new TDayEdit(&window);
        // A second widget gives the focus somewhere to go, so leaving the edit is a real change of
        // focus.
        auto* next = new QLineEdit(&window);
        InBritishShortFormat(*date);
        next->move(0, 40);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        date->setFocus();
        // The empty edit's text is kept, whatever it shows, to check it is unchanged afterwards.
        const QString emptyText = date->text();
        if (row.text)
            QTest::keyClick(date, row.text);
        else
            QTest::keyClick(date, row.key);
        next->setFocus();  // leaves the edit
        ASSERT_TRUE(next->hasFocus());
        if (row.want.isNull()) {
            EXPECT_TRUE(date->IsEmpty()) << date->date().toString(Qt::ISODate).toStdString();
            EXPECT_EQ(date->text().toStdString(), emptyText.toStdString());
        } else {
            EXPECT_EQ(date->date().toString(Qt::ISODate).toStdString(), row.want.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(date->text().toStdString(), british.toString(row.want, date->displayFormat()).toStdString());
        }
    }
}

// Moving through the sections of a date being typed types none of them.
TEST(DateTimeEdits, ASectionMovedThroughIsNotTyped)
{
    const QDate today = QDate::currentDate();
    TDayEdit date;
    InBritishShortFormat(date);
    date.show();
    date.setFocus();
    // "5" fills the day; the two Right moves pass the month and the year without typing them, so
    // both must become today's.
    QTest::keyClicks(&date, "5");
    QTest::keyClick(&date, Qt::Key_Right);
    QTest::keyClick(&date, Qt::Key_Right);
    QTest::keyClick(&date, Qt::Key_Return);
    EXPECT_EQ(date.date().toString(Qt::ISODate).toStdString(),
              QDate(today.year(), today.month(), 5).toString(Qt::ISODate).toStdString());
}

// On a real keyboard Shift comes first for some separators: it is no key of its own.
TEST(DateTimeEdits, ASeparatorTypedWithShiftIsTakenAsTheMoveToo)
{
    TTimeOfDayEdit time;
    time.show();
    time.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&time));
    time.setFocus(Qt::TabFocusReason);
    QTest::keyClicks(&time, "09");
    // Shift is pressed and released as events of its own around the colon; the colon must still
    // move on to the minutes, giving 09:15:00.
    QTest::keyPress(&time, Qt::Key_Shift);
    QTest::keyClick(&time, Qt::Key_Colon, Qt::ShiftModifier);
    QTest::keyRelease(&time, Qt::Key_Shift);
    QTest::keyClicks(&time, "15");
    QTest::keyClick(&time, Qt::Key_Return);
    EXPECT_EQ(time.time().toString().toStdString(), "09:15:00");
}

// The calendar opened on a date being typed shows that date, its parts not typed today's.
TEST(DateTimeEdits, TheCalendarOfADateBeingTypedShowsItCompleted)
{
    const QDate today = QDate::currentDate();
    TDayEdit date;
    InBritishShortFormat(date);
    date.resize(160, 28);
    date.show();
    date.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&date));
    date.setFocus();
    QTest::keyClicks(&date, "2");
    // Clicks 6 pixels from the right edge of the 160-pixel edit, which is expected to open the
    // calendar.
    QTest::mouseClick(&date, Qt::LeftButton, {}, QPoint(date.width() - 6, date.height() / 2));
    QCalendarWidget* calendar = date.calendarWidget();
    ASSERT_TRUE(calendar && calendar->isVisible());
    const std::string want = QDate(today.year(), today.month(), 2).toString(Qt::ISODate).toStdString();
    EXPECT_EQ(calendar->selectedDate().toString(Qt::ISODate).toStdString(), want);
    // Opening the calendar also puts the completed date into the edit.
    EXPECT_EQ(date.date().toString(Qt::ISODate).toStdString(), want);
}

TEST(DateTimeEdits, TheDateEditCanBeEmptied)
{
    TDayEdit date;
    EXPECT_TRUE(date.IsEmpty());
    EXPECT_EQ(date.Days(), 0);
    date.SetDays(45000);
    EXPECT_FALSE(date.IsEmpty());
    EXPECT_EQ(date.date(), QDate(2023, 3, 15));
    date.show();
    date.setFocus();
    // Selecting the line edit's whole text and pressing Delete must empty the edit, so Days reads
    // 0 as it did before SetDays.
    date.findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(&date, Qt::Key_Delete);
    EXPECT_TRUE(date.IsEmpty());
    EXPECT_EQ(date.Days(), 0);
}

// The empty edit's calendar and its arrows start at today, not at 1899; the edit stays empty until
// a day is taken.
TEST(DateTimeEdits, TheEmptyEditsCalendarAndArrowsStartAtToday)
{
    const QDate today = QDate::currentDate();
    TDayEdit date;
    date.resize(160, 28);
    date.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&date));
    QTest::mouseClick(&date, Qt::LeftButton, {}, QPoint(date.width() - 6, date.height() / 2));
    QCalendarWidget* calendar = date.calendarWidget();
    ASSERT_TRUE(calendar && calendar->isVisible());
    EXPECT_EQ(calendar->yearShown(), today.year());
    EXPECT_EQ(calendar->monthShown(), today.month());
    EXPECT_TRUE(date.IsEmpty());
    // Return in the calendar's day table takes the day shown.
    QTest::keyClick(calendar->findChild<QTableView*>(), Qt::Key_Return);  // takes the day shown
    EXPECT_EQ(date.date(), today);

    // Up and Down on a fresh empty edit each land on today, not on the day before or after.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        TDayEdit stepped;
        stepped.show();
        stepped.setFocus();
        QTest::keyClick(&stepped, key);
        EXPECT_EQ(stepped.date(), today) << key;
    }
}

// A period typed with the keyboard in the user's locale is stored as typed: a separator typed after
// a section that filled itself does not skip the next one, a day the month typed so far lacks is
// not refused while the rest is still to come, and a two-digit year falls in this century.
TEST_F(ScheduleEditor, APeriodTypedInTheUsersLocaleIsStoredAsTyped)
{
    // "2/29/28" checks that day 29 is not refused while the year is still to come, "12/24/26" that
    // a two-digit year means 2026, and "1.2.27" and "7:5" single-digit parts.
    const struct {
        const char* locale;
        const char* date;
        const char* time;
        QDateTime stored;
    } rows[] = {
        {"en_US", "12/24/26", "17:30", QDateTime(QDate(2026, 12, 24), QTime(17, 30))},
        {"en_US", "2/29/28", "9:05:07", QDateTime(QDate(2028, 2, 29), QTime(9, 5, 7))},
        {"de_DE", "24.12.26", "17:30:15", QDateTime(QDate(2026, 12, 24), QTime(17, 30, 15))},
        {"de_DE", "1.2.27", "23:59", QDateTime(QDate(2027, 2, 1), QTime(23, 59))},
        {"ja_JP", "2026/12/24", "09:15", QDateTime(QDate(2026, 12, 24), QTime(9, 15))},
        {"en_GB", "29/02/2028", "17:30", QDateTime(QDate(2028, 2, 29), QTime(17, 30))},
        {"en_GB", "31/3/2027", "7:5", QDateTime(QDate(2027, 3, 31), QTime(7, 5))},
        {"fr_FR", "24/12/2026", "09:15", QDateTime(QDate(2026, 12, 24), QTime(9, 15))},
    };
    // Puts the C locale back when the test ends, an ASSERT included, so later tests are not
    // affected.
    struct RestoreLocale {
        ~RestoreLocale() { QLocale::setDefault(QLocale::c()); }
    } restore;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.locale << " '" << row.date << "' '" << row.time << "'");
        // Set before the editor is built, so its edits take this locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(row.locale)));
        TScheduleRecord r;
        QString dateShown, dateExpected, timeShown;
        QWidget* timeFocus = nullptr;
        TTimeOfDayEdit* beginTime = nullptr;
        kvtest::WhenModal<TfrmScheduleEditor>([&](TfrmScheduleEditor* editor) {
            editor->ui->txtScheduleName->setText("Holidays");
            editor->ui->palPlan->ui->rbCustomizePlan->click();
            TDayEdit* date = editor->ui->palPlan->ui->txtBeginDate;
            beginTime = editor->ui->palPlan->ui->txtBeginTime;
            editor->activateWindow();
            if (!QTest::qWaitForWindowActive(editor))
                return;
            date->setFocus();
            QTest::keyClicks(date, QString::fromLatin1(row.date));
            QTest::keyClick(date, Qt::Key_Tab);  // on to the time edit
            // Tab must land on the begin time edit; this is checked after EditSchedule returns.
            timeFocus = QApplication::focusWidget();
            if (timeFocus != beginTime)
                return;
            QTest::keyClicks(beginTime, QString::fromLatin1(row.time));
            QTest::keyClick(beginTime, Qt::Key_Tab);
            dateShown = date->text();
            // The expected text uses the edit's own locale and format, so the check does not
            // depend on how each locale writes dates.
            dateExpected = date->locale().toString(row.stored.date(), date->displayFormat());
            timeShown = beginTime->text();
            QTest::mouseClick(editor->ui->btOK, Qt::LeftButton);
        });
        ASSERT_TRUE(EditSchedule(TfrmScheduleEditor::emNew, r, lists));
        EXPECT_EQ(timeFocus, beginTime);
        // Compared as ISO text with milliseconds, so a stray second or millisecond shows in the
        // failure.
        EXPECT_EQ(DateTimeToQDateTime(r.cbegin).toString(Qt::ISODateWithMs).toStdString(),
                  row.stored.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(dateShown.toStdString(), dateExpected.toStdString());
        // The time always shows seconds, so "17:30" must read 17:30:00.
        EXPECT_EQ(timeShown.toStdString(), row.stored.time().toString("HH:mm:ss").toStdString());
    }
}
