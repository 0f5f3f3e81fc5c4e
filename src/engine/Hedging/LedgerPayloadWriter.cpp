/*
 * Builds one JSON object as text, member by member, adding the commas, quotes and escapes itself.
 * m_first is a stack with a flag per open object, true while that object has no member yet. Its
 * size also carries the writer's state: one entry when the root alone is open, more inside nested
 * objects, none after Finish. Members start in BeginMember, which throws once the payload is
 * finished, and the member methods return the writer so that calls can be chained.
 */
#include "Norv/Vorerev/Engine/Hedging/LedgerPayloadWriter.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Engine {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
// Stands in for a byte that does not start a well-formed sequence.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) noexcept {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Keeps the loop below within the text when a sequence is cut short at its end.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Well-shaped bytes can still be invalid: ED A0 80 decodes to 0xD800, a surrogate, and C0 AF
    // to 0x2F, which is overlong. Both return 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

} // namespace

std::string LedgerPayloadWriter::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HexDigits[c >> 4];
                    out += HexDigits[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            // One replacement per byte, not per sequence: a trailing E2 82 yields two, because 82
            // is then tried as a lead and fails as well.
            out += Replacement;
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

void LedgerPayloadWriter::BeginMember(std::string_view key) {
    // Has to come first, since back() on the emptied stack would be undefined behaviour.
    if (m_first.empty()) throw Norv::Base::InvalidOperationException("The payload is already finished.");
    if (!m_first.back()) m_out += ',';
    m_first.back() = false;
    m_out += '"';
    m_out += Escape(key);
    m_out += "\":";
}

LedgerPayloadWriter& LedgerPayloadWriter::Text(std::string_view key, std::string_view value) {
    BeginMember(key);
    m_out += '"';
    m_out += Escape(value);
    m_out += '"';
    return *this;
}

// An absent value is written as an empty string, so a reader cannot tell it from an empty one;
// TextOrNull keeps the two apart.
LedgerPayloadWriter& LedgerPayloadWriter::Text(std::string_view key, const std::optional<std::string>& value) {
    return Text(key, value ? std::string_view(*value) : std::string_view());
}

LedgerPayloadWriter& LedgerPayloadWriter::TextOrNull(std::string_view key, const std::optional<std::string>& value) {
    if (!value) return Null(key);
    return Text(key, std::string_view(*value));
}

// The decimal's own text goes out unquoted, with no step through a double that could change its
// digits.
LedgerPayloadWriter& LedgerPayloadWriter::Number(std::string_view key, const Norv::Base::Decimal& value) {
    BeginMember(key);
    m_out += value.ToString();
    return *this;
}

LedgerPayloadWriter& LedgerPayloadWriter::Number(std::string_view key,
                                                 const std::optional<Norv::Base::Decimal>& value) {
    if (!value) return Null(key);
    return Number(key, *value);
}

LedgerPayloadWriter& LedgerPayloadWriter::Integer(std::string_view key, std::int64_t value) {
    BeginMember(key);
    m_out += std::to_string(value);
    return *this;
}

LedgerPayloadWriter& LedgerPayloadWriter::Boolean(std::string_view key, bool value) {
    BeginMember(key);
    m_out += value ? "true" : "false";
    return *this;
}

// An absent time keeps its key, with null as the value; a present one is written as a quoted
// string.
LedgerPayloadWriter& LedgerPayloadWriter::Time(std::string_view key, const std::optional<Norv::Base::Instant>& value) {
    if (!value) return Null(key);
    return Text(key, value->ToRoundTripUtcZ());
}

// The roles become one comma-separated string, not a JSON array; an empty span gives "".
LedgerPayloadWriter& LedgerPayloadWriter::Roles(std::string_view key, std::span<const OrderRole> roles) {
    std::string joined;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (i > 0) joined += ',';
        joined += Engine::ToString(roles[i]);
    }
    return Text(key, joined);
}

LedgerPayloadWriter& LedgerPayloadWriter::Null(std::string_view key) {
    BeginMember(key);
    m_out += "null";
    return *this;
}

LedgerPayloadWriter& LedgerPayloadWriter::BeginObject(std::string_view key) {
    // The comma and the cleared flag belong to the parent, so this must precede the push of the
    // nested object's own flag.
    BeginMember(key);
    m_out += '{';
    m_first.push_back(true);
    return *this;
}

LedgerPayloadWriter& LedgerPayloadWriter::EndObject() {
    // The root's entry cannot be popped here; closing it is left to Finish.
    if (m_first.size() < 2) throw Norv::Base::InvalidOperationException("No nested object is open.");
    m_first.pop_back();
    m_out += '}';
    return *this;
}

std::string LedgerPayloadWriter::Finish() {
    // Also throws on a second call, because the first one leaves the stack empty.
    if (m_first.size() != 1) throw Norv::Base::InvalidOperationException("A nested object is still open.");
    m_first.clear();
    m_out += '}';
    // m_out is a member, so a plain return would copy it.
    return std::move(m_out);
}

} // namespace Norv::Vorerev::Engine
