/*
 * Trims, compares, folds and measures UTF-8 text held in byte strings. White space is judged by
 * whole code points, through a strict decoder that reports how many bytes to step over even for
 * malformed input, so the scans always advance. Letter case is folded for ASCII alone; other bytes
 * pass unchanged, which keeps multi-byte characters intact. The trimming functions return views
 * into the caller's text, which must outlive them.
 */
#include "Norv/Base/Text.h"

#include <cstdint>

namespace Norv::Base {

namespace {

struct Decoded {
    char32_t CodePoint;  // meaningful only when Valid
    std::size_t Length;  // bytes consumed; for invalid input the maximal ill-formed subpart
    bool Valid;
};

bool InRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
Decoded DecodeAt(std::string_view s, std::size_t i) noexcept {
    // The index must be inside the text. As an example, E2 80 83 starts with 2, becomes 0x80 after
    // the second byte and 0x2003 after the third.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (InRange(b0, 0xC2, 0xDF)) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (InRange(b0, 0xE0, 0xEF)) {
        need = 2;
        cp = b0 & 0x0F;
        // The narrower limits apply to the second byte alone: E0 and F0 would otherwise allow
        // overlong forms, ED surrogates, and F4 values above U+10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (InRange(b0, 0xF0, 0xF4)) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // A stray continuation byte or a byte that cannot start a sequence is skipped singly.
        return {0, 1, false};
    }
    std::size_t length = 1;
    for (int k = 0; k < need; ++k) {
        if (i + length >= s.size()) return {0, length, false};
        const auto b = static_cast<unsigned char>(s[i + length]);
        // The offending byte is not consumed: E2 80 41 gives an invalid length of 2, and 41 is
        // then read as the letter A.
        if (!InRange(b, lo, hi)) return {0, length, false};
        cp = (cp << 6) | (b & 0x3F);
        ++length;
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, length, true};
}

bool WhiteSpaceAt(std::string_view s, std::size_t i, std::size_t& length) noexcept {
    const Decoded d = DecodeAt(s, i);
    length = d.Length;
    return d.Valid && IsUnicodeWhiteSpace(d.CodePoint);
}

char FoldUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char FoldLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool IsUnicodeWhiteSpace(char32_t c) noexcept {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // The run of typographic spaces. The zero-width space U+200B lies just outside it and does not
    // count.
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view TrimStart(std::string_view utf8) noexcept {
    std::size_t i = 0;
    std::size_t length = 0;
    while (i < utf8.size() && WhiteSpaceAt(utf8, i, length)) i += length;
    return utf8.substr(i);
}

std::string_view TrimEnd(std::string_view utf8) noexcept {
    // Forward scan: the end of the last character that is not white space.
    std::size_t keep = 0;
    // Decoding from the front keeps character boundaries certain. For "a b " keep becomes 1 after
    // the a and 3 after the b, giving "a b"; text that is all white space leaves it at 0.
    // Malformed bytes count as content and are kept.
    std::size_t i = 0;
    std::size_t length = 0;
    while (i < utf8.size()) {
        const bool white = WhiteSpaceAt(utf8, i, length);
        i += length;
        if (!white) keep = i;
    }
    return utf8.substr(0, keep);
}

std::string_view Trim(std::string_view utf8) noexcept { return TrimEnd(TrimStart(utf8)); }

bool IsBlank(std::string_view utf8) noexcept { return TrimStart(utf8).empty(); }

// The explicit view selects the overload above, since a std::string would convert to either
// parameter type.
bool IsBlank(const std::optional<std::string>& text) noexcept { return !text || IsBlank(std::string_view(*text)); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
    return true;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned so that bytes from 0x80 up sort after ASCII. Folding to upper case
        // also places letters before the underscore: a becomes 0x41, below 0x5F.
        const auto x = static_cast<unsigned char>(FoldUpper(a[i]));
        const auto y = static_cast<unsigned char>(FoldUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // With a common prefix the shorter text comes first.
    return a.size() < b.size() ? -1 : 1;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldLower(c);
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldUpper(c);
    return out;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) noexcept {
    return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) noexcept {
    // The size test must come first, or the subtraction would wrap around.
    return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

std::size_t CaseInsensitiveHash::operator()(std::string_view text) const noexcept {
    // FNV-1a over the folded bytes.
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : text) {
        // Must fold exactly as EqualsIgnoreCase does, so that texts it treats as equal get the
        // same hash.
        hash ^= static_cast<unsigned char>(FoldUpper(c));
        hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

std::size_t Utf16Length(std::string_view utf8) noexcept {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Decoded d = DecodeAt(utf8, i);
        // Code points beyond U+FFFF take a surrogate pair, and each malformed part counts as one
        // unit, as a replacement character would. An ASCII letter followed by U+1F600 gives 1 + 2
        // = 3.
        units += d.Valid && d.CodePoint >= 0x10000 ? 2 : 1;
        i += d.Length;
    }
    return units;
}

} // namespace Norv::Base
