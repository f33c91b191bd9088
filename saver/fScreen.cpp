#include "saver/fScreen.h"

#include "core/OleDateTime.h"
#include "core/colorLib.h"
#include "core/msgLib.h"
#include "core/strLib.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "platform/desktop/IdleInhibitor.h"
#include "platform/desktop/X11InputWatch.h"
#include "platform/desktop/X11Windows.h"
#include "platform/flash/FlashControl.h"
#include "platform/sound/MediaPlayer.h"
#include "platform/system/Launcher.h"
#include "platform/system/WindowMessenger.h"
#include "platform/transition/PicShow.h"
#include "saver/FlashInfo.h"
#include "saver/ScreenCovers.h"
#include "saver/TovraSaver.h"
#include "saver/fProgress.h"
#include "ui_fScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <thread>

int32_t MouseMoveBudget = 5;

namespace {

// With KESTRAVA_SHOW_TRACE set, the show tells tests that run the program what they cannot see
// otherwise (its clock, the text of its boxes).
void Trace(const QString& line)
{
    if (!qEnvironmentVariableIsSet("KESTRAVA_SHOW_TRACE"))
        return;
    std::fprintf(stderr, "kv-show: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// How long one tick's search for a readable picture or a playable movie may take.
int gSearchMs = 200;
std::atomic<int> gReadersRunning{0};

// Runs read on a thread of its own and gives its result (or what it threw) to the future. A read
// can hang (a share that went away, a disk that sleeps): the show's ticks never wait for the
// reader, and its end only for a moment. read must own what it reads from and what it reads
// into, so that the show can close, and the program end, while it still hangs.
template <class T, class Read>
std::future<T> StartReader(Read read)
{
    std::promise<T> result;
    std::future<T> future = result.get_future();
    ++gReadersRunning;
    std::thread([result = std::move(result), read = std::move(read)]() mutable {
        try {
            T value = read();
            --gReadersRunning;  // before the value: whoever sees it finds the reader done
            result.set_value(std::move(value));
        } catch (...) {
            --gReadersRunning;
            result.set_exception(std::current_exception());
        }
    }).detach();
    return future;
}

template <class T>
bool ReaderDone(const std::future<T>& future)
{
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// readOne(file), and when that fails, readOne of the files of order in turn until one can be read,
// for at most searchMs or until cancel is set. The result (a picture or a movie of the show) has
// the first error, the file read (or the last one tried) and the files that failed.
template <class Read, class ReadOne>
Read ReadFirstOf(const QString& file, const QStringList& order, int searchMs, const std::atomic<bool>& cancel,
                 ReadOne readOne)
{
    QElapsedTimer searching;
    searching.start();
    QStringList failed;
    Read read = readOne(file);
    read.file = file;
    const QString firstError = read.error;
    for (int i = 0; !read.error.isEmpty(); ++i) {
        failed << read.file;
        if (i >= order.size() || cancel || searching.elapsed() >= searchMs)
            break;
        read = readOne(order[i]);
        read.file = order[i];
    }
    read.error = firstError;
    read.failed = failed;
    return read;
}

QSize ScreenSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize();
}

// A colour text of the settings store as a colour to paint with.
QColor ColorOf(const QString& text)
{
    const uint32_t bgr = ColorToRGB(StringToColor(text));
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

bool IsSystemKey(const QKeyEvent* e)
{
    // Alt alone, F10 and every key with Alt are the system's keys, not the show's.
    return e->key() == Qt::Key_Alt || e->key() == Qt::Key_AltGr || e->key() == Qt::Key_F10 ||
           (e->modifiers() & Qt::AltModifier);
}

}  // namespace

// ---- TTimer ----

TTimer::TTimer(QObject* parent) : QObject(parent)
{
    // A coarse timer may tick up to 5 % early or late; the show's intervals are the user's.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TTimer::timeout);
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(int ms)
{
    interval_ = ms < 0 ? 0 : ms;
    timer_.stop();
    Update();
}

void TTimer::Update()
{
    // An interval of 0 never ticks, unlike a QTimer's.
    if (enabled_ && interval_ > 0) {
        if (!timer_.isActive() || timer_.interval() != interval_)
            timer_.start(interval_);
    } else {
        timer_.stop();
    }
}

// ---- TfrmScreen ----

const QStringList TfrmScreen::StartMessages = {
    QStringLiteral("There is no randomlist"),
    QStringLiteral("There is no schedule"),
    QStringLiteral("Cannot find a schedule corresponding to now"),
    QStringLiteral("There is no randomlist in the selected schedule %s"),
    QStringLiteral("There is no file in the RandomList %s"),
};

TfrmScreen::TfrmScreen(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      Timer(new TTimer(this)),
      TimerMusic(new TTimer(this)),
      ui(std::make_unique<Ui::frmScreen>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    QFont memoFont = ui->txtError->font();
    memoFont.setPixelSize(19);
    ui->txtError->setFont(memoFont);
    QPalette memoPal = ui->txtError->palette();
    memoPal.setColor(QPalette::Base, pal.color(QPalette::Button));
    ui->txtError->setPalette(memoPal);
    ui->txtError->hide();
    connect(Timer, &TTimer::timeout, this, [this] { Guarded([this] { TimerTimer(); }); });
    connect(TimerMusic, &TTimer::timeout, this, [this] { Guarded([this] { TimerMusicTimer(); }); });
    RegisterWindowClass();
    FormCreate();
    TakeWindowClass();
}

TfrmScreen::~TfrmScreen()
{
    FormDestroy();
}

QWidget* TfrmScreen::ErrorMemo() const
{
    return ui->txtError;
}

void TfrmScreen::RegisterWindowClass()
{
    messenger_ = new platform::TMessageWindow(SaverWindowClass, this);
    connect(messenger_, &platform::TMessageWindow::messageReceived, this, [this](quint32 msg) {
        if (msg == WM_CLOSESAVER)
            Guarded([this] { WMCloseSaver(); });
    });
    // Another show that started at the same moment may have taken the class first: the newest
    // asks it to close at once, so that it closes while this one loads.
    if (!messenger_->Register() && saver::IsNewestShow())
        platform::PostMessageToClass(SaverWindowClass, WM_CLOSESAVER);
}

void TfrmScreen::TakeWindowClass()
{
    if (closeDone_ || messenger_->Register()) {
        if (registerRetry_)
            registerRetry_->stop();
        return;
    }
    // Of shows started together, the newest stays: an older one gives way to it.
    if (!saver::IsNewestShow()) {
        WMCloseSaver();
        return;
    }
    // The show that holds the class closes, and may hold it for a moment after.
    platform::PostMessageToClass(SaverWindowClass, WM_CLOSESAVER);
    if (!registerRetry_) {
        registerRetry_ = new QTimer(this);
        connect(registerRetry_, &QTimer::timeout, this, [this] { Guarded([this] { TakeWindowClass(); }); });
        registerRetry_->start(250);
    }
}

void TfrmScreen::FormCreate()
{
    QString error;
    {
        TfrmProgress splash;
        splash.ShowNow();
        try {
            StartCode = LoadConfiguration();
        } catch (const KvError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
    // The splash is gone before the error is shown; a show closed meanwhile shows none.
    if (!error.isNull() && !closeDone_)
        ShowWarning(error);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
    setWindowState(Qt::WindowFullScreen);
}

uint8_t TfrmScreen::LoadConfiguration()
{
    DatabaseFile = ConfigurationFile(GetInstalledPath(false));
    if (!QFileInfo(DatabaseFile).isFile())
        return scNoDatabase;

    {
        TDbController db(DatabaseFile, DbPassword);
        RandomLists = db.LoadRandomLists();
        randomListsLoaded_ = true;
        if (RandomLists.isEmpty())
            return scNoRandomList;
        db.CloseConnection();
        MusicList = db.LoadMusicList();
        db.CloseConnection();
        const TPreference preference = db.LoadPreference();
        LoadMessages(preference.selectedlanguage);
    }

    {
        const auto schedules = TSchedule::CreateForFile(DatabaseFile, DbPassword);
        Schedule.sid = 0;
        schedules->LoadSchedules();
        Schedule = schedules->FindActiveSchedule(Now());
        if (schedules->Items.isEmpty())
            return scNoSchedule;
        if (Schedule.sid == 0)
            return scNoActiveSchedule;
        if (Schedule.RLs.isEmpty())
            return scNoListInSchedule;
    }

    {
        TScheduleLog log(DatabaseFile, DbPassword);
        Log = log.GetLog(Schedule.sid);
    }

    const int32_t n = Schedule.RLs.size();
    int32_t p = 0;
    if (Schedule.randomtype == 0)
        p = Log.LastRLId < n - 1 ? Log.LastRLId + 1 : 0;
    else if (Schedule.randomtype == 1)
        p = int32_t(RandomInt(uint32_t(n)));
    // A position left from a longer list, or a damaged row, starts again at the first list.
    if (p < 0 || p >= n)
        p = 0;
    Log.LastRLId = p;

    ListIndex = FindRandomList(p);
    Controller = std::make_unique<TRLController>();
    Controller->RandomLists = &RandomLists;
    Controller->LoadListItems(ListIndex);
    if (ListIndex >= 0 && Controller->Items().IsEmpty())
        return scNoFileInList;
    return scShow;
}

int32_t TfrmScreen::FindRandomList(int32_t p)
{
    const uint16_t id = uint16_t(Schedule.RLs.value(p) & 0xFFFF);
    for (int32_t i = 0; i < RandomLists.size(); ++i) {
        if (RandomLists[i].rlsId == id) {
            FormType = uint8_t(RandomLists[i].FormType & 0xFF);
            return i;
        }
    }
    return -1;
}

void TfrmScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    Guarded([this] { FormShow(); });
}

void TfrmScreen::FormShow()
{
    sinceShown_.start();
    if (StartCode == scNoDatabase) {
        ShowWarning(m_MainFileMissed);
        saver::Terminate();
        return;
    }
    qApp->installEventFilter(this);
    hookInstalled_ = true;
    raise();
    activateWindow();
    // The show is on the primary monitor; the others are blanked with it.
    covers_ = std::make_unique<TScreenCovers>();
    inhibitor_ = std::make_unique<platform::IdleInhibitor>(AppName, QStringLiteral("Showing the screen saver"));
    // The X server's saver may be what started the show: the show takes the screen from it.
    inhibitor_->ResetXSaverWhenViewable(winId());

    if (StartCode != scShow) {
        ShowStartError();
        return;
    }
    switch (FormType) {
        case 1:
            InitSaverShow();
            Timer->SetEnabled(true);
            RunNextSaver();
            break;
        case 2:
            InitFlashShow();
            Timer->SetEnabled(true);
            PlayNextFlash();
            break;
        case 3:
            InitPictureShow();
            Timer->SetEnabled(true);
            break;
        default:
            break;
    }
    if (Schedule.playmusic && !MusicList.isEmpty())
        StartMusic();
    const QPoint pos = QCursor::pos();
    LastX = pos.x();
    LastY = pos.y();
    Closing = false;
    HideCursor();
}

void TfrmScreen::ShowStartError()
{
    QPlainTextEdit* memo = ui->txtError;
    memo->appendPlainText(QStringLiteral("\nThe error message is below:"));
    const QString name = StartCode == scNoFileInList && ListIndex >= 0 ? RandomLists[ListIndex].Name : Schedule.sname;
    memo->appendPlainText(QStringLiteral("\n") + FormatMessage(StartMessages.value(StartCode - 1),
                                                               {QStringLiteral("[") + name + QStringLiteral("]")}));
    memo->setGeometry(20, 20, width() - 40, height() - 40);
    memo->repaint();
    memo->show();
    setFocus();
    MouseMoveBudget = 5;
    MoveCount = 6;
}

void TfrmScreen::TimerTimer()
{
    switch (FormType) {
        case 1:
            SaverTick();
            break;
        case 2:
            FlashTick();
            break;
        case 3:
            ShowNextPicture();
            break;
        default:
            break;
    }
}

bool TfrmScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Input reaches a program's native window first, once per message. Only what the window
    // system delivers is the user's: the events that parts of the program send their own windows
    // (a web view that moves its focus on as it goes sends its window a Tab) are not.
    if (watched->isWindowType() && event->spontaneous()) {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
                Guarded([&] { AppMessage(watched, event); });
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmScreen::AppMessage(QObject* receiver, QEvent* event)
{
    if (Closing || closeQueued_)
        return;
    // While the server's input is watched, each change of the pointer's place is counted there,
    // once, whatever made it and whatever window it is over.
    if (receiver && event->type() == QEvent::MouseMove && inputWatch_ && inputWatch_->Watching())
        return;
    bool close = false;
    if (event->type() == QEvent::MouseMove) {
        if (MoveCount > 5)
            --MouseMoveBudget;
        close = MouseMoveBudget < 0;
    } else if (event->type() == QEvent::KeyPress) {
        close = !IsSystemKey(static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
        close = b == Qt::LeftButton || b == Qt::RightButton;
    }
    if (close) {
        CloseAfterInput();
        return;
    }
    // The moves over the show window itself (and its covers of the other monitors) are counted
    // after the check, as its handler would.
    const bool overTheShow = receiver == windowHandle() || (covers_ && covers_->Covers(receiver));
    if (event->type() == QEvent::MouseMove && overTheShow) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        picMouseMove(pos.x(), pos.y());
    }
}

void TfrmScreen::picMouseMove(int x, int y)
{
    if (x == LastX && y == LastY)
        return;
    LastX = x;
    LastY = y;
    ++MoveCount;
}

void TfrmScreen::CloseAfterInput()
{
    // The input is still on its way to the window it went to, which the close may take down
    // (a cover, the player's view): the show closes once it has been delivered.
    if (closeQueued_)
        return;
    closeQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { close(); }); }, Qt::QueuedConnection);
}

void TfrmScreen::WMCloseSaver()
{
    close();
}

void TfrmScreen::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (closeDone_)
        return;
    closeDone_ = true;
    FormClose();
    // A start-up box still waiting for its OK goes with the show (a newer show closed this one).
    if (QWidget* box = QApplication::activeModalWidget(); box && box != this)
        box->close();
    emit closed();
}

void TfrmScreen::FormClose()
{
    Closing = true;
    *cancelRead_ = true;
    RestoreCursor();
    Timer->SetEnabled(false);
    if (movieCheck_)
        movieCheck_->stop();
    TimerMusic->SetEnabled(false);
    if (Player)
        Player->Close();  // the music ends with the show, not when its parts go
    EndSaver();
    covers_.reset();
    Log.LastFile = CurrentFile;
    WriteScheduleLog();
    inhibitor_.reset();
}

void TfrmScreen::WriteScheduleLog()
{
    // The show's place in the schedule: another program writing the file at the same time
    // holds it up for a while, so it is tried again. A show never fails on it, but a log that
    // could not be written is reported.
    constexpr int kAttempts = 3;
    QString error;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        try {
            TScheduleLog log(DatabaseFile, DbPassword);
            log.UpdateLog(Log);
            return;
        } catch (const KvError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
    qWarning("The schedule log could not be written: %s", qPrintable(error));
}

void TfrmScreen::FormDestroy()
{
    *cancelRead_ = true;  // a search for a readable picture or movie ends before the show's parts go
    if (hookInstalled_)
        qApp->removeEventFilter(this);
    covers_.reset();
    RestoreCursor();
    if (randomListsLoaded_)
        ReleaseShow();
    // Everything seen and heard has gone: only now is the reader waited for. A read that is
    // merely slow ends before the program does (the reader uses what the program's end takes
    // down); one that hangs is left to itself.
    const auto readerEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReaderEndWaitMs);
    if (nextPicture_.valid())
        nextPicture_.wait_until(readerEnd);
    if (nextMovie_.valid())
        nextMovie_.wait_until(readerEnd);
}

void TfrmScreen::ReleaseShow()
{
    Controller.reset();
    if (FormType == 1) {
        SaverProcess.reset();  // ends it
    } else if (FormType == 2) {
        Flash.reset();
        delete Panel;
        Panel = nullptr;
    } else if (FormType == 3) {
        delete PicShow;  // stops a transition that still runs
        PicShow = nullptr;
    }
    Player.reset();
    // Only a mute this show put on is undone: an error display never muted.
    if (mutedByShow_)
        SetWaveMute(false);
}

void TfrmScreen::MuteForTheShow()
{
    SetWaveMute(true);
    mutedByShow_ = true;
}

void TfrmScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (PicShow)
        PicShow->setGeometry(rect());
    if (Panel && FormType == 2 && Schedule.Flash.flashsize != 0)
        Panel->setGeometry(rect());
}

void TfrmScreen::SetColor(const QColor& colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void TfrmScreen::ChooseNextItem(uint8_t runType)
{
    if (runType > 3)
        return;  // the file stays
    const uint8_t mode = runType <= 1 ? TRLController::NextAtRandom : TRLController::NextInOrder;
    CurrentFile = Controller ? Controller->GetNextFile(CurrentFile, mode) : QString();
    if (runType == 1 || runType == 3)
        Timer->SetEnabled(false);
}

// ---- Screen-saver show ----

void TfrmScreen::InitSaverShow()
{
    SetColor(Qt::black);
    Timer->SetInterval(Schedule.saverinterval * 1000);
    if (Schedule.savermute)
        MuteForTheShow();
    MoveCount = 6;
    // Screen savers that draw into the window a screen-saver daemon gives them find it here.
    qputenv("XSCREENSAVER_WINDOW", "0x" + QByteArray::number(qulonglong(winId()), 16));
    saverWindows_ = new QTimer(this);
    connect(saverWindows_, &QTimer::timeout, this, [this] { Guarded([this] { BringSaverForward(); }); });
    // A started screen saver may take the focus and the pointer: the user's input is watched on
    // the server, wherever it goes.
    inputWatch_ =
        new platform::X11InputWatch([this](QEvent* event) { Guarded([&] { AppMessage(nullptr, event); }); }, this);
}

void TfrmScreen::RunNextSaver()
{
    ChooseNextItem(Schedule.saverrt);
    Log.LastFile = CurrentFile;
    EndSaver();
    // Started in its show mode; a file that is missing or cannot run starts nothing.
    const QString program = platform::ResolveShellFile(CurrentFile);
    if (!program.isEmpty())
        SaverProcess = platform::Launcher().Start(program, {QStringLiteral("s")});
    MouseMoveBudget = 5;
    saverWindowsShown_.clear();
    if (SaverProcess && saverWindows_)
        saverWindows_->start(SaverWindowCheckMs);
}

void TfrmScreen::BringSaverForward()
{
    if (!SaverProcess) {
        saverWindows_->stop();
        return;
    }
    // A window manager keeps the show's full-screen window above the windows that open after
    // it: the started screen saver's windows are brought in front as they appear, as the
    // show's transients, so that they stay in front also when they take no focus (most Xt
    // programs), while the show keeps the keyboard.
    const auto owned = [this](qint64 pid) { return SaverProcess->Owns(pid); };
    for (const WId w : platform::ProgramWindows(owned)) {
        if (!saverWindowsShown_.contains(w) && platform::BringWindowForward(w, winId()))
            saverWindowsShown_ << w;
    }
    // Once it shows, a window it opens later is looked for less often.
    if (!saverWindowsShown_.isEmpty())
        saverWindows_->setInterval(SaverWindowRecheckMs);
}

void TfrmScreen::EndSaver()
{
    if (!SaverProcess)
        return;
    SaverProcess->End();  // asked to end, killed when it does not within a short time
    SaverProcess.reset();
}

void TfrmScreen::SaverTick()
{
    // Only the screen saver that the show started is ever ended; windows of other programs are
    // left alone. When it has ended by itself (or never started), the show window is in front
    // again; when the user went to another program, the show is not wanted any more. Either way
    // the show closes.
    const bool running = SaverProcess && SaverProcess->IsRunning();
    const qint64 front = platform::ActiveWindowProcess();
    // A screen saver ended at the last tick may still show its window for a moment: that is not
    // another program.
    const bool elsewhere = front > 0 && front != QCoreApplication::applicationPid() &&
                           !(SaverProcess && SaverProcess->Owns(front)) && !platform::BeingEnded(front);
    if (!running || elsewhere) {
        close();
        return;
    }
    EndSaver();
    raise();
    activateWindow();
    RunNextSaver();
}

// ---- Flash show ----

void TfrmScreen::InitFlashShow()
{
    LastFrame = 0;
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto* layout = new QVBoxLayout(Panel);  // the control fills the panel
    layout->setContentsMargins(0, 0, 0, 0);
    Panel->raise();
    Panel->show();
    movieCheck_ = new QTimer(this);
    movieCheck_->setInterval(ReadCheckMs);
    connect(movieCheck_, &QTimer::timeout, this, [this] { Guarded([this] { TakeNextMovie(); }); });
    if (Schedule.Flash.switch_ == 0)
        Timer->SetInterval(1000);
    else if (Schedule.Flash.switch_ == 1)
        Timer->SetInterval(Schedule.Flash.flashinterval * 1000);
    if (Schedule.Flash.flashmute)
        MuteForTheShow();
    // Moves over the panel reach the window's input watch like all others.
    MoveCount = 6;
    SetColor(ColorOf(Schedule.Flash.flashbackground));
}

void TfrmScreen::PlayNextFlash()
{
    // The movie is read on a thread of its own, as the pictures are: until it has been read the
    // current one stays, and the show keeps answering.
    // A movie that cannot be read is passed over: the ones after it in the list are tried in
    // turn, so that a playable one is found when there is one.
    // The search lasts a moment at most (a list of thousands on a share that went away): the
    // next tick searches again.
    if (nextMovie_.valid())
        return;
    ChooseNextItem(Schedule.Flash.flashrt);
    if (CurrentFile.isEmpty()) {
        StartFlash(ShowMovie());  // the control gets no movie
        return;
    }
    const QStringList order = Schedule.Flash.flashrt > 3 ? QStringList() : FilesAfter(CurrentFile);
    const bool ownSize = Schedule.Flash.flashsize == 0;
    nextMovie_ =
        StartReader<ShowMovie>([file = CurrentFile, order, ownSize, searchMs = gSearchMs, cancel = cancelRead_] {
            return ReadFirstOf<ShowMovie>(file, order, searchMs, *cancel,
                                          [ownSize](const QString& f) { return ReadShowMovie(f, ownSize); });
        });
    movieCheck_->start();
}

TfrmScreen::ShowMovie TfrmScreen::ReadShowMovie(const QString& file, bool ownSize)
{
    ShowMovie read;
    try {
        read.movie = platform::ReadPlayableSwfMovie(file);
        if (ownSize)
            read.frame = ReadFrameSize(file);
    } catch (const KvError& e) {
        read.movie.reset();
        read.error = e.message();
    }
    return read;
}

QSize TfrmScreen::ReadFrameSize(const QString& file)
{
    TFlashInfo info;
    const QByteArray header = info.ReadHeader(file);
    return QSize(info.GetWidth(header), info.GetHeight(header));
}

bool TfrmScreen::NextMovieReady() const
{
    return ReaderDone(nextMovie_);
}

void TfrmScreen::TakeNextMovie()
{
    if (!NextMovieReady())
        return;
    movieCheck_->stop();
    ShowMovie read = nextMovie_.get();
    if (Closing)
        return;
    if (!read.error.isEmpty())
        ReportFlashError(read.error);
    CurrentFile = read.file;
    StartFlash(std::move(read));
}

bool TfrmScreen::StartFlash(ShowMovie read)
{
    // One control plays every movie of the show in turn: a new one per movie would show an empty
    // (white) page while it starts. Between movies the panel is hidden and the show's colour is seen.
    Panel->hide();
    if (Flash)
        Flash->Stop();
    try {
        QWidget* view = MakeShowFlashControl();
        if (read.movie || read.file.isEmpty()) {
            Flash->SetLoop(false);
            if (read.movie)
                Flash->SetMovieRead(read.file, std::move(*read.movie));
            else
                Flash->SetMovie(QString());
            LastFrame = 0;
            if (Schedule.Flash.flashsize != 0) {
                Panel->setGeometry(rect());
                Flash->SetScaleMode(0);
            } else {
                // Without a file there is nothing to read, nor to wait for.
                const QSize frame = read.movie ? read.frame : ReadFrameSize(read.file);
                Panel->setGeometry(QRect(OwnSizePosition(ScreenSize(), frame), frame));
            }
            if (view) {
                view->setGeometry(Panel->rect());
                view->show();
            }
            Panel->show();
            Flash->Play();
            return true;
        }
    } catch (const KvError& e) {
        ReportFlashError(e.message());
    }
    if (Flash) {
        Flash->Stop();
        Flash->SetMovie(QString());  // the control keeps no movie that cannot be played
    }
    return false;
}

QWidget* TfrmScreen::MakeShowFlashControl()
{
    if (!Flash) {
        Flash = platform::CreateFlashControl(Panel);
        Flash->OnFailed = [this](const QString& why) { ReportFlashError(why); };
        QWidget* view = dynamic_cast<QWidget*>(Flash.get());
        if (view)
            Panel->layout()->addWidget(view);
    }
    return dynamic_cast<QWidget*>(Flash.get());
}

void TfrmScreen::ReportFlashError(const QString& text)
{
    if (flashErrorReported_)
        return;
    flashErrorReported_ = true;
    // Shown from the event loop, so that the show goes on to the next movie first.
    ShowWarningLater(text);
}

QPoint TfrmScreen::OwnSizePosition(QSize screen, QSize frame)
{
    // The current rounding mode rounds halves to the even neighbour.
    return QPoint(int(std::nearbyint(screen.width() / 2.0 - frame.width() / 2.0)),
                  int(std::nearbyint(screen.height() / 2.0 - frame.height() / 2.0)));
}

bool TfrmScreen::FlashFinished()
{
    if (!Flash)
        return true;  // nothing could be played
    const int total = Flash->TotalFrames();
    bool ended = total <= LastFrame;
    if (!ended) {
        const int current = Flash->CurrentFrame();
        ended = current < LastFrame;  // it went back to the start
        if (!ended)
            LastFrame = current;
    }
    const bool playing = Flash->Playing();
    return ended || !playing;
}

void TfrmScreen::FlashTick()
{
    if (nextMovie_.valid())
        return;  // the next movie is still being read: the current one stays
    switch (Schedule.Flash.switch_) {
        case 0:
            if (FlashFinished())
                PlayNextFlash();
            break;
        case 1:
            if (Flash)
                Flash->Stop();
            PlayNextFlash();
            break;
        default:
            break;
    }
}

// ---- Picture show ----

void TfrmScreen::InitPictureShow()
{
    const QColor background = ColorOf(Schedule.Picture.picbackground);
    SetColor(background);
    PictureInterval = Schedule.Picture.picinterval;

    PicShow = new TPicShow(this);
    PicShow->setObjectName(QStringLiteral("PicShow"));
    PicShow->SetBackgroundColor(background);
    PicShow->setGeometry(rect());
    PicShow->SetThreaded(true);
    PicShow->raise();
    PicShow->show();
    PicShow->OnCustomDraw = &TfrmScreen::picCustomDraw;
    PicShow->OnComplete = [this](TPicShow* sender) { Guarded([this, sender] { picComplete(sender); }); };
    // Mouse moves over the control reach the window's input watch like all others.

    switch (Schedule.Picture.picsize) {
        case 0:
        case 3:
            PicShow->SetCenter(true);
            break;
        case 1:
            PicShow->SetStretch(true);
            PicShow->SetStretchFine(false);
            break;
        case 2:
            PicShow->SetCenter(true);
            PicShow->SetStretch(true);
            PicShow->SetStretchFine(true);
            break;
        default:
            break;
    }
    LoadNextPicture();
    MoveCount = 0;
}

void TfrmScreen::LoadNextPicture()
{
    // The next picture is chosen at random and read on a thread of its own while the current one
    // rests, at the reduced scale that the screen allows.
    // When it cannot be read, the ones after it in the list are tried in turn, so that a readable
    // one is found when there is one.
    CurrentFile = Controller ? Controller->GetNextFile(CurrentFile, TRLController::NextAtRandom) : QString();
    const QString file = CurrentFile;
    const QStringList order = FilesAfter(file);
    const uint8_t picsize = Schedule.Picture.picsize;
    const QSize screen = size() * devicePixelRatio();
    nextPicture_ = StartReader<ShowPicture>([file, order, picsize, screen, cancel = cancelRead_] {
        return ReadFirstReadable(file, order, picsize, screen, *cancel);
    });
}

QStringList TfrmScreen::FilesAfter(const QString& file) const
{
    QStringList order;
    if (Controller && !file.isEmpty()) {
        const QStringList all = Controller->Items().Strings();
        const int p = Controller->Items().LastIndexOfExactFirst(file);
        for (int k = 1; k < all.size(); ++k) order << all[(p + k) % all.size()];
    }
    return order;
}

TfrmScreen::ShowPicture TfrmScreen::ReadFirstReadable(const QString& file, const QStringList& order, uint8_t picsize,
                                                      QSize screen, const std::atomic<bool>& cancel)
{
    // Long enough for a slow picture, short enough that the show never stops answering: the
    // next tick searches again from its own pick.
    return ReadFirstOf<ShowPicture>(file, order, gSearchMs, cancel, [picsize, screen](const QString& f) {
        return ReadShowPicture(f, picsize, screen);
    });
}

int TfrmScreen::ReadersRunning()
{
    return gReadersRunning;
}

void TfrmScreen::SetSearchMsForTesting(int ms)
{
    gSearchMs = ms;
}

TfrmScreen::ShowPicture TfrmScreen::ReadShowPicture(const QString& file, uint8_t picsize, QSize screen)
{
    ShowPicture read;
    try {
        if (file.isEmpty())
            throw KvError(QStringLiteral("There is no picture to show"));
        const platform::ShrinkTarget shown = PictureTarget(picsize, screen);
        read.image = TPicShow::ReadPicture(file, &read.fullSize, shown);  // a GIF gives its first frame
        // Brought to its size on the screen here, as the control would scale it, so that its
        // transition starts at once when the tick comes.
        const QSize size = shown(read.fullSize);
        if (!read.image.isNull() && !size.isEmpty() && read.image.size() != size)
            read.image = read.image.scaled(size, Qt::IgnoreAspectRatio,
                                           picsize == 1 ? Qt::FastTransformation : Qt::SmoothTransformation);
    } catch (const KvError& e) {
        read.error = e.message();
    }
    return read;
}

platform::ShrinkTarget TfrmScreen::PictureTarget(uint8_t picsize, QSize screen)
{
    // Only a picture that is shrunk to the screen may be read smaller; at its own size it is
    // read whole.
    return [picsize, screen](const QSize& full) {
        const bool larger = full.width() > screen.width() || full.height() > screen.height();
        if (picsize == 1)
            return screen;
        if (picsize == 2 || (picsize == 3 && larger))
            return TPicShow::PictureRect(full, screen, true, true).size();
        return full;
    };
}

bool TfrmScreen::NextPictureReady() const
{
    return ReaderDone(nextPicture_);
}

void TfrmScreen::TakeNextPicture()
{
    if (!NextPictureReady())
        return;
    const ShowPicture read = nextPicture_.get();
    // The first failure of the show is reported.
    if (!read.error.isEmpty())
        ReportPictureError(read.error);
    CurrentFile = read.file;
    if (read.image.isNull()) {
        // Once no file of the list can be read, the show stops changing pictures.
        for (const QString& f : read.failed) unreadable_.insert(f);
        if (Controller) {
            const QStringList all = Controller->Items().Strings();
            noPictureLeft_ =
                std::all_of(all.cbegin(), all.cend(), [this](const QString& f) { return unreadable_.contains(f); });
        }
        return;
    }
    unreadable_.clear();
    PicShow->SetPicture(read.image);
    PictureFullSize = read.fullSize;
}

void TfrmScreen::ReportPictureError(const QString& text)
{
    if (pictureErrorReported_)
        return;
    pictureErrorReported_ = true;
    // Shown from the event loop: the report must not hold up the transition that starts now.
    ShowWarningLater(text);
}

void TfrmScreen::ShowWarningLater(const QString& text)
{
    QTimer::singleShot(0, this, [this, text] {
        Trace(QStringLiteral("warning: ") + text);
        ShowWarning(text, this);
    });
}

void TfrmScreen::SyncTimer()
{
    const bool wanted = !PicShow->Busy() && !noPictureLeft_;
    if (wanted == Timer->Enabled())
        return;
    if (wanted)
        Timer->SetInterval(PictureInterval * 1000);
    Timer->SetEnabled(wanted);
}

void TfrmScreen::ShowNextPicture()
{
    // A picture still being read is taken at a later tick, soon after its read has ended: until
    // then the current one stays, and the show keeps answering.
    if (nextPicture_.valid() && !NextPictureReady()) {
        if (Timer->Interval() > ReadCheckMs)
            Timer->SetInterval(ReadCheckMs);
        return;
    }
    Timer->SetEnabled(false);
    if (PicShow->Busy()) {
        PicShow->Stop();
        while (PicShow->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        picComplete(PicShow);
    }
    PicShow->SetDelay(Schedule.Picture.step);
    if (Schedule.Picture.style == 0)
        PicShow->SetStyle(1 + int(QRandomGenerator::global()->bounded(150)));
    else
        PicShow->SetStyle(Schedule.Picture.style - 1);
    TakeNextPicture();
    PicShow->Clear();
    PicShow->repaint();
    if (Schedule.Picture.picsize == 3) {
        // In device pixels, as the picture's size is (the desktop may be scaled).
        const QSize screenSize = (screen() ? screen()->geometry().size() : size()) * devicePixelRatio();
        const QSize picture = PictureFullSize;  // the picture may have been read smaller
        const bool larger = picture.width() > screenSize.width() || picture.height() > screenSize.height();
        PicShow->SetStretch(larger);
        PicShow->SetStretchFine(larger);
    }
    PicShow->Execute();
    if (!transitionTraced_) {
        transitionTraced_ = true;
        Trace(QStringLiteral("first transition after %1 ms").arg(sinceShown_.elapsed()));
    }
    SyncTimer();
}

void TfrmScreen::picComplete(TPicShow*)
{
    // The next picture is read while this one rests, not during its transition: the show then
    // never holds a transition's frames and a picture being read at the same time.
    if (!nextPicture_.valid())
        LoadNextPicture();
    SyncTimer();
}

void TfrmScreen::picCustomDraw(TPicShow*, const QImage& picture, QImage& frame)
{
    QPainter p(&frame);
    p.drawImage(0, 0, picture);
}

void TfrmScreen::HideCursor()
{
    if (cursorHidden_)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    cursorHidden_ = true;
}

void TfrmScreen::RestoreCursor()
{
    if (!cursorHidden_)
        return;
    QGuiApplication::restoreOverrideCursor();
    cursorHidden_ = false;
}

// ---- Music ----

void TfrmScreen::StartMusic()
{
    try {
        Player = platform::CreateMediaPlayer();
    } catch (const KvError&) {
        return;  // without the sound system the show goes on without music
    }
    ClearPlayed();
    MusicPlaying = false;
    TimerMusic->SetEnabled(true);
}

bool TfrmScreen::WasPlayed(const QString& name) const
{
    return playedNames_.contains(name);  // names that differ in case are different files here
}

void TfrmScreen::MarkPlayed(const QString& name)
{
    Played << name;
    playedNames_.insert(name);
}

void TfrmScreen::ClearPlayed()
{
    Played.clear();
    playedNames_.clear();
}

QString TfrmScreen::NextMusicFile()
{
    switch (Schedule.playtype) {
        case 0: {
            // At random among the files this pass has not played; a name listed twice is
            // played once.
            QVector<int> open;
            for (int i = 0; i < MusicList.size(); ++i)
                if (!WasPlayed(MusicList[i]))
                    open << i;
            if (open.isEmpty())
                return QString();
            const QString name = MusicList[open[int(RandomInt(uint32_t(open.size())))]];
            MarkPlayed(name);
            return name;
        }
        case 1: {
            const QString name = MusicList.value(Played.size());
            MarkPlayed(name);
            return name;
        }
        default:
            return QString();
    }
}

void TfrmScreen::TimerMusicTimer()
{
    if (!Player)
        return;
    if (!MusicPlaying) {
        bool passOver = Played.size() >= MusicList.size();
        if (!passOver && Schedule.playtype == 0) {
            passOver = std::all_of(MusicList.cbegin(), MusicList.cend(),
                                   [this](const QString& name) { return WasPlayed(name); });
        }
        if (passOver) {
            if (!Schedule.loop) {
                TimerMusic->SetEnabled(false);
                return;
            }
            ClearPlayed();
        }
        const QString file = NextMusicFile();
        try {
            Player->SetFileName(file);
            Player->Close();
            Player->Open();
            Player->Play();
            MusicPlaying = true;
        } catch (...) {
            // A file that cannot be played ends the music for this show, silently.
            TimerMusic->SetEnabled(false);
            return;
        }
    }
    switch (Player->GetState()) {
        case platform::IMediaPlayer::State::Ended:
            MusicPlaying = false;
            break;
        case platform::IMediaPlayer::State::Failed:
            MusicPlaying = false;
            Player->Close();
            TimerMusic->SetEnabled(false);
            break;
        default:
            break;
    }
}
