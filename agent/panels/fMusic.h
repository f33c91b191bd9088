#pragma once
// The music panel: edits the one music list (the audio files the screen saver plays during a
// show) on a working copy, and plays a file of the list through an invisible media player.
#include "agent/panels/PanelForm.h"
#include "platform/sound/MediaPlayer.h"

#include <QStringList>
#include <QTimer>
#include <memory>

namespace Ui {
class frmMusic;
}
class QFileDialog;
class QMenu;
class TfrmMain;
class TpDM;

// The open dialog's filter, written as description|patterns|description|patterns...
inline const QString MusicFileFilter = QStringLiteral(
    "Mpeg Audio Files (*.MP3;*.MP2;*.MP1)|*.mp3;*.mp2;*.mp1|Wave Audio Files (*.WAV)|*.wav|MIDI Audio Files "
    "(*.MID;*.MIDI)|*.mid;*.midi|All Supported Audio Files|*.mp3;*.mp2;*.mp1;*.wav;*.mid;*.midi");

class TfrmMusic : public TPanelForm {
    Q_OBJECT
public:
    explicit TfrmMusic(TfrmMain& main, QWidget* parent = nullptr);
    ~TfrmMusic() override;

    // Takes the button pictures of the data module.
    void BindImages(const TpDM& dm);

    Ui::frmMusic* ui;
    QMenu* PopupMenu1 = nullptr;
    QFileDialog* dlgFiles = nullptr;
    QTimer MusicTimer;

    QStringList WorkList;
    bool Changed = false;
    bool Paused = false;
    std::unique_ptr<platform::IMediaPlayer> Player;

    void SetChangedValue(bool value);
    void RefreshList();
    void UpdateButtons(bool value);
    bool ExchangeItems(int index1, int index2);
    void PlayFile(const QString& path);
    void StopPlaying();
    void TogglePause();

    void actAddFilesExecute();
    void actRemoveExecute();
    void actPlayExecute();
    void actPauseExecute();
    void actStopExecute();
    void actSaveExecute();
    void actClearExecute();
    void actMoveUpExecute();
    void actMoveDownExecute();
    void MusicTimerTimer();

protected:
    void FormShow() override;
    void FormHide() override;

private:
    QList<int> SelectedRows() const;
    void SetIdle();

    TfrmMain& main_;
};
