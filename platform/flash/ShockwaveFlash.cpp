#include "platform/flash/ShockwaveFlash.h"

#include "platform/KvError.h"
#include "platform/flash/FlashPage.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QResizeEvent>
#include <QWebEngineView>

using platform::FlashPage;
using platform::FlashRuntime;

namespace {

QString ScaleName(int mode)
{
    switch (mode) {
        case 1:
            return QStringLiteral("noBorder");
        case 2:
            return QStringLiteral("exactFit");
        case 3:
            return QStringLiteral("noScale");
        default:
            return QStringLiteral("showAll");
    }
}

}  // namespace

TShockwaveFlash::TShockwaveFlash(QWidget* parent) : QWidget(parent)
{
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setFocusPolicy(Qt::NoFocus);  // keys stay with the window that shows the movie
    PlaceView();
    loadTimer_.setSingleShot(true);
    connect(&loadTimer_, &QTimer::timeout, this, [this] { Fail(QStringLiteral("it did not load in time")); });
    Attach();
}

TShockwaveFlash::~TShockwaveFlash()
{
    ReleaseMovie();
    if (page_ && FlashRuntime::Existing())
        FlashRuntime::Existing()->ReturnPage(page_);
}

void TShockwaveFlash::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceView();
}

void TShockwaveFlash::PlaceView()
{
    // Until the movie's first frame is on the screen the view lies beside the control, outside
    // what is seen of it: shown all the same, so that the player runs, but the surface the web
    // engine puts up before it has drawn anything (white) is never seen; nor is a page that is
    // still empty. What lies behind the control is seen instead.
    const QRect r = rect();
    view_->setGeometry(drawn_ ? r : r.translated(r.width() + 1, 0));
}

void TShockwaveFlash::SetDrawn(bool drawn)
{
    if (drawn == drawn_)
        return;
    drawn_ = drawn;
    PlaceView();
}

void TShockwaveFlash::Prewarm()
{
    FlashRuntime::Instance().Prewarm();
}

void TShockwaveFlash::Attach()
{
    if (page_) {
        disconnect(page_, nullptr, this, nullptr);
        FlashRuntime::Instance().ReturnPage(page_);
    }
    page_ = FlashRuntime::Instance().TakePage();
    view_->setPage(page_);
    connect(page_, &FlashPage::Ready, this, [this] {
        if (!movieUrl_.isEmpty() && !issued_)
            IssueLoad();
    });
    connect(page_, &FlashPage::Report, this, &TShockwaveFlash::OnReport);
    connect(page_, &FlashPage::Broke, this, [this](const QString& why) {
        if (!movieUrl_.isEmpty() && lastError_.isEmpty())
            Fail(why);
    });
}

void TShockwaveFlash::ReleaseMovie()
{
    loadTimer_.stop();
    if (!movieUrl_.isEmpty() && FlashRuntime::Existing())
        FlashRuntime::Existing()->RemoveMovie(movieUrl_);
    movieUrl_.clear();
    ++gen_;
    loaded_ = issued_ = false;
    SetDrawn(false);
    playing_ = false;
    currentFrame_ = totalFrames_ = 0;
    movieSize_ = {};
    lastError_.clear();
}

void TShockwaveFlash::SetMovie(const QString& path)
{
    if (path.isEmpty()) {
        ReleaseMovie();
        movie_.clear();
        swf_ = {};
        if (page_)
            page_->Call(QStringLiteral("unload"));
        return;
    }
    platform::SwfMovie swf;
    try {
        swf = platform::ReadPlayableSwfMovie(path);
    } catch (const KvError& e) {
        ReleaseMovie();
        movie_ = path;
        swf_ = {};
        if (page_)
            page_->Call(QStringLiteral("unload"));
        lastError_ = e.message();
        throw;
    }
    SetMovieRead(path, std::move(swf));
}

void TShockwaveFlash::SetMovieRead(const QString& path, platform::SwfMovie movie)
{
    ReleaseMovie();
    movie_ = path;
    swf_ = std::move(movie);
    totalFrames_ = swf_.frameCount;
    movieSize_ = QSize(swf_.widthTwips / 20, swf_.heightTwips / 20);
    wantPlay_ = true;
    playing_ = true;
    Reload();
}

void TShockwaveFlash::Reload()
{
    if (!page_ || page_->IsBroken())
        Attach();  // a fresh page
    if (!movieUrl_.isEmpty())
        FlashRuntime::Instance().RemoveMovie(movieUrl_);
    const QFileInfo file(movie_);
    stopInjected_ = !loop_ && !swf_.actionScript3;
    // Stopped before it plays, the movie stops itself once its first frame is built: stopped from
    // outside, a busy player may have run on a few frames by then.
    holdInjected_ = !wantPlay_ && !swf_.actionScript3;
    movieUrl_ = FlashRuntime::Instance().AddMovie(
        {platform::SwfForPlayer(swf_, stopInjected_, holdInjected_), file.fileName(), file.absolutePath()});
    ++gen_;
    loaded_ = issued_ = false;
    SetDrawn(false);
    currentFrame_ = 0;
    lastError_.clear();
    loadTimer_.stop();  // runs from when the player has the movie: its own start is bounded apart
    if (page_ && page_->IsReady())
        IssueLoad();
}

void TShockwaveFlash::IssueLoad()
{
    issued_ = true;
    loadTimer_.start(loadTimeout_);
    QJsonObject o;
    o["gen"] = gen_;
    o["cmd"] = cmd_;
    o["url"] = movieUrl_.toString(QUrl::FullyEncoded);
    o["base"] = movieUrl_.adjusted(QUrl::RemoveFilename).toString(QUrl::FullyEncoded);  // its folder
    o["scale"] = ScaleName(scaleMode_);
    o["background"] = background_.isValid() ? background_.name() : QString();
    o["play"] = wantPlay_;
    o["loopOff"] = !loop_;
    o["stopInjected"] = stopInjected_;
    o["holdInjected"] = holdInjected_;
    o["markers"] = !swf_.actionScript3;
    o["frames"] = swf_.frameCount;
    o["rate"] = swf_.frameRate;
    page_->Call(QStringLiteral("load"), o);
}

void TShockwaveFlash::OnReport(const QJsonObject& report)
{
    if (report.value("gen").toInt() != gen_)
        return;
    const QString ev = report.value("ev").toString();
    if (ev == "failed") {
        Fail(report.value("message").toString());
    } else if (ev == "loaded") {
        loadTimer_.stop();
        loaded_ = true;
        emit Loaded();
    } else if (ev == "drawn") {
        SetDrawn(true);
    } else if (ev == "state" && report.value("cmd").toInt() >= cmd_) {
        currentFrame_ = report.value("frame").toInt();
        playing_ = report.value("playing").toBool();
        emit StateChanged();
    }
}

void TShockwaveFlash::Fail(const QString& reason)
{
    loadTimer_.stop();
    ++gen_;  // later reports of this load are stale
    loaded_ = false;
    SetDrawn(false);
    playing_ = false;
    lastError_ = QStringLiteral("Cannot play the Flash movie \"%1\": %2.").arg(movie_, reason);
    if (page_)
        page_->Call(QStringLiteral("unload"));
    // A listener may end the control.
    const QString message = lastError_;
    const auto onFailed = OnFailed;
    emit Failed(message);
    if (onFailed)
        onFailed(message);
}

bool TShockwaveFlash::Playing() const
{
    if (movieUrl_.isEmpty() || !lastError_.isEmpty())
        return false;
    return loaded_ ? playing_ : wantPlay_;
}

void TShockwaveFlash::SetPlaying(bool play)
{
    const bool changed = play != wantPlay_;
    wantPlay_ = play;
    playing_ = play && !movieUrl_.isEmpty();
    if (loaded_ && page_) {
        ++cmd_;
        page_->Call(play ? QStringLiteral("play") : QStringLiteral("stop"), QJsonObject{{"cmd", cmd_}});
    } else if (changed && !movieUrl_.isEmpty() && lastError_.isEmpty()) {
        // The player may not have started the load yet, and would then take the wish given with
        // it over a command: load again with the new one (the movie has barely started, if at all).
        Reload();
    }
}

void TShockwaveFlash::Play()
{
    SetPlaying(true);
}

void TShockwaveFlash::Stop()
{
    SetPlaying(false);
}

void TShockwaveFlash::TStopPlay(const QString& target)
{
    if (target == "/" || target == "_root" || target == "_level0")
        Stop();
}

void TShockwaveFlash::SetLoop(bool loop)
{
    if (loop == loop_)
        return;
    loop_ = loop;
    if (loaded_ && page_)
        page_->Call(QStringLiteral("setLoop"), QJsonObject{{"loop", loop_}});
    else if (!movieUrl_.isEmpty())
        Reload();  // not playing yet: give the player the copy made for this setting
}

void TShockwaveFlash::SetScaleMode(int mode)
{
    if (mode == scaleMode_)
        return;
    scaleMode_ = mode;
    if (issued_)
        Reload();  // the player takes the scale when it loads a movie
}

void TShockwaveFlash::SetBackgroundColor(const QColor& colour)
{
    if (colour == background_)
        return;
    background_ = colour;
    if (issued_)
        Reload();
}
