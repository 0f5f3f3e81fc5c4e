#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace Norv::Testing {

// A file system that fills up on demand: while Full() is set, every write SQLite makes through it
// fails with SQLITE_FULL, the code SQLite's own unix layer gives when the disk refuses a write
// for lack of space (ENOSPC). Reads, syncs and locks go through untouched, as on a full disk.
// Installed as the default file system for its lifetime, so every connection opened meanwhile
// (the store's included) goes through it; connections opened before keep the file system they had.
class FullDiskVfs {
public:
    FullDiskVfs() {
        m_real = sqlite3_vfs_find(nullptr);
        if (m_real == nullptr) throw std::runtime_error("no default SQLite file system");
        m_vfs = *m_real;
        m_vfs.zName = "norv-full-disk";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        m_vfs.pAppData = this;
        m_vfs.xOpen = &Open;
        m_vfs.pNext = nullptr;
        if (sqlite3_vfs_register(&m_vfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register the file system");
    }
    ~FullDiskVfs() {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
    }
    FullDiskVfs(const FullDiskVfs&) = delete;
    FullDiskVfs& operator=(const FullDiskVfs&) = delete;

    void SetFull(bool full) noexcept { m_full.store(full); }
    // While set, the disk is full as a real one is: a write that would make a file longer, or a
    // request to grow it (a truncate up, a size hint such as the log's reservation), fails with
    // SQLITE_FULL; a write over bytes the file already has goes through.
    void SetFullForGrowth(bool full) noexcept { m_growthFull.store(full); }
    // While set, every write fails with SQLITE_CORRUPT, as the store reports a file it finds
    // damaged under it.
    void SetDamaged(bool damaged) noexcept { m_damaged.store(damaged); }
    bool Full() const noexcept { return m_full.load(); }
    // Writes refused since the start.
    int Refused() const noexcept { return m_refused.load(); }

private:
    struct File {
        sqlite3_file Base;
        FullDiskVfs* Owner;
        sqlite3_file* Real;  // right after this record, in the space SQLite gave
    };

    static sqlite3_file* RealOf(sqlite3_file* file) { return reinterpret_cast<File*>(file)->Real; }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* owner = static_cast<FullDiskVfs*>(vfs->pAppData);
        auto* shim = reinterpret_cast<File*>(file);
        std::memset(shim, 0, sizeof(File));
        shim->Owner = owner;
        shim->Real = reinterpret_cast<sqlite3_file*>(shim + 1);
        const int result = owner->m_real->xOpen(owner->m_real, name, shim->Real, flags, outFlags);
        // SQLite calls xClose only when pMethods is set, so a failed open leaves it empty.
        shim->Base.pMethods = shim->Real->pMethods != nullptr ? &Methods : nullptr;
        return result;
    }

    static int Close(sqlite3_file* f) { return RealOf(f)->pMethods->xClose(RealOf(f)); }
    static int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
        return RealOf(f)->pMethods->xRead(RealOf(f), buffer, amount, offset);
    }
    // Whether the file may grow to `size` bytes; counts a refusal.
    static bool MayGrowTo(sqlite3_file* f, sqlite3_int64 size) {
        auto* owner = reinterpret_cast<File*>(f)->Owner;
        if (!owner->m_growthFull.load()) return true;
        sqlite3_int64 now = 0;
        if (RealOf(f)->pMethods->xFileSize(RealOf(f), &now) != SQLITE_OK || size > now) {
            owner->m_refused.fetch_add(1);
            return false;
        }
        return true;
    }

    static int WriteTo(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
        if (!MayGrowTo(f, offset + amount)) return SQLITE_FULL;
        auto* owner = reinterpret_cast<File*>(f)->Owner;
        if (owner->m_damaged.load()) {
            owner->m_refused.fetch_add(1);
            return SQLITE_CORRUPT;
        }
        if (owner->m_full.load()) {
            owner->m_refused.fetch_add(1);
            return SQLITE_FULL;
        }
        return RealOf(f)->pMethods->xWrite(RealOf(f), buffer, amount, offset);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
        if (!MayGrowTo(f, size)) return SQLITE_FULL;
        return RealOf(f)->pMethods->xTruncate(RealOf(f), size);
    }
    static int Sync(sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return RealOf(f)->pMethods->xFileSize(RealOf(f), size); }
    static int Lock(sqlite3_file* f, int level) { return RealOf(f)->pMethods->xLock(RealOf(f), level); }
    static int Unlock(sqlite3_file* f, int level) { return RealOf(f)->pMethods->xUnlock(RealOf(f), level); }
    static int CheckReservedLock(sqlite3_file* f, int* out) {
        return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out);
    }
    static int FileControl(sqlite3_file* f, int op, void* arg) {
        // A size hint is how SQLite grows a file ahead of its writes (the log's reservation among them).
        if (op == SQLITE_FCNTL_SIZE_HINT && !MayGrowTo(f, *static_cast<sqlite3_int64*>(arg))) return SQLITE_FULL;
        return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
    }
    static int SectorSize(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
    static int DeviceCharacteristics(sqlite3_file* f) {
        return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f));
    }
    static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return RealOf(f)->pMethods->xShmMap(RealOf(f), region, size, extend, out);
    }
    static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
        return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags);
    }
    static void ShmBarrier(sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
    static int ShmUnmap(sqlite3_file* f, int deleteFlag) { return RealOf(f)->pMethods->xShmUnmap(RealOf(f), deleteFlag); }
    static int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return RealOf(f)->pMethods->xFetch(RealOf(f), offset, amount, out);
    }
    static int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* pointer) {
        return RealOf(f)->pMethods->xUnfetch(RealOf(f), offset, pointer);
    }

    static inline const sqlite3_io_methods Methods{
        3,        &Close,     &Read,      &WriteTo, &Truncate, &Sync,      &FileSize, &Lock,
        &Unlock,  &CheckReservedLock, &FileControl, &SectorSize, &DeviceCharacteristics, &ShmMap,
        &ShmLock, &ShmBarrier, &ShmUnmap, &Fetch,   &Unfetch,
    };

    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    std::atomic<bool> m_full{false};
    std::atomic<bool> m_growthFull{false};
    std::atomic<bool> m_damaged{false};
    std::atomic<int> m_refused{0};
};

} // namespace Norv::Testing
