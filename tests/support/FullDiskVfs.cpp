/*
 * Registers an SQLite VFS as the default, which hands calls to the VFS that was default before it.
 * Writes that grow a file, and WAL-index maps that extend shared memory, draw on a budget of free
 * bytes. A request beyond the budget fails, a write with SQLITE_FULL and a map with
 * SQLITE_IOERR_SHMSIZE, and each refusal is counted. Each open file is the wrapper followed by the
 * real VFS's file in one block, hence szOsFile adds both sizes. Budget, count and the real VFS are
 * globals.
 */
#include "support/FullDiskVfs.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include <sqlite3.h>

namespace kvtest {
namespace {

std::mutex gMutex;
int64_t gFree = 0;  // negative: unlimited
std::atomic<int> gRefusals{0};
sqlite3_vfs* gReal = nullptr;

// Takes bytes from the space left; false when there are not enough.
bool Take(int64_t bytes)
{
    // A write that does not grow the file costs nothing. Nothing gives space back: truncating or
    // deleting a file leaves gFree as it is.
    if (bytes <= 0)
        return true;
    const std::lock_guard<std::mutex> lock(gMutex);
    // With 100 bytes left, a 150-byte growth is refused, counted and takes nothing; a 60-byte
    // growth leaves 40.
    if (gFree >= 0 && bytes > gFree) {
        ++gRefusals;
        return false;
    }
    if (gFree >= 0)
        gFree -= bytes;
    return true;
}

struct File {
    sqlite3_file base;
    sqlite3_file* real;
    int64_t shmBytes;  // how much of the WAL index is allocated
};

sqlite3_file* Real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

// A method of the file that only hands the call to the real file's.
template <auto Method, class... A>
auto ToRealFile(sqlite3_file* f, A... a)
{
    return (Real(f)->pMethods->*Method)(Real(f), a...);
}

// A method of the file system that only hands the call to the real one's.
template <auto Method, class... A>
auto ToRealVfs(sqlite3_vfs*, A... a)
{
    return (gReal->*Method)(gReal, a...);
}

int Write(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off)
{
    sqlite3_int64 size = 0;
    if (Real(f)->pMethods->xFileSize(Real(f), &size) != SQLITE_OK)
        return SQLITE_IOERR_WRITE;
    // Only growth past the current end is charged: a 4096-byte file written with 1024 bytes at
    // offset 3584 costs 512.
    if (!Take(off + amt - size))
        return SQLITE_FULL;
    return Real(f)->pMethods->xWrite(Real(f), buf, amt, off);
}

int ShmMap(sqlite3_file* f, int region, int regionBytes, int extend, void volatile** out)
{
    File* file = reinterpret_cast<File*>(f);
    // Region 2 of 32768-byte regions ends at 98304. Only the part past what this file already took
    // is charged, and only when extend is set.
    const int64_t end = int64_t(region + 1) * regionBytes;
    if (extend && end > file->shmBytes) {
        if (!Take(end - file->shmBytes))
            return SQLITE_IOERR_SHMSIZE;
        file->shmBytes = end;
    }
    return Real(f)->pMethods->xShmMap(Real(f), region, regionBytes, extend, out);
}

const sqlite3_io_methods kMethods = {
    3,
    ToRealFile<&sqlite3_io_methods::xClose>,
    ToRealFile<&sqlite3_io_methods::xRead>,
    Write,
    ToRealFile<&sqlite3_io_methods::xTruncate>,
    ToRealFile<&sqlite3_io_methods::xSync>,
    ToRealFile<&sqlite3_io_methods::xFileSize>,
    ToRealFile<&sqlite3_io_methods::xLock>,
    ToRealFile<&sqlite3_io_methods::xUnlock>,
    ToRealFile<&sqlite3_io_methods::xCheckReservedLock>,
    ToRealFile<&sqlite3_io_methods::xFileControl>,
    ToRealFile<&sqlite3_io_methods::xSectorSize>,
    ToRealFile<&sqlite3_io_methods::xDeviceCharacteristics>,
    ShmMap,
    ToRealFile<&sqlite3_io_methods::xShmLock>,
    ToRealFile<&sqlite3_io_methods::xShmBarrier>,
    ToRealFile<&sqlite3_io_methods::xShmUnmap>,
    ToRealFile<&sqlite3_io_methods::xFetch>,
    ToRealFile<&sqlite3_io_methods::xUnfetch>,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    // The real file sits right after the wrapper, in the szOsFile bytes SQLite allocated for both.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->shmBytes = 0;
    const int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    if (file->real->pMethods)
        file->base.pMethods = &kMethods;
    return rc;
}

}  // namespace

FullDiskVfs::FullDiskVfs(int64_t freeBytes) : vfs_(new sqlite3_vfs{})
{
    sqlite3_initialize();
    gReal = sqlite3_vfs_find(nullptr);
    SetFreeBytes(freeBytes);
    gRefusals = 0;
    vfs_->iVersion = 2;
    vfs_->szOsFile = int(sizeof(File)) + gReal->szOsFile;
    vfs_->mxPathname = gReal->mxPathname;
    vfs_->zName = "kv-full-disk";
    vfs_->xOpen = Open;
    vfs_->xDelete = ToRealVfs<&sqlite3_vfs::xDelete>;
    vfs_->xAccess = ToRealVfs<&sqlite3_vfs::xAccess>;
    vfs_->xFullPathname = ToRealVfs<&sqlite3_vfs::xFullPathname>;
    vfs_->xDlOpen = ToRealVfs<&sqlite3_vfs::xDlOpen>;
    vfs_->xDlError = ToRealVfs<&sqlite3_vfs::xDlError>;
    vfs_->xDlSym = ToRealVfs<&sqlite3_vfs::xDlSym>;
    vfs_->xDlClose = ToRealVfs<&sqlite3_vfs::xDlClose>;
    vfs_->xRandomness = ToRealVfs<&sqlite3_vfs::xRandomness>;
    vfs_->xSleep = ToRealVfs<&sqlite3_vfs::xSleep>;
    vfs_->xCurrentTime = ToRealVfs<&sqlite3_vfs::xCurrentTime>;
    vfs_->xGetLastError = ToRealVfs<&sqlite3_vfs::xGetLastError>;
    vfs_->xCurrentTimeInt64 = ToRealVfs<&sqlite3_vfs::xCurrentTimeInt64>;
    // Registered as the default, so connections opened without naming a VFS go through it.
    sqlite3_vfs_register(vfs_, 1);
}

FullDiskVfs::~FullDiskVfs()
{
    sqlite3_vfs_unregister(vfs_);
    delete vfs_;
}

void FullDiskVfs::SetFreeBytes(int64_t freeBytes)
{
    const std::lock_guard<std::mutex> lock(gMutex);
    gFree = freeBytes;
}

int FullDiskVfs::Refusals() const
{
    return gRefusals;
}

}  // namespace kvtest
