#pragma once
// What the programs use of the Flash control, and where they get one. The control itself
// (ShockwaveFlash.h) needs the web engine: it is in a module of its own (libkvflash.so) that is
// loaded when the first control is made.
#include "platform/flash/SwfFile.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// What the programs use of the Flash control; tests replace it with a fake.
class IShockwaveFlash {
public:
    virtual ~IShockwaveFlash() = default;

    // The movie file; setting it loads and starts the movie (empty: no movie).
    virtual QString Movie() const = 0;
    virtual void SetMovie(const QString& path) = 0;
    // The same with the movie of that file already read (ReadPlayableSwfMovie): nothing is read
    // here, so that a file that hangs can be read off the GUI thread.
    virtual void SetMovieRead(const QString& path, platform::SwfMovie movie) = 0;
    // Off: the movie stops at its last frame instead of starting again.
    virtual bool Loop() const = 0;
    virtual void SetLoop(bool loop) = 0;
    // 0 the whole movie scaled into the control (kept in proportion), 1 the control filled
    // (cut off in proportion), 2 stretched to the control, 3 not scaled. The player takes the
    // mode (and the background colour) when it loads a movie: changed once the movie is loading,
    // the movie starts again.
    virtual int ScaleMode() const = 0;
    virtual void SetScaleMode(int mode) = 0;
    // The colour behind the movie; invalid: the movie's own.
    virtual QColor BackgroundColor() const = 0;
    virtual void SetBackgroundColor(const QColor& colour) = 0;
    virtual int TotalFrames() const = 0;
    // The frame being shown, 0 for the first.
    virtual int CurrentFrame() const = 0;
    // Whether the main timeline plays. Stop halts it (the movie's clips go on, as in Flash); Play
    // goes on from the frame shown, from the last one to the first.
    virtual bool Playing() const = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Stops the timeline named by target ("/" or "_root" for the movie's own; others are not
    // reached and nothing happens).
    virtual void TStopPlay(const QString& target) = 0;

    // Called with the message when a movie fails after it was set (see TShockwaveFlash::Failed).
    std::function<void(const QString&)> OnFailed;
};

namespace platform {

// A new Flash control in `parent`: the real one from the Flash module, or what a test set with
// SetFlashControlMakerForTesting. Raises KvError when the module cannot be loaded.
std::unique_ptr<IShockwaveFlash> CreateFlashControl(QWidget* parent);

using FlashControlMaker = std::function<std::unique_ptr<IShockwaveFlash>(QWidget* parent)>;
// A test's maker; an empty function puts the real control back.
void SetFlashControlMakerForTesting(FlashControlMaker maker);

}  // namespace platform
