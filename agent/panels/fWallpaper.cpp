/*
 * Edits WorkList, an ordered list of random list ids, through load, remove, move, clear and save
 * actions, and shows it in lsRandom by rebuilding every row. FormShow copies the wallpaper's ids
 * into WorkList. Each edit rebuilds the view and sets Changed, which also enables Save. Saving
 * writes the filtered ids to the database and then to main_.Wallpaper, and FormHide saves any
 * pending edits. Ids are turned into records by a linear search of main_.RandomLists each time
 * they are needed. The options command edits a copy of the wallpaper settings and keeps the live
 * change state.
 */
#include "agent/panels/fWallpaper.h"

#include "agent/dialogs/fRandomListLoader.h"
#include "agent/dialogs/fWallpaperOption.h"
#include "agent/fMain.h"
#include "agent/fpDm.h"
#include "agent/panels/PanelButtons.h"
#include "agent/widgets/MenuItem.h"
#include "core/DbController.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "platform/desktop/FileManager.h"
#include "ui_fMain.h"
#include "ui_fWallpaper.h"

#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>

TfrmWallpaper::TfrmWallpaper(TfrmMain& main, QWidget* parent)
    : TPanelForm(parent), ui(new Ui::frmWallpaper), main_(main)
{
    ui->setupUi(this);
    // Each button is paired with the action it stands for.
    BindButtons({
        {ui->btLoad, ui->actLoad},
        {ui->btRemove, ui->actRemove},
        {ui->btMoveUp, ui->actMoveup},
        {ui->btMoveDown, ui->actMoveDown},
        {ui->btOption, ui->actOptions},
        {ui->btSave, ui->actSave},
    });
    BindHandlers(this, {
                           {ui->actLoad, &TfrmWallpaper::actLoadExecute},
                           {ui->actRemove, &TfrmWallpaper::actRemoveExecute},
                           {ui->actMoveup, &TfrmWallpaper::actMoveupExecute},
                           {ui->actMoveDown, &TfrmWallpaper::actMoveDownExecute},
                           {ui->actClear, &TfrmWallpaper::actClearExecute},
                           {ui->actSave, &TfrmWallpaper::actSaveExecute},
                           {ui->actOptions, &TfrmWallpaper::actOptionsExecute},
                           {ui->mnuLocate, &TfrmWallpaper::mnuLocateClick},
                       });

    // A menu item of its own, not an action of the panel's list.
    ui->mnuLocate->setProperty(KindProperty, QStringLiteral("MenuItem"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AddMenuItem(PopupMenu1, QStringLiteral("Load1"), ui->actLoad);
    AddMenuItem(PopupMenu1, QStringLiteral("Remove1"), ui->actRemove);
    AddMenuItem(PopupMenu1, QStringLiteral("Clear1"), ui->actClear);
    PopupMenu1->addSeparator();
    AddMenuItem(PopupMenu1, QStringLiteral("Moveup1"), ui->actMoveup);
    AddMenuItem(PopupMenu1, QStringLiteral("Movedown1"), ui->actMoveDown);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->mnuLocate);
    SetUpListView(ui->lsRandom, PopupMenu1);
    ui->lsRandom->header()->resizeSection(1, 100);
    ui->lsRandom->header()->resizeSection(2, 202);
    connect(ui->lsRandom->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // This only enables Remove and the move buttons once a row is selected; the
                // handler never disables them.
                if (!selected.isEmpty() && SelectedRow() >= 0)
                    for (QWidget* b : {ui->btRemove, ui->btMoveUp, ui->btMoveDown}) b->setEnabled(true);
            });

    KeepListButtonsPlaced(ui->palListButton);
    ui->splList->setStretchFactor(0, 1);
    ui->splList->setSizes({width() - 120, 120});
}

TfrmWallpaper::~TfrmWallpaper()
{
    delete ui;
}

void TfrmWallpaper::BindImages(const TpDM& dm)
{
    BindButtonImages(
        dm, {{ui->actLoad, 1}, {ui->actRemove, 2}, {ui->actMoveup, 9}, {ui->actMoveDown, 10}, {ui->actSave, 18}});
}

// ---------------------------------------------------------------------------------------
// The working list

const TRLItem* TfrmWallpaper::FindList(uint16_t id) const
{
    // The search goes through the lists by id; the returned pointer points into main_.RandomLists
    // and holds only while that list is unchanged.
    for (const TRLItem& item : main_.RandomLists)
        if (item.rlsId == id)
            return &item;
    return nullptr;
}

QVector<uint16_t> TfrmWallpaper::ExistingLists() const
{
    QVector<uint16_t> ids;
    // Order and repeated ids are kept; only ids with no matching record are dropped.
    for (uint16_t id : WorkList)
        if (FindList(id))
            ids << id;
    return ids;
}

int TfrmWallpaper::SelectedRow() const
{
    const QModelIndexList rows = ui->lsRandom->selectionModel()->selectedRows();
    // The first entry of the selection is used, and -1 means nothing is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmWallpaper::SetChangedValue(bool value)
{
    Changed = value;
    ui->btSave->setEnabled(value);
}

void TfrmWallpaper::LoadWorkList()
{
    WorkList = main_.Wallpaper.WallpaperRLs;
    // The copy is filtered at once, so ids of deleted lists never reach the view.
    WorkList = ExistingLists();
}

void TfrmWallpaper::RefreshList()
{
    // Filtering first means every FindList below returns a record, so list is never null in this
    // loop.
    WorkList = ExistingLists();
    {
        // Selection signals are held back while the rows are replaced, and the new rows start
        // unselected.
        const QSignalBlocker quiet(ui->lsRandom->selectionModel());
        ui->lsRandom->clear();
        for (uint16_t id : WorkList) {
            const TRLItem* list = FindList(id);
            auto* row = new QTreeWidgetItem(ui->lsRandom);
            const int image = list->FormType - 1;
            if (pDM && image >= 0 && image < pDM->imgRL.size())
                row->setIcon(0, pDM->imgRL[image]);
            row->setText(1, list->Name);
            row->setText(2, list->Description);
        }
    }
    // Every rebuild counts as an edit; FormShow clears the flag right after its own rebuild.
    SetChangedValue(true);
}

bool TfrmWallpaper::ExchangeItems(int index1, int index2)
{
    return ExchangeListItems(WorkList, index1, index2);
}

void TfrmWallpaper::FormShow()
{
    LoadWorkList();
    RefreshList();
    SetChangedValue(false);
}

void TfrmWallpaper::FormHide()
{
    if (Changed) {
        // Pending edits are saved by clicking Save, which Changed keeps enabled; the flag is then
        // cleared.
        ui->btSave->click();
        SetChangedValue(false);
    }
}

// ---------------------------------------------------------------------------------------
// Actions

void TfrmWallpaper::actLoadExecute()
{
    TRLPointerList lists;
    // The loader starts from the lists currently in use, passed as records.
    for (uint16_t id : ExistingLists()) lists << FindList(id);
    if (!SelectRandomLists(lists, 3, main_.RandomLists, this))
        return;
    WorkList.clear();
    // The chosen lists replace the working list, in the order the loader returned them.
    for (const TRLItem* list : lists) WorkList << list->rlsId;
    RefreshList();
}

void TfrmWallpaper::actRemoveExecute()
{
    const int row = SelectedRow();
    // A row beyond the end of WorkList is ignored.
    if (row < 0 || row >= WorkList.size())
        return;
    WorkList.remove(row);
    RefreshList();
}

void TfrmWallpaper::actMoveupExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // At the top row nothing moves, but the view is still rebuilt and marked changed.
    if (row > 0)
        ExchangeItems(row, row - 1);
    RefreshList();
}

void TfrmWallpaper::actMoveDownExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // With 4 rows, rows 0 to 2 move down and row 3 stays where it is.
    if (row < WorkList.size() - 1)
        ExchangeItems(row, row + 1);
    RefreshList();
}

void TfrmWallpaper::actClearExecute()
{
    // The view is cleared directly instead of being rebuilt, then flagged as changed.
    WorkList.clear();
    ui->lsRandom->clear();
    SetChangedValue(true);
}

void TfrmWallpaper::actSaveExecute()
{
    if (!Changed)
        return;
    const TWallpaperRLs ids = ExistingLists();
    // The database first: the model changes only with what was stored.
    {
        TDbController db;
        db.SaveWallpaperRLs(ids);
    }
    main_.Wallpaper.WallpaperRLs = ids;
    main_.ui->actReload->trigger();
    SetChangedValue(false);
}

void TfrmWallpaper::actOptionsExecute()
{
    // The dialog works on a copy, and a false result leaves both the store and the model
    // untouched.
    TWallpaper edited = main_.Wallpaper;
    if (!EditWallpaperOption(edited, this))
        return;
    {
        TDbController db;
        db.SaveWallpaper(edited);
    }
    // The options only: a wallpaper change made while the dialog was open stays recorded.
    edited.LastWallpaper = main_.Wallpaper.LastWallpaper;
    edited.PrevChange = main_.Wallpaper.PrevChange;
    edited.WallpaperRLs = main_.Wallpaper.WallpaperRLs;
    main_.Wallpaper = edited;
    // The timer and the checked state of the activate action follow the new Activate setting.
    main_.SetTimerPaper(edited.Activate);
    main_.ui->actActivate->setChecked(edited.Activate);
}

void TfrmWallpaper::mnuLocateClick()
{
    const QString file = main_.Wallpaper.LastWallpaper;
    // With no recorded file, an information box is shown instead of opening the file manager.
    if (file.isEmpty()) {
        ShowInfo(NoLastWallpaperText);
        return;
    }
    platform::ShowItemInFileManager(file);
}
