#pragma once

#include "Norv/Sqlite/Connection.h"

#include <chrono>
#include <string>

namespace Norv::Testing {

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

} // namespace Norv::Testing
