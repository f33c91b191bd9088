/*
 * Lists the main window's random lists, each with an icon for its kind, and opens one of three
 * kind-specific editors to create or change a list, or deletes the selected list. The form type
 * picks the editor (1 saver, 2 flash, 3 picture), and the same type minus one picks the row icon.
 * Ensure makes each editor on first use and points it at the main window's list. After a save, the
 * editor calls RefreshRandomLists, so the view is rebuilt from the model rather than patched. Row
 * order follows RandomLists order, which is how SelectedIndex turns a row into a list.
 */
#include "agent/panels/fRandomList.h"

#include "core/msgLib.h"
#include "agent/dialogs/fFlashRandomListEditor.h"
#include "agent/dialogs/fPictureRandomListEditor.h"
#include "agent/dialogs/fSaverRandomListEditor.h"
#include "agent/fMain.h"
#include "agent/fpDm.h"
#include "platform/KvError.h"
#include "ui_fMain.h"
#include "ui_fRandomList.h"
#include "ui_fRandomListEditor.h"

#include <QHeaderView>
#include <QMenu>

TfrmRandomList::TfrmRandomList(TfrmMain& main, QWidget* parent)
    : TPanelForm(parent), ui(new Ui::frmRandomList), main_(main)
{
    ui->setupUi(this);
    QFont bold = ui->labRandomListTitle->font();
    bold.setBold(true);
    ui->labRandomListTitle->setFont(bold);
    QHeaderView* header = ui->lsRst->header();
    header->setSectionsClickable(false);
    // Column 0 holds only the kind icon, so it is kept narrow; columns 1 and 2 hold the name and
    // the description.
    header->resizeSection(0, 18);
    header->resizeSection(1, 100);
    header->resizeSection(2, 160);
    ui->splList->setStretchFactor(0, 1);
    // The left pane takes any extra width; the right pane starts at 120 pixels.
    ui->splList->setSizes({width() - 120, 120});

    mnuCreate = new QMenu(this);
    mnuCreate->setObjectName(QStringLiteral("mnuCreate"));
    // The create button drops down this menu, with one entry for each list kind.
    mnuCreate->addActions({ui->mnuScreensaverRL, ui->mnuFlashRL, ui->mnuPictureRL});
    ui->btRSCreate->setMenu(mnuCreate);

    // Each entry creates a list of its own form type, and every handler runs inside Guarded.
    connect(ui->mnuScreensaverRL, &QAction::triggered, this, [this] { Guarded([this] { CreateList(1); }); });
    connect(ui->mnuFlashRL, &QAction::triggered, this, [this] { Guarded([this] { CreateList(2); }); });
    connect(ui->mnuPictureRL, &QAction::triggered, this, [this] { Guarded([this] { CreateList(3); }); });
    connect(ui->btRSModify, &QPushButton::clicked, this, [this] { Guarded([this] { btRSModifyClick(); }); });
    // A double click on a row does the same as Modify.
    connect(ui->lsRst, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { btRSModifyClick(); }); });
    connect(ui->btRSDelete, &QPushButton::clicked, this, [this] { Guarded([this] { btRSDeleteClick(); }); });
}

TfrmRandomList::~TfrmRandomList()
{
    delete ui;
}

void TfrmRandomList::FormShow()
{
    ui->lsRst->setFocus();
}

int TfrmRandomList::SelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = ui->lsRst->selectedItems();
    return selected.isEmpty() ? -1 : ui->lsRst->indexOfTopLevelItem(selected.first());
}

void TfrmRandomList::RefreshRandomLists()
{
    ui->lsRst->clear();
    QList<QTreeWidgetItem*> rows;
    // Rows are built in RandomLists order and added in one call, so row i stands for
    // RandomLists[i].
    for (const TRLItem& list : std::as_const(main_.RandomLists)) {
        auto* row = new QTreeWidgetItem({QString(), list.Name, list.Description});
        const int image = list.FormType - 1;
        // A form type with no image gets no icon; for example, type 0 gives index -1. A null pDM
        // also leaves every row without an icon.
        if (pDM && image >= 0 && image < pDM->imgRL.size())
            row->setIcon(0, pDM->imgRL[image]);
        rows << row;
    }
    ui->lsRst->addTopLevelItems(rows);
}

// ---------------------------------------------------------------------------------------
// Editors

template <typename T>
static T* Ensure(T*& editor, TfrmRandomList* panel, TfrmMain& main)
{
    // The editor is made and wired only once; later calls return the same editor.
    if (!editor) {
        editor = new T(panel);
        editor->setModal(true);
        // The editor works on the main window's own list through this pointer.
        editor->RandomLists = &main.RandomLists;
        // After a save, the panel rebuilds its rows so they show the changed list.
        editor->OnSaved = [panel] { panel->RefreshRandomLists(); };
    }
    return editor;
}

TfrmSaverRandomListEditor* TfrmRandomList::EnsureSaverEditor()
{
    return Ensure(saverEditor_, this, main_);
}

TfrmFlashRandomListEditor* TfrmRandomList::EnsureFlashEditor()
{
    return Ensure(flashEditor_, this, main_);
}

TfrmPictureRandomListEditor* TfrmRandomList::EnsurePictureEditor()
{
    return Ensure(pictureEditor_, this, main_);
}

TfrmRandomListEditor* TfrmRandomList::EnsureEditor(int32_t formType)
{
    switch (formType) {
        case 1:
            return EnsureSaverEditor();
        case 2:
            return EnsureFlashEditor();
        case 3:
            return EnsurePictureEditor();
        default:
            return nullptr;
    }
}

TfrmRandomListEditor* TfrmRandomList::Editor(int32_t formType) const
{
    // Unlike EnsureEditor, this never creates an editor, so a kind that was never opened yields
    // null.
    switch (formType) {
        case 1:
            return saverEditor_;
        case 2:
            return flashEditor_;
        case 3:
            return pictureEditor_;
        default:
            return nullptr;
    }
}

void TfrmRandomList::ShowEditor(TfrmRandomListEditor& editor)
{
    editor.exec();
}

// ---------------------------------------------------------------------------------------
// Commands

void TfrmRandomList::CreateList(int32_t formType)
{
    // An unknown form type gives no editor, and the command then does nothing.
    TfrmRandomListEditor* editor = EnsureEditor(formType);
    if (!editor)
        return;
    // Mode 1 is set on the create path; the reused editor is cleared so a previous list's contents
    // do not show.
    editor->Mode = 1;
    editor->ClearEditor();
    ShowEditor(*editor);
}

void TfrmRandomList::btRSModifyClick()
{
    const int i = SelectedIndex();
    // A missing or stale selection is ignored, for example row 3 after the list has shrunk to 2
    // entries.
    if (i < 0 || main_.RandomLists.isEmpty() || i >= main_.RandomLists.size())
        return;
    const TRLItem& r = main_.RandomLists[i];
    TfrmRandomListEditor* editor = EnsureEditor(r.FormType);
    if (!editor)
        return;
    // Clearing comes first; otherwise it would wipe the fields set next along with what an earlier
    // edit left behind.
    editor->ClearEditor();
    editor->ListId = r.rlsId;
    editor->ui->txtName->setText(r.Name);
    editor->ui->txtDesc->setText(r.Description);
    // The list's items go in as strings, and Mode 2 is set on the modify path.
    editor->Files = r.Items.Strings();
    editor->Mode = 2;
    ShowEditor(*editor);
}

void TfrmRandomList::btRSDeleteClick()
{
    const int i = SelectedIndex();
    if (i < 0 || main_.RandomLists.isEmpty() || i >= main_.RandomLists.size())
        return;
    // The id is read before anything is removed, because removeAt below drops the record.
    const uint16_t id = main_.RandomLists[i].rlsId;
    {
        // The store first: when it fails, memory and the view still match it.
        TDbController db;
        db.DeleteRandomList(id);
        main_.Wallpaper.WallpaperRLs = db.LoadWallpaperRLs();
    }
    // The list entry and its row are removed at the same index, and the view is then rebuilt so
    // row indexes match the list again.
    main_.RandomLists.removeAt(i);
    RefreshRandomLists();
    // Schedules and the reload action run last, once the model no longer holds the deleted list.
    main_.ReloadSchedules();
    main_.ui->actReload->trigger();
}
