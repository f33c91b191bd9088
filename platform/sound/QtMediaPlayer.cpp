// The media player of the sound module: Qt Multimedia's player.
#include "platform/sound/MediaPlayer.h"

#include "platform/KvError.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace platform {
namespace {

// Qt Multimedia's player (GStreamer back end).
class QtMediaPlayer : public IMediaPlayer {
public:
    QtMediaPlayer()
    {
        player_.setAudioOutput(&output_);
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia && state_ == State::Playing)
                                 SetState(State::Ended);
                             else if (status == QMediaPlayer::InvalidMedia)
                                 Fail(player_.errorString());
                         });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error, const QString& text) { Fail(text); });
    }
    ~QtMediaPlayer() override
    {
        OnStateChanged = nullptr;
        player_.stop();
    }

    void SetFileName(const QString& fileName) override { fileName_ = fileName; }
    QString FileName() const override { return fileName_; }

    void Open() override
    {
        const QFileInfo info(fileName_);
        if (fileName_.isEmpty() || !info.isFile() || !info.isReadable())
            throw KvError(QStringLiteral("Cannot open the file %1").arg(fileName_));
        error_.clear();
        player_.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        SetState(State::Opened);
    }
    void Play() override
    {
        RequireOpen();
        if (state_ == State::Ended || state_ == State::Stopped)
            player_.setPosition(0);
        player_.play();
        SetState(State::Playing);
    }
    void Pause() override
    {
        if (state_ == State::Playing) {
            player_.pause();
            SetState(State::Paused);
        } else if (state_ == State::Paused) {
            Resume();
        }
    }
    void Resume() override
    {
        if (state_ != State::Paused)
            return;
        player_.play();
        SetState(State::Playing);
    }
    void Stop() override
    {
        if (state_ != State::Playing && state_ != State::Paused)
            return;
        player_.stop();
        SetState(State::Stopped);
    }
    void Close() override
    {
        player_.stop();
        player_.setSource(QUrl());
        error_.clear();
        SetState(State::Closed);
    }

    State GetState() const override { return state_; }
    QString ErrorText() const override { return error_; }

private:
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
        player_.stop();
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

    QMediaPlayer player_;
    QAudioOutput output_;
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
