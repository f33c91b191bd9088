// The media player of the sound module: Qt Multimedia's player.
#include "platform/sound/MediaPlayer.h"

#include "platform/KvError.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// How long the program's end waits for the players still being taken down.
constexpr int kTeardownEndWaitMs = 2000;

// The threads of the files' players that are still running.
struct PlaybackThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

PlaybackThreads& Threads()
{
    static auto* threads = new PlaybackThreads;  // never destroyed: a thread left behind may still use it
    return *threads;
}

// At the program's end, the players being taken down are waited for a while: one that is merely
// slow ends before the libraries it uses go; one whose read hangs is left to itself.
void WaitForPlaybackThreads()
{
    PlaybackThreads& t = Threads();
    std::unique_lock<std::mutex> lock(t.mutex);
    t.ended.wait_for(lock, std::chrono::milliseconds(kTeardownEndWaitMs), [&] { return t.running == 0; });
}

// One file's playback: Qt's player on a thread of its own. Stopping or taking down the player waits
// for the back end's reading thread, and a read can hang (a share that went away, a disk that does
// not wake up): that wait must hold up neither the thread that plays the music nor the next file.
// Made and used in its thread; it ends with its thread.
class Playback : public QObject {
    Q_OBJECT
public:
    void Start(const QUrl& source)
    {
        player_ = std::make_unique<QMediaPlayer>();
        output_ = std::make_unique<QAudioOutput>();
        player_->setAudioOutput(output_.get());
        connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                emit Ended();
            else if (status == QMediaPlayer::InvalidMedia)
                emit Failed(player_->errorString());
        });
        connect(player_.get(), &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) { emit Failed(text); });
        player_->setSource(source);
    }
    QMediaPlayer& Player() { return *player_; }
    // Takes the player down (this may wait for a read that hangs) and ends the thread.
    void End()
    {
        player_.reset();
        output_.reset();
        QThread::currentThread()->quit();
    }

signals:
    void Ended();
    void Failed(const QString& text);

private:
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
};

// Qt Multimedia's player (GStreamer back end), run by a Playback of each file opened.
class QtMediaPlayer : public IMediaPlayer {
public:
    QtMediaPlayer()
    {
        static const bool setUp = [] {
            // The media back end is set up on the thread that makes the players, not on a
            // playback's thread, which ends with its file.
            QMediaDevices::defaultAudioOutput();
            qAddPostRoutine(WaitForPlaybackThreads);
            return true;
        }();
        Q_UNUSED(setUp);
    }
    ~QtMediaPlayer() override
    {
        OnStateChanged = nullptr;
        EndPlayback();
    }

    void SetFileName(const QString& fileName) override { fileName_ = fileName; }
    QString FileName() const override { return fileName_; }

    void Open() override
    {
        const QFileInfo info(fileName_);
        if (fileName_.isEmpty() || !info.isFile() || !info.isReadable())
            throw KvError(QStringLiteral("Cannot open the file %1").arg(fileName_));
        error_.clear();
        StartPlayback(QUrl::fromLocalFile(info.absoluteFilePath()));
        SetState(State::Opened);
    }
    void Play() override
    {
        RequireOpen();
        const bool rewind = state_ == State::Ended || state_ == State::Stopped;
        Post([rewind](QMediaPlayer& player) {
            if (rewind)
                player.setPosition(0);
            player.play();
        });
        SetState(State::Playing);
    }
    void Pause() override
    {
        if (state_ == State::Playing) {
            Post([](QMediaPlayer& player) { player.pause(); });
            SetState(State::Paused);
        } else if (state_ == State::Paused) {
            Resume();
        }
    }
    void Resume() override
    {
        if (state_ != State::Paused)
            return;
        Post([](QMediaPlayer& player) { player.play(); });
        SetState(State::Playing);
    }
    void Stop() override
    {
        if (state_ != State::Playing && state_ != State::Paused)
            return;
        Post([](QMediaPlayer& player) { player.stop(); });
        SetState(State::Stopped);
    }
    void Close() override
    {
        EndPlayback();
        error_.clear();
        SetState(State::Closed);
    }

    State GetState() const override { return state_; }
    QString ErrorText() const override { return error_; }

private:
    // The file's playback starts on a new thread; what it reports comes to this thread.
    void StartPlayback(const QUrl& source)
    {
        EndPlayback();
        auto* thread = new QThread;
        playback_ = new Playback;
        playback_->moveToThread(thread);
        inbox_ = std::make_unique<QObject>();
        QObject::connect(playback_, &Playback::Ended, inbox_.get(), [this] {
            if (state_ == State::Playing)
                SetState(State::Ended);
        });
        QObject::connect(playback_, &Playback::Failed, inbox_.get(), [this](const QString& text) { Fail(text); });
        QObject::connect(thread, &QThread::finished, playback_, &QObject::deleteLater);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        QObject::connect(
            thread, &QThread::finished, thread,
            [] {
                PlaybackThreads& t = Threads();
                {
                    const std::lock_guard<std::mutex> lock(t.mutex);
                    --t.running;
                }
                t.ended.notify_all();
            },
            Qt::DirectConnection);
        {
            const std::lock_guard<std::mutex> lock(Threads().mutex);
            ++Threads().running;
        }
        QMetaObject::invokeMethod(
            playback_, [p = playback_, source] { p->Start(source); }, Qt::QueuedConnection);
        thread->start();
    }
    // The playback goes without being waited for: what it has still to report is dropped, and
    // its thread takes the player down and ends.
    void EndPlayback()
    {
        if (!playback_)
            return;
        inbox_.reset();
        QMetaObject::invokeMethod(
            playback_, [p = playback_] { p->End(); }, Qt::QueuedConnection);
        playback_ = nullptr;
    }
    // Runs f with the player on the playback's thread, after what was asked before.
    template <class F>
    void Post(F f)
    {
        if (playback_)
            QMetaObject::invokeMethod(
                playback_, [p = playback_, f] { f(p->Player()); }, Qt::QueuedConnection);
    }
    void RequireOpen() const
    {
        if (state_ == State::Closed || state_ == State::Failed)
            throw KvError(QStringLiteral("The media player is not open"));
    }
    void Fail(const QString& text)
    {
        if (state_ == State::Closed)
            return;
        error_ = text.isEmpty() ? QStringLiteral("Cannot play the file %1").arg(fileName_) : text;
        Post([](QMediaPlayer& player) { player.stop(); });
        SetState(State::Failed);
    }
    void SetState(State s)
    {
        if (s == state_)
            return;
        state_ = s;
        if (OnStateChanged)
            OnStateChanged(s);
    }

    Playback* playback_ = nullptr;  // lives in its thread; ends with it
    std::unique_ptr<QObject> inbox_;
    QString fileName_;
    QString error_;
    State state_ = State::Closed;
};

}  // namespace
}  // namespace platform

// The entry of the sound module (libkvsound.so).
extern "C" Q_DECL_EXPORT platform::IMediaPlayer* kv_sound_new_player()
{
    return new platform::QtMediaPlayer;
}

#include "QtMediaPlayer.moc"
