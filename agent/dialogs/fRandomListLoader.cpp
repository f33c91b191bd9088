/*
 * Shows the random lists as a check list and turns the ticked rows back into pointers into the
 * caller's vector of lists. The constructor lays out the columns and wires the buttons. showEvent
 * fills the rows through FormShow, filtering by Kind and pre-ticking lists already held in
 * SelectedLists. OK runs btOkClick, which rebuilds SelectedLists from the ticked rows by looking
 * up the id stored in the hidden column, then accepts. SelectRandomLists sets SelectedLists and
 * Kind before exec, and FormShow reads both, so they must be set before the dialog is shown.
 */
#include "agent/dialogs/fRandomListLoader.h"

#include "agent/fpDm.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "ui_fRandomListLoader.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTreeWidgetItem>

namespace {

// Column of the hidden random list id.
constexpr int IdColumn = 3;

}  // namespace

TfrmRLLoader::TfrmRLLoader(const QVector<TRLItem>& randomLists, QWidget* parent)
    : QDialog(parent), ui(new Ui::frmRLLoader), randomLists_(randomLists)
{
    ui->setupUi(this);
    ui->lsRst->header()->setSectionsClickable(false);
    ui->lsRst->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->lsRst->header()->resizeSection(1, 100);
    ui->lsRst->header()->resizeSection(2, 120);
    // The id column stays hidden; btOkClick reads it back to find the record behind each ticked
    // row.
    ui->lsRst->setColumnHidden(IdColumn, true);
    connect(ui->btOk, &QPushButton::clicked, this, [this] {
        // accept follows btOkClick in the same Guarded call, so the list is refilled before exec
        // reports Accepted.
        Guarded([this] {
            btOkClick();
            accept();
        });
    });
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmRLLoader::~TfrmRLLoader()
{
    delete ui;
}

int TfrmRLLoader::IndexOfList(uint16_t rlsId) const
{
    for (int i = 0; i < randomLists_.size(); ++i)
        if (randomLists_[i].rlsId == rlsId)
            return i;
    return -1;
}

void TfrmRLLoader::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Shows that come from the window system, such as restoring the window, skip FormShow, so the
    // user's ticks are not reset.
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void TfrmRLLoader::FormShow()
{
    TranslateForm(CurrentLanguage, this);
    ui->lsRst->clear();
    for (const TRLItem& rl : randomLists_) {
        if (Kind != 0 && rl.FormType != Kind)
            continue;
        auto* row = new QTreeWidgetItem(ui->lsRst);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // imgRL is indexed from 0 while FormType counts from 1, so type 2 takes imgRL[1]; with no
        // pDM or a type out of range the row gets no icon.
        if (pDM && rl.FormType >= 1 && rl.FormType <= pDM->imgRL.size())
            row->setIcon(0, pDM->imgRL[rl.FormType - 1]);
        row->setText(1, rl.Name);
        row->setText(2, rl.Description);
        row->setText(IdColumn, QString::number(rl.rlsId));
        bool held = false;
        // A row is ticked when any chosen pointer has the same id; null entries never match.
        if (SelectedLists)
            for (const TRLItem* chosen : *SelectedLists) held = held || (chosen && chosen->rlsId == rl.rlsId);
        row->setCheckState(0, held ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmRLLoader::btOkClick()
{
    if (!SelectedLists)
        return;
    // Cleared even when nothing is ticked, so confirming with no ticks leaves an empty list.
    SelectedLists->clear();
    for (int i = 0; i < ui->lsRst->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ui->lsRst->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        // A row whose id matches no record is dropped; with duplicate ids the first record wins.
        const int index = IndexOfList(row->text(IdColumn).toUShort());
        if (index >= 0)
            SelectedLists->append(&randomLists_[index]);
    }
}

bool SelectRandomLists(TRLPointerList& lists, uint8_t kind, const QVector<TRLItem>& randomLists, QWidget* parent)
{
    TfrmRLLoader dialog(randomLists, parent);
    dialog.setObjectName(QStringLiteral("frmRLLoader"));
    dialog.SelectedLists = &lists;
    dialog.Kind = kind;
    return dialog.exec() == QDialog::Accepted;
}
