/*
 * Turns response text into JSON values and values back into text, with absent optionals written as
 * JSON null.
 */
#include "Norv/Vorerev/Auth/AuthJsonContext.h"

#include "Norv/Base/JsonNesting.h"

namespace Norv::Vorerev::Auth {

// Depth is checked on the raw text, before the parser builds anything. Both kinds of failure leave
// as JsonReadException.
JsonValue AuthJsonContext::Parse(std::string_view utf8) {
    if (!Norv::Base::JsonNestingWithin(utf8)) {
        throw JsonReadException("The body nests arrays or objects deeper than " +
                                std::to_string(Norv::Base::MaxJsonNesting) + " levels.");
    }
    try {
        return JsonValue::parse(utf8.begin(), utf8.end(), nullptr, true, false);
    } catch (const nlohmann::json::exception& error) {
        throw JsonReadException(std::string("The body is not valid JSON: ") + error.what(),
                                std::current_exception());
    }
}

std::string AuthJsonContext::Dump(const JsonValue& value) {
    // Compact output with non-ASCII text kept as it is; invalid UTF-8 is replaced, where the
    // default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string AuthJsonContext::FormatInstant(const Norv::Base::Instant& value) {
    // Round-trip text is "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm"; drop the fraction's trailing zeros.
    const std::string full = value.ToRoundTrip();
    // The seven fraction digits start at index 20, after the dot at 19, and the offset starts at
    // 27. So ".1200000+00:00" becomes ".12+00:00", and an all-zero fraction loses its dot as well.
    std::string fraction = full.substr(20, 7);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string text = full.substr(0, 19);
    if (!fraction.empty()) {
        text += '.';
        text += fraction;
    }
    text += full.substr(27);
    return text;
}

JsonValue AuthJsonContext::FromText(const std::optional<std::string>& text) {
    return text ? JsonValue(*text) : JsonValue(nullptr);
}

JsonValue AuthJsonContext::FromInstant(const std::optional<Norv::Base::Instant>& value) {
    return value ? JsonValue(FormatInstant(*value)) : JsonValue(nullptr);
}

JsonValue AuthJsonContext::FromInt64(const std::optional<std::int64_t>& value) {
    return value ? JsonValue(*value) : JsonValue(nullptr);
}

} // namespace Norv::Vorerev::Auth
