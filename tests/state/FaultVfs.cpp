/*
 * Puts a SQLite VFS in front of the platform's default one so that tests can make disk writes fail
 * with a chosen result code. The constructor registers the wrapper as the default, and connections
 * opened after that without naming a VFS go through Open, which pairs each handle with a real one
 * that does the work. The fault code, the counter and the root pointer are shared by the whole
 * process, so only one FaultVfs may be alive at a time.
 */
#include "StateTestSupport.h"

#include <sqlite3.h>

#include <stdexcept>

namespace Norv::Vorerev::State::Testing {

// Zero means writes pass through; another value is the SQLite code they fail with.
std::atomic<int> FaultVfs::s_writeFault{0};
std::atomic<int> FaultVfs::s_failedWrites{0};

namespace {

// Base must stay the first member: SQLite knows just a sqlite3_file pointer, and RealOf casts it
// back to this type.
struct FaultFile {
    sqlite3_file Base;
    sqlite3_file* Real;
};

sqlite3_vfs* g_root = nullptr;
sqlite3_vfs g_vfs{};

sqlite3_file* RealOf(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->Real; }

int Close(sqlite3_file* f) {
    sqlite3_file* real = RealOf(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return RealOf(f)->pMethods->xRead(RealOf(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    // The code is loaded once, so the value tested is the value returned even if another thread
    // changes it in between.
    if (int code = FaultVfs::s_writeFault.load()) {
        FaultVfs::s_failedWrites.fetch_add(1);
        return code;
    }
    return RealOf(f)->pMethods->xWrite(RealOf(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    // Fails with the same code as a write but is not added to the failed write count.
    if (int code = FaultVfs::s_writeFault.load()) return code;
    return RealOf(f)->pMethods->xTruncate(RealOf(f), size);
}
int Sync(sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return RealOf(f)->pMethods->xFileSize(RealOf(f), size); }
int Lock(sqlite3_file* f, int level) { return RealOf(f)->pMethods->xLock(RealOf(f), level); }
int Unlock(sqlite3_file* f, int level) { return RealOf(f)->pMethods->xUnlock(RealOf(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg); }
int SectorSize(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return RealOf(f)->pMethods->xShmMap(RealOf(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return RealOf(f)->pMethods->xShmUnmap(RealOf(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return RealOf(f)->pMethods->xFetch(RealOf(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) { return RealOf(f)->pMethods->xUnfetch(RealOf(f), offset, page); }

// Version 2 methods only: memory-mapped I/O stays off, so every page goes through Read/Write.
const sqlite3_io_methods g_methods = {
    2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
    DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<FaultFile*>(file);
    // The real handle lives directly behind the wrapper, in the memory that the enlarged szOsFile
    // makes SQLite allocate.
    wrapper->Real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    int rc = g_root->xOpen(g_root, name, wrapper->Real, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open. Copying the real
    // handle's state means it is closed exactly when it needs to be.
    wrapper->Base.pMethods = wrapper->Real->pMethods ? &g_methods : nullptr;
    return rc;
}

} // namespace

FaultVfs::FaultVfs() {
    s_writeFault.store(0);
    s_failedWrites.store(0);
    g_root = sqlite3_vfs_find(nullptr);
    if (!g_root) throw std::runtime_error("no default VFS");
    // Starting from a copy keeps the platform's own delete, access and path functions; just the
    // opening of files is replaced.
    g_vfs = *g_root;
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_root->szOsFile;
    g_vfs.zName = "norv-fault";
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = Open;
    sqlite3_vfs_register(&g_vfs, 1);
}

FaultVfs::~FaultVfs() {
    s_writeFault.store(0);
    // The root becomes the default again before the wrapper leaves, so SQLite does not pick some
    // other registered VFS.
    sqlite3_vfs_register(g_root, 1);
    sqlite3_vfs_unregister(&g_vfs);
}

} // namespace Norv::Vorerev::State::Testing
