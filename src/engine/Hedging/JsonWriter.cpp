/*
 * Appends JSON tokens to one string and works out the commas from its own state. m_hasMembers
 * keeps a flag per open container, telling whether it already has an entry, and m_afterKey says
 * that the next value belongs to the key just written. Keys and values alike pass through
 * BeforeValue, which reads and updates both. Callers must pair each Begin with its End and write a
 * key before each value of an object.
 */
#include "Hedging/JsonWriter.h"

namespace Norv::Vorerev::Engine::Detail {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendUnicodeEscape(std::string& out, std::uint32_t unit) {
    out += "\\u";
    out += HexDigits[(unit >> 12) & 0xF];
    out += HexDigits[(unit >> 8) & 0xF];
    out += HexDigits[(unit >> 4) & 0xF];
    out += HexDigits[unit & 0xF];
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i. An invalid
// or overlong sequence yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text. This has to come before the loop, which reads up
    // to text[i + length - 1].
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            // Stepping over the lead alone lets the byte that broke the sequence be read again: C3
            // 41 gives U+FFFD and then 'A'.
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
    }
    // min catches overlong forms: C0 AF decodes to 0x2F, below 0x80. Surrogates are not valid code
    // points in UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

bool WrittenAsIs(char32_t cp) {
    if (cp < 0x20 || cp > 0x7E) return false;
    switch (cp) {
    case '"': case '&': case '\'': case '+': case '<': case '>': case '\\': case '`': return false;
    default: return true;
    }
}

} // namespace

void JsonWriter::BeforeValue() {
    // Key has already placed the comma for this pair, so its value adds none.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasMembers.empty()) {
        if (m_hasMembers.back()) m_out += ',';
        m_hasMembers.back() = true;
    }
}

void JsonWriter::BeginObject() {
    // Must run before the push: the comma depends on the parent's flag, not on that of the new
    // object.
    BeforeValue();
    m_out += '{';
    m_hasMembers.push_back(false);
}

void JsonWriter::EndObject() {
    m_out += '}';
    m_hasMembers.pop_back();
}

void JsonWriter::BeginArray() {
    BeforeValue();
    m_out += '[';
    m_hasMembers.push_back(false);
}

void JsonWriter::EndArray() {
    m_out += ']';
    m_hasMembers.pop_back();
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    AppendEscaped(name);
    m_out += ':';
    m_afterKey = true;
}

void JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    AppendEscaped(utf8);
}

void JsonWriter::Null() {
    BeforeValue();
    m_out += "null";
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    m_out += value ? "true" : "false";
}

void JsonWriter::Integer(std::int64_t value) {
    BeforeValue();
    m_out += std::to_string(value);
}

void JsonWriter::RawNumber(std::string_view text) {
    BeforeValue();
    m_out += text;
}

void JsonWriter::AppendEscaped(std::string_view utf8) {
    m_out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = DecodeUtf8(utf8, i);
        if (WrittenAsIs(cp)) {
            m_out += static_cast<char>(cp);
            continue;
        }
        switch (cp) {
        case '\b': m_out += "\\b"; continue;
        case '\t': m_out += "\\t"; continue;
        case '\n': m_out += "\\n"; continue;
        case '\f': m_out += "\\f"; continue;
        case '\r': m_out += "\\r"; continue;
        case '\\': m_out += "\\\\"; continue;
        default: break;
        }
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            AppendUnicodeEscape(m_out, 0xD800 + (v >> 10));
            AppendUnicodeEscape(m_out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendUnicodeEscape(m_out, cp);
        }
    }
    m_out += '"';
}

} // namespace Norv::Vorerev::Engine::Detail
