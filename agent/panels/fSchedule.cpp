/*
 * Shows the main window's schedules, one row per record in the same order, and runs create, modify
 * and delete through the schedule editor dialog and a TSchedule store. Each command finds its
 * record by the selected row index and writes the store inside its own scope. It then changes
 * main_.Schedules and rebuilds every row.
 */
#include "agent/panels/fSchedule.h"

#include "agent/dialogs/fScheduleEditor.h"
#include "agent/fMain.h"
#include "agent/fpDm.h"
#include "core/msgLib.h"
#include "ui_fSchedule.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

// Buttons sit LayoutMargin plus LayoutGap from the left edge and span the button panel's width
// less two margins.
constexpr int LayoutMargin = 12;
constexpr int LayoutGap = 3;
// The schedule icon of the random list image list.
constexpr int ScheduleImage = 3;

}  // namespace

TfrmSchedule::TfrmSchedule(TfrmMain& main, QWidget* parent) : TPanelForm(parent), ui(new Ui::frmSchedule), main_(main)
{
    ui->setupUi(this);
    QHeaderView* header = ui->lsSchedule->header();
    header->setSectionsClickable(false);
    header->resizeSection(0, 20);
    header->resizeSection(1, 100);
    header->resizeSection(2, 190);
    connect(ui->btSDCreate, &QPushButton::clicked, this, [this] { Guarded([this] { btSDCreateClick(); }); });
    connect(ui->btSDModify, &QPushButton::clicked, this, [this] { Guarded([this] { btSDModifyClick(); }); });
    connect(ui->btSDDelete, &QPushButton::clicked, this, [this] { Guarded([this] { btSDDeleteClick(); }); });
    connect(ui->lsSchedule, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { btSDModifyClick(); }); });
}

TfrmSchedule::~TfrmSchedule()
{
    delete ui;
}

void TfrmSchedule::resizeEvent(QResizeEvent* e)
{
    TPanelForm::resizeEvent(e);
    palListButtonResize();
}

// The timer is tied to the list widget, so the queued focus call is dropped if the list is
// destroyed first.
void TfrmSchedule::FormShow()
{
    // After the menu that showed the panel has handed the focus back.
    QTimer::singleShot(0, ui->lsSchedule, [this] { ui->lsSchedule->setFocus(Qt::OtherFocusReason); });
}

void TfrmSchedule::palListButtonResize()
{
    // For a button panel 150 pixels wide, each button becomes 126 wide at x 15; its y and height
    // are kept.
    const int width = ui->palListButton->width() - 2 * LayoutMargin;
    for (QPushButton* button : {ui->btSDCreate, ui->btSDModify, ui->btSDDelete})
        button->setGeometry(LayoutMargin + LayoutGap, button->y(), width, button->height());
}

void TfrmSchedule::RefreshSchedules()
{
    ui->lsSchedule->clear();
    // Rows are appended in Schedules order, and SelectedIndex depends on that order.
    for (const TScheduleRecord& r : main_.Schedules) {
        auto* row = new QTreeWidgetItem(ui->lsSchedule);
        // The icon is set only when the image list has an entry at index ScheduleImage.
        if (pDM && ScheduleImage < pDM->imgRL.size())
            row->setIcon(0, pDM->imgRL[ScheduleImage]);
        row->setText(1, r.sname);
        row->setText(2, r.sdesc);
    }
}

int TfrmSchedule::SelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = ui->lsSchedule->selectedItems();
    return selected.isEmpty() ? -1 : ui->lsSchedule->indexOfTopLevelItem(selected.first());
}

void TfrmSchedule::btSDCreateClick()
{
    // A default record is edited; if the dialog returns false, nothing is stored.
    TScheduleRecord r;
    if (!EditSchedule(TfrmScheduleEditor::emNew, r, main_.RandomLists, this))
        return;
    {
        TSchedule store;
        // The store's new id is kept on the record, narrowed to 16 bits, so later modify and
        // delete calls reach the same stored row.
        r.sid = uint16_t(store.AddSchedule(r));
    }
    main_.Schedules.append(r);
    RefreshSchedules();
}

void TfrmSchedule::btSDModifyClick()
{
    const int index = SelectedIndex();
    if (index < 0 || index >= main_.Schedules.size())
        return;
    // A copy is edited, so a cancelled dialog leaves the model's record untouched.
    TScheduleRecord r = main_.Schedules[index];
    if (!EditSchedule(TfrmScheduleEditor::emModify, r, main_.RandomLists, this))
        return;
    {
        TSchedule store;
        store.UpdateSchedule(r);
    }
    main_.Schedules[index] = r;
    RefreshSchedules();
}

void TfrmSchedule::btSDDeleteClick()
{
    const int index = SelectedIndex();
    if (index < 0 || index >= main_.Schedules.size())
        return;
    {
        TSchedule store;
        // No confirmation is asked, and the record's id selects what the store deletes.
        store.DeleteSchedule(main_.Schedules[index].sid);
    }
    main_.Schedules.removeAt(index);
    RefreshSchedules();
}
