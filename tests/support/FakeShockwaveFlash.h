/*
 * Each setter notes "Name=value" in calls and stores the value in the public field its getter
 * reads. TotalFrames, CurrentFrame and Playing also note their own names, which is why calls is
 * mutable. Setting a movie starts play unless the path is empty, which stops it; Play starts play,
 * and Stop and TStopPlay of "/" stop it. A test sets totalFrames, currentFrame and playing to
 * script what the show sees.
 */
#pragma once
// A Flash control for tests: records the calls made on it and plays back a scripted state.
#include "platform/flash/FlashControl.h"

#include <QStringList>

namespace kvtest {

class FakeShockwaveFlash : public IShockwaveFlash {
public:
    QString Movie() const override { return movie; }
    void SetMovie(const QString& path) override
    {
        calls << "Movie=" + path;
        movie = path;
        playing = !path.isEmpty();
    }
    // Noted as SetMovie: the show gives the movies it read itself this way.
    void SetMovieRead(const QString& path, platform::SwfMovie) override { SetMovie(path); }
    bool Loop() const override { return loop; }
    void SetLoop(bool on) override
    {
        calls << QString("Loop=%1").arg(on ? "true" : "false");
        loop = on;
    }
    int ScaleMode() const override { return scaleMode; }
    void SetScaleMode(int mode) override
    {
        calls << QString("ScaleMode=%1").arg(mode);
        scaleMode = mode;
    }
    QColor BackgroundColor() const override { return background; }
    void SetBackgroundColor(const QColor& colour) override
    {
        // QColor::name gives #rrggbb, so red is noted as BackgroundColor=#ff0000.
        calls << "BackgroundColor=" + colour.name();
        background = colour;
    }
    int TotalFrames() const override
    {
        calls << "TotalFrames";
        return totalFrames;
    }
    int CurrentFrame() const override
    {
        calls << "CurrentFrame";
        return currentFrame;
    }
    bool Playing() const override
    {
        calls << "Playing";
        return playing;
    }
    void Play() override
    {
        calls << "Play";
        playing = true;
    }
    void Stop() override
    {
        calls << "Stop";
        playing = false;
    }
    void TStopPlay(const QString& target) override
    {
        calls << "TStopPlay=" + target;
        // Only the root target "/" stops play; any other target is noted and changes nothing.
        if (target == "/")
            playing = false;
    }

    mutable QStringList calls;
    QString movie;
    bool loop = true;
    int scaleMode = 0;
    QColor background;
    int totalFrames = 0;
    int currentFrame = 0;
    bool playing = false;
};

}  // namespace kvtest
