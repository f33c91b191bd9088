#pragma once
// The web side of the Flash control: one web page running the Ruffle player, the URL scheme that
// serves it, and the process-wide runtime that keeps a warmed-up page for the next control.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace platform {

// A page hosting one Ruffle player. It starts by loading Ruffle and a blank movie (so that the
// player's WebAssembly is compiled) and then reports Ready; a page not ready within `startTimeout`
// ms breaks. The page script reports through console messages; each report of a movie carries the
// number of the load it belongs to.
class FlashPage : public QWebEnginePage {
    Q_OBJECT
public:
    FlashPage(QWebEngineProfile* profile, int startTimeout, QObject* parent);

    bool IsReady() const { return ready_; }
    // Broken pages (Ruffle missing, the player panicked, the renderer ended) are not used again.
    bool IsBroken() const { return !broken_.isEmpty(); }
    QString BrokenReason() const { return broken_; }

    // Calls one function of the page script (`kv.name(args...)`); the arguments go as JSON.
    void Call(const QString& function, const QJsonObject& args = {});

signals:
    void Ready();
    // A report of a movie: {"ev": "loaded" | "drawn" | "state" | "failed", "gen": load number, ...}.
    void Report(const QJsonObject& report);
    void Broke(const QString& why);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    void SetBroken(const QString& why);

    bool ready_ = false;
    QString broken_;
};

// What the scheme handler serves for one loaded movie.
struct FlashMovieEntry {
    QByteArray data;  // the player's copy of the movie
    QString name;     // its file name
    QString folder;   // the folder of the movie file: relative requests are served from there
};

// The process-wide part: the web profile, the scheme handler, the movies being served and the
// warmed-up page kept for the next control.
class FlashRuntime : public QObject {
    Q_OBJECT
public:
    static FlashRuntime& Instance();
    // The runtime if it runs (it ends with the application), else null.
    static FlashRuntime* Existing();

    // A ready (or starting) page for a new control; the caller hands it back with ReturnPage.
    FlashPage* TakePage();
    // Unloads the page's movie and keeps it warm for the next control (or drops it).
    void ReturnPage(FlashPage* page);
    // Starts a page ahead of time, so that the first movie loads fast.
    void Prewarm();
    // Drops the idle pages (the next control starts a fresh one).
    void DropIdlePages();
    // How long a new page may take to start its player (ms) before it counts as broken. Generous:
    // the first page starts the web engine's processes, on a machine that may be busy.
    int StartTimeout() const { return startTimeout_; }
    void SetStartTimeout(int ms) { startTimeout_ = ms; }

    // Serves a movie; the URL is valid until RemoveMovie.
    QUrl AddMovie(FlashMovieEntry entry);
    void RemoveMovie(const QUrl& url);

    // The folder holding Ruffle's files (ruffle.js and its WebAssembly), or empty when missing.
    static QString RuffleDir();

    void Serve(QWebEngineUrlRequestJob* job);

private:
    FlashRuntime();
    ~FlashRuntime() override;
    static void Shutdown();
    FlashPage* NewPage();

    QWebEngineProfile* profile_ = nullptr;
    QObject* handler_ = nullptr;
    QPointer<FlashPage> idle_;
    QHash<int, FlashMovieEntry> movies_;
    int nextMovie_ = 1;
    int startTimeout_ = 60000;
};

// The page's URLs.
inline constexpr char FlashScheme[] = "kvflash";

}  // namespace platform
