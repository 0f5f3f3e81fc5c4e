#pragma once

// Two ways the program's ledger refuses writes for a while, without special rights: another
// connection to the ledger file that holds its write lock, and a data folder that is full.

#include "Norv/Sqlite/Connection.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace Norv::E2eTesting {

// Another process's connection to the ledger file inside a write transaction (BEGIN IMMEDIATE,
// which in WAL mode is also what EXCLUSIVE takes): readers go on, every writer of the program
// waits out its busy time-out and is then refused with SQLITE_BUSY, until the lock is let go.
class LedgerWriteLock {
public:
    explicit LedgerWriteLock(const std::string& ledgerPath) : m_connection(ledgerPath) {
        // The program may be inside a write of its own; the lock is taken once that is done.
        m_connection.SetBusyTimeout(std::chrono::milliseconds(10000));
        m_connection.Execute("BEGIN IMMEDIATE;");
    }
    ~LedgerWriteLock() {
        try {
            m_connection.Execute("ROLLBACK;");
        } catch (...) {
            // closing the connection lets the lock go all the same
        }
    }
    LedgerWriteLock(const LedgerWriteLock&) = delete;
    LedgerWriteLock& operator=(const LedgerWriteLock&) = delete;

private:
    Sqlite::Connection m_connection;
};

// A data folder whose disk is full, as SQLite's file layer meets it: while full, a write that would
// make a file longer, or a request to grow it, fails with SQLITE_FULL (ENOSPC); a write over
// bytes the file already has goes through, as on a real disk, and so do reads, syncs and locks.
// Installed as the default SQLite file system for its lifetime, so every connection opened
// meanwhile goes through it; the program's connections must be opened after it.
class FullDataFolder {
public:
    FullDataFolder() {
        m_real = sqlite3_vfs_find(nullptr);
        if (m_real == nullptr) throw std::runtime_error("no default SQLite file system");
        m_vfs = *m_real;
        m_vfs.zName = "norv-e2e-full-folder";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        m_vfs.pAppData = this;
        m_vfs.xOpen = &Open;
        m_vfs.pNext = nullptr;
        if (sqlite3_vfs_register(&m_vfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register the file system");
    }
    ~FullDataFolder() {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
    }
    FullDataFolder(const FullDataFolder&) = delete;
    FullDataFolder& operator=(const FullDataFolder&) = delete;

    void SetFull(bool full) noexcept { m_full.store(full); }
    // Writes refused so far.
    int Refused() const noexcept { return m_refused.load(); }

private:
    struct File {
        sqlite3_file Base;
        FullDataFolder* Owner;
        sqlite3_file* Real;  // right after this record, in the space SQLite gave
    };
    static sqlite3_file* RealOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->Real; }
    static FullDataFolder& OwnerOf(sqlite3_file* f) { return *reinterpret_cast<File*>(f)->Owner; }

    // Whether the file may grow to `size` bytes; counts a refusal.
    static bool MayGrowTo(sqlite3_file* f, sqlite3_int64 size) {
        auto& owner = OwnerOf(f);
        if (!owner.m_full.load()) return true;
        sqlite3_int64 now = 0;
        if (RealOf(f)->pMethods->xFileSize(RealOf(f), &now) != SQLITE_OK || size > now) {
            owner.m_refused.fetch_add(1);
            return false;
        }
        return true;
    }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* owner = static_cast<FullDataFolder*>(vfs->pAppData);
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
    static int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
        if (!MayGrowTo(f, offset + amount)) return SQLITE_FULL;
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
    static int CheckReservedLock(sqlite3_file* f, int* out) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out); }
    static int FileControl(sqlite3_file* f, int op, void* arg) {
        // A size hint is how SQLite grows a file ahead of its writes (the log's reservation among them).
        if (op == SQLITE_FCNTL_SIZE_HINT && !MayGrowTo(f, *static_cast<sqlite3_int64*>(arg))) return SQLITE_FULL;
        return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
    }
    static int SectorSize(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
    static int DeviceCharacteristics(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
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
        3, &Close, &Read, &Write, &Truncate, &Sync, &FileSize, &Lock, &Unlock, &CheckReservedLock, &FileControl,
        &SectorSize, &DeviceCharacteristics, &ShmMap, &ShmLock, &ShmBarrier, &ShmUnmap, &Fetch, &Unfetch,
    };

    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    std::atomic<bool> m_full{false};
    std::atomic<int> m_refused{0};
};

} // namespace Norv::E2eTesting
