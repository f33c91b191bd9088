// The random list picker under the offscreen platform: which lists it offers and ticks, and
// what the caller's list holds after OK and after Cancel.
#include "DialogHelpers.h"
#include "RandomListItems.h"
#include "agent/dialogs/fRandomListLoader.h"
#include "support/WaitUntil.h"
#include "ui_fRandomListLoader.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>

namespace {

using kvtest::MakeList;

QVector<uint16_t> Ids(const TRLPointerList& lists)
{
    QVector<uint16_t> ids;
    for (const TRLItem* rl : lists) ids << rl->rlsId;
    return ids;
}

// The view's rows as "name:ticked".
QStringList Rows(const TfrmRLLoader& dialog)
{
    QStringList rows;
    // Column 1 holds the list's name and column 0's check state its tick, read top to bottom in
    // view order.
    const QTreeWidget* view = dialog.ui->lsRst;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        rows << view->topLevelItem(i)->text(1) + (view->topLevelItem(i)->checkState(0) == Qt::Checked ? ":x" : ":-");
    return rows;
}

// Sets the check state on the item directly, so a row can be ticked even when it is scrolled out
// of sight.
void Tick(TfrmRLLoader& dialog, int row, bool on)
{
    dialog.ui->lsRst->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// Runs SelectRandomLists and, once its dialog is up, hands it to act.
bool RunPicker(TRLPointerList& lists, uint8_t kind, const QVector<TRLItem>& all,
               const std::function<void(TfrmRLLoader&)>& act)
{
    // Set only inside the hook, so the EXPECT after the call shows whether the dialog really came
    // up; the result of SelectRandomLists is returned either way.
    bool acted = false;
    // Registered before the call, since the dialog exists only while SelectRandomLists runs and
    // act must close it for the call to return.
    kvtest::WhenModal<TfrmRLLoader>([&](TfrmRLLoader* dialog) {
        acted = true;
        act(*dialog);
    });
    const bool result = SelectRandomLists(lists, kind, all);
    EXPECT_TRUE(acted);
    return result;
}

// Ids 5, 2, 9, 4 have kinds 3, 1, 3, 2; kind 3 has two lists, so the order within one kind can be
// checked against this vector's order.
class Picker : public ::testing::Test {
protected:
    // Main window order differs from id order on purpose.
    QVector<TRLItem> all{MakeList(5, 3, "Pics A"), MakeList(2, 1, "Savers"), MakeList(9, 3, "Pics B"),
                         MakeList(4, 2, "Flash")};
};

}  // namespace

TEST_F(Picker, OffersTheListsOfItsKindAndTicksTheHeldOnesById)
{
    // Each case pairs a kind with the rows expected for it; kind 0 expects all four lists in the
    // fixture's order.
    struct Case {
        uint8_t kind;
        QStringList rows;
    };
    const TRLItem copyOfPicsB = all[2];  // a different record with the same id still counts
    // Held names id 9 through a copy and id 2 through the fixture's record, so "Pics B" and
    // "Savers" are ticked wherever their kind is offered.
    TRLPointerList held{&copyOfPicsB, &all[1]};
    for (const Case& c : {Case{0, {"Pics A:-", "Savers:x", "Pics B:x", "Flash:-"}}, Case{1, {"Savers:x"}},
                          Case{2, {"Flash:-"}}, Case{3, {"Pics A:-", "Pics B:x"}}}) {
        // A fresh dialog per case, with SelectedLists and Kind set before show, so the rows must
        // reflect both fields by the time it is shown.
        TfrmRLLoader dialog(all);
        dialog.SelectedLists = &held;
        dialog.Kind = c.kind;
        dialog.show();
        EXPECT_EQ(Rows(dialog), c.rows) << int(c.kind);
        EXPECT_EQ(dialog.windowTitle(), "RandomList Loader");
    }
}

TEST_F(Picker, OkGivesTheTickedListsInTheMainOrderEachOnce)
{
    // Held in another order, one twice, one that is not a picture list.
    TRLPointerList held{&all[2], &all[1], &all[0], &all[2]};
    // Kind 3 offers only ids 5 and 9; both are ticked from held even though 9 is held twice and
    // Savers, of kind 1, is held too.
    const bool ok = RunPicker(held, 3, all, [](TfrmRLLoader& d) {
        EXPECT_EQ(Rows(d), QStringList({"Pics A:x", "Pics B:x"}));
        QTest::mouseClick(d.ui->btOk, Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    // OK replaces the caller's list: Savers is dropped, 9 appears once, and the order follows the
    // fixture (5 before 9), not held's order 9, 2, 5, 9.
    EXPECT_EQ(Ids(held), QVector<uint16_t>({5, 9}));
    EXPECT_EQ(held[0], &all[0]);  // the main window's own records
    EXPECT_EQ(held[1], &all[2]);
}

TEST_F(Picker, TickingAndUntickingChangesTheResult)
{
    TRLPointerList held{&all[0]};
    EXPECT_TRUE(RunPicker(held, 0, all, [](TfrmRLLoader& d) {
        // Kind 0 rows are 0 Pics A, 1 Savers, 2 Pics B, 3 Flash; unticking 0 and ticking 3 then 1
        // gives ids 2 and 4, in the fixture's order and not the order of ticking.
        Tick(d, 0, false);
        Tick(d, 3, true);
        Tick(d, 1, true);
        // Return is expected to act as OK here, since the test requires a true result.
        QTest::keyClick(&d, Qt::Key_Return);
    }));
    EXPECT_EQ(Ids(held), QVector<uint16_t>({2, 4}));
}

TEST_F(Picker, CancelEscAndCloseLeaveTheCallersList)
{
    // Three ways of closing without OK; each must return false and leave held exactly as it was.
    const std::function<void(TfrmRLLoader&)> ends[] = {
        [](TfrmRLLoader& d) { QTest::mouseClick(d.ui->btCancel, Qt::LeftButton); },
        [](TfrmRLLoader& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](TfrmRLLoader& d) { d.close(); },
    };
    for (const auto& end : ends) {
        // Rebuilt on every pass so each way of closing starts from the same three entries, the
        // duplicate 9 included.
        TRLPointerList held{&all[2], &all[0], &all[2]};
        const bool ok = RunPicker(held, 0, all, [&](TfrmRLLoader& d) {
            Tick(d, 1, true);
            Tick(d, 0, false);
            end(d);
        });
        EXPECT_FALSE(ok);
        // Order and duplicate survive, so the ticks made before closing (Savers on, Pics A off)
        // are thrown away.
        EXPECT_EQ(Ids(held), QVector<uint16_t>({9, 5, 9}));
    }
}

TEST_F(Picker, NoListOfTheKindEmptiesTheCallersListOnOk)
{
    // The only list is of kind 1 while the picker asks for kind 3, so no row is offered.
    QVector<TRLItem> savers{MakeList(2, 1, "Savers")};
    TRLPointerList held{&savers[0]};
    EXPECT_TRUE(RunPicker(held, 3, savers, [](TfrmRLLoader& d) {
        EXPECT_EQ(d.ui->lsRst->topLevelItemCount(), 0);
        QTest::mouseClick(d.ui->btOk, Qt::LeftButton);
    }));
    // OK with no rows empties held, even though its one entry was never offered.
    EXPECT_TRUE(held.isEmpty());
}

TEST_F(Picker, RowsScrolledOutOfSightCount)
{
    QVector<TRLItem> many;
    // 200 lists of kind 3, all offered since the picker is run with kind 0.
    for (int i = 1; i <= 200; ++i) many << MakeList(uint16_t(i), 3, QStringLiteral("List %1").arg(i));
    TRLPointerList held;
    EXPECT_TRUE(RunPicker(held, 0, many, [](TfrmRLLoader& d) {
        Tick(d, 0, true);
        Tick(d, 199, true);
        QTreeWidget* view = d.ui->lsRst;
        // Scrolling to the last row pushes the first one above the viewport; WaitFor gives the
        // view up to 5000 ms to lay itself out.
        view->scrollToItem(view->topLevelItem(199));
        // The first row is out of sight when OK is pressed.
        EXPECT_TRUE(kvtest::WaitFor([&] { return view->visualItemRect(view->topLevelItem(0)).bottom() < 0; }, 5000));
        QTest::mouseClick(d.ui->btOk, Qt::LeftButton);
    }));
    // Both ticked rows come back, so the result is read from every item and not only from the
    // visible ones.
    EXPECT_EQ(Ids(held), QVector<uint16_t>({1, 200}));
}

TEST_F(Picker, IndexOfListFindsTheFirstRecordWithTheId)
{
    // Appends a second record with id 9 at index 4, after the one at index 2.
    all << MakeList(9, 1, "Same id later");
    TfrmRLLoader dialog(all);
    // The index in the dialog's list of the first record with the id, 2 rather than 4; an id no
    // record has gives -1.
    EXPECT_EQ(dialog.IndexOfList(9), 2);
    EXPECT_EQ(dialog.IndexOfList(5), 0);
    EXPECT_EQ(dialog.IndexOfList(77), -1);
}
