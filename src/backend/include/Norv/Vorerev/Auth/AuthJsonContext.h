#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"
#include "Norv/Vorerev/Auth/JsonReadException.h"

#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Auth {

// The module's one JSON serializer. It knows exactly the records that offer ReadJson/ToJson
// (anything else does not compile). Output is compact, members in declared order, absent
// values written as null; instants as ISO 8601 with their offset.
class AuthJsonContext {
public:
    // Strict parse (no comments, no trailing commas); JsonReadException on malformed text and on
    // text nested deeper than Norv::Base::MaxJsonNesting.
    static JsonValue Parse(std::string_view utf8);

    // Null gives nothing; an object gives the record; any other value is a JsonReadException.
    template<class T>
    static std::optional<T> Deserialize(const JsonValue& value) {
        if (value.is_null()) {
            return std::nullopt;
        }
        return T::ReadJson(JsonObjectReader(value, T::JsonTypeName));
    }

    template<class T>
    static std::optional<T> DeserializeText(std::string_view utf8) {
        return Deserialize<T>(Parse(utf8));
    }

    template<class T>
    static std::string Serialize(const T& record) {
        return Dump(record.ToJson());
    }

    static std::string Dump(const JsonValue& value);

    // "2024-01-01T10:00:00+02:00", with up to seven fraction digits when the moment has them.
    static std::string FormatInstant(const Norv::Base::Instant& value);

    static JsonValue FromText(const std::optional<std::string>& text);
    static JsonValue FromInstant(const std::optional<Norv::Base::Instant>& value);
    static JsonValue FromInt64(const std::optional<std::int64_t>& value);

    template<class T>
    static JsonValue FromRecord(const std::optional<T>& record) {
        return record ? record->ToJson() : JsonValue(nullptr);
    }

    template<class List>
    static JsonValue FromList(const List& items) {
        if (!items) {
            return JsonValue(nullptr);
        }
        JsonValue array = JsonValue::array();
        for (const auto& item : *items) {
            array.push_back(item.ToJson());
        }
        return array;
    }
};

} // namespace Norv::Vorerev::Auth
