#pragma once
// The show window: loads the configuration, chooses the schedule in force and its random list,
// runs the screen savers, plays the Flash movies or shows the pictures of that list full screen
// (or why nothing can be shown), plays the music, watches the user's input and, on close, writes
// the schedule log.
#include "core/DbController.h"
#include "core/ListController.h"
#include "core/Schedule.h"
#include "platform/flash/SwfFile.h"
#include "platform/picture/PictureFiles.h"
#include "saver/ScheduleLog.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class IShockwaveFlash;
class TPicShow;
class TScreenCovers;

namespace platform {
class ILaunchedProcess;
class IMediaPlayer;
class IdleInhibitor;
class TMessageWindow;
class X11InputWatch;
}  // namespace platform

namespace Ui {
class frmScreen;
}

// The show window's class, which a newer show looks for, and the message that closes it.
inline const QString SaverWindowClass = QStringLiteral("KestravaSaver");
constexpr uint32_t WM_CLOSESAVER = 0x1411;

// A timer as the class library has it: it ticks only while enabled and with an interval above
// 0; changing the interval of an enabled timer starts its period again.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    // True when ticks will come.
    bool Ticking() const { return timer_.isActive(); }

signals:
    void timeout();

private:
    void Update();

    QTimer timer_;
    bool enabled_ = false;
    int interval_ = 1000;
};

// The mouse moves still tolerated before the show closes.
extern int32_t MouseMoveBudget;

class TfrmScreen : public QWidget {
    Q_OBJECT
public:
    // Start-up codes (the result of LoadConfiguration).
    enum : uint8_t {
        scShow = 0,
        scNoRandomList = 1,
        scNoSchedule = 2,
        scNoActiveSchedule = 3,
        scNoListInSchedule = 4,
        scNoFileInList = 5,  // the chosen random list gives no file
        scNoDatabase = 7,
    };
    // The texts of the codes 1 to 5, by code - 1; "%s" takes the name in brackets.
    static const QStringList StartMessages;

    // Shows the loading splash while it loads the configuration (FormCreate).
    explicit TfrmScreen(QWidget* parent = nullptr);
    // Releases the show and undoes its mute (FormDestroy).
    ~TfrmScreen() override;
    // True once the window has closed (it may close while a start-up box waits, before it was
    // ever shown).
    bool Closed() const { return closeDone_; }

    uint8_t LoadConfiguration();
    // Index in RandomLists of the list at position p of the schedule's list ids, -1 for none;
    // sets FormType from the list found.
    int32_t FindRandomList(int32_t p);

    void TimerTimer();
    void TimerMusicTimer();
    void WMCloseSaver();
    // A mouse move at (x, y) over the window or one of its shows.
    void picMouseMove(int x, int y);

    // Screen-saver show.
    void InitSaverShow();
    // Mutes the sound for the show; the show undoes it when it ends.
    void MuteForTheShow();
    void RunNextSaver();
    // The screen-saver tick: ends the screen saver started last and starts the next, or closes
    // the show once that screen saver has ended by itself or the user went to another program.
    void SaverTick();

    // Flash show.
    void InitFlashShow();
    // Chooses the next movie (CurrentFile) and starts reading it off the GUI thread; nothing while
    // the movie chosen last is still being read.
    void PlayNextFlash();
    // Whether a movie chosen is still being read, or read and not yet given to the control.
    bool ReadingMovie() const { return nextMovie_.valid(); }
    // Whether the movie chosen last has been read.
    bool NextMovieReady() const;
    // A movie of the show as read on its own thread.
    struct ShowMovie {
        std::optional<platform::SwfMovie> movie;  // none when no file could be read
        QSize frame;                              // its own size, when the show wants it
        QString error;                            // the first failure to read, when there was one
        QString file;                             // the file read, or the last one tried when none could be
        QStringList failed;                       // the files tried that could not be read, in turn
    };
    // Gives the control the movie chosen last once it has been read (nothing while it is still
    // being read); one that cannot be read is reported (the first of the show).
    void TakeNextMovie();
    bool FlashFinished();
    void FlashTick();
    // The top left of a movie of that frame size in the middle of the screen, each half
    // rounded to the even neighbour.
    static QPoint OwnSizePosition(QSize screen, QSize frame);

    // Picture show.
    void InitPictureShow();
    // Chooses the next picture (CurrentFile) and starts reading it off the GUI thread.
    void LoadNextPicture();
    // Whether the picture chosen last has been read.
    bool NextPictureReady() const;
    // A picture of the show as read on its own thread, already at its size on the screen.
    struct ShowPicture {
        QImage image;
        QSize fullSize;
        QString error;       // the first failure to read, when there was one
        QString file;        // the file read, or the last one tried when none could be
        QStringList failed;  // the files tried that could not be read, in turn
    };
    // Reads file, and when it cannot be read the files of order in turn, until one can be, for
    // at most a moment (a tick that finds it still reading leaves it to a later one) or until
    // cancel is set.
    // How long one tick's search (pictures, and movies of a Flash show) may take; 200 ms.
    static void SetSearchMsForTesting(int ms);
    // The picture and movie readers of the program's shows that have not ended.
    static int ReadersRunning();
    static ShowPicture ReadFirstReadable(const QString& file, const QStringList& order, uint8_t picsize, QSize screen,
                                         const std::atomic<bool>& cancel);

    // Makes the picture chosen last the control's Picture once it has been read (nothing while
    // it is still being read); a picture that cannot be read is reported (the first of the
    // show), and once no file of the list could be read the show stops changing pictures.
    void TakeNextPicture();
    void SyncTimer();
    // The picture tick: the picture read next comes with a transition; while it is still being
    // read, the current one stays, and the ticks come often until they find it read.
    void ShowNextPicture();
    void picComplete(TPicShow* sender);
    static void picCustomDraw(TPicShow* sender, const QImage& picture, QImage& frame);

    QString DatabaseFile;
    QVector<TRLItem> RandomLists;
    TScheduleRecord Schedule;
    std::unique_ptr<TRLController> Controller;
    QStringList MusicList;
    uint8_t StartCode = scShow;
    TSLRecord Log;
    int32_t ListIndex = -1;
    uint8_t FormType = 0;
    QString CurrentFile;
    TPicShow* PicShow = nullptr;
    std::unique_ptr<IShockwaveFlash> Flash;
    QWidget* Panel = nullptr;
    int32_t PictureInterval = 0;
    // The full size of the control's Picture, which may have been read at a reduced scale.
    QSize PictureFullSize;
    int32_t LastFrame = 0;
    bool Closing = false;
    int32_t MoveCount = 0;
    int32_t LastX = 0;
    int32_t LastY = 0;
    std::unique_ptr<platform::IMediaPlayer> Player;
    QStringList Played;
    bool MusicPlaying = false;

    TTimer* Timer;
    TTimer* TimerMusic;
    // The screen saver started last, while the show keeps it.
    std::unique_ptr<platform::ILaunchedProcess> SaverProcess;
    // The memo of the error display.
    QWidget* ErrorMemo() const;
    // Whether the show hid the mouse cursor.
    bool CursorHidden() const { return cursorHidden_; }
    // Whether the desktop's idle screen saver is held off.
    bool IdleInhibited() const { return inhibitor_ != nullptr; }

signals:
    // After the window closed and wrote its log.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void WriteScheduleLog();
    void FormDestroy();
    // The show's parts (its list, what it shows, its music) go, and its mute is undone.
    void ReleaseShow();
    void ShowStartError();
    void StartMusic();
    QString NextMusicFile();
    // The music files of this pass, by name without regard to case.
    bool WasPlayed(const QString& name) const;
    void MarkPlayed(const QString& name);
    void ClearPlayed();
    // Sees every input message of the program's windows before it is handled, and in a
    // screen-saver show the server's input (receiver none); closes the window on a key, a left
    // or right click, or when the mouse moved too much (over the show window or a cover of the
    // other monitors).
    void AppMessage(QObject* receiver, QEvent* event);
    // Closes the show after the input that ended it has been handled; later input changes nothing.
    void CloseAfterInput();
    void RegisterWindowClass();
    // Takes the show's window class, or (when another show holds it) asks that show to close and
    // takes the class once it is free; gives way instead when a newer show started.
    void TakeWindowClass();
    void HideCursor();
    void RestoreCursor();
    void ReportPictureError(const QString& text);
    static ShowPicture ReadShowPicture(const QString& file, uint8_t picsize, QSize screen);
    // The size a picture of the show is drawn at, by the size mode and the show's size.
    static platform::ShrinkTarget PictureTarget(uint8_t picsize, QSize screen);
    // How often the ticks look for a picture still being read.
    static constexpr int ReadCheckMs = 100;
    // How long the show's end waits for a picture still being read.
    static constexpr int ReaderEndWaitMs = 2000;
    void SetColor(const QColor& colour);
    // CurrentFile := the next item by the run type; the run types of one item stop Timer.
    void ChooseNextItem(uint8_t runType);
    // Ends the screen saver started last, when it still runs.
    void EndSaver();
    // Brings the windows of the screen saver started last in front of the show.
    void BringSaverForward();
    static constexpr int SaverWindowCheckMs = 100;
    static constexpr int SaverWindowRecheckMs = 1000;
    // Starts the movie read in the Flash control made for it (no movie when read has no file);
    // false (reported once) when it cannot be played.
    bool StartFlash(ShowMovie read);
    // The movie file read for the show, with its own size when ownSize.
    static ShowMovie ReadShowMovie(const QString& file, bool ownSize);
    // The frame size in a movie file's header.
    static QSize ReadFrameSize(const QString& file);
    // The list's files after file, in order, round to the one before it.
    QStringList FilesAfter(const QString& file) const;
    // The show's one Flash control, made on first use; its widget (none for a fake).
    QWidget* MakeShowFlashControl();
    void ReportFlashError(const QString& text);
    // Shows the warning from the event loop.
    void ShowWarningLater(const QString& text);

    std::unique_ptr<Ui::frmScreen> ui;
    platform::TMessageWindow* messenger_ = nullptr;
    QTimer* registerRetry_ = nullptr;
    std::unique_ptr<platform::IdleInhibitor> inhibitor_;
    std::unique_ptr<TScreenCovers> covers_;  // of the other monitors, while the show is up
    bool randomListsLoaded_ = false;
    bool shown_ = false;
    QElapsedTimer sinceShown_;  // from the show's start, for the first transition's trace
    bool transitionTraced_ = false;
    bool closeDone_ = false;
    bool closeQueued_ = false;  // the user's input ended the show, which closes next
    bool hookInstalled_ = false;
    bool mutedByShow_ = false;
    bool cursorHidden_ = false;
    bool pictureErrorReported_ = false;
    bool flashErrorReported_ = false;
    QSet<QString> playedNames_;       // the names in Played, to look up
    QTimer* saverWindows_ = nullptr;  // looks for the started screen saver's windows
    QList<WId> saverWindowsShown_;
    // The server's input, watched in a screen-saver show.
    platform::X11InputWatch* inputWatch_ = nullptr;
    // The picture chosen last, from a reader that the ticks never wait for (the show's end only
    // for a moment).
    std::future<ShowPicture> nextPicture_;
    // Set when the show closes: a search for a readable picture stops.
    std::shared_ptr<std::atomic<bool>> cancelRead_ = std::make_shared<std::atomic<bool>>(false);
    // The files that could not be read since the last one that could; once they are the whole
    // list, the show stops changing pictures.
    QSet<QString> unreadable_;
    bool noPictureLeft_ = false;
    // The movie chosen last, from a reader like the pictures' one, and what looks for it to end.
    std::future<ShowMovie> nextMovie_;
    QTimer* movieCheck_ = nullptr;
};
