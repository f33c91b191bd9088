/*
 * Edits a copy of a schedule record. EditSchedule fills Schedule and Mode, runs the dialog modally
 * and copies Schedule back only when it ends accepted. On show, modify mode pushes the record into
 * the controls and page widgets and turns the saved random list ids into WorkList, whose entries
 * point into the shared random list vector. The list actions change WorkList and then redraw
 * lsRandom from it, so a row index always equals a WorkList index. actSaveExecute reads every
 * control back into Schedule, writes the ids in WorkList order and accepts.
 */
#include "agent/dialogs/fScheduleEditor.h"

#include "agent/fpDm.h"
#include "agent/widgets/ListMoves.h"
#include "agent/widgets/MenuItem.h"
#include "agent/widgets/SchedulePages.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "ui_fScheduleEditor.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTreeWidgetItem>

namespace {

// Gap in pixels between the OK and Cancel buttons and between Cancel and the right edge.
constexpr int LayoutMargin = 12;

}  // namespace

TfrmScheduleEditor::TfrmScheduleEditor(const QVector<TRLItem>& randomLists, QWidget* parent)
    : QDialog(parent), ui(new Ui::frmScheduleEditor), randomLists_(randomLists)
{
    ui->setupUi(this);
    QHeaderView* header = ui->lsRandom->header();
    header->setSectionsClickable(false);
    header->resizeSection(0, 20);
    header->resizeSection(1, 100);
    header->resizeSection(2, 378);

    menuList = new QMenu(this);
    menuList->setObjectName(QStringLiteral("menuList"));
    // Loading random lists is the menu's default action.
    menuList->setDefaultAction(AddMenuItem(menuList, QStringLiteral("mnuLoadRL"), ui->actLoadRL));
    AddMenuItem(menuList, QStringLiteral("mnuRemove"), ui->actRemove);
    menuList->addSeparator();
    AddMenuItem(menuList, QStringLiteral("mnuMoveup"), ui->actMoveup);
    AddMenuItem(menuList, QStringLiteral("mnuMovedown"), ui->actMovedown);
    // The Delete key works in the list without opening the menu.
    ui->lsRandom->addAction(ui->actRemove);
    // With a widget shortcut, Delete removes an entry only while lsRandom has focus.
    ui->actRemove->setShortcutContext(Qt::WidgetShortcut);
    connect(ui->lsRandom, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menuList->popup(ui->lsRandom->viewport()->mapToGlobal(pos)); });

    // Each action is connected through this helper, so every handler runs inside Guarded.
    const auto bind = [this](QAction* action, void (TfrmScheduleEditor::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ui->actLoadRL, &TfrmScheduleEditor::actLoadRLExecute);
    bind(ui->actRemove, &TfrmScheduleEditor::actRemoveExecute);
    bind(ui->actMoveup, &TfrmScheduleEditor::actMoveupExecute);
    bind(ui->actMovedown, &TfrmScheduleEditor::actMovedownExecute);
    bind(ui->actSave, &TfrmScheduleEditor::actSaveExecute);
    bind(ui->actEnableMusic, &TfrmScheduleEditor::actEnableMusicExecute);
    // OK goes through actSave, which accepts only when a name was entered.
    connect(ui->btOK, &QPushButton::clicked, ui->actSave, &QAction::trigger);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ticking the box triggers the action that enables or disables the music options.
    connect(ui->chkEnableMusic, &QCheckBox::toggled, ui->actEnableMusic, &QAction::trigger);
}

TfrmScheduleEditor::~TfrmScheduleEditor()
{
    delete ui;
}

void TfrmScheduleEditor::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void TfrmScheduleEditor::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    FormResize();
}

void TfrmScheduleEditor::FormShow()
{
    ui->page->setCurrentWidget(ui->tabPlan);
    ui->palPicture->LoadPictureStyles();
    TranslateForm(CurrentLanguage, this);
    // LoadWorkList appends, so the list is emptied first; otherwise showing again would duplicate
    // entries.
    WorkList.clear();
    if (Mode == emModify)
        LoadSchedule();
    FormResize();
}

void TfrmScheduleEditor::FormResize()
{
    const int width = ui->palButton->width();
    const int cancelWidth = ui->btCancel->width();
    // Worked example: a button bar 500 wide with Cancel 80 wide puts Cancel at x 408 and OK at 500
    // - 24 - 160 = 316, so an OK of the same width ends 12 before Cancel.
    ui->btCancel->move(width - LayoutMargin - cancelWidth, ui->btCancel->y());
    ui->btOK->move(width - 2 * LayoutMargin - 2 * cancelWidth, ui->btOK->y());
}

void TfrmScheduleEditor::LoadSchedule()
{
    const TScheduleRecord& r = Schedule;
    ui->txtScheduleName->setText(r.sname);
    ui->txtScheduleDesc->setText(r.sdesc);
    ShowComboCode(ui->cboxRandomListRuntype, r.randomtype);
    ui->palPlan->Load(r);
    ui->palSaver->Load(r);
    ui->palFlash->Load(r);
    ui->palPicture->Load(r);
    ui->chkEnableMusic->setChecked(r.playmusic);
    // setChecked emits toggled only on a change, so the option group's state is set here directly.
    // A playtype of 0 means random play; any other value selects sequential play.
    actEnableMusicExecute();
    (r.playtype == 0 ? ui->rbPlayMusicRandomly : ui->rbPlayMusicSequentially)->setChecked(true);
    ui->chkPlayMusicLoop->setChecked(r.loop);
    LoadWorkList();
    RefreshList();
}

void TfrmScheduleEditor::LoadWorkList()
{
    // Ids keep the order saved in RLs; an id with no matching record is skipped, and only the
    // first match is taken.
    for (int32_t id : Schedule.RLs) {
        for (const TRLItem& rl : randomLists_) {
            if (int32_t(rl.rlsId) == id) {
                WorkList.append(&rl);
                break;
            }
        }
    }
}

void TfrmScheduleEditor::RefreshList()
{
    ui->lsRandom->clear();
    for (const TRLItem* rl : WorkList) {
        auto* row = new QTreeWidgetItem(ui->lsRandom);
        if (pDM && rl->FormType >= 1 && rl->FormType <= pDM->imgRL.size())
            row->setIcon(0, pDM->imgRL[rl->FormType - 1]);
        row->setText(1, rl->Name);
        row->setText(2, rl->Description);
    }
}

bool TfrmScheduleEditor::ExchangeItems(int a, int b)
{
    // Rows are not touched here; callers redraw the list after a swap.
    return ExchangeListItems(WorkList, a, b);
}

int TfrmScheduleEditor::SelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = ui->lsRandom->selectedItems();
    // Index of the first selected row, or -1 when nothing is selected.
    return selected.isEmpty() ? -1 : ui->lsRandom->indexOfTopLevelItem(selected.first());
}

void TfrmScheduleEditor::actEnableMusicExecute()
{
    ui->gboxMusicOption->setEnabled(ui->chkEnableMusic->isChecked());
}

void TfrmScheduleEditor::actLoadRLExecute()
{
    // Kind 0 offers every list. On confirm, the picker refills WorkList in the order of the shared
    // vector, so any order set with the move actions is lost.
    if (SelectRandomLists(WorkList, 0, randomLists_, this))
        RefreshList();
}

void TfrmScheduleEditor::actRemoveExecute()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    WorkList.removeAt(index);
    RefreshList();
}

void TfrmScheduleEditor::actMoveupExecute()
{
    const int index = SelectedIndex();
    // Row 0 cannot move up, and no selection gives -1.
    if (index <= 0)
        return;
    ExchangeItems(index, index - 1);
    RefreshList();
}

void TfrmScheduleEditor::actMovedownExecute()
{
    const int index = SelectedIndex();
    // The last row cannot move down; for an empty list size - 1 is -1, which the first test
    // already covers.
    if (index < 0 || index >= WorkList.size() - 1)
        return;
    ExchangeItems(index, index + 1);
    RefreshList();
}

void TfrmScheduleEditor::actSaveExecute()
{
    // Without a name the dialog stays open and Schedule is left as it was.
    if (ui->txtScheduleName->text().isEmpty()) {
        ShowWarning(m_InputName);
        return;
    }
    TScheduleRecord& r = Schedule;
    r.sname = ui->txtScheduleName->text();
    r.sdesc = ui->txtScheduleDesc->text();
    ReadComboCode(ui->cboxRandomListRuntype, r.randomtype);
    ui->palPlan->Save(r);
    ui->palSaver->Save(r);
    ui->palFlash->Save(r);
    ui->palPicture->Save(r);
    r.playmusic = ui->chkEnableMusic->isChecked();
    // 0 for random play and 1 for sequential, matching how LoadSchedule reads it back.
    r.playtype = ui->rbPlayMusicRandomly->isChecked() ? 0 : 1;
    r.loop = ui->chkPlayMusicLoop->isChecked();
    r.RLs.clear();
    // Ids are written in WorkList order, so the saved order is the order shown.
    for (const TRLItem* rl : WorkList) r.RLs.append(int32_t(rl->rlsId));
    accept();
}

bool EditSchedule(uint8_t mode, TScheduleRecord& record, const QVector<TRLItem>& randomLists, QWidget* parent)
{
    TfrmScheduleEditor editor(randomLists, parent);
    editor.Mode = mode;
    // The editor works on a copy; record changes only after an accepted run.
    editor.Schedule = record;
    if (editor.exec() != QDialog::Accepted)
        return false;
    record = editor.Schedule;
    return true;
}

void TfrmScheduleEditor::keyPressEvent(QKeyEvent* e)
{
    // Consuming Escape keeps QDialog from rejecting and losing the input.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
