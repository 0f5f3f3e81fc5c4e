/*
 * Builds the error for a failed SQLite call.
 */
#include "Norv/Sqlite/SqliteException.h"

#include <string>

namespace Norv::Sqlite {

// The text shows only the primary code, the low byte: 2067 reads 19.
SqliteException::SqliteException(int extendedResultCode, std::string sqliteMessage)
    : Norv::Base::Exception("SQLite Error " + std::to_string(extendedResultCode & 0xFF) + ": '" +
                            sqliteMessage + "'."),
      m_extendedResultCode(extendedResultCode), m_sqliteMessage(std::move(sqliteMessage)) {}

} // namespace Norv::Sqlite
