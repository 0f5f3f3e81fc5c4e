/*
 * Gives the credentials tests simple protectors, a guard for environment variables and direct
 * access to the vault's files. The row helpers open their own SQLite connection to the database,
 * so a test can inspect or replace what the vault stored without going through its decryption. The
 * byte and mode helpers do the same for plain files such as the key file.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Vorerev/Credentials/CryptographicException.h"
#include "Norv/Vorerev/Credentials/IDataProtector.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Credentials::Testing {

// Stores the bytes as they are; only for tests of the vault's own logic.
class PassThroughDataProtector : public IDataProtector {
public:
    std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> plaintext) override {
        ++ProtectCalls;
        return {plaintext.begin(), plaintext.end()};
    }
    std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> protectedData) override {
        ++UnprotectCalls;
        return {protectedData.begin(), protectedData.end()};
    }
    // Atomic, so the counts stay exact when a test calls the protector from several threads.
    std::atomic<int> ProtectCalls{0};
    std::atomic<int> UnprotectCalls{0};
};

// Unprotect fails with the given exception kind.
template<class E>
class FailingUnprotectDataProtector : public PassThroughDataProtector {
public:
    // Protect is inherited, so a value can still be stored and only reading it back fails. This
    // override leaves UnprotectCalls unchanged. E must be constructible from a string literal.
    std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t>) override { throw E("cannot unprotect"); }
};

// Sets an environment variable for a scope and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid after the variable changes.
        if (const char* previous = std::getenv(name)) m_saved = previous;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // An empty m_saved means the variable was not set at all, which differs from set to an
        // empty text, so it is removed again.
        if (m_saved) ::setenv(m_name, m_saved->c_str(), 1);
        else ::unsetenv(m_name);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the scope; a string literal does.
    const char* m_name;
    std::optional<std::string> m_saved;
};

// One row of the secrets table, read past the vault.
struct SecretRow {
    std::vector<std::uint8_t> Cipher;
    std::string CreatedAt;
    std::string UpdatedAt;
};

// Returns nullopt when no row has the key. The column numbers below start at 0 and follow the
// order of the SELECT list.
inline std::optional<SecretRow> ReadRow(const std::filesystem::path& db, const std::string& key) {
    Norv::Sqlite::Connection connection(db.string());
    auto statement = connection.Prepare("SELECT cipher, created_at, updated_at FROM secrets WHERE key = $key;");
    statement.Bind("$key", key);
    if (!statement.Step()) return std::nullopt;
    SecretRow row;
    for (std::byte b : statement.GetBlob(0)) row.Cipher.push_back(static_cast<std::uint8_t>(b));
    row.CreatedAt = statement.GetString(1);
    row.UpdatedAt = statement.GetString(2);
    return row;
}

inline std::int64_t RowCount(const std::filesystem::path& db) {
    Norv::Sqlite::Connection connection(db.string());
    // An empty table gives 0, so -1 can only mean that the query returned no value.
    return connection.ExecuteScalarInt64("SELECT COUNT(*) FROM secrets;").value_or(-1);
}

// Replaces the cipher alone and leaves both timestamps as they were. A key without a row changes
// nothing and raises no error here.
inline void WriteCipher(const std::filesystem::path& db, const std::string& key, const std::vector<std::uint8_t>& cipher) {
    Norv::Sqlite::Connection connection(db.string());
    auto statement = connection.Prepare("UPDATE secrets SET cipher = $cipher WHERE key = $key;");
    Norv::Sqlite::Blob blob;
    for (std::uint8_t b : cipher) blob.push_back(static_cast<std::byte>(b));
    statement.Bind("$cipher", Norv::Sqlite::Value{blob});
    statement.Bind("$key", key);
    statement.ExecuteNonQuery();
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadAllBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The parent folder must exist already, because ofstream does not
// create it.
inline void WriteAllBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline unsigned ModeOf(const std::filesystem::path& path) {
    struct stat info{};
    // No real result can equal this failure value, since the mask below leaves at most 07777. A
    // missing file therefore fails any comparison with an expected mode.
    if (::stat(path.c_str(), &info) != 0) return 0xFFFFFFFFu;
    return info.st_mode & 07777u;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// 2025-01-02T03:04:05.1234567Z
inline Norv::Base::Instant SampleStart() {
    // FromUtc goes down to milliseconds, so the rest is added as ticks of 100 ns: 0.123 s + 4567
    // ticks (0.0004567 s) = 0.1234567 s. All seven decimals are non-zero, which makes lost
    // precision visible.
    return Norv::Base::Instant::FromUtc(2025, 1, 2, 3, 4, 5, 123) + Norv::Base::TimeSpan::FromTicks(4567);
}

} // namespace Norv::Vorerev::Credentials::Testing
