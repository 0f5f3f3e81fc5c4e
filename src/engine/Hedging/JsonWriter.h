#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Engine::Detail {

// Compact JSON text, written token by token in the caller's order. Strings are escaped
// as the platform's default web-safe encoder does: only printable ASCII outside
// " & ' + < > \ ` is written as is; everything else becomes an escape, so the output is
// pure ASCII. Invalid UTF-8 is written as U+FFFD.
class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view name);
    void String(std::string_view utf8);
    void Null();
    void Bool(bool value);
    void Integer(std::int64_t value);
    // A number already in JSON form (a decimal's own text).
    void RawNumber(std::string_view text);

    std::string Take() { return std::move(m_out); }

private:
    void BeforeValue();
    void AppendEscaped(std::string_view utf8);

    std::string m_out;
    std::vector<bool> m_hasMembers;  // per open container
    bool m_afterKey = false;
};

} // namespace Norv::Vorerev::Engine::Detail
