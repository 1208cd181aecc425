/*
 * Puts a layer over SQLite's default VFS that lets files open, read, lock and sync as usual but
 * fails each write and each mapping of shared memory. While a SqliteDiskFault lives, the layer is
 * the default for new connections. The kind of fault is one value for the whole process, so a
 * later object also changes it for connections still open through the layer.
 */
#include "SqliteDiskFault.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace okvtest {

namespace {

// Connections opened through the layer keep pointing at it after it is
// taken away, so it lives as long as the process.
sqlite3_vfs faultVfs;
sqlite3_vfs *realVfs = nullptr;
int faultErrno = ENOSPC;

// Our file: the engine's own file follows it in the same allocation.
struct FaultFile {
    sqlite3_file base;
    // Relies on szOsFile, set in the constructor, asking the engine for room for both structures.
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

FaultFile *fault(sqlite3_file *f)
{
    return reinterpret_cast<FaultFile *>(f);
}

int faultClose(sqlite3_file *f) { return fault(f)->real()->pMethods->xClose(fault(f)->real()); }
int faultRead(sqlite3_file *f, void *b, int n, sqlite3_int64 at)
{
    return fault(f)->real()->pMethods->xRead(fault(f)->real(), b, n, at);
}
// Nothing reaches the real file. A full disk has its own result code; the other fault is reported
// as a failed write.
int faultWrite(sqlite3_file *, const void *, int, sqlite3_int64)
{
    errno = faultErrno;
    return faultErrno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}
int faultTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return fault(f)->real()->pMethods->xTruncate(fault(f)->real(), size);
}
int faultSync(sqlite3_file *f, int flags) { return fault(f)->real()->pMethods->xSync(fault(f)->real(), flags); }
int faultFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return fault(f)->real()->pMethods->xFileSize(fault(f)->real(), size);
}
int faultLock(sqlite3_file *f, int l) { return fault(f)->real()->pMethods->xLock(fault(f)->real(), l); }
int faultUnlock(sqlite3_file *f, int l) { return fault(f)->real()->pMethods->xUnlock(fault(f)->real(), l); }
int faultCheckReserved(sqlite3_file *f, int *out)
{
    return fault(f)->real()->pMethods->xCheckReservedLock(fault(f)->real(), out);
}
int faultFileControl(sqlite3_file *f, int op, void *arg)
{
    return fault(f)->real()->pMethods->xFileControl(fault(f)->real(), op, arg);
}
int faultSectorSize(sqlite3_file *f) { return fault(f)->real()->pMethods->xSectorSize(fault(f)->real()); }
int faultDevice(sqlite3_file *f) { return fault(f)->real()->pMethods->xDeviceCharacteristics(fault(f)->real()); }
// The shared memory of a write-ahead log is a file beside the database that
// must be given room first.
int faultShmMap(sqlite3_file *, int, int, int, void volatile **out)
{
    *out = nullptr;
    errno = faultErrno;
    return SQLITE_IOERR_SHMSIZE;
}
int faultShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return fault(f)->real()->pMethods->xShmLock(fault(f)->real(), offset, n, flags);
}
void faultShmBarrier(sqlite3_file *f) { fault(f)->real()->pMethods->xShmBarrier(fault(f)->real()); }
int faultShmUnmap(sqlite3_file *f, int drop) { return fault(f)->real()->pMethods->xShmUnmap(fault(f)->real(), drop); }

// Version 2 covers the shared memory calls a write-ahead log needs but not memory-mapped reading,
// so the last two stay null.
const sqlite3_io_methods faultMethods = {
    2, faultClose, faultRead, faultWrite, faultTruncate, faultSync, faultFileSize, faultLock, faultUnlock,
    faultCheckReserved, faultFileControl, faultSectorSize, faultDevice, faultShmMap, faultShmLock, faultShmBarrier,
    faultShmUnmap, nullptr, nullptr,
};

int faultOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    FaultFile *file = fault(f);
    // SQLite calls xClose on a file whose pMethods is set, even after a failed open, so it stays
    // null until the real file is open.
    file->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, file->real(), flags, outFlags);
    if (rc == SQLITE_OK && file->real()->pMethods)
        file->base.pMethods = &faultMethods;
    return rc;
}

// The engine asks why the last call failed.
int faultLastError(sqlite3_vfs *, int, char *)
{
    return faultErrno;
}

} // namespace

SqliteDiskFault::SqliteDiskFault(Fault f)
{
    faultErrno = f == Full ? ENOSPC : EIO;
    // Done for the first object only: a lookup while the layer is the default would find the layer
    // itself, and its calls would then lead back to it.
    if (!realVfs) {
        realVfs = sqlite3_vfs_find(nullptr);
        std::memcpy(&faultVfs, realVfs, sizeof faultVfs);
        faultVfs.iVersion = 1; // the calls of later versions pass by it
        faultVfs.zName = "okvtest-disk-fault";
        faultVfs.szOsFile = int(sizeof(FaultFile)) + realVfs->szOsFile;
        faultVfs.pNext = nullptr;
        faultVfs.pAppData = nullptr;
        faultVfs.xOpen = faultOpen;
        faultVfs.xGetLastError = faultLastError;
    }
    sqlite3_vfs_register(&faultVfs, 1);
}

SqliteDiskFault::~SqliteDiskFault()
{
    // Unregistering the default leaves SQLite to choose another, so the real one is named the
    // default again.
    sqlite3_vfs_unregister(&faultVfs);
    sqlite3_vfs_register(realVfs, 1);
}

} // namespace okvtest
