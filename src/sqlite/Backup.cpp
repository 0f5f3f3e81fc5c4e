/*
 * Drives SQLite's online backup as an object: the constructor starts it, Step copies pages until
 * it returns true, and Finish or the destructor ends it. Run does all of this in one call.
 */
#include "Norv/Sqlite/Backup.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"

#include <sqlite3.h>

namespace Norv::Sqlite {

Backup::Backup(Connection& destination, Connection& source, const std::string& destinationName,
               const std::string& sourceName)
    : m_backup(nullptr), m_destination(&destination) {
    if (!destination.IsOpen() || !source.IsOpen())
        throw Norv::Base::InvalidOperationException("The SQLite connection is not open.");
    m_backup = sqlite3_backup_init(destination.Handle(), destinationName.c_str(), source.Handle(), sourceName.c_str());
    // SQLite leaves an init error in the destination connection, so the message is taken from
    // there.
    if (!m_backup) destination.ThrowLastError();
}

Backup::~Backup() { Finish(); }

bool Backup::Step(int pages) {
    if (!m_backup) throw Norv::Base::InvalidOperationException("The backup has finished.");
    int rc = sqlite3_backup_step(m_backup, pages);
    if (rc == SQLITE_DONE) return true;
    if (rc == SQLITE_OK) return false;
    throw SqliteException(rc, sqlite3_errstr(rc));
}

// Both counters hold the state of the last Step and are 0 before the first one.
int Backup::Remaining() const noexcept { return m_backup ? sqlite3_backup_remaining(m_backup) : 0; }

int Backup::PageCount() const noexcept { return m_backup ? sqlite3_backup_pagecount(m_backup) : 0; }

void Backup::Finish() noexcept {
    if (m_backup) {
        sqlite3_backup_finish(m_backup);
        m_backup = nullptr;
    }
}

// With 600 pages and 256 per step, the steps copy 256, 256 and 88.
void Backup::Run(Connection& destination, Connection& source, std::stop_token token, int pagesPerStep) {
    Backup backup(destination, source);
    while (true) {
        if (token.stop_requested()) throw Norv::Base::OperationCanceledException();
        if (backup.Step(pagesPerStep)) break;
    }
    backup.Finish();
}

} // namespace Norv::Sqlite
