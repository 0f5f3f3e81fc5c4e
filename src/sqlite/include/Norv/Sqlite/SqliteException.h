#pragma once

#include "Norv/Base/Exceptions.h"

#include <string>

namespace Norv::Sqlite {

// A failure reported by the SQLite library. ResultCode() is the primary code
// (SQLITE_BUSY = 5, SQLITE_CORRUPT = 11, SQLITE_NOTADB = 26, ...), ExtendedResultCode()
// the extended one (SQLITE_IOERR_WRITE, SQLITE_CONSTRAINT_UNIQUE, ...).
class SqliteException : public Norv::Base::Exception {
public:
    SqliteException(int extendedResultCode, std::string sqliteMessage);

    int ResultCode() const noexcept { return m_extendedResultCode & 0xFF; }
    int ExtendedResultCode() const noexcept { return m_extendedResultCode; }
    // The library's own text, without the code prefix of Message().
    const std::string& SqliteMessage() const noexcept { return m_sqliteMessage; }

private:
    int m_extendedResultCode;
    std::string m_sqliteMessage;
};

} // namespace Norv::Sqlite
