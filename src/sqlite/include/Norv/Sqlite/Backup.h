#pragma once

#include <stop_token>
#include <string>

struct sqlite3_backup;

namespace Norv::Sqlite {

class Connection;

// Online copy of one database of a connection into another (sqlite3_backup_*).
class Backup {
public:
    Backup(Connection& destination, Connection& source, const std::string& destinationName = "main",
           const std::string& sourceName = "main");
    ~Backup();
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // Copies up to pages pages (negative: all that remain). True when the copy is complete.
    // Throws SqliteException on failure, busy and locked included.
    bool Step(int pages = -1);
    int Remaining() const noexcept;
    int PageCount() const noexcept;
    // Releases the backup object; idempotent.
    void Finish() noexcept;

    // Copies the whole main database of source into destination in steps of pagesPerStep,
    // checking the token between steps.
    static void Run(Connection& destination, Connection& source, std::stop_token token = {},
                    int pagesPerStep = 256);

private:
    sqlite3_backup* m_backup;
    Connection* m_destination;
};

} // namespace Norv::Sqlite
