#pragma once
// Recursive search of a folder for files whose names match one of a set of masks.
//
// Masks are separated by ";" and use the wildcards "*" (any run of characters) and "?" (one
// character); "*.*" and "*" match every name. Names are matched without regard to letter case,
// so "*.jpg" finds "X.JPG". An empty mask text matches nothing.
//
// The search reports the matching regular files (and symbolic links to them) of a folder in name
// order, then walks its sub-folders in name order, each the same way: a folder's matches always
// come before those of its sub-folders, and the order is the same from run to run. A folder that
// is reached again (through a symbolic link or a bind mount) is searched only once, so a link
// loop ends; a sub-folder that cannot be opened is passed over, and so are the files of a folder
// that may be read but not searched or whose path is longer than the system takes (no path
// reaches them). A missing or unreadable location
// gives no matches.
//
// Each match carries the folder in which the file lies, ending in "/", and the file's name. The
// folder starts with the location as it was given (without trailing "/"), followed by the names
// of the sub-folders walked, symbolic links included as they stand.
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace platform {

// True when a file name read from a folder decodes to a text that encodes back to the same bytes
// (Linux allows any bytes in a name; a text made from other bytes names a file that does not
// exist).
bool FileNameRoundTrips(const char* name, size_t n);

class FindFile {
public:
    using SearchBeginEvent = std::function<void()>;
    using FileMatchEvent = std::function<void(const QString& folder, const QString& fileName)>;
    using SearchFinishEvent = std::function<void()>;

    FindFile() = default;
    ~FindFile();
    FindFile(const FindFile&) = delete;
    FindFile& operator=(const FindFile&) = delete;

    // The file-name criterion: masks separated by ";".
    void SetFileName(const QString& masks) { fileName_ = masks; }
    const QString& FileName() const { return fileName_; }
    // The folder to search.
    void SetLocation(const QString& folder) { location_ = folder; }
    const QString& Location() const { return location_; }
    // Whether sub-folders are searched too (on by default).
    void SetSubfolders(bool on) { subfolders_ = on; }
    bool Subfolders() const { return subfolders_; }
    // Off: Execute returns after the whole search, the events fire on the calling thread.
    // On: Execute starts the search on a thread of its own and returns at once; the events fire
    // on that thread; Wait blocks until it has ended.
    void SetThreaded(bool on) { threaded_ = on; }
    bool Threaded() const { return threaded_; }

    // Fires once when a search starts, before the first match.
    void SetOnSearchBegin(SearchBeginEvent e) { onBegin_ = std::move(e); }
    // Fires once per matching file.
    void SetOnFileMatch(FileMatchEvent e) { onMatch_ = std::move(e); }
    // Fires once when a search has ended (also after Abort).
    void SetOnSearchFinish(SearchFinishEvent e) { onFinish_ = std::move(e); }

    // Starts a search with the current settings; a threaded search still running is waited for
    // first.
    void Execute();
    // Asks a running search to stop soon; no more matches are reported after it has stopped.
    void Abort() { abort_ = true; }
    // Waits for the end of a threaded search (returns at once when none runs) and raises what an
    // event handler raised on the search thread.
    void Wait();

private:
    void Run();

    QString fileName_;
    QString location_;
    bool subfolders_ = true;
    bool threaded_ = false;
    SearchBeginEvent onBegin_;
    FileMatchEvent onMatch_;
    SearchFinishEvent onFinish_;
    std::atomic<bool> abort_{false};
    std::thread worker_;
    std::exception_ptr error_;
};

}  // namespace platform
