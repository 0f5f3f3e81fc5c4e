/*
 * Wraps one prepared SQLite statement from its text to its result rows. The constructor takes an
 * idle handle for the same text from the connection's cache or prepares a new one; values are then
 * bound, Step moves from row to row, and the getters read the current row. Release, reached from
 * the destructor and from move assignment, hands a cacheable handle back and finalises any other.
 * A null m_stmt marks a moved-from object: EnsurePrepared throws for it, while the noexcept
 * queries return 0 or nullopt.
 */
#include "Norv/Sqlite/Statement.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Sqlite/StatementCache.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <utility>

namespace Norv::Sqlite {

namespace {

// SQLite copies text and blobs at bind time, so temporaries are safe to pass.
int BindValue(sqlite3_stmt* stmt, int index, const Value& value) {
    // std::visit picks the overload for the alternative the value holds, so each alternative of
    // Value needs one here.
    struct Binder {
        sqlite3_stmt* stmt;
        int index;
        int operator()(std::monostate) const { return sqlite3_bind_null(stmt, index); }
        int operator()(std::int64_t v) const { return sqlite3_bind_int64(stmt, index, v); }
        int operator()(double v) const { return sqlite3_bind_double(stmt, index, v); }
        int operator()(const std::string& v) const {
            return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        int operator()(const Blob& v) const {
            // An empty vector may give a null data pointer, which SQLite would bind as NULL; a
            // zero-length zeroblob keeps an empty blob distinct from NULL.
            if (v.empty()) return sqlite3_bind_zeroblob(stmt, index, 0);
            return sqlite3_bind_blob64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT);
        }
    };
    return std::visit(Binder{stmt, index}, value);
}

} // namespace

Statement::Statement(Connection& connection, std::string_view sql) {
    sqlite3* db = connection.Handle();
    if (!db) throw Norv::Base::InvalidOperationException("The SQLite connection is not open.");
    const std::shared_ptr<StatementCache>& cache = connection.Statements();
    if (cache) {
        // Take removes the handle from the cache, so two live statements with the same text never
        // share one; the second prepares its own. m_tail stays empty on this path because only
        // whole single-statement texts are stored.
        if (sqlite3_stmt* idle = cache->Take(sql)) {
            m_stmt = idle;
            m_cache = cache;
            m_cacheKey.assign(sql);
            return;
        }
    }
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a zero byte. The persistent flag
    // tells SQLite that the handle will be kept and reused for long.
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                                &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        connection.ThrowLastError();
    }
    // White space or a comment alone prepares without an error but yields no handle.
    if (!m_stmt) throw Norv::Base::ArgumentException("The command text holds no SQL statement.", "sql");
    // For "SELECT 1; SELECT 2" the tail is " SELECT 2". It is kept but not run, and it bars the
    // handle from the cache.
    if (tail) m_tail.assign(tail, sql.data() + sql.size());
    // Only a text that is one whole statement goes back to the cache, under that text.
    if (cache && m_tail.empty()) {
        m_cache = cache;
        m_cacheKey.assign(sql);
    }
}

Statement::~Statement() { Release(); }

// Give resets the handle and clears its bindings before storing it, or finalises it when the cache
// is closed. The shared pointer keeps the cache alive for this even after the connection has gone.
// Clearing m_stmt makes a second call do nothing.
void Statement::Release() noexcept {
    if (!m_stmt) return;
    if (m_cache)
        m_cache->Give(std::move(m_cacheKey), m_stmt);
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_cache.reset();
    m_cacheKey.clear();
}

// The source is left with a null handle, so its destructor releases nothing.
Statement::Statement(Statement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_cache(std::move(other.m_cache)),
      m_cacheKey(std::move(other.m_cacheKey)),
      m_tail(std::move(other.m_tail)),
      m_columnNames(std::move(other.m_columnNames)),
      m_firstOfName(std::move(other.m_firstOfName)),
      m_columnNamesCached(std::exchange(other.m_columnNamesCached, false)),
      m_nextColumn(std::exchange(other.m_nextColumn, 0)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this check, self-assignment would release the very handle it is about to keep.
    if (this != &other) {
        Release();
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_cache = std::move(other.m_cache);
        m_cacheKey = std::move(other.m_cacheKey);
        m_tail = std::move(other.m_tail);
        m_columnNames = std::move(other.m_columnNames);
        m_firstOfName = std::move(other.m_firstOfName);
        m_columnNamesCached = std::exchange(other.m_columnNamesCached, false);
        m_nextColumn = std::exchange(other.m_nextColumn, 0);
    }
    return *this;
}

void Statement::EnsurePrepared() const {
    if (!m_stmt) throw Norv::Base::InvalidOperationException("The statement is not prepared.");
}

// Extended codes carry the primary code in their low byte: 2067 & 0xFF is 19, so 2067 is kept for
// an rc of 19. If the connection reports 0 for an rc of 5, 5 is used.
void Statement::ThrowError(int rc) const {
    sqlite3* db = sqlite3_db_handle(m_stmt);
    int extended = db ? sqlite3_extended_errcode(db) : rc;
    // sqlite3_step returns the error itself; the connection may already hold another code after
    // an automatic reset, so trust rc when they disagree.
    if ((extended & 0xFF) != (rc & 0xFF)) extended = rc;
    throw SqliteException(extended, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

std::string Statement::Sql() const {
    EnsurePrepared();
    const char* text = sqlite3_sql(m_stmt);
    return text ? text : "";
}

// SQLite reports the largest parameter index, so a text whose only parameter is ?5 gives 5.
int Statement::ParameterCount() const noexcept { return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0; }

// SQLite numbers parameters from 1, which leaves 0 to mean that there is no such parameter. The
// name is copied into a string because the C call needs a terminating zero.
int Statement::ParameterIndex(std::string_view name) const {
    EnsurePrepared();
    if (name.empty()) return 0;
    std::string key;
    if (name[0] == '$' || name[0] == ':' || name[0] == '@' || name[0] == '?') {
        key.assign(name);
        return sqlite3_bind_parameter_index(m_stmt, key.c_str());
    }
    // The prefix is part of the name in SQLite, so a bare "id" is tried as "$id", ":id" and "@id",
    // and the first hit wins.
    for (char prefix : {'$', ':', '@'}) {
        key.assign(1, prefix);
        key.append(name);
        if (int index = sqlite3_bind_parameter_index(m_stmt, key.c_str())) return index;
    }
    return 0;
}

// SQLite refuses to bind while a statement is between rows; call Reset before binding new values
// for another run.
void Statement::BindAt(int index, const Value& value) {
    EnsurePrepared();
    int rc = BindValue(m_stmt, index, value);
    if (rc != SQLITE_OK) ThrowError(rc);
}

// An unknown name is reported by false, not by an exception, so a caller that requires the
// parameter must check the result.
bool Statement::Bind(std::string_view name, const Value& value) {
    int index = ParameterIndex(name);
    if (index == 0) return false;
    BindAt(index, value);
    return true;
}

bool Statement::Bind(std::string_view name, std::nullptr_t) { return Bind(name, Value{}); }
bool Statement::Bind(std::string_view name, std::int64_t value) { return Bind(name, Value{value}); }
bool Statement::Bind(std::string_view name, int value) { return Bind(name, Value{std::int64_t{value}}); }
bool Statement::Bind(std::string_view name, bool value) { return Bind(name, Value{std::int64_t{value ? 1 : 0}}); }
bool Statement::Bind(std::string_view name, double value) { return Bind(name, Value{value}); }
bool Statement::Bind(std::string_view name, std::string_view value) { return Bind(name, Value{std::string(value)}); }
bool Statement::Bind(std::string_view name, const char* value) {
    // A null pointer binds NULL; building a std::string from it would be undefined.
    if (!value) return Bind(name, nullptr);
    return Bind(name, Value{std::string(value)});
}
bool Statement::Bind(std::string_view name, const std::string& value) { return Bind(name, Value{value}); }
// SQLite has no decimal type and a double could round the value, so it is bound as text. The
// affinity of the column it is stored in may still convert it.
bool Statement::Bind(std::string_view name, const Norv::Base::Decimal& value) {
    return Bind(name, Value{value.ToString()});
}

// Sets every parameter to NULL, which Reset does not do: bound values survive a reset.
void Statement::ClearBindings() {
    EnsurePrepared();
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::Step() {
    EnsurePrepared();
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    ThrowError(rc);
}

std::int64_t Statement::ExecuteNonQuery() {
    while (Step()) {
    }
    // The count belongs to the connection, so it is read before another statement can replace it.
    // The reset then readies the statement for another run with the same bindings.
    std::int64_t changes = sqlite3_changes64(sqlite3_db_handle(m_stmt));
    sqlite3_reset(m_stmt);
    return changes;
}

void Statement::Reset() {
    EnsurePrepared();
    // The result of reset repeats the last step's error, which the caller has already seen.
    sqlite3_reset(m_stmt);
}

int Statement::ColumnCount() const noexcept { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

// SQLite leaves the result for a column index out of range undefined, so the typed getters reach
// this check before they read.
void Statement::CheckColumn(int index) const {
    EnsurePrepared();
    if (index < 0 || index >= sqlite3_column_count(m_stmt))
        throw Norv::Base::ArgumentOutOfRangeException("index", "Column index " + std::to_string(index) +
                                                                   " is outside the result row.");
}

std::string Statement::ColumnName(int index) const {
    CheckColumn(index);
    const char* name = sqlite3_column_name(m_stmt, index);
    return name ? name : "";
}

void Statement::CacheColumnNames() const {
    const int count = sqlite3_column_count(m_stmt);
    m_columnNames.clear();
    m_columnNames.reserve(static_cast<std::size_t>(count));
    m_firstOfName.assign(static_cast<std::size_t>(count), true);
    for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(m_stmt, i);
        m_columnNames.emplace_back(column ? column : "");
        // Marks repeats: for columns a, b, a the flags become true, true, false.
        for (int j = 0; j < i; ++j) {
            if (m_columnNames[static_cast<std::size_t>(j)] == m_columnNames.back()) {
                m_firstOfName[static_cast<std::size_t>(i)] = false;
                break;
            }
        }
    }
    // Set last, so that a failed allocation above leaves the cache unset and the next lookup
    // rebuilds it.
    m_columnNamesCached = true;
}

// Callers tend to read columns in select order, so the column after the last exact hit is tried
// first. With id, name, price, finding "id" at 0 sets m_nextColumn to 1, and "name" then needs one
// comparison. With a, b, a, asking for "a" after "b" meets the false flag at 2, and the scan
// returns 0.
std::optional<int> Statement::TryColumnIndex(std::string_view name) const noexcept {
    if (!m_stmt) return std::nullopt;
    try {
        if (!m_columnNamesCached) CacheColumnNames();
    } catch (...) {
        return std::nullopt;  // out of memory
    }
    const int count = static_cast<int>(m_columnNames.size());
    const auto at = [&](int i) -> const std::string& { return m_columnNames[static_cast<std::size_t>(i)]; };
    // An exact match is the first column of that name, as a scan from the start would find.
    if (m_nextColumn < count && m_firstOfName[static_cast<std::size_t>(m_nextColumn)] && at(m_nextColumn) == name) {
        return m_nextColumn++;
    }
    for (int i = 0; i < count; ++i) {
        if (at(i) == name) {
            m_nextColumn = i + 1;
            return i;
        }
    }
    // Case is ignored only after every exact comparison has failed: with columns ID and id, "id"
    // gives 1. A hit here leaves m_nextColumn alone.
    for (int i = 0; i < count; ++i) {
        if (Norv::Base::EqualsIgnoreCase(name, at(i))) return i;
    }
    return std::nullopt;
}

int Statement::ColumnIndex(std::string_view name) const {
    EnsurePrepared();
    if (auto index = TryColumnIndex(name)) return *index;
    throw Norv::Base::ArgumentOutOfRangeException("name", "The result row has no column '" + std::string(name) + "'.");
}

ColumnType Statement::TypeAt(int index) const {
    CheckColumn(index);
    // The cast relies on ColumnType having the same numeric values as SQLite's type codes.
    return static_cast<ColumnType>(sqlite3_column_type(m_stmt, index));
}

bool Statement::IsNull(int index) const { return TypeAt(index) == ColumnType::Null; }

void Statement::ThrowIfNull(int index) const {
    if (IsNull(index)) {
        const char* name = sqlite3_column_name(m_stmt, index);
        throw Norv::Base::InvalidOperationException("The value of column '" + std::string(name ? name : "") +
                                                    "' is NULL.");
    }
}

// Only NULL is rejected. SQLite converts other types, so a real 3.7 reads as 3 and the text
// '12abc' as 12.
std::int64_t Statement::GetInt64(int index) const {
    ThrowIfNull(index);
    return sqlite3_column_int64(m_stmt, index);
}

int Statement::GetInt32(int index) const {
    std::int64_t value = GetInt64(index);
    // 2147483648, one past the largest 32-bit int, throws here instead of wrapping to a negative
    // number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw Norv::Base::OverflowException("Value was either too large or too small for an Int32.");
    return static_cast<int>(value);
}

bool Statement::GetBoolean(int index) const { return GetInt64(index) != 0; }

double Statement::GetDouble(int index) const {
    ThrowIfNull(index);
    return sqlite3_column_double(m_stmt, index);
}

std::string Statement::GetString(int index) const {
    ThrowIfNull(index);
    // The text is fetched before its size, since this call may convert the value to UTF-8 and the
    // size must count the converted bytes. Using that size keeps zero bytes inside the text.
    const unsigned char* text = sqlite3_column_text(m_stmt, index);
    int size = sqlite3_column_bytes(m_stmt, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

Blob Statement::GetBlob(int index) const {
    ThrowIfNull(index);
    const void* data = sqlite3_column_blob(m_stmt, index);
    int size = sqlite3_column_bytes(m_stmt, index);
    Blob blob(static_cast<std::size_t>(size));
    // SQLite returns a null pointer for a zero-length blob, so memcpy is skipped then.
    if (size > 0) std::memcpy(blob.data(), data, static_cast<std::size_t>(size));
    return blob;
}

Value Statement::GetValue(int index) const {
    // The stored type is read before any value, because SQLite no longer defines it after a
    // conversion.
    switch (TypeAt(index)) {
    case ColumnType::Integer: return sqlite3_column_int64(m_stmt, index);
    case ColumnType::Real: return sqlite3_column_double(m_stmt, index);
    case ColumnType::Text: return GetString(index);
    case ColumnType::Binary: return GetBlob(index);
    case ColumnType::Null: break;
    }
    return Value{};
}

// The nullable getters test for NULL first because the plain getters throw on it.
std::optional<std::int64_t> Statement::GetNullableInt64(int index) const {
    if (IsNull(index)) return std::nullopt;
    return GetInt64(index);
}

std::optional<int> Statement::GetNullableInt32(int index) const {
    if (IsNull(index)) return std::nullopt;
    // A value that does not fit an int still throws; nullopt stands for NULL alone.
    return GetInt32(index);
}

std::optional<double> Statement::GetNullableDouble(int index) const {
    if (IsNull(index)) return std::nullopt;
    return GetDouble(index);
}

std::optional<std::string> Statement::GetNullableString(int index) const {
    if (IsNull(index)) return std::nullopt;
    return GetString(index);
}

} // namespace Norv::Sqlite
