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
    if (bytes <= 0)
        return true;
    const std::lock_guard<std::mutex> lock(gMutex);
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

int Close(sqlite3_file* f)
{
    return Real(f)->pMethods->xClose(Real(f));
}

int Read(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off)
{
    return Real(f)->pMethods->xRead(Real(f), buf, amt, off);
}

int Write(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off)
{
    sqlite3_int64 size = 0;
    if (Real(f)->pMethods->xFileSize(Real(f), &size) != SQLITE_OK)
        return SQLITE_IOERR_WRITE;
    if (!Take(off + amt - size))
        return SQLITE_FULL;
    return Real(f)->pMethods->xWrite(Real(f), buf, amt, off);
}

int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    return Real(f)->pMethods->xTruncate(Real(f), size);
}

int Sync(sqlite3_file* f, int flags)
{
    return Real(f)->pMethods->xSync(Real(f), flags);
}

int FileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return Real(f)->pMethods->xFileSize(Real(f), size);
}

int Lock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xLock(Real(f), level);
}

int Unlock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xUnlock(Real(f), level);
}

int CheckReservedLock(sqlite3_file* f, int* out)
{
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}

int FileControl(sqlite3_file* f, int op, void* arg)
{
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}

int SectorSize(sqlite3_file* f)
{
    return Real(f)->pMethods->xSectorSize(Real(f));
}

int DeviceCharacteristics(sqlite3_file* f)
{
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}

int ShmMap(sqlite3_file* f, int region, int regionBytes, int extend, void volatile** out)
{
    File* file = reinterpret_cast<File*>(f);
    const int64_t end = int64_t(region + 1) * regionBytes;
    if (extend && end > file->shmBytes) {
        if (!Take(end - file->shmBytes))
            return SQLITE_IOERR_SHMSIZE;
        file->shmBytes = end;
    }
    return Real(f)->pMethods->xShmMap(Real(f), region, regionBytes, extend, out);
}

int ShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}

void ShmBarrier(sqlite3_file* f)
{
    Real(f)->pMethods->xShmBarrier(Real(f));
}

int ShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}

int Fetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** out)
{
    return Real(f)->pMethods->xFetch(Real(f), off, amt, out);
}

int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p)
{
    return Real(f)->pMethods->xUnfetch(Real(f), off, p);
}

const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->shmBytes = 0;
    const int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    if (file->real->pMethods)
        file->base.pMethods = &kMethods;
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    return gReal->xDelete(gReal, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return gReal->xAccess(gReal, name, flags, out);
}

int FullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return gReal->xFullPathname(gReal, name, n, out);
}

void* DlOpen(sqlite3_vfs*, const char* name)
{
    return gReal->xDlOpen(gReal, name);
}

void DlError(sqlite3_vfs*, int n, char* out)
{
    gReal->xDlError(gReal, n, out);
}

void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return gReal->xDlSym(gReal, handle, symbol);
}

void DlClose(sqlite3_vfs*, void* handle)
{
    gReal->xDlClose(gReal, handle);
}

int Randomness(sqlite3_vfs*, int n, char* out)
{
    return gReal->xRandomness(gReal, n, out);
}

int Sleep(sqlite3_vfs*, int us)
{
    return gReal->xSleep(gReal, us);
}

int CurrentTime(sqlite3_vfs*, double* out)
{
    return gReal->xCurrentTime(gReal, out);
}

int GetLastError(sqlite3_vfs*, int n, char* out)
{
    return gReal->xGetLastError(gReal, n, out);
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return gReal->xCurrentTimeInt64(gReal, out);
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
    vfs_->xDelete = Delete;
    vfs_->xAccess = Access;
    vfs_->xFullPathname = FullPathname;
    vfs_->xDlOpen = DlOpen;
    vfs_->xDlError = DlError;
    vfs_->xDlSym = DlSym;
    vfs_->xDlClose = DlClose;
    vfs_->xRandomness = Randomness;
    vfs_->xSleep = Sleep;
    vfs_->xCurrentTime = CurrentTime;
    vfs_->xGetLastError = GetLastError;
    vfs_->xCurrentTimeInt64 = CurrentTimeInt64;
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
