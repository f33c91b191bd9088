// Mounts a FUSE file system in a temporary folder and serves in-memory files whose reads stall
// past a set offset. The three file-system calls reach this object through the FUSE context's
// private data and go through Find and Read. Those share the mutex, the files map and the release
// state with the test's thread. A read at or past a file's answered offset counts itself in
// waiting_, marks waited_ and wakes WaitForStuckRead, then sleeps until Release or until a minute
// passes. The destructor releases before unmounting so that the loop thread can be joined.
#define FUSE_USE_VERSION 31
#include "support/StuckFileSystem.h"

#include <QFile>

#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kvtest {
namespace {

// Bounds a stalled read, so that a program blocked on it still finishes when the test never
// releases.
constexpr auto kLongestWait = std::chrono::seconds(60);

StuckFileSystem& Self()
{
    return *static_cast<StuckFileSystem*>(fuse_get_context()->private_data);
}

int FsGetAttr(const char* path, struct stat* st, struct fuse_file_info*)
{
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    const StuckFileSystem::File* file = Self().Find(path);
    if (!file)
        return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = file->contents.size();
    return 0;
}

int FsOpen(const char* path, struct fuse_file_info* fi)
{
    if (!Self().Find(path))
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    // Every read of the program comes here as it was asked, past the kernel's cache.
    fi->direct_io = 1;
    return 0;
}

int FsRead(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info*)
{
    return Self().Read(path, buf, size, offset);
}

}  // namespace

StuckFileSystem::StuckFileSystem()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        unavailable_ = QStringLiteral("no /dev/fuse");
        return;
    }
    static const fuse_operations ops = [] {
        fuse_operations o{};
        o.getattr = FsGetAttr;
        o.open = FsOpen;
        o.read = FsRead;
        return o;
    }();
    char name[] = "kvstuckfs";
    char* argv[] = {name, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    // Passing this makes it the private data that Self() returns inside each call.
    fuse_ = fuse_new(&args, &ops, sizeof ops, this);
    fuse_opt_free_args(&args);
    if (!fuse_ || fuse_mount(fuse_, QFile::encodeName(dir_.path()).constData()) != 0) {
        unavailable_ = QStringLiteral("a FUSE file system cannot be mounted");
        if (fuse_)
            fuse_destroy(fuse_);
        fuse_ = nullptr;
        return;
    }
    // The multithreaded loop keeps one stalled read from holding up getattr, opens and other
    // reads.
    loop_ = std::thread([this] { fuse_loop_mt(fuse_, 0); });
}

StuckFileSystem::~StuckFileSystem()
{
    if (!fuse_)
        return;
    // Waking stalled reads first lets the loop answer them, so the join below can return.
    Release();
    fuse_exit(fuse_);
    fuse_unmount(fuse_);
    loop_.join();
    fuse_destroy(fuse_);
}

QString StuckFileSystem::Add(const QString& name, const QByteArray& contents, qint64 answered)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    files_["/" + name.toStdString()] = File{contents, answered};
    return dir_.filePath(name);
}

const StuckFileSystem::File* StuckFileSystem::Find(const char* path)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;  // files are not removed
}

int StuckFileSystem::Read(const char* path, char* buf, size_t size, off_t offset)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto it = files_.find(path);
    if (it == files_.end())
        return -ENOENT;
    const File& file = it->second;
    qint64 end = file.contents.size();
    // Example: 100 bytes with answered 40. A read at offset 0 for 64 bytes gets 40 bytes, and the
    // next read, at 40, waits. Once released, the read at 40 gets the remaining 60.
    if (file.answered >= 0 && !released_) {
        if (offset >= file.answered) {
            ++waiting_;
            waited_ = true;
            changed_.notify_all();
            // After a wake or after the timeout, end is still the whole size, so the read is
            // served to the file's end either way.
            changed_.wait_for(lock, kLongestWait, [this] { return released_; });
            --waiting_;
        } else {
            end = std::min<qint64>(end, file.answered);  // a short read: the next one waits
        }
    }
    if (offset >= end)
        return 0;
    const size_t n = size_t(std::min<qint64>(qint64(size), end - offset));
    std::memcpy(buf, file.contents.constData() + offset, n);
    return int(n);
}

bool StuckFileSystem::WaitForStuckRead(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // waited_ is never cleared, so after any read has stalled this returns true at once.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return waited_; });
}

int StuckFileSystem::ReadsWaiting()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

void StuckFileSystem::Release()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

}  // namespace kvtest
