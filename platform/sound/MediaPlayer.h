#pragma once
// The invisible media player: plays one audio file at a time (WAV, MP3 and the other formats of
// the sound back end; MIDI through a General MIDI sound font). Playback is asynchronous: the
// end of a file and errors found while it loads or plays show in State().
#include <QString>
#include <functional>
#include <memory>

namespace platform {

class IMediaPlayer {
public:
    enum class State {
        Closed,   // no file open
        Opened,   // open, not started
        Playing,  // started (also while it still loads)
        Paused,
        Stopped,  // stopped before its end; the file stays open
        Ended,    // played to its end
        Failed,   // the file could not be read or played; see ErrorText()
    };

    virtual ~IMediaPlayer() = default;

    virtual void SetFileName(const QString& fileName) = 0;
    virtual QString FileName() const = 0;
    // Opens the file named; raises KvError when it cannot be opened (an empty name, a missing
    // or unreadable file). Errors of a file that opens but cannot be decoded come later, as
    // State() Failed.
    virtual void Open() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;

    virtual State GetState() const = 0;
    virtual QString ErrorText() const = 0;
    // Called on the GUI thread whenever State() changes.
    std::function<void(State)> OnStateChanged;
};

// A new player: the real one from the sound module (libkvsound.so, loaded at the first player;
// raises KvError when it cannot be loaded), or what a test's factory makes.
std::unique_ptr<IMediaPlayer> CreateMediaPlayer();
// A test's factory; an empty function puts the real player back.
void SetMediaPlayerFactoryForTesting(std::function<std::unique_ptr<IMediaPlayer>()> factory);

}  // namespace platform
