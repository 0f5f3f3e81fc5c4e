/*
 * Converts between the program's values and the form they have in the database. Decimals and
 * instants are stored as text, and the Format methods and the getters must agree on that text,
 * since rows already written are read back through Parse.
 */
#include "Norv/Vorerev/State/StateSql.h"

#include "Norv/Sqlite/Statement.h"

namespace Norv::Vorerev::State {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Sqlite::Statement;
using Norv::Sqlite::Value;

// Converted to universal time first, so 12:00 at +02:00 is written as 10:00 UTC.
std::string StateSql::FormatInstant(const Instant& value) { return value.ToUniversal().ToRoundTrip(); }

std::string StateSql::FormatDecimal(const Decimal& value) { return value.ToString(); }

Value StateSql::DbValue(const std::optional<Instant>& value) {
    if (!value) return Value{};
    return Value{FormatInstant(*value)};
}

Value StateSql::DbValue(const std::optional<Decimal>& value) {
    if (!value) return Value{};
    return Value{FormatDecimal(*value)};
}

Value StateSql::DbValue(const std::optional<int>& value) {
    if (!value) return Value{};
    // Widens to the 64-bit integer that SQLite stores.
    return Value{std::int64_t{*value}};
}

// For columns that must hold a value; GetNullableDecimal tests for NULL before it parses.
Decimal StateSql::GetDecimal(const Statement& row, std::string_view column) {
    return Decimal::Parse(row.GetString(row.ColumnIndex(column)));
}

std::optional<Decimal> StateSql::GetNullableDecimal(const Statement& row, std::string_view column) {
    int index = row.ColumnIndex(column);
    if (row.IsNull(index)) return std::nullopt;
    return Decimal::Parse(row.GetString(index));
}

Instant StateSql::GetInstant(const Statement& row, std::string_view column) {
    return Instant::Parse(row.GetString(row.ColumnIndex(column)));
}

std::optional<Instant> StateSql::GetNullableInstant(const Statement& row, std::string_view column) {
    int index = row.ColumnIndex(column);
    if (row.IsNull(index)) return std::nullopt;
    return Instant::Parse(row.GetString(index));
}

std::optional<int> StateSql::GetNullableInt32(const Statement& row, std::string_view column) {
    return row.GetNullableInt32(row.ColumnIndex(column));
}

std::optional<std::string> StateSql::GetNullableString(const Statement& row, std::string_view column) {
    return row.GetNullableString(row.ColumnIndex(column));
}

} // namespace Norv::Vorerev::State
