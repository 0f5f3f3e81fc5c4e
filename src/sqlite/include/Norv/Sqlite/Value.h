#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Norv::Sqlite {

using Blob = std::vector<std::byte>;

// One value bound to a statement parameter; std::monostate is the database NULL.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

inline bool IsNull(const Value& value) noexcept { return std::holds_alternative<std::monostate>(value); }

} // namespace Norv::Sqlite
