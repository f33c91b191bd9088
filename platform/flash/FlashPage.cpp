/*
 * Implements the web side of the Flash control. It has three parts: a custom URL scheme served
 * from memory and disk; FlashPage, which runs the player script and turns its marked console
 * messages into signals; and the FlashRuntime singleton, which owns the profile, the scheme
 * handler, the movies being served and one idle page. PrepareFlashRuntime must run before the
 * profile is made, so the constructor calls it too, and its static flag makes repeat calls do
 * nothing. Pages are lent out by TakePage and handed back with ReturnPage, which keeps at most one
 * warm page. AddMovie returns a URL holding an id, which Serve looks up.
 */
#include "platform/flash/FlashPage.h"

#include "buildconfig.h"
#include "platform/flash/FlashPageScript.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/system/InstallLayout.h"

#include <unistd.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace platform {
namespace {

// Every URL the runtime hands out uses this host, and Serve denies any other.
const QString Host = QStringLiteral("player");
// The page script prefixes its reports with this; console messages without it are only logged.
const QString Marker = QStringLiteral("\u0001kv");

// An empty movie of one frame, 1 x 1 pixel: loaded to warm the player up and to unload a movie.
const QByteArray BlankMovie("FWS\x0a\x14\x00\x00\x00\x30\x0a\x00\xa0\x00\x0c\x01\x00\x40\x00\x00\x00", 20);

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit SchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}
    // Every request on the scheme goes to the runtime singleton, which holds the movie table.
    void requestStarted(QWebEngineUrlRequestJob* job) override { FlashRuntime::Instance().Serve(job); }
};

// The type is chosen by extension alone; anything else, including a name without an extension, is
// sent as octet-stream.
QByteArray MimeOf(const QString& name)
{
    if (name.endsWith(".js"))
        return "text/javascript";
    if (name.endsWith(".wasm"))
        return "application/wasm";
    if (name.endsWith(".html"))
        return "text/html";
    if (name.endsWith(".swf"))
        return "application/x-shockwave-flash";
    return "application/octet-stream";
}

void ReplyData(QWebEngineUrlRequestJob* job, const QByteArray& mime, const QByteArray& data)
{
    // The job is the buffer's parent, so the buffer lives as long as the reply that reads it.
    auto* buffer = new QBuffer(job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
}

void ReplyFile(QWebEngineUrlRequestJob* job, const QString& path)
{
    // Like the buffer, the file is parented to the job, so it is also freed on the failure path
    // below.
    auto* file = new QFile(path, job);
    // A folder or a missing path fails as not found instead of being opened.
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(MimeOf(path), file);
}

// `relative` inside `folder`, or empty when it would leave it.
QString Inside(const QString& folder, const QString& relative)
{
    // Both paths are cleaned, so ".." segments are resolved before the prefix test. For example,
    // folder "/m" with relative "../etc/x" cleans to "/etc/x", which does not start with "/m/", so
    // the result is empty. With relative "" the path cleans to "/m", which also fails the test.
    const QString root = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(root + "/" + relative);
    return path.startsWith(root + "/") ? path : QString();
}

// A folder counts only when ruffle.js is a regular file inside it.
bool RuffleIn(const QString& dir)
{
    return !dir.isEmpty() && QFileInfo(dir + "/ruffle.js").isFile();
}

}  // namespace

void PrepareFlashRuntime()
{
    // The module entry and the runtime constructor both call this; only the first call does
    // anything.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Chromium refuses to start its sandbox as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWebEngineUrlScheme scheme(FlashScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// ---------------------------------------------------------------------------------------------

FlashPage::FlashPage(QWebEngineProfile* profile, int startTimeout, QObject* parent) : QWebEnginePage(profile, parent)
{
    // The page itself is transparent; the script keeps its stage hidden until a movie's first
    // frame has been drawn.
    setBackgroundColor(Qt::transparent);
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int) {
        // A renderer that ends abnormally breaks the page; a normal termination does not.
        if (status != NormalTerminationStatus)
            SetBroken(QStringLiteral("the player process ended"));
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok)
            SetBroken(QStringLiteral("the player page could not be loaded"));
    });
    // This fires once; a page that reported ready by then is left alone, so only a slow start
    // breaks it.
    QTimer::singleShot(startTimeout, this, [this] {
        if (!ready_)
            SetBroken(QStringLiteral("the player did not start in time"));
    });
    // Loading starts at once; Serve answers page.html from memory.
    load(QUrl(QStringLiteral("%1://%2/page.html").arg(FlashScheme, Host)));
}

void FlashPage::Call(const QString& function, const QJsonObject& args)
{
    // Calls to a broken page are dropped without notice.
    if (IsBroken())
        return;
    // The arguments become one compact JSON object. For example, Call("play", {cmd: 3}) runs
    // "window.kv && window.kv.play({"cmd":3});". The kv guard makes a call that arrives before the
    // script has set kv do nothing.
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    runJavaScript(QStringLiteral("window.kv && window.kv.%1(%2);").arg(function, json));
}

void FlashPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                         const QString& source)
{
    // The environment is read once per process.
    static const bool debug = qEnvironmentVariableIsSet("KV_FLASH_DEBUG");
    if (debug)
        qInfo("flash page: %s (%s:%d)", qPrintable(message), qPrintable(source), line);
    if (!message.startsWith(Marker))
        return;
    // The marker is cut off and the rest is parsed as JSON. Text that does not parse gives an
    // empty object, whose missing ev matches no case, so the message is ignored.
    const QJsonObject report = QJsonDocument::fromJson(message.mid(Marker.size()).toUtf8()).object();
    const QString ev = report.value("ev").toString();
    if (ev == "ready") {
        ready_ = true;
        emit Ready();
    } else if (ev == "broken") {
        SetBroken(report.value("message").toString());
    } else if (ev == "loaded" || ev == "drawn" || ev == "state" || ev == "failed") {
        emit Report(report);
        if (report.value("panic").toBool())
            SetBroken(report.value("message").toString());
    }
}

void FlashPage::SetBroken(const QString& why)
{
    // The first reason wins and later ones are ignored, so Broke is emitted at most once per page.
    if (IsBroken())
        return;
    // An empty reason is replaced, because IsBroken tests for a non-empty string and an empty one
    // would leave the page looking healthy.
    broken_ = why.isEmpty() ? QStringLiteral("the player failed") : why;
    emit Broke(broken_);
}

// ---------------------------------------------------------------------------------------------

FlashRuntime* g_runtime = nullptr;
// Set once the post routine has run, so that a later Instance call stops the process instead of
// building a runtime after the application ended.
bool g_runtimeEnded = false;

FlashRuntime* FlashRuntime::Existing()
{
    return g_runtime;
}

FlashRuntime& FlashRuntime::Instance()
{
    // The runtime is made on first use and has no parent; it lives until Shutdown.
    if (!g_runtime) {
        if (g_runtimeEnded)
            qFatal("the Flash control was used after the application ended");
        g_runtime = new FlashRuntime;
    }
    return *g_runtime;
}

FlashRuntime::FlashRuntime()
{
    PrepareFlashRuntime();
    profile_ = new QWebEngineProfile(this);  // off the record: nothing is written to disk
    handler_ = new SchemeHandler(this);
    profile_->installUrlSchemeHandler(FlashScheme, static_cast<QWebEngineUrlSchemeHandler*>(handler_));
    QWebEngineSettings* settings = profile_->settings();
    // Movies may start sound without a click. Pages show no scroll bars, error pages or new
    // windows, local content cannot reach remote URLs, and navigating does not take focus.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // Pages and the profile must go before the web engine itself, which ends in a post routine
    // added when it started; routines run newest first.
    qAddPostRoutine(&FlashRuntime::Shutdown);
}

FlashRuntime::~FlashRuntime()
{
    // Pages before their profile.
    qDeleteAll(findChildren<FlashPage*>(Qt::FindDirectChildrenOnly));
    // The profile is also a child, and children would be deleted in creation order (profile
    // first); deleting it explicitly here keeps it alive until the pages are gone.
    delete profile_;
}

void FlashRuntime::Shutdown()
{
    // The flag is set before the delete, so a call to Instance during teardown fails loudly
    // instead of making a new runtime.
    g_runtimeEnded = true;
    delete g_runtime;
    g_runtime = nullptr;
}

FlashPage* FlashRuntime::NewPage()
{
    return new FlashPage(profile_, startTimeout_, this);
}

FlashPage* FlashRuntime::TakePage()
{
    // The idle slot is emptied either way: a page handed out belongs to the caller until
    // ReturnPage.
    FlashPage* page = idle_;
    idle_ = nullptr;
    // idle_ is a QPointer, so a page deleted in the meantime reads as null here and is replaced by
    // a new one.
    if (!page || page->IsBroken()) {
        if (page)
            page->deleteLater();
        page = NewPage();
    }
    return page;
}

void FlashRuntime::ReturnPage(FlashPage* page)
{
    if (!page)
        return;
    // Only one idle page is kept: a broken page, or any page returned while another is already
    // waiting, is deleted later.
    if (page->IsBroken() || idle_) {
        page->deleteLater();
        return;
    }
    // The movie is unloaded and the page reparented to the runtime, so it outlives the control
    // that held it.
    page->Call(QStringLiteral("unload"));
    page->setParent(this);
    idle_ = page;
}

void FlashRuntime::Prewarm()
{
    // Nothing happens while a healthy idle page exists, whether or not it has finished starting.
    if (!idle_ || idle_->IsBroken())
        idle_ = NewPage();
}

void FlashRuntime::DropIdlePages()
{
    if (idle_)
        idle_->deleteLater();
    idle_ = nullptr;
}

QUrl FlashRuntime::AddMovie(FlashMovieEntry entry)
{
    // Ids start at 1 and grow by one for each movie, so a removed movie's URL does not name a
    // later one.
    const int id = nextMovie_++;
    const QString name = entry.name;
    movies_.insert(id, std::move(entry));
    QUrl url;
    url.setScheme(FlashScheme);
    url.setHost(Host);
    // Decoded mode keeps the file name as written; for example, id 4 and "a b.swf" give the path
    // "/movie/4/a b.swf".
    url.setPath(QStringLiteral("/movie/%1/").arg(id) + name, QUrl::DecodedMode);
    return url;
}

void FlashRuntime::RemoveMovie(const QUrl& url)
{
    const QStringList parts = url.path().split('/');
    // The path splits into "", "movie", id, name..., so parts[2] is the id; text that is not a
    // number gives 0, which no movie has.
    if (parts.size() > 2 && parts[1] == "movie")
        movies_.remove(parts[2].toInt());
}

QString FlashRuntime::RuffleDir()
{
    // When KV_RUFFLE_DIR is set it is used alone: without ruffle.js in it the result is empty,
    // with no fallback to the folders below.
    const QString overridden = qEnvironmentVariable("KV_RUFFLE_DIR");
    if (!overridden.isEmpty())
        return RuffleIn(overridden) ? overridden : QString();
    // Installed with the programs; in a checkout, where npm put it.
    for (const QString& dir :
         {SharedFilesFolder() + "/ruffle", QStringLiteral(KV_SOURCE_DIR "/node_modules/@ruffle-rs/ruffle")}) {
        if (RuffleIn(dir))
            return dir;
    }
    return {};
}

void FlashRuntime::Serve(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const QString path = url.path();
    // Only GET requests to the player host are served; anything else is denied.
    if (url.host() != Host || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (path == "/page.html")
        return ReplyData(job, "text/html", FlashPageHtml());
    if (path == "/blank.swf")
        return ReplyData(job, MimeOf(path), BlankMovie);
    if (path.startsWith("/ruffle/")) {
        // mid(8) drops the eight characters of "/ruffle/"; the rest must stay inside the Ruffle
        // folder.
        const QString file = Inside(RuffleDir(), path.mid(8));
        return file.isEmpty() ? job->fail(QWebEngineUrlRequestJob::UrlNotFound) : ReplyFile(job, file);
    }
    const QStringList parts = path.split('/');  // "", "movie", id, name...
    // A path with fewer than four parts (no name after the id), or with an unknown id, is not
    // found.
    const auto movie = parts.size() > 3 && parts[1] == "movie" ? movies_.constFind(parts[2].toInt()) : movies_.cend();
    if (movie == movies_.cend()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The remaining parts are joined again, so names in subfolders keep their slashes.
    const QString relative = parts.mid(3).join('/');
    // The movie itself is served from the stored copy, not read from disk again.
    if (relative == movie->name)
        return ReplyData(job, MimeOf(relative), movie->data);
    // Files the movie loads itself, from its own folder.
    const QString file = Inside(movie->folder, relative);
    // A relative path that would leave the movie's folder is denied rather than reported as not
    // found.
    file.isEmpty() ? job->fail(QWebEngineUrlRequestJob::RequestDenied) : ReplyFile(job, file);
}

}  // namespace platform
