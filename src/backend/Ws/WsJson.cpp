/*
 * Helpers that move optional integers, text lists and raw JSON between JSON and the live-session
 * records. The reading side turns a missing or null member into an empty value and throws
 * JsonReadException on an integer or list that does not fit; the writing side turns empty values
 * back into null. Raw values can also be printed and hashed through their dumped text.
 */
#include "Ws/WsJson.h"

#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"

#include <functional>
#include <limits>

namespace Norv::Vorerev::Auth::Ws::WsJson {

std::optional<std::int32_t> OptionalInt32(const JsonObjectReader& reader, std::string_view name) {
    const auto value = reader.OptionalInt64(name);
    if (!value) {
        return std::nullopt;
    }
    // The value is read as 64 bits so the range can be checked before narrowing: 2147483647
    // passes, 2147483648 throws.
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
        throw JsonReadException("The JSON value of '" + std::string(name) + "' does not fit a 32-bit integer.");
    }
    return static_cast<std::int32_t>(*value);
}

JsonValue FromInt32(const std::optional<std::int32_t>& value) {
    return value ? JsonValue(*value) : JsonValue(nullptr);
}

std::shared_ptr<const std::vector<std::string>> TextList(const JsonObjectReader& reader, std::string_view name) {
    const JsonValue* value = reader.Find(name);
    if (value == nullptr || value->is_null()) {
        // A null pointer means no list, while [] gives an empty list; FromTextList keeps the two
        // apart.
        return nullptr;
    }
    if (!value->is_array()) {
        throw JsonReadException("The JSON value of '" + std::string(name) + "' is not an array.");
    }
    auto items = std::make_shared<std::vector<std::string>>();
    items->reserve(value->size());
    for (const auto& item : *value) {
        if (!item.is_string()) {
            throw JsonReadException("The JSON value of '" + std::string(name) + "' is not an array of strings.");
        }
        items->push_back(item.get<std::string>());
    }
    return items;
}

JsonValue FromTextList(const std::shared_ptr<const std::vector<std::string>>& items) {
    if (!items) {
        return JsonValue(nullptr);
    }
    JsonValue array = JsonValue::array();
    for (const auto& item : *items) {
        array.push_back(item);
    }
    return array;
}

std::optional<JsonValue> RawValue(const JsonObjectReader& reader, std::string_view name) {
    const JsonValue* value = reader.Find(name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return *value;
}

std::optional<JsonValue> TakeRawValue(JsonValue& object, std::string_view name) {
    // The member a reader would find: names match without regard to case, the last one wins.
    JsonValue* found = nullptr;
    // The object must really be a JSON object, as key() needs members. The loop runs to the end so
    // a later match replaces an earlier one: {"Payload":1,"payload":2} yields 2.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (Norv::Base::EqualsIgnoreCase(it.key(), name)) {
            found = &it.value();
        }
    }
    if (found == nullptr || found->is_null()) {
        return std::nullopt;
    }
    // The member is then set to null instead of erased, so a later read finds that null and not an
    // earlier duplicate.
    std::optional<JsonValue> taken(std::move(*found));
    *found = nullptr;
    return taken;
}

JsonValue FromRawValue(const std::optional<JsonValue>& value) {
    return value ? *value : JsonValue(nullptr);
}

std::string PrintedValue(const std::optional<JsonValue>& value) {
    // Absent gives empty text, whereas a JSON empty string is dumped with its quotes.
    return value ? AuthJsonContext::Dump(*value) : std::string();
}

std::int64_t HashOf(const std::optional<JsonValue>& value) noexcept {
    if (!value) {
        // A fixed number stands for an absent value, as there is no text to hash.
        return 0x51ed270b;
    }
    return static_cast<std::int64_t>(std::hash<std::string>{}(AuthJsonContext::Dump(*value)));
}

} // namespace Norv::Vorerev::Auth::Ws::WsJson
