#pragma once

#include "Norv/Vorerev/Auth/JsonObjectReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Ws::WsJson {

// The member types of the live-session records that the shared reader does not cover.

// Absent or null: nothing; beyond 32 bits: JsonReadException.
std::optional<std::int32_t> OptionalInt32(const JsonObjectReader& reader, std::string_view name);
JsonValue FromInt32(const std::optional<std::int32_t>& value);

// Absent or null: no list; an entry that is not text: JsonReadException.
std::shared_ptr<const std::vector<std::string>> TextList(const JsonObjectReader& reader, std::string_view name);
JsonValue FromTextList(const std::shared_ptr<const std::vector<std::string>>& items);

// Any JSON kept as received; absent or null: nothing.
std::optional<JsonValue> RawValue(const JsonObjectReader& reader, std::string_view name);
// The same member taken out of the object (it is left null there), without a copy.
std::optional<JsonValue> TakeRawValue(JsonValue& object, std::string_view name);
JsonValue FromRawValue(const std::optional<JsonValue>& value);
std::string PrintedValue(const std::optional<JsonValue>& value);
std::int64_t HashOf(const std::optional<JsonValue>& value) noexcept;

} // namespace Norv::Vorerev::Auth::Ws::WsJson
