#pragma once
// A media player for tests: plays nothing, records every call, and ends or fails a file when
// the test says so. While the object lives, CreateMediaPlayer gives players that report to it.
#include "platform/KvError.h"
#include "platform/sound/MediaPlayer.h"

#include <QSet>
#include <QStringList>
#include <memory>

namespace kvtest {

class FakeMediaPlayers {
public:
    class Player : public platform::IMediaPlayer {
    public:
        explicit Player(FakeMediaPlayers& owner) : owner_(owner) {}
        ~Player() override
        {
            if (owner_.current == this)
                owner_.current = nullptr;
            ++owner_.destroyed;
        }
        void SetFileName(const QString& f) override { fileName_ = f; }
        QString FileName() const override { return fileName_; }
        void Open() override
        {
            owner_.calls << "Open " + fileName_;
            if (fileName_.isEmpty() || owner_.unopenable.contains(fileName_))
                throw KvError("Cannot open the file " + fileName_);
            state_ = State::Opened;
        }
        void Play() override
        {
            owner_.calls << "Play " + fileName_;
            owner_.started << fileName_;
            state_ = State::Playing;
        }
        void Pause() override { state_ = State::Paused; }
        void Resume() override { state_ = State::Playing; }
        void Stop() override { state_ = State::Stopped; }
        void Close() override
        {
            owner_.calls << "Close";
            state_ = State::Closed;
        }
        State GetState() const override { return state_; }
        QString ErrorText() const override { return {}; }

        // The playing file reaches its end, or fails while it plays.
        void Finish() { state_ = State::Ended; }
        void Fail() { state_ = State::Failed; }

    private:
        FakeMediaPlayers& owner_;
        QString fileName_;
        State state_ = State::Closed;
    };

    FakeMediaPlayers()
    {
        platform::SetMediaPlayerFactoryForTesting([this] {
            auto p = std::make_unique<Player>(*this);
            current = p.get();
            ++created;
            return p;
        });
    }
    ~FakeMediaPlayers() { platform::SetMediaPlayerFactoryForTesting({}); }
    FakeMediaPlayers(const FakeMediaPlayers&) = delete;
    FakeMediaPlayers& operator=(const FakeMediaPlayers&) = delete;

    Player* current = nullptr;  // the player made last, while it lives
    int created = 0;
    int destroyed = 0;
    QStringList calls;         // "Open <file>", "Play <file>", "Close" in order
    QStringList started;       // the files played, in order
    QSet<QString> unopenable;  // files whose Open raises
};

}  // namespace kvtest
