// The wallpaper panel under the offscreen platform: its working list of random list ids, Save
// and the silent save on hide, the picker, the options and the last wallpaper.
#include "AgentTestSupport.h"
#include "agent/dialogs/fRandomListLoader.h"
#include "agent/dialogs/fWallpaperOption.h"
#include "agent/fMain.h"
#include "agent/panels/PanelButtons.h"
#include "agent/panels/fWallpaper.h"
#include "agent/panels/fWelcome.h"
#include "support/FakeFileManager.h"
#include "support/FakeLauncher.h"
#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"
#include "ui_fMain.h"
#include "ui_fRandomListLoader.h"
#include "ui_fWallpaper.h"
#include "ui_fWallpaperOption.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

using kvtest::AgentFixture;

namespace {

// Collects column 1 of each top-level row, the column whose header reads "Name" in the last test,
// so tests compare list names in on-screen order.
QStringList Names(QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(1);
    return rows;
}

// Clears the selection first so the button clicked next sees exactly the one given row, not one
// left over from an earlier step.
void SelectRow(QTreeWidget* list, int row)
{
    list->clearSelection();
    list->topLevelItem(row)->setSelected(true);
}

// Works the next modal dialog of type D once it shows (act must end it).
template <typename D>
void WhenShown(const std::function<void(D&)>& act)
{
    // The button click runs the dialog modally and does not return until the dialog closes, so the
    // work is posted to the event loop and runs inside the dialog's own loop. The lambda keeps its
    // own copy of act, which outlives the caller's argument.
    QTimer::singleShot(0, [act] {
        D* dlg = nullptr;
        // The assignment inside the predicate keeps the found dialog. qobject_cast gives null for
        // a modal widget of another type, so only a D ends the wait. If none shows within 5000 ms,
        // act is skipped.
        kvtest::WaitFor([&] { return (dlg = qobject_cast<D*>(QApplication::activeModalWidget())) != nullptr; }, 5000);
        if (dlg)
            act(*dlg);
    });
}

}  // namespace

// Each test starts with the wallpaper panel built, registered and shown in a fresh main window
// over the database made in SetUp, and reaches its widgets through ui.
class WallpaperPanel : public AgentFixture {
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        // Picture lists 1, 2 and 4, a screen saver list 3; the wallpaper uses 2, then 1, and 9,
        // which no longer exists.
        MakeDb(
            "INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (1, 'Sea', 'blue', 3), "
            "(2, 'Hills', 'green', 3), (3, 'Savers', '', 1), (4, 'Town', 'grey', 3);"
            "INSERT INTO WallpaperRL (rlsid, orderid) VALUES (2, 0), (1, 1), (9, 2);"
            "UPDATE Wallpaper SET Activate=0, IntervalType=2, LastWallpaper='';");
        // The main window is built only after MakeDb so it loads this data, and the assertion
        // stops the test before any panel is made over a model that failed to load.
        main = std::make_unique<TfrmMain>();
        ASSERT_TRUE(main->ModelLoaded());
        // The panel is registered under piWallpaper and then shown through the same action a user
        // would trigger, so the show path runs as in use.
        panel = new TfrmWallpaper(*main);
        main->SetPanel(TfrmMain::piWallpaper, panel);
        main->ui->actWallpaper->trigger();
        ui = panel->ui;
    }
    void TearDown() override
    {
        // The window goes first, so it and its panel are gone before the base teardown runs.
        main.reset();
        AgentFixture::TearDown();
    }
    // A fresh controller reads what is on disk, separate from both the panel's WorkList and main's
    // Wallpaper copy.
    QVector<uint16_t> StoredIds()
    {
        TDbController db;
        return db.LoadWallpaperRLs();
    }

    std::unique_ptr<TfrmMain> main;
    TfrmWallpaper* panel = nullptr;
    Ui::frmWallpaper* ui = nullptr;
};

TEST_F(WallpaperPanel, ShowsTheWallpapersListsInOrderWithoutTheMissingOne)
{
    // WallpaperRL holds 2, 1, 9 in that order. 2 and 1 become Hills and Sea, and 9 has no
    // rlsRecord row, so it is left out of both the rows and WorkList.
    EXPECT_EQ(Names(ui->lsRandom), QStringList({"Hills", "Sea"}));
    EXPECT_EQ(ui->lsRandom->topLevelItem(0)->text(2), "green");
    EXPECT_EQ(panel->WorkList, QVector<uint16_t>({2, 1}));
    EXPECT_FALSE(panel->Changed);
    EXPECT_FALSE(ui->btSave->isEnabled());
    EXPECT_EQ(ui->btOption->toolTip(), "Open the wallpaper option window");
    EXPECT_EQ(ui->btLoad->toolTip(), "Load picture randomlist to wallpaper");

    // Saving drops the missing list's id.
    ui->actClear->trigger();
    // Clear enables Save. WorkList is then set by hand, so an id with no list reaches the save
    // directly, and the save writes only 1.
    panel->WorkList = {9, 1};
    ui->btSave->click();
    EXPECT_EQ(StoredIds(), QVector<uint16_t>({1}));
    EXPECT_EQ(main->Wallpaper.WallpaperRLs, QVector<uint16_t>({1}));
}

TEST_F(WallpaperPanel, MovesRemovesClearsAndSaves)
{
    SelectRow(ui->lsRandom, 0);
    // Moving up also clears the selection, which the next check shows.
    ui->btMoveUp->click();  // the first row moves nowhere, but the list counts as changed
    EXPECT_EQ(panel->WorkList, QVector<uint16_t>({2, 1}));
    EXPECT_TRUE(ui->btSave->isEnabled());
    EXPECT_TRUE(ui->lsRandom->selectedItems().isEmpty());

    SelectRow(ui->lsRandom, 0);
    // Moving row 0 down swaps Hills and Sea. The save then writes ids 1, 2 both to disk and to
    // main's model, and Save goes disabled again.
    ui->btMoveDown->click();
    EXPECT_EQ(Names(ui->lsRandom), QStringList({"Sea", "Hills"}));
    ui->btSave->click();
    EXPECT_EQ(StoredIds(), QVector<uint16_t>({1, 2}));
    EXPECT_EQ(main->Wallpaper.WallpaperRLs, QVector<uint16_t>({1, 2}));
    EXPECT_FALSE(ui->btSave->isEnabled());

    ui->btRemove->click();  // nothing selected: nothing happens
    EXPECT_EQ(panel->WorkList.size(), 2);
    EXPECT_FALSE(panel->Changed);
    // Row 1 is Hills after the swap.
    SelectRow(ui->lsRandom, 1);
    ui->btRemove->click();
    EXPECT_EQ(Names(ui->lsRandom), QStringList({"Sea"}));

    // Clear, then asking for the panel again: the hide saves the empty list silently.
    ui->actClear->trigger();
    // Triggering the action of the panel already in front hides and shows it again. The hide
    // writes the pending empty list without a message box, and Changed is reset.
    main->ui->actWallpaper->trigger();
    EXPECT_TRUE(StoredIds().isEmpty());
    EXPECT_TRUE(main->Wallpaper.WallpaperRLs.isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_FALSE(panel->Changed);
}

// The same when another panel was in front meanwhile (the wallpaper panel under it took no input).
TEST_F(WallpaperPanel, AfterAnotherPanelTheHideStillSaves)
{
    // A welcome panel is registered so actWelcome has a panel to bring to the front.
    main->SetPanel(TfrmMain::piWelcome, new TfrmWelcome(*main));
    ui->actClear->trigger();
    main->ui->actWelcome->trigger();
    main->ui->actWallpaper->trigger();
    EXPECT_TRUE(StoredIds().isEmpty()) << "the hide saved the cleared list";
    EXPECT_FALSE(panel->Changed);
}

TEST_F(WallpaperPanel, SaveReloadsTheWallpaperFiles)
{
    QTemporaryDir dir;
    kvtest::WritePicture(dir.filePath("a.bmp"), Qt::red);
    {
        TDbController db;
        // The scoped controller adds a.bmp to list 4 (Town) on disk and is closed before main
        // reloads.
        db.AddRandomListItems(4, {dir.filePath("a.bmp")});
    }
    // Lists load in id order, so index 3 is list 4. Main's copy gets the same file so the model
    // matches the disk.
    main->RandomLists[3].Items.Add(dir.filePath("a.bmp"));
    main->ui->actReload->trigger();
    // After the reload the picker has no file, since the wallpaper still uses lists 2 and 1, which
    // hold none.
    EXPECT_TRUE(main->WallpaperPicker->GetNextFile(QString(), 0).isEmpty());

    // Save makes the picker take its files from the new list 4, which now yields a.bmp.
    panel->WorkList = {4};
    panel->RefreshList();
    ui->btSave->click();
    EXPECT_EQ(main->WallpaperPicker->GetNextFile(QString(), 0), dir.filePath("a.bmp"));
}

TEST_F(WallpaperPanel, AListDeletedElsewhereIsNeitherShownNorSaved)
{
    SelectRow(ui->lsRandom, 0);
    ui->btMoveDown->click();  // unsaved: Sea, Hills
    // The random list panel deletes "Sea" while this panel stays beneath it.
    main->RandomLists.removeIf([](const TRLItem& r) { return r.rlsId == 1; });
    main->Wallpaper.WallpaperRLs = {2};
    // The hide saves Sea, Hills minus the vanished id 1, giving {2}. The show then rebuilds the
    // rows from that.
    main->ui->actWallpaper->trigger();  // the hide saves, then the show rebuilds
    EXPECT_EQ(StoredIds(), QVector<uint16_t>({2}));
    EXPECT_EQ(Names(ui->lsRandom), QStringList({"Hills"}));
    EXPECT_EQ(panel->WorkList, QVector<uint16_t>({2}));
}

TEST_F(WallpaperPanel, LoadTakesThePictureListsTickedInThePicker)
{
    WhenShown<TfrmRLLoader>([](TfrmRLLoader& dlg) {
        QTreeWidget* rows = dlg.ui->lsRst;
        QStringList offered;
        for (int i = 0; i < rows->topLevelItemCount(); ++i) offered << rows->topLevelItem(i)->text(1);
        // Savers has FormType 1 and is not offered. Sea, Hills and Town have FormType 3 and are
        // shown in id order.
        EXPECT_EQ(offered, QStringList({"Sea", "Hills", "Town"}));  // picture lists only
        // Hills is left alone yet ends up in the result, so lists already in the working list open
        // ticked. Unticking Sea and ticking Town gives Hills, Town.
        rows->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        rows->topLevelItem(2)->setCheckState(0, Qt::Checked);
        dlg.ui->btOk->click();
    });
    ui->btLoad->click();
    EXPECT_EQ(Names(ui->lsRandom), QStringList({"Hills", "Town"}));
    EXPECT_TRUE(panel->Changed);
    EXPECT_EQ(StoredIds(), QVector<uint16_t>({2, 1, 9}));  // not saved yet

    // Cancel leaves the working list as the first picker left it.
    WhenShown<TfrmRLLoader>([](TfrmRLLoader& dlg) { dlg.ui->btCancel->click(); });
    ui->btLoad->click();
    EXPECT_EQ(panel->WorkList, QVector<uint16_t>({2, 4}));
}

TEST_F(WallpaperPanel, OptionsAreStoredAndTheTimerFollowsActivate)
{
    // The timer starts off because SetUp stored Activate=0.
    ASSERT_FALSE(main->TimerPaper.isActive());
    panel->WorkList = {1};
    // RefreshList shows WorkList {1} as a pending change, and the checks below show the options
    // neither save nor drop it.
    panel->RefreshList();  // the options leave pending list changes alone
    WhenShown<TfrmWallpaperOption>([](TfrmWallpaperOption& dlg) {
        // Interval type 0 with 0 h 0 min 5 s.
        dlg.ui->cboxIntervalType->setCurrentIndex(0);
        dlg.ui->txtHour->setValue(0);
        dlg.ui->txtMinute->setValue(0);
        dlg.ui->txtSecond->setValue(5);
        dlg.ui->chkActivate->setChecked(true);
        dlg.ui->btOK->click();
    });
    ui->btOption->click();
    const TWallpaper stored = StoredWallpaper();
    EXPECT_EQ(stored.IntervalType, 0);
    EXPECT_EQ(stored.IntervalSecond, 5);
    EXPECT_TRUE(stored.Activate);
    EXPECT_EQ(main->Wallpaper.IntervalSecond, 5);
    EXPECT_TRUE(main->TimerPaper.isActive());
    EXPECT_TRUE(main->ui->actActivate->isChecked());
    // The option save writes only the options. The pending list edit stays pending and WorkList
    // keeps {1}.
    EXPECT_TRUE(panel->Changed);
    EXPECT_EQ(panel->WorkList, QVector<uint16_t>({1}));

    WhenShown<TfrmWallpaperOption>([](TfrmWallpaperOption& dlg) {
        // Activate is unticked, but Cancel discards it: the timer keeps running and the stored
        // flag stays set.
        dlg.ui->chkActivate->setChecked(false);
        dlg.ui->btCancel->click();
    });
    ui->btOption->click();
    EXPECT_TRUE(main->TimerPaper.isActive());
    EXPECT_TRUE(StoredWallpaper().Activate);
}

TEST_F(WallpaperPanel, AFailedWriteLeavesTheModelAsItWas)
{
    ui->actClear->trigger();
    // With the database file removed, the save's write fails and shows one message box.
    ASSERT_TRUE(QFile::remove(DbFile()));
    ui->btSave->click();
    ASSERT_EQ(boxes.shown.size(), 1);
    // Main's model keeps its loaded ids, including 9, which the panel never showed. Changed stays
    // true so the cleared list is still pending.
    EXPECT_EQ(main->Wallpaper.WallpaperRLs, QVector<uint16_t>({2, 1, 9}));
    EXPECT_TRUE(panel->Changed);

    // A failed option write shows a second box and leaves Activate, the interval, the timer and
    // the menu check as they were.
    WhenShown<TfrmWallpaperOption>([](TfrmWallpaperOption& dlg) {
        dlg.ui->chkActivate->setChecked(true);
        dlg.ui->txtSecond->setValue(9);
        dlg.ui->btOK->click();
    });
    ui->btOption->click();
    EXPECT_EQ(boxes.shown.size(), 2);
    EXPECT_FALSE(main->Wallpaper.Activate);
    EXPECT_NE(main->Wallpaper.IntervalSecond, 9);
    EXPECT_FALSE(main->TimerPaper.isActive());
    EXPECT_FALSE(main->ui->actActivate->isChecked());
}

TEST_F(WallpaperPanel, LastWallpaperIsShownInTheFileManager)
{
    kvtest::PrivateSessionBus bus;
    // The test is skipped when a private session bus cannot be started.
    KV_REQUIRE_SERVICE(bus.Unavailable());
    // Pointing the session bus variable at the private bus makes the panel's request reach the
    // fake file manager and not a real one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toLatin1());
    kvtest::FakeFileManager manager(bus.Address());
    ASSERT_TRUE(manager.Registered());
    kvtest::FakeLauncher launcher;

    // With LastWallpaper empty, the panel shows one information box and makes no request.
    ui->mnuLocate->trigger();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "There is no last wallpaper file!");
    EXPECT_EQ(boxes.shown[0].kind, msgLib::BoxKind::Information);
    EXPECT_TRUE(manager.Calls().isEmpty());

    main->Wallpaper.LastWallpaper = "/gone/my pictures/sun.jpg";  // need not exist
    ui->mnuLocate->trigger();
    // The path goes out as a file URL with the space encoded as %20. It is not checked on disk,
    // the launcher is not used and no box is added.
    EXPECT_EQ(manager.Calls(), QStringList({"file:///gone/my%20pictures/sun.jpg / "}));
    EXPECT_TRUE(launcher.calls.isEmpty());
    EXPECT_EQ(boxes.shown.size(), 1);
    // The variable is cleared so later tests do not reach the private bus.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(WallpaperPanel, ThePopupMenuHoldsTheListCommands)
{
    QStringList items;
    // Separators are written as "-" so the menu's layout can be compared as one list.
    for (QAction* a : panel->PopupMenu1->actions()) items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, QStringList({"&Load", "&Remove", "Clear", "-", "Move &up", "Move &down", "-", "Last Wallpaper"}));
}

TEST_F(WallpaperPanel, TheShippedPackKeepsTheButtonsTexts)
{
    CopyPack("English");
    // The panel is hidden first so the trigger below goes through the show path again.
    panel->PanelHide();
    main->ui->actWallpaper->trigger();  // translates the panel as it shows it
    EXPECT_EQ(ui->btLoad->text(), "&Load");
    EXPECT_EQ(ui->btLoad->toolTip(), "Load picture randomlist to wallpaper");
    EXPECT_EQ(ui->btOption->text(), "&Option");
    EXPECT_EQ(ui->btOption->toolTip(), "Open the wallpaper option window");
    EXPECT_EQ(ui->mnuLocate->text(), "Last Wallpaper");
    EXPECT_EQ(ui->lsRandom->headerItem()->text(1), "Name");
    EXPECT_EQ(ui->lsRandom->headerItem()->text(2), "Description");
}
