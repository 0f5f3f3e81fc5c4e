#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Base {

// White space as the .NET runtime defines it (char.IsWhiteSpace).
bool IsUnicodeWhiteSpace(char32_t c) noexcept;

// Trimming of UTF-8 text by Unicode white space. Bytes that are not valid UTF-8 are
// never white space and stay in place.
std::string_view Trim(std::string_view utf8) noexcept;
std::string_view TrimStart(std::string_view utf8) noexcept;
std::string_view TrimEnd(std::string_view utf8) noexcept;

// Empty or only Unicode white space.
bool IsBlank(std::string_view utf8) noexcept;
// Absent counts as blank.
bool IsBlank(const std::optional<std::string>& text) noexcept;
// Exact matches so that literals and strings do not find both overloads above.
inline bool IsBlank(const std::string& utf8) noexcept { return IsBlank(std::string_view(utf8)); }
inline bool IsBlank(const char* utf8) noexcept { return utf8 == nullptr || IsBlank(std::string_view(utf8)); }

// Ordinal comparisons with ASCII case folding only; never the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;
int CompareIgnoreCase(std::string_view a, std::string_view b) noexcept;  // <0, 0, >0
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) noexcept;
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) noexcept;

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return CompareIgnoreCase(a, b) < 0; }
};

struct CaseInsensitiveHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
};

struct CaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsIgnoreCase(a, b); }
};

// Number of UTF-16 code units the text takes (the .NET string length). An invalid
// byte counts as one unit, as a replacement character would.
std::size_t Utf16Length(std::string_view utf8) noexcept;

} // namespace Norv::Base
