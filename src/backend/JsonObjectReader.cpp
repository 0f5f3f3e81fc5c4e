/*
 * Reads typed values by name from a JSON object and throws JsonReadException, naming the key, the
 * target type and the kind found, when a value does not fit. The getters look keys up through Find
 * and report through Fail; whole numbers and instants share ReadInteger and ReadInstant. A missing
 * key is not an error: plain getters return a default, while Text and the optional ones return
 * nullopt. Those also take null as missing, but the plain getters refuse it.
 */
#include "Norv/Vorerev/Auth/JsonObjectReader.h"

#include "Norv/Base/Text.h"

#include <charconv>
#include <limits>

namespace Norv::Vorerev::Auth {

namespace {

// The phrases are worded to follow "but found" in the messages.
std::string_view TypeOf(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::null: return "null";
        case JsonValue::value_t::object: return "an object";
        case JsonValue::value_t::array: return "an array";
        case JsonValue::value_t::string: return "a string";
        case JsonValue::value_t::boolean: return "a boolean";
        case JsonValue::value_t::number_integer:
        case JsonValue::value_t::number_unsigned:
        case JsonValue::value_t::number_float: return "a number";
        default: return "an unsupported value";
    }
}

// The text of a JSON integer literal: -?(0|[1-9][0-9]*).
bool IsIntegerLiteral(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // Empty text and a lone minus end here.
    if (i >= text.size()) {
        return false;
    }
    // A leading zero must stand alone: "0" and "-0" pass, "07" does not.
    if (text[i] == '0') {
        return i + 1 == text.size();
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Full JSON number grammar.
bool IsNumberLiteral(std::string_view text) {
    std::size_t i = 0;
    // Moves i past a run of digits and tells whether there was at least one, which is why "1." and
    // "2e+" fail.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // Only one leading zero is consumed: "0.5" goes on to the point, while "05" stops at the 5 and
    // fails the final check.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

} // namespace

JsonObjectReader::JsonObjectReader(const JsonValue& object, std::string_view typeName)
    : m_object(object), m_typeName(typeName) {
    // Find relies on this check: key() throws for anything but an object, and inside a noexcept
    // method that would end the process.
    if (!object.is_object()) {
        throw JsonReadException("The JSON value could not be converted to " + std::string(typeName) +
                                ": expected an object but found " + std::string(TypeOf(object)) + ".");
    }
}

// Case is ignored, and when several keys match, such as "Id" and "ID", the last in iteration order
// wins, so the loop must not stop early. The pointer leads into the object itself.
const JsonValue* JsonObjectReader::Find(std::string_view name) const noexcept {
    const JsonValue* found = nullptr;
    for (auto it = m_object.begin(); it != m_object.end(); ++it) {
        if (Norv::Base::EqualsIgnoreCase(it.key(), name)) {
            found = &it.value();
        }
    }
    return found;
}

// Always throws, and callers count on that by using the value straight after their check. The key
// is looked up again so that the message can name what was there.
void JsonObjectReader::Fail(std::string_view name, std::string_view expected) const {
    const JsonValue* value = Find(name);
    throw JsonReadException("The JSON value of '" + std::string(name) + "' could not be converted to " +
                            std::string(m_typeName) + ": expected " + std::string(expected) + " but found " +
                            std::string(value ? TypeOf(*value) : std::string_view("nothing")) + ".");
}

std::optional<std::string> JsonObjectReader::Text(std::string_view name) const {
    const JsonValue* value = Find(name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        Fail(name, "a string");
    }
    return value->get<std::string>();
}

// Only a missing key counts as false; null and the string "true" both throw.
bool JsonObjectReader::Flag(std::string_view name) const {
    const JsonValue* value = Find(name);
    if (value == nullptr) {
        return false;
    }
    if (!value->is_boolean()) {
        Fail(name, "true or false");
    }
    return value->get<bool>();
}

std::int64_t JsonObjectReader::ReadInteger(std::string_view name, const JsonValue& value, std::int64_t min,
                                           std::int64_t max) const {
    std::int64_t result = 0;
    // is_number_integer is also true for unsigned values, so these are sent to the next branch,
    // where the range is checked before the cast.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        result = value.get<std::int64_t>();
    } else if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        // Compared as unsigned, since a value of 2^63 or more would turn negative in the cast.
        // This needs a max that is not negative.
        if (raw > static_cast<std::uint64_t>(max)) {
            Fail(name, "an integer in range");
        }
        result = static_cast<std::int64_t>(raw);
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // from_chars alone would take "007", so the literal form is checked first; what can still
        // fail below is a number too large, such as "9223372036854775808".
        if (!IsIntegerLiteral(text)) {
            Fail(name, "an integer");
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (error != std::errc() || end != text.data() + text.size()) {
            Fail(name, "an integer in range");
        }
    } else {
        Fail(name, "an integer");
    }
    // Catches signed numbers and strings outside the caller's limits, such as "3000000000" for
    // Int32.
    if (result < min || result > max) {
        Fail(name, "an integer in range");
    }
    return result;
}

std::int32_t JsonObjectReader::Int32(std::string_view name) const {
    const JsonValue* value = Find(name);
    if (value == nullptr) {
        return 0;
    }
    // The cast loses nothing, because ReadInteger has already held the value to the 32-bit limits.
    return static_cast<std::int32_t>(ReadInteger(name, *value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

std::int64_t JsonObjectReader::Int64(std::string_view name) const {
    const JsonValue* value = Find(name);
    if (value == nullptr) {
        return 0;
    }
    return ReadInteger(name, *value, std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max());
}

// Keeps an absent value apart from a real 0, which Int64 cannot do.
std::optional<std::int64_t> JsonObjectReader::OptionalInt64(std::string_view name) const {
    const JsonValue* value = Find(name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return ReadInteger(name, *value, std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max());
}

double JsonObjectReader::Double(std::string_view name) const {
    const JsonValue* value = Find(name);
    if (value == nullptr) {
        return 0.0;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        double result = 0.0;
        // The grammar check keeps out "inf" and "nan", which from_chars would accept.
        if (IsNumberLiteral(text)) {
            // from_chars, not strtod: the process locale may use a decimal comma.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
            // "1e999" is valid grammar but out of range, so it falls through to Fail.
            if (error == std::errc() && end == text.data() + text.size()) {
                return result;
            }
        }
    }
    Fail(name, "a number");
}

Norv::Base::Instant JsonObjectReader::ReadInstant(std::string_view name, const JsonValue& value) const {
    // Tested first because get_ref on another type would throw the JSON library's own exception
    // instead of JsonReadException.
    if (!value.is_string()) {
        Fail(name, "an ISO 8601 date and time");
    }
    auto parsed = Norv::Base::Instant::TryParse(value.get_ref<const std::string&>());
    if (!parsed) {
        Fail(name, "an ISO 8601 date and time");
    }
    return *parsed;
}

Norv::Base::Instant JsonObjectReader::InstantValue(std::string_view name) const {
    const JsonValue* value = Find(name);
    if (value == nullptr) {
        return Norv::Base::Instant::MinValue();
    }
    return ReadInstant(name, *value);
}

std::optional<Norv::Base::Instant> JsonObjectReader::OptionalInstant(std::string_view name) const {
    const JsonValue* value = Find(name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return ReadInstant(name, *value);
}

} // namespace Norv::Vorerev::Auth
