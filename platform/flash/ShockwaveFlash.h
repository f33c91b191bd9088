#pragma once
// The Flash control: plays a Flash movie inside a widget. Movies play in the Ruffle player on a web
// page (Qt WebEngine); the control mirrors the player's state so that its properties read at once.
// It lives in the Flash module (see FlashControl.h): the programs make it with CreateFlashControl.
#include "platform/flash/FlashControl.h"
#include "platform/flash/SwfFile.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QJsonObject;

namespace platform {
class FlashPage;

// Sets the process up for the Flash control: Chromium's sandbox off when running as root (it
// refuses to start otherwise) and the player page's URL scheme registered, before the web engine
// starts. The module calls it when it makes its first control; a program that links the control
// itself may call it at the start of main().
void PrepareFlashRuntime();
}  // namespace platform

class TShockwaveFlash : public QWidget, public IShockwaveFlash {
    Q_OBJECT
public:
    explicit TShockwaveFlash(QWidget* parent = nullptr);
    ~TShockwaveFlash() override;

    // Throws KvError when the file cannot be read or is not a playable Flash movie; failures found
    // later (the player gives up or does not start, or has not loaded the movie LoadTimeout ms
    // after it was given it) are reported by Failed.
    QString Movie() const override { return movie_; }
    void SetMovie(const QString& path) override;
    void SetMovieRead(const QString& path, platform::SwfMovie movie) override;
    bool Loop() const override { return loop_; }
    void SetLoop(bool loop) override;
    int ScaleMode() const override { return scaleMode_; }
    void SetScaleMode(int mode) override;
    QColor BackgroundColor() const override { return background_; }
    void SetBackgroundColor(const QColor& colour) override;
    int TotalFrames() const override { return totalFrames_; }
    int CurrentFrame() const override { return currentFrame_; }
    bool Playing() const override;
    void Play() override;
    void Stop() override;
    void TStopPlay(const QString& target) override;

    // The movie's frame size in pixels, known once set.
    QSize MovieSize() const { return movieSize_; }
    // True once the player has the movie.
    bool IsLoaded() const { return loaded_; }
    // The message of the last failure (empty when the current movie has none).
    QString LastError() const { return lastError_; }
    int LoadTimeout() const { return loadTimeout_; }
    void SetLoadTimeout(int ms) { loadTimeout_ = ms; }

    // Starts a player page ahead of time, so that the first movie loads fast.
    static void Prewarm();

signals:
    void Loaded();
    void Failed(const QString& message);
    // The frame or the playing state changed.
    void StateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceView();
    void SetDrawn(bool drawn);
    void Attach();
    void Reload();
    void IssueLoad();
    void OnReport(const QJsonObject& report);
    void Fail(const QString& reason);
    void ReleaseMovie();
    void SetPlaying(bool play);

    QPointer<platform::FlashPage> page_;
    QWebEngineView* view_ = nullptr;
    QTimer loadTimer_;

    QString movie_;
    platform::SwfMovie swf_;  // the movie as read, kept for reloads
    QUrl movieUrl_;
    bool stopInjected_ = false;  // the player's copy stops at its last frame
    bool holdInjected_ = false;  // the player's copy stops once, at its first frame
    QSize movieSize_;
    bool loop_ = true;
    int scaleMode_ = 0;
    QColor background_;
    int totalFrames_ = 0;
    int currentFrame_ = 0;
    bool wantPlay_ = true;
    bool playing_ = false;
    bool loaded_ = false;
    bool drawn_ = false;  // the movie's first frame is on the screen: the view is shown in place
    bool issued_ = false;
    int gen_ = 0;
    int cmd_ = 0;
    int loadTimeout_ = 10000;
    QString lastError_;
};
