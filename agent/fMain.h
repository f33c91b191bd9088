#pragma once
// The agent's main window and the owner of its whole in-memory model: random lists,
// schedules, wallpaper options, music list and preference, loaded once when the window is
// made and kept for the life of the program. Other agent windows read and change the model
// in place and store their own changes; the window writes back only the preference, when it
// closes.
//
// It shows one panel at a time in its right-hand area (ShowPanel), a tips box and a status
// bar, runs the wallpaper timer and the wallpaper change, and answers the "show yourself"
// message of a second agent.
#include "agent/TimerPaper.h"
#include "core/DbController.h"
#include "core/ListController.h"
#include "core/Schedule.h"

#include <QIcon>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class frmMain;
}
class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class TMarqueePane;
class TPanelForm;
class TpDM;

// The error picture's texts.
inline const QString NoPictureFileText = QStringLiteral("There is no picture file in the specialized randomlist");
inline const QString CannotFindText = QStringLiteral("Cannot find ");
inline const QString RestartAgentText = QStringLiteral("Restart Kestrava Agent to fix this problem");
inline const QString NoTipsText = QStringLiteral("There is no Tips in this language pack.");
// Tray tool tip while the panels are made.
inline const QString PleaseWaitHint = QStringLiteral("Please wait, Kestrava Vurada is executing...");
// The error picture's file name in the per-user data folder.
inline const QString ErrorBitmapName = QStringLiteral("Error.Bmp");

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The panels, in the order start-up makes them.
    enum TPanelId { piRandomList, piWelcome, piSchedule, piWallpaper, piMusic, PanelCount };

    // Makes the window and runs FormCreate (loads the model; see ModelLoaded).
    explicit TfrmMain(QWidget* parent = nullptr);
    // Deletes the panels (last made first), then releases the model (FormDestroy).
    ~TfrmMain() override;

    // False when the model could not be loaded: a warning was shown and the agent must end.
    bool ModelLoaded() const { return modelLoaded_; }
    // Keeps what a close keeps (the preference and the run count) when the program ends without
    // its window closing: the display went away under it. Touches neither the display nor the
    // window; nothing happens once the window has closed. A save that fails is written to stderr.
    void KeepOnLostDisplay();
    // Closes the window as close() does, when the session ends the program (SIGTERM at log-out):
    // a save that fails is written to stderr, as no one is there to answer a box. While the box
    // of a close the user asked for waits, the box goes.
    void CloseAtSessionEnd();

    // ---- The model ----
    QVector<TRLItem> RandomLists;
    QVector<TScheduleRecord> Schedules;
    TWallpaper Wallpaper;
    QStringList MusicList;
    TPreference Preference;
    std::unique_ptr<TRLController> WallpaperPicker;
    QStringList LanguageNames;
    QStringList Tips;
    int TipIndex = 0;
    TPanelForm* CurrentPanel = nullptr;  // not owned
    int ActivateHotKeyId = 0;
    int ExecuteHotKeyId = 0;
    int NextHotKeyId = 0;

    // True while a wallpaper change runs, including the second that follows it.
    bool WallpaperChanging = false;
    // The wallpaper timer: one tick a second while wallpaper changing is on.
    QTimer TimerPaper;
    QTimer TrayWatch;  // looks for a tray while the window waits iconified for one
    // Switches the wallpaper timer (every switch, so that a restart the last change queued does
    // not undo the user's).
    void SetTimerPaper(bool on);

    // The window's layout: menus, actions, tool bar, tips box, panel area. Other windows use
    // its items directly (the Reload and Next Wallpaper items, the panel buttons, ...).
    Ui::frmMain* ui;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* mnuTray = nullptr;
    QLabel* ssHint = nullptr;
    TMarqueePane* ssMarquee = nullptr;

    // Takes the pictures of the data module: the actions' pictures and the tray icon.
    void BindImages(const TpDM& dm);

    // ---- Panels ----
    // Hands a panel to the window, which deletes it before the model. Start-up makes them.
    void SetPanel(TPanelId id, TPanelForm* panel);
    TPanelForm* Panel(TPanelId id) const { return panels_[id]; }
    // Embeds the panel in the panel area and shows it (hiding it first, so that its hide
    // handling runs when it was showing); nothing for a null panel.
    void ShowPanel(TPanelForm* panel);

    // Replaces Schedules by a fresh load; the old list stays when the load fails.
    void ReloadSchedules();

    // ---- Language and tips ----
    void LanguageItemClick(QAction* item);
    void ShowRandomTip();
    void btNextTipsClick();
    void btPrevTipsClick();

    // ---- Wallpaper ----
    // Changes the wallpaper once (the Next Wallpaper item); raises what the change could not
    // handle itself. Nothing while a change runs. whenDone runs once the change, with the second
    // that follows it, is over; at once when another change runs; never when the change raises.
    void NextWallpaper(std::function<void()> whenDone = {});
    // Puts the error picture with the message on the desktop.
    void ShowErrorWallpaper(const QString& message);
    // One tick of the wallpaper timer.
    void TimerPaperTimer();
    // The time the last error picture was put up, 0 when none since the last change. The
    // timer counts its intervals from the later of this and the previous change.
    TDateTime ErrorWallpaperTime = 0;
    // The per-user error picture file.
    static QString ErrorBitmapPath();

    // Shows the window from the tray (the answer to WM_SHOWAGENT).
    void WMShowAgent();
    // Puts the window away: into the tray where the session has a tray, else iconified, so
    // that the agent can always be reached. Iconified for want of a tray, it goes into the tray
    // when one comes within the next two minutes (a panel started with the session after the
    // agent), unless the user has shown it meanwhile.
    void MinimizeToTray();

    // ---- Tray, hot keys and actions ----
    // Registers the three hot keys (Ctrl + Alt + the preference's characters) or releases them.
    void SetHotKeys(bool on);
    // A registered hot key was pressed.
    void WMHotKey(int id);
    // Whether the hot key of the id is registered.
    bool HotKeyRegistered(int id) const { return registeredHotKeys_.contains(id); }
    // The flat menu look with its animation, for the main menu and the tray menu.
    void SetMenuEffect(bool on);
    // Whether the session shows tray icons (tests may decide; nothing restores).
    static bool TrayAvailable();
    static void SetTrayAvailableForTesting(std::optional<bool> available);
    // The tray icon's picture: 0 normal, 1 the screen saver switched off.
    int TrayIconIndex() const { return trayIconIndex_; }

    // The folder of the language packs listed in the Language menu: "Language" beside the
    // running program (tests may point it elsewhere; empty restores).
    static QString LanguageFolder();
    static void SetLanguageFolderForTesting(const QString& folder);

signals:
    // The window has closed; the program ends.
    void closed();
    // The error picture with this message was put on the desktop.
    void errorWallpaperShown(const QString& message);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void FormCreate();
    bool LoadModel();
    void SetUp();
    void BuildLanguageMenu();
    void BuildTrayIcon();
    void BindActions();
    // Keeps the preference and the run count; the error text when they could not be saved.
    QString FormClose();
    // Tells of a save at close that failed: in a box on a close the user asked for, else on stderr.
    void ReportCloseSave(const QString& error);
    void FormDestroy();
    void ShowTip();
    void ShowPanelAction(TPanelId id, bool refresh);
    void actNextWallpaperExecute();
    void actReloadExecute();
    void actActivateExecute(bool checked);
    void ssMarqueeDblClick();
    void actPreferenceExecute();
    void actExecuteExecute();
    void actDisableExecute();
    void actClearDesktopExecute();
    void actRestoreExecute();
    void actHelpExecute();
    void actHomepageExecute();
    void actEmailExecute();
    void actAboutExecute();
    void actWizardExecute();
    void actExitExecute();
    void SetTrayIconIndex(int index);
    // Ends the second that follows a change: clears the busy flag and runs what waits for it.
    void EndWallpaperChange();
    // Set while the second that follows a change runs: when the change itself ended.
    std::optional<std::chrono::steady_clock::time_point> changePauseSince_;
    // When the wallpaper timer's next tick is due (the timer is off during each tick).
    std::chrono::steady_clock::time_point timerDue_;
    // What waits for the current change to be over (its timer tick, the tick's own pause).
    std::vector<std::function<void()>> afterChange_;

    bool modelLoaded_ = false;
    quint64 timerSwitches_ = 0;
    QSet<int> registeredHotKeys_;
    int trayIconIndex_ = 0;
    int trayLooks_ = 0;  // looks for a tray left
    void TrayWatchTimer();
    QVector<QIcon> trayIcons_;
    bool closing_ = false;
    bool closingAtSessionEnd_ = false;
    bool reportingCloseSave_ = false;  // the box of a failed save at close waits
    bool closingDialogs_ = false;
    std::array<TPanelForm*, PanelCount> panels_{};
    QVector<TPanelId> panelOrder_;
};
