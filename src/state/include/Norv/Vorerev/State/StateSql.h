#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Sqlite/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace Norv::Sqlite {
class Statement;
}

namespace Norv::Vorerev::State {

// The stored forms of the state database: instants as 33-character UTC round-trip text
// ("2024-01-01T10:00:00.0000000+00:00"), so that the texts of a column sort in time order;
// decimals as invariant text with every digit of their scale; missing values as NULL.
class StateSql {
public:
    StateSql() = delete;

    static std::string FormatInstant(const Norv::Base::Instant& value);
    static std::string FormatDecimal(const Norv::Base::Decimal& value);

    static Norv::Sqlite::Value DbValue(const std::optional<Norv::Base::Instant>& value);
    static Norv::Sqlite::Value DbValue(const std::optional<Norv::Base::Decimal>& value);
    static Norv::Sqlite::Value DbValue(const std::optional<int>& value);

    // Readers of the current row by column name. A NULL where a value is required, or a
    // column the row lacks, fails the read; bad text fails with FormatException (a decimal
    // beyond the range with OverflowException).
    static Norv::Base::Decimal GetDecimal(const Norv::Sqlite::Statement& row, std::string_view column);
    static std::optional<Norv::Base::Decimal> GetNullableDecimal(const Norv::Sqlite::Statement& row, std::string_view column);
    static Norv::Base::Instant GetInstant(const Norv::Sqlite::Statement& row, std::string_view column);
    static std::optional<Norv::Base::Instant> GetNullableInstant(const Norv::Sqlite::Statement& row, std::string_view column);
    static std::optional<int> GetNullableInt32(const Norv::Sqlite::Statement& row, std::string_view column);
    static std::optional<std::string> GetNullableString(const Norv::Sqlite::Statement& row, std::string_view column);
};

} // namespace Norv::Vorerev::State
