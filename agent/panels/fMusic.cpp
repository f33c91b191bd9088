/*
 * Edits WorkList, a working copy of the main window's MusicList, and rebuilds the list view after
 * every edit. Save copies the copy back and stores it through TDbController; hiding with unsaved
 * edits asks first. Play makes the media player on first use and rebinds the Play button to the
 * pause action. A one-second timer then polls the player and returns the buttons to idle when the
 * file ends or fails. Selection changes switch the row buttons on and off.
 */
#include "agent/panels/fMusic.h"

#include "agent/fMain.h"
#include "agent/fpDm.h"
#include "agent/panels/PanelButtons.h"
#include "agent/widgets/MenuItem.h"
#include "core/DbController.h"
#include "core/msgLib.h"
#include "ui_fMusic.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>
#include <algorithm>

namespace {

// A "description|patterns|..." filter as Qt's name filters: each description
// followed by its patterns in parentheses, blank-separated.
QStringList NameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, so a trailing unpaired part is dropped; "Wave Audio Files
    // (*.WAV)|*.wav" becomes "Wave Audio Files (*.WAV) (*.wav)", with semicolons in the patterns
    // turned into blanks.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters;
}

}  // namespace

TfrmMusic::TfrmMusic(TfrmMain& main, QWidget* parent) : TPanelForm(parent), ui(new Ui::frmMusic), main_(main)
{
    ui->setupUi(this);
    // actPause and actClear have no button of their own here; actPause reaches btPlay later
    // through SetAction while a file plays.
    BindButtons({
        {ui->btAddFiles, ui->actAddFiles},
        {ui->btDelete, ui->actRemove},
        {ui->btMoveup, ui->actMoveUp},
        {ui->btMovedown, ui->actMoveDown},
        {ui->btSave, ui->actSave},
        {ui->btPlay, ui->actPlay},
        {ui->btStop, ui->actStop},
    });
    // Each handler runs inside Guarded, so an error it throws is shown rather than escaping the
    // event loop.
    BindHandlers(this, {
                           {ui->actAddFiles, &TfrmMusic::actAddFilesExecute},
                           {ui->actRemove, &TfrmMusic::actRemoveExecute},
                           {ui->actPlay, &TfrmMusic::actPlayExecute},
                           {ui->actPause, &TfrmMusic::actPauseExecute},
                           {ui->actStop, &TfrmMusic::actStopExecute},
                           {ui->actSave, &TfrmMusic::actSaveExecute},
                           {ui->actClear, &TfrmMusic::actClearExecute},
                           {ui->actMoveUp, &TfrmMusic::actMoveUpExecute},
                           {ui->actMoveDown, &TfrmMusic::actMoveDownExecute},
                       });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AddMenuItem(PopupMenu1, QStringLiteral("AddFiles1"), ui->actAddFiles);
    AddMenuItem(PopupMenu1, QStringLiteral("Remove1"), ui->actRemove);
    AddMenuItem(PopupMenu1, QStringLiteral("Clear1"), ui->actClear);
    PopupMenu1->addSeparator();
    AddMenuItem(PopupMenu1, QStringLiteral("MoveUp1"), ui->actMoveUp);
    AddMenuItem(PopupMenu1, QStringLiteral("Movedown1"), ui->actMoveDown);
    SetUpListView(ui->lsMusic, PopupMenu1);
    // Each changed row reports one index per column, and keeping column 0 gives one call per row;
    // deselections run first, so moving the selection from row 2 to row 5 calls false then true
    // and the buttons end enabled.
    connect(ui->lsMusic->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // One call per row whose state changed, as the rows go from one state to the other.
                for (const QModelIndex& i : deselected.indexes())
                    if (i.column() == 0)
                        UpdateButtons(false);
                for (const QModelIndex& i : selected.indexes())
                    if (i.column() == 0)
                        UpdateButtons(true);
            });

    // One dialog is kept and reused for every add, so its state carries over between calls.
    dlgFiles = new QFileDialog(this);
    dlgFiles->setObjectName(QStringLiteral("dlgFiles"));
    dlgFiles->setFileMode(QFileDialog::ExistingFiles);
    dlgFiles->setNameFilters(NameFilters(MusicFileFilter));
    dlgFiles->setSizeGripEnabled(true);

    KeepListButtonsPlaced(ui->palListButton);
    ui->splList->setStretchFactor(0, 1);
    // Only the list has a stretch factor, so the 120-pixel button column keeps its width when the
    // splitter grows.
    ui->splList->setSizes({width() - 120, 120});

    MusicTimer.setInterval(1000);
    // The timer handler is also guarded, because MusicTimerTimer throws when the player fails.
    connect(&MusicTimer, &QTimer::timeout, this, [this] { Guarded([this] { MusicTimerTimer(); }); });
    // Stop stays disabled until a file is played.
    ui->btStop->setEnabled(false);
}

TfrmMusic::~TfrmMusic()
{
    // The timer is stopped before the player is released, so no tick reaches a destroyed player.
    MusicTimer.stop();
    Player.reset();
    delete ui;
}

void TfrmMusic::BindImages(const TpDM& dm)
{
    BindButtonImages(dm, {{ui->actAddFiles, 1},
                          {ui->actRemove, 2},
                          {ui->actPlay, 19},
                          {ui->actPause, 20},
                          {ui->actStop, 21},
                          {ui->actSave, 18},
                          {ui->actMoveUp, 9},
                          {ui->actMoveDown, 10}});
}

// ---------------------------------------------------------------------------------------
// The list

void TfrmMusic::SetChangedValue(bool value)
{
    Changed = value;
    // The Save button is enabled exactly while there are unsaved edits.
    ui->btSave->setEnabled(value);
}

void TfrmMusic::RefreshList()
{
    {
        // Rebuilding the view changes no button.
        const QSignalBlocker quiet(ui->lsMusic->selectionModel());
        ui->lsMusic->clear();
        const QFileIconProvider icons;
        for (const QString& path : WorkList) {
            auto* row = new QTreeWidgetItem(ui->lsMusic);
            row->setIcon(0, icons.icon(QFileInfo(path)));
            row->setText(1, path);
        }
    }
    // Every rebuild marks the list as changed, including the one in FormShow, which resets the
    // flag afterwards.
    SetChangedValue(true);
}

void TfrmMusic::UpdateButtons(bool value)
{
    ui->btDelete->setEnabled(value);
    ui->btMoveup->setEnabled(value);
    ui->btMovedown->setEnabled(value);
    // While paused, btPlay carries the pause action and stays enabled, so a selection change
    // cannot block resuming.
    if (!Paused)
        ui->btPlay->setEnabled(value);
}

bool TfrmMusic::ExchangeItems(int index1, int index2)
{
    // False, with the list untouched, when either index is out of range or both are equal.
    return ExchangeListItems(WorkList, index1, index2);
}

QList<int> TfrmMusic::SelectedRows() const
{
    return SelectedListRows(ui->lsMusic);
}

void TfrmMusic::FormShow()
{
    WorkList = main_.MusicList;
    RefreshList();
    // This enables the row buttons even with no selection; Remove and Play return at once when
    // nothing is selected.
    UpdateButtons(true);
    // A file that still plays keeps playing, with its buttons as they are.
    SetChangedValue(false);
}

void TfrmMusic::FormHide()
{
    // Yes clicks btSave, which triggers actSave through its bound action; with either answer the
    // changed flag is cleared.
    if (Changed && ConfirmYesNo(m_HasModified))
        ui->btSave->click();
    SetChangedValue(false);
}

void TfrmMusic::actAddFilesExecute()
{
    if (dlgFiles->exec() == QDialog::Accepted)
        WorkList << dlgFiles->selectedFiles();
    RefreshList();
}

void TfrmMusic::actRemoveExecute()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    QStringList paths;
    // Paths are collected before any removal so that row numbers stay valid; removeOne drops the
    // first entry with each path, so with duplicates the earliest copy goes.
    for (int row : rows) paths << ui->lsMusic->topLevelItem(row)->text(1);
    for (const QString& path : paths) WorkList.removeOne(path);
    RefreshList();
}

void TfrmMusic::actMoveUpExecute()
{
    if (EditSelectedRows(ui->lsMusic, WorkList, MoveRowsUp<QStringList>))
        RefreshList();
}

void TfrmMusic::actMoveDownExecute()
{
    if (EditSelectedRows(ui->lsMusic, WorkList, MoveRowsDown<QStringList>))
        RefreshList();
}

void TfrmMusic::actClearExecute()
{
    // Clear asks nothing, but marks the list changed so that hiding the panel offers to save.
    ui->lsMusic->clear();
    WorkList.clear();
    SetChangedValue(true);
}

void TfrmMusic::actSaveExecute()
{
    main_.MusicList = WorkList;
    {
        // The controller lives only in this block and is destroyed right after the save.
        TDbController db;
        db.SaveMusicList(main_.MusicList);
    }
    SetChangedValue(false);
}

// ---------------------------------------------------------------------------------------
// Playing

void TfrmMusic::PlayFile(const QString& path)
{
    // Made at the first Play: the sound system is not started for an agent that plays nothing.
    if (!Player)
        Player = platform::CreateMediaPlayer();
    // Closing first releases a file that is already playing before the new name is set.
    Player->Close();
    Player->SetFileName(path);
    Player->Open();
    Player->Play();
}

void TfrmMusic::StopPlaying()
{
    if (Player)
        Player->Stop();
}

void TfrmMusic::TogglePause()
{
    // With no player nothing has been played, so Pause changes nothing and Paused keeps its value.
    if (!Player)
        return;
    if (Paused) {
        // The timer runs only while playing, so a paused player is not polled.
        MusicTimer.start();
        Player->Resume();
    } else {
        MusicTimer.stop();
        Player->Pause();
    }
    Paused = !Paused;
}

void TfrmMusic::SetIdle()
{
    // Rebinding restores the Play caption and icon through Follow.
    ui->btPlay->SetAction(ui->actPlay);
    ui->btStop->setEnabled(false);
    MusicTimer.stop();
    Paused = false;
}

void TfrmMusic::actPlayExecute()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    // Only the first selected row plays; value() yields an empty path for a row outside WorkList.
    PlayFile(WorkList.value(rows.first()));
    ui->btPlay->SetAction(ui->actPause);
    ui->btStop->setEnabled(true);
    MusicTimer.start();
    Paused = false;
}

void TfrmMusic::actPauseExecute()
{
    TogglePause();
}

void TfrmMusic::actStopExecute()
{
    StopPlaying();
    SetIdle();
}

void TfrmMusic::MusicTimerTimer()
{
    if (!Player)
        return;
    switch (Player->GetState()) {
        case platform::IMediaPlayer::State::Ended:
            // Idle is set before the throw, so the buttons reset even though the guarded timer
            // handler then shows the player's error text.
            SetIdle();
            break;
        case platform::IMediaPlayer::State::Failed:
            SetIdle();
            throw KvError(Player->ErrorText());
        default:
            break;
    }
}
