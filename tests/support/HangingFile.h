#pragma once
// A file whose read hangs, for the shows that must not wait for one.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kvtest {

// A named pipe in the place of a file (a picture, a movie) that cannot be read now (a share that went away): its
// reader waits until the pipe is released, which comes by itself after a while, so that a show
// that waits for the read still ends; released, the reader finds no data.
class HangingFile {
public:
    explicit HangingFile(QString path) : path_(std::move(path))
    {
        made_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
        releaser_ = std::thread([this] { Run(); });
    }
    ~HangingFile()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            release_ = ending_ = true;
        }
        changed_.notify_all();
        releaser_.join();
    }
    HangingFile(const HangingFile&) = delete;
    HangingFile& operator=(const HangingFile&) = delete;

    const QString& Path() const { return path_; }
    bool Made() const { return made_; }
    bool Released() const { return released_; }
    void Release()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return release_; });
        released_ = true;
        // Every open that waits for a writer is let through (opening to write without waiting
        // succeeds only while a reader is there); once the pipe is to go, until no reader has
        // come for a while.
        for (int idle = 0; !ending_ || idle < 10;) {
            lock.unlock();
            const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            idle = fd >= 0 ? 0 : idle + 1;
            lock.lock();
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    QString path_;
    bool made_ = false;
    std::atomic<bool> released_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool release_ = false;
    bool ending_ = false;
    std::thread releaser_;
};

}  // namespace kvtest
