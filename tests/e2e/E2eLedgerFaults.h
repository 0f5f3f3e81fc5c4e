#pragma once

// Two ways the program's ledger refuses writes for a while, without special rights: another
// connection to the ledger file that holds its write lock, and a data folder that is full.

#include "Norv/Sqlite/Connection.h"
#include "Norv/Testing/FullDiskVfs.h"

#include <chrono>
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
    void SetFull(bool full) noexcept { m_disk.SetFullForGrowth(full); }
    // Writes refused so far.
    int Refused() const noexcept { return m_disk.Refused(); }

private:
    Testing::FullDiskVfs m_disk;
};

} // namespace Norv::E2eTesting
