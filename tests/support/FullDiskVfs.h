#pragma once
// A file system that runs out of space, for tests: an SQLite VFS over the default one that lets
// the files it opens grow by a set number of bytes in all and then fails as a full disk does
// (writes with SQLITE_FULL, a WAL index that cannot be sized with SQLITE_IOERR_SHMSIZE). It is
// the default VFS while it lives; reads and everything that grows nothing pass through.
#include <cstdint>

struct sqlite3_vfs;

namespace kvtest {

class FullDiskVfs {
public:
    // freeBytes: the space left; a negative value is unlimited.
    explicit FullDiskVfs(int64_t freeBytes = 0);
    ~FullDiskVfs();
    FullDiskVfs(const FullDiskVfs&) = delete;
    FullDiskVfs& operator=(const FullDiskVfs&) = delete;

    void SetFreeBytes(int64_t freeBytes);
    // The number of writes and index maps refused for want of space.
    int Refusals() const;

private:
    sqlite3_vfs* vfs_;
};

}  // namespace kvtest
