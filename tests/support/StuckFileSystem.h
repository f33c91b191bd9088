#pragma once
// A file system of its own (FUSE) whose files answer reads up to a point and then no more, as a
// share that stopped answering or a disk that does not wake up: a read past that point waits
// until the test releases it (or a minute has passed, so that a program that waits for it still
// ends). Files are served whole to reads that come after the release.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct fuse;

namespace kvtest {

class StuckFileSystem {
public:
    StuckFileSystem();
    ~StuckFileSystem();
    StuckFileSystem(const StuckFileSystem&) = delete;
    StuckFileSystem& operator=(const StuckFileSystem&) = delete;

    // Empty when the file system is mounted; otherwise why not (for KV_REQUIRE_SERVICE).
    QString Unavailable() const { return unavailable_; }
    // Serves contents as name; reads of its bytes from answered on wait (-1: none do). Before the
    // first read of the file. Returns the file's path.
    QString Add(const QString& name, const QByteArray& contents, qint64 answered = -1);
    // Whether a read waits (or waited) within timeoutMs.
    bool WaitForStuckRead(int timeoutMs);
    // The reads waiting now.
    int ReadsWaiting();
    // Lets every read through, now and later.
    void Release();

    // The file system's calls (public for its table of calls).
    struct File {
        QByteArray contents;
        qint64 answered = -1;
    };
    const File* Find(const char* path);
    int Read(const char* path, char* buf, size_t size, off_t offset);

private:
    QTemporaryDir dir_;
    QString unavailable_;
    struct fuse* fuse_ = nullptr;
    std::thread loop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, File> files_;
    int waiting_ = 0;
    bool waited_ = false;
    bool released_ = false;
};

}  // namespace kvtest
