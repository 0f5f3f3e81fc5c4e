#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonReadException.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth {

// Document order matters for writing records and for which of two differently cased members wins.
using JsonValue = nlohmann::ordered_json;

// Reads the members of one JSON object by the module's rules: names match without regard to
// letter case (the last matching member wins, as a streaming reader would leave it), unknown
// members are never looked at, a missing member gives the type's default, numbers may come as
// strings holding a JSON number, and a null is absent for text, records, lists and optionals but
// a JsonReadException for flags, plain numbers and non-optional instants.
class JsonObjectReader {
public:
    // JsonReadException when the value is not an object.
    JsonObjectReader(const JsonValue& object, std::string_view typeName);

    std::optional<std::string> Text(std::string_view name) const;
    bool Flag(std::string_view name) const;
    std::int32_t Int32(std::string_view name) const;
    std::int64_t Int64(std::string_view name) const;
    std::optional<std::int64_t> OptionalInt64(std::string_view name) const;
    double Double(std::string_view name) const;
    // Missing: the zero instant 0001-01-01T00:00:00+00:00.
    Norv::Base::Instant InstantValue(std::string_view name) const;
    std::optional<Norv::Base::Instant> OptionalInstant(std::string_view name) const;

    template<class T>
    std::optional<T> Record(std::string_view name) const {
        const JsonValue* value = Find(name);
        if (value == nullptr || value->is_null()) {
            return std::nullopt;
        }
        return T::ReadJson(JsonObjectReader(*value, T::JsonTypeName));
    }

    // Lists are held by pointer: records compare them by identity.
    template<class T>
    std::shared_ptr<const std::vector<T>> List(std::string_view name) const {
        const JsonValue* value = Find(name);
        if (value == nullptr || value->is_null()) {
            return nullptr;
        }
        if (!value->is_array()) {
            Fail(name, "a JSON array");
        }
        auto items = std::make_shared<std::vector<T>>();
        items->reserve(value->size());
        for (const auto& item : *value) {
            if (!item.is_object()) {
                Fail(name, std::string("an array of ") + std::string(T::JsonTypeName) + " objects");
            }
            items->push_back(T::ReadJson(JsonObjectReader(item, T::JsonTypeName)));
        }
        return items;
    }

    // The member's value, or null when the object has none.
    const JsonValue* Find(std::string_view name) const noexcept;

private:
    [[noreturn]] void Fail(std::string_view name, std::string_view expected) const;
    std::int64_t ReadInteger(std::string_view name, const JsonValue& value, std::int64_t min, std::int64_t max) const;
    Norv::Base::Instant ReadInstant(std::string_view name, const JsonValue& value) const;

    const JsonValue& m_object;
    std::string_view m_typeName;
};

} // namespace Norv::Vorerev::Auth
