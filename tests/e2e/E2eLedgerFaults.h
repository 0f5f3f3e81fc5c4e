#pragma once

// Two ways the program's ledger refuses writes for a while, without special rights: another
// connection to the ledger file that holds its write lock, and a data folder that is full.

#include "Norv/Testing/FullDiskVfs.h"
#include "Norv/Testing/LedgerWriteLock.h"

namespace Norv::E2eTesting {

using Testing::LedgerWriteLock;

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
