#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Sqlite/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

struct sqlite3_stmt;

namespace Norv::Sqlite {

class Connection;
class StatementCache;

enum class ColumnType { Integer = 1, Real = 2, Text = 3, Binary = 4, Null = 5 };

// One prepared statement. Move-only; the destructor finalises it, or hands it back to its
// connection's cache when it came from there.
// Parameters are bound by name ("$x", ":x", "@x"); a name the statement does not contain is
// skipped, so one record binder can serve statements that use only some of its columns.
class Statement {
public:
    Statement() noexcept = default;
    // Prepares the first statement of sql; the rest of the text is in Tail().
    Statement(Connection& connection, std::string_view sql);
    ~Statement();

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsPrepared() const noexcept { return m_stmt != nullptr; }
    sqlite3_stmt* Handle() const noexcept { return m_stmt; }
    std::string_view Tail() const noexcept { return m_tail; }
    std::string Sql() const;

    // --- parameters
    int ParameterCount() const noexcept;
    // 1-based index of the parameter; a name without prefix matches "$name", ":name" or "@name".
    // 0 when the statement has no such parameter.
    int ParameterIndex(std::string_view name) const;

    // Each Bind returns false (and binds nothing) when the statement lacks the parameter.
    bool Bind(std::string_view name, const Value& value);
    bool Bind(std::string_view name, std::nullptr_t);
    bool Bind(std::string_view name, std::int64_t value);
    bool Bind(std::string_view name, int value);
    bool Bind(std::string_view name, bool value);   // 0 or 1
    bool Bind(std::string_view name, double value);
    bool Bind(std::string_view name, std::string_view value);
    bool Bind(std::string_view name, const char* value);
    bool Bind(std::string_view name, const std::string& value);
    bool Bind(std::string_view name, const Norv::Base::Decimal& value);   // TEXT, invariant, scale kept
    template<class T>
    bool Bind(std::string_view name, const std::optional<T>& value) {
        return value ? Bind(name, *value) : Bind(name, nullptr);
    }

    void BindAt(int index, const Value& value);
    void ClearBindings();

    // --- execution
    // Advances to the next row: true when a row is available, false when the statement is done.
    bool Step();
    // Steps to the end and returns the number of rows changed; then resets the statement.
    std::int64_t ExecuteNonQuery();
    void Reset();

    // --- columns of the current row
    int ColumnCount() const noexcept;
    std::string ColumnName(int index) const;
    // Index of the named column (exact match first, then ASCII case-insensitive);
    // throws ArgumentOutOfRangeException when the row has no such column.
    int ColumnIndex(std::string_view name) const;
    std::optional<int> TryColumnIndex(std::string_view name) const noexcept;
    ColumnType TypeAt(int index) const;

    bool IsNull(int index) const;
    bool IsNull(std::string_view name) const { return IsNull(ColumnIndex(name)); }

    // Readers throw InvalidOperationException on a NULL value.
    std::int64_t GetInt64(int index) const;
    int GetInt32(int index) const;   // OverflowException outside the 32-bit range
    bool GetBoolean(int index) const;
    double GetDouble(int index) const;
    std::string GetString(int index) const;
    Blob GetBlob(int index) const;
    Value GetValue(int index) const;

    std::int64_t GetInt64(std::string_view name) const { return GetInt64(ColumnIndex(name)); }
    int GetInt32(std::string_view name) const { return GetInt32(ColumnIndex(name)); }
    bool GetBoolean(std::string_view name) const { return GetBoolean(ColumnIndex(name)); }
    double GetDouble(std::string_view name) const { return GetDouble(ColumnIndex(name)); }
    std::string GetString(std::string_view name) const { return GetString(ColumnIndex(name)); }
    Blob GetBlob(std::string_view name) const { return GetBlob(ColumnIndex(name)); }

    std::optional<std::int64_t> GetNullableInt64(int index) const;
    std::optional<int> GetNullableInt32(int index) const;
    std::optional<double> GetNullableDouble(int index) const;
    std::optional<std::string> GetNullableString(int index) const;
    std::optional<std::int64_t> GetNullableInt64(std::string_view name) const { return GetNullableInt64(ColumnIndex(name)); }
    std::optional<int> GetNullableInt32(std::string_view name) const { return GetNullableInt32(ColumnIndex(name)); }
    std::optional<double> GetNullableDouble(std::string_view name) const { return GetNullableDouble(ColumnIndex(name)); }
    std::optional<std::string> GetNullableString(std::string_view name) const { return GetNullableString(ColumnIndex(name)); }

private:
    void EnsurePrepared() const;
    void CheckColumn(int index) const;
    void ThrowIfNull(int index) const;
    [[noreturn]] void ThrowError(int rc) const;

    void CacheColumnNames() const;
    void Release() noexcept;

    sqlite3_stmt* m_stmt = nullptr;
    // Set when the statement goes back to the connection's cache; m_cacheKey is its text.
    std::shared_ptr<StatementCache> m_cache;
    std::string m_cacheKey;
    std::string m_tail;
    // Rows are read by column name, column after column: the names are fetched once and the
    // column after the last one found is tried first.
    mutable std::vector<std::string> m_columnNames;
    mutable std::vector<bool> m_firstOfName;  // no earlier column has this exact name
    mutable bool m_columnNamesCached = false;
    mutable int m_nextColumn = 0;
};

} // namespace Norv::Sqlite
