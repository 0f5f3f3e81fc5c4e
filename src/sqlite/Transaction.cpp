/*
 * Ties a SQLite transaction to a scope: the constructor begins it, and the destructor rolls it
 * back unless Commit or Rollback has completed it. A null m_connection marks completion, and the
 * connection must stay in place until then.
 */
#include "Norv/Sqlite/Transaction.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/Connection.h"

namespace Norv::Sqlite {

namespace {
const char* BeginText(TransactionMode mode) {
    switch (mode) {
    case TransactionMode::Immediate: return "BEGIN IMMEDIATE;";
    case TransactionMode::Exclusive: return "BEGIN EXCLUSIVE;";
    case TransactionMode::Deferred: break;
    }
    return "BEGIN;";
}
} // namespace

Transaction::Transaction(Connection& connection, TransactionMode mode) : m_connection(&connection) {
    connection.Execute(BeginText(mode));
}

Transaction::~Transaction() {
    if (!m_connection) return;
    try {
        Rollback();
    } catch (...) {
        // Closing the connection abandons the transaction, which rolls it back as well.
    }
}

Transaction::Transaction(Transaction&& other) noexcept : m_connection(other.m_connection) {
    other.m_connection = nullptr;
}

void Transaction::Commit() {
    if (!m_connection) throw Norv::Base::InvalidOperationException("The transaction has already completed.");
    m_connection->Execute("COMMIT;");
    // Cleared only after success, so a failed commit can be retried or is rolled back by the
    // destructor.
    m_connection = nullptr;
}

void Transaction::Rollback() {
    if (!m_connection) throw Norv::Base::InvalidOperationException("The transaction has already completed.");
    Connection* connection = m_connection;
    m_connection = nullptr;
    // SQLite ends the transaction itself on some errors, and ROLLBACK would then fail.
    if (connection->IsAutocommit()) return;
    connection->Execute("ROLLBACK;");
}

} // namespace Norv::Sqlite
