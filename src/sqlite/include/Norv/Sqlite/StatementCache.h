#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3_stmt;

namespace Norv::Sqlite {

// The idle prepared statements of one connection, by their SQL text. The ledger runs the same
// few statements for every write, and preparing one costs as much as running it. A statement
// comes back reset and with its parameters cleared, so it runs as a freshly prepared one would.
// Not safe for concurrent use, like its connection.
class StatementCache {
public:
    static constexpr std::size_t Capacity = 128;

    StatementCache() = default;
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The idle statement for sql, or nullptr; the caller owns what it gets.
    sqlite3_stmt* Take(std::string_view sql) noexcept;
    // Takes stmt back, reset; finalises it when the cache is closed or already holds one for sql.
    // A full cache finalises another idle statement to make room.
    void Give(std::string sql, sqlite3_stmt* stmt) noexcept;
    // Finalises every idle statement; later ones are finalised as they come back.
    void Close() noexcept;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> m_idle;
    bool m_closed = false;
};

} // namespace Norv::Sqlite
