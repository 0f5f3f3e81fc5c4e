#pragma once

namespace Norv::Sqlite {

class Connection;

enum class TransactionMode { Deferred, Immediate, Exclusive };

// An explicit transaction; rolled back on destruction unless committed or rolled back before.
class Transaction {
public:
    explicit Transaction(Connection& connection, TransactionMode mode = TransactionMode::Deferred);
    ~Transaction();

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool IsActive() const noexcept { return m_connection != nullptr; }
    void Commit();
    // Rolls back; a transaction that SQLite already ended on its own (after a full disk, say)
    // only counts as finished.
    void Rollback();

private:
    Connection* m_connection;
};

} // namespace Norv::Sqlite
