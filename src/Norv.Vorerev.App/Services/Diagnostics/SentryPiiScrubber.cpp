#include "Norv/Vorerev/App/Services/Diagnostics/SentryPiiScrubber.h"

#include <array>
#include <cstdlib>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

// Every pattern is a hand-written linear scan: the standard library's regular expressions
// recurse per character (a long text can exhaust the stack) and cost milliseconds per event.

constexpr std::string_view RedactedId = "[redacted-id]";
constexpr std::string_view RedactedWallet = "[redacted-wallet]";
constexpr std::string_view OwnHomeReplacement = "~";
constexpr std::string_view RedactedToken = "[redacted-token]";
constexpr std::string_view RedactedEmail = "[redacted-email]";
constexpr std::string_view RedactedFolder = "[redacted]";
constexpr std::string_view WindowsHomeReplacement = R"(C:\Users\[redacted])";
constexpr std::string_view PosixHomePrefix = "/home/";

constexpr std::array<std::string_view, 7> SensitiveKeyWords{"password", "secret", "token", "authorization",
                                                            "credential", "apikey", "vault"};

char LowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) noexcept {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ASCII word characters: a non-ASCII letter next to a match counts as a boundary, which
// redacts a little more rather than less.
bool IsWordChar(char c) noexcept {
    return IsAsciiLetter(c) || IsDigit(c) || c == '_';
}

bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsSeparator(char c) noexcept {
    return c == '\\' || c == '/';
}

bool IsBase64UrlChar(char c) noexcept {
    return IsAsciiLetter(c) || IsDigit(c) || c == '-' || c == '_';
}

bool IsBearerTokenChar(char c) noexcept {
    return IsAsciiLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' ||
           c == '=';
}

bool IsKeyChar(char c) noexcept {
    return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.';
}

bool IsEmailLocalChar(char c) noexcept {
    return IsAsciiLetter(c) || IsDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool IsDomainChar(char c) noexcept {
    return IsAsciiLetter(c) || IsDigit(c) || c == '-';
}

bool StartsWithIgnoreCase(std::string_view text, std::size_t at, std::string_view word) noexcept {
    if (at + word.size() > text.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (LowerAscii(text[at + k]) != word[k]) {
            return false;
        }
    }
    return true;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view word) noexcept {
    for (std::size_t start = 0; start + word.size() <= text.size(); ++start) {
        if (StartsWithIgnoreCase(text, start, word)) {
            return true;
        }
    }
    return false;
}

template<std::size_t N>
bool ContainsAnyIgnoreCase(std::string_view text, const std::array<std::string_view, N>& words) noexcept {
    for (std::string_view word : words) {
        if (ContainsIgnoreCase(text, word)) {
            return true;
        }
    }
    return false;
}

// One pass of one pattern: `at` finds a match starting at an index and gives its end (0 when
// none) and what replaces it.
template<class Match>
void Rewrite(std::string_view in, std::string& out, Match&& at) {
    out.clear();
    out.reserve(in.size() + 16);
    std::size_t i = 0;
    while (i < in.size()) {
        std::string_view replacement;
        const std::size_t end = at(i, replacement);
        if (end > i) {
            out += replacement;
            i = end;
        } else {
            out += in[i++];
        }
    }
}

// "C:" (either case), one or more separators, "Users" in any case, one or more separators;
// 0 when the text has no such prefix at `at`. Sets `plain` for the usual single-backslash form.
std::size_t WindowsHomePrefixEnd(std::string_view text, std::size_t at, bool& plain) noexcept {
    if (at + 2 > text.size() || LowerAscii(text[at]) != 'c' || text[at + 1] != ':') {
        return 0;
    }
    std::size_t i = at + 2;
    const std::size_t firstRun = i;
    while (i < text.size() && IsSeparator(text[i])) {
        ++i;
    }
    const bool firstPlain = i == firstRun + 1 && text[firstRun] == '\\';
    if (i == firstRun || !StartsWithIgnoreCase(text, i, "users")) {
        return 0;
    }
    i += 5;
    const std::size_t secondRun = i;
    while (i < text.size() && IsSeparator(text[i])) {
        ++i;
    }
    if (i == secondRun) {
        return 0;
    }
    plain = firstPlain && i == secondRun + 1 && text[secondRun] == '\\';
    return i;
}

// The end of the folder name that starts at `from`. A name may hold blanks: when a separator
// follows, everything up to it is the name; when the run ends at a quote, a line break or the
// text's end, the name cannot be told from the words after it and stops at the first blank.
std::size_t FolderNameEnd(std::string_view text, std::size_t from) noexcept {
    std::size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (IsSeparator(c) || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == '|' ||
            c == ':' || c == '*' || c == '?') {
            break;
        }
        ++i;
    }
    if (i < text.size() && IsSeparator(text[i]) && i > from && text[i - 1] != ' ') {
        return i;
    }
    std::size_t end = from;
    while (end < i && !IsSpace(text[end])) {
        ++end;
    }
    return end;
}

void ReplaceHomeFolders(std::string_view in, std::string& out) {
    std::string prefixText;
    Rewrite(in, out, [&](std::size_t at, std::string_view& replacement) -> std::size_t {
        bool plain = false;
        std::size_t nameStart = WindowsHomePrefixEnd(in, at, plain);
        if (nameStart != 0) {
            const std::size_t end = FolderNameEnd(in, nameStart);
            if (end == nameStart) {
                return 0;
            }
            if (plain) {
                replacement = WindowsHomeReplacement;
            } else {
                // An escaped or slashed form keeps its own separators, so a JSON text stays valid.
                prefixText.assign(in.substr(at, nameStart - at));
                prefixText += RedactedFolder;
                replacement = prefixText;
            }
            return end;
        }
        if (in.compare(at, PosixHomePrefix.size(), PosixHomePrefix) == 0) {
            nameStart = at + PosixHomePrefix.size();
            const std::size_t end = FolderNameEnd(in, nameStart);
            if (end == nameStart) {
                return 0;
            }
            prefixText.assign(PosixHomePrefix);
            prefixText += RedactedFolder;
            replacement = prefixText;
            return end;
        }
        return 0;
    });
}

// The user's own home directory, wherever it stands and whatever it is called.
void ReplaceHomeDirectory(std::string_view in, std::string& out, std::string_view home) {
    std::string_view trimmed = home;
    while (!trimmed.empty() && IsSeparator(trimmed.back())) {
        trimmed.remove_suffix(1);
    }
    bool named = false;
    for (char c : trimmed) {
        named = named || !IsSeparator(c);
    }
    if (trimmed.size() < 2 || !named) {
        out.assign(in);
        return;
    }
    // A Windows profile folder is matched in any letter case; either separator matches either.
    const bool windows = trimmed[1] == ':';
    // The user's own home reads as a shell would write it: the path stays readable, the name goes.
    const std::string_view replacement = OwnHomeReplacement;
    Rewrite(in, out, [&](std::size_t at, std::string_view& with) -> std::size_t {
        if (at + trimmed.size() > in.size()) {
            return 0;
        }
        for (std::size_t k = 0; k < trimmed.size(); ++k) {
            const char a = in[at + k];
            const char b = trimmed[k];
            const bool same = (IsSeparator(a) && IsSeparator(b)) || a == b || (windows && LowerAscii(a) == LowerAscii(b));
            if (!same) {
                return 0;
            }
        }
        const std::size_t end = at + trimmed.size();
        // "/home/al" is not "/home/alice"; a full stop ending a sentence is not part of a name.
        if (end < in.size()) {
            const char next = in[end];
            const bool nameGoesOn = IsKeyChar(next) && !(next == '.' && (end + 1 == in.size() || !IsKeyChar(in[end + 1])));
            if (nameGoesOn) {
                return 0;
            }
        }
        with = replacement;
        return end;
    });
}

// header.payload.signature of base64url runs, the header starting "eyJ" (an encoded '{"').
void ReplaceJsonWebTokens(std::string_view in, std::string& out) {
    Rewrite(in, out, [&](std::size_t at, std::string_view& replacement) -> std::size_t {
        if ((at > 0 && (IsBase64UrlChar(in[at - 1]) || in[at - 1] == '.')) || in.compare(at, 3, "eyJ") != 0) {
            return 0;
        }
        std::size_t i = at;
        std::size_t segments[3] = {0, 0, 0};
        for (int s = 0; s < 3; ++s) {
            const std::size_t start = i;
            while (i < in.size() && IsBase64UrlChar(in[i])) {
                ++i;
            }
            segments[s] = i - start;
            if (s < 2) {
                if (i >= in.size() || in[i] != '.') {
                    return 0;
                }
                ++i;
            }
        }
        if (segments[0] < 4 || segments[1] < 1 || (i < in.size() && in[i] == '.')) {
            return 0;
        }
        replacement = RedactedToken;
        return i;
    });
}

// "Bearer" as a word, blanks, then the token.
void ReplaceBearerTokens(std::string_view in, std::string& out) {
    std::string kept;
    Rewrite(in, out, [&](std::size_t at, std::string_view& replacement) -> std::size_t {
        if ((at > 0 && IsWordChar(in[at - 1])) || !StartsWithIgnoreCase(in, at, "bearer")) {
            return 0;
        }
        std::size_t i = at + 6;
        const std::size_t blanks = i;
        while (i < in.size() && (in[i] == ' ' || in[i] == '\t')) {
            ++i;
        }
        const std::size_t tokenStart = i;
        while (i < in.size() && IsBearerTokenChar(in[i])) {
            ++i;
        }
        if (tokenStart == blanks || i == tokenStart) {
            return 0;
        }
        kept.assign(in.substr(at, tokenStart - at));
        kept += RedactedToken;
        replacement = kept;
        return i;
    });
}

bool EndsUnquotedValue(char c) noexcept {
    return IsSpace(c) || c == ',' || c == ';' || c == '&' || c == ')' || c == '}' || c == ']' || c == '"' ||
           c == '\'' || c == '<' || c == '>' || c == '\\' || c == '#';
}

// The end of an unquoted value from `at`; a marker an earlier pattern left ("[redacted-token]")
// goes whole.
std::size_t UnquotedValueEnd(std::string_view text, std::size_t at) noexcept {
    if (at < text.size() && text[at] == '[') {
        const std::size_t close = text.find(']', at);
        if (close != std::string_view::npos) {
            return close + 1;
        }
    }
    std::size_t i = at;
    while (i < text.size() && !EndsUnquotedValue(text[i])) {
        ++i;
    }
    return i;
}

// The end of a value that opens at `at` with `quote` ("\"", "'" or an escaped "\\\""); the
// closing quote's index, or the end of the line when it never closes.
std::size_t QuotedValueEnd(std::string_view text, std::size_t at, std::string_view quote) noexcept {
    std::size_t i = at;
    while (i < text.size()) {
        if (text[i] == '\n' || text[i] == '\r') {
            return i;
        }
        if (quote.size() == 1 && text[i] == '\\' && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        if (text.compare(i, quote.size(), quote) == 0) {
            return i;
        }
        ++i;
    }
    return i;
}

bool IsLowerAscii(char c) noexcept { return c >= 'a' && c <= 'z'; }
bool IsUpperAscii(char c) noexcept { return c >= 'A' && c <= 'Z'; }

// The `length` characters at `start` form a part of the key of their own: bounded by the key's
// ends, a non-letter, or a change from a lower-case to an upper-case letter.
bool IsKeyPartAt(std::string_view key, std::size_t start, std::size_t length) noexcept {
    const std::size_t end = start + length;
    const bool opens =
        start == 0 || !IsAsciiLetter(key[start - 1]) || (IsLowerAscii(key[start - 1]) && IsUpperAscii(key[start]));
    const bool closes =
        end == key.size() || !IsAsciiLetter(key[end]) || (IsLowerAscii(key[end - 1]) && IsUpperAscii(key[end]));
    return opens && closes;
}

// Whether a value after this key is blanked where a text says key=value, key: value or
// "key": "value": the key holds "password", "passwd", "passphrase", "secret", "token",
// "authorization", "apikey", "api_key", "api-key" or "cookie", or has "pass" or "pwd" as a part
// of its own ("db_pwd", "smtpPass"; not "bypass" or "passed"). One scan, as it runs for every
// word of every text.
bool IsSecretKey(std::string_view key) noexcept {
    for (std::size_t at = 0; at < key.size(); ++at) {
        switch (LowerAscii(key[at])) {
        case 'p':
            // The sign-in pairing code: whoever reads it can approve this device as its user.
            if (StartsWithIgnoreCase(key, at, "pairing")) return true;
            if (StartsWithIgnoreCase(key, at, "pass")) {
                if (StartsWithIgnoreCase(key, at + 4, "word") || StartsWithIgnoreCase(key, at + 4, "wd") ||
                    StartsWithIgnoreCase(key, at + 4, "phrase") || IsKeyPartAt(key, at, 4)) {
                    return true;
                }
            } else if (StartsWithIgnoreCase(key, at, "pwd") && IsKeyPartAt(key, at, 3)) {
                return true;
            }
            break;
        case 's':
            if (StartsWithIgnoreCase(key, at, "secret")) return true;
            break;
        case 't':
            if (StartsWithIgnoreCase(key, at, "token")) return true;
            break;
        case 'a':
            if (StartsWithIgnoreCase(key, at, "authorization") || StartsWithIgnoreCase(key, at, "apikey") ||
                StartsWithIgnoreCase(key, at, "api_key") || StartsWithIgnoreCase(key, at, "api-key")) {
                return true;
            }
            break;
        case 'c':
            if (StartsWithIgnoreCase(key, at, "cookie")) return true;
            break;
        case 'u':
            // The device sign-in's one-time code under its other usual name.
            if (StartsWithIgnoreCase(key, at, "user_code") || StartsWithIgnoreCase(key, at, "usercode")) return true;
            break;
        default: break;
        }
    }
    return false;
}

std::size_t LineEnd(std::string_view text, std::size_t at) noexcept {
    std::size_t i = at;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r') {
        ++i;
    }
    return i;
}

// key=value, key: value and "key": "value" where the key holds a secret-sounding word: the
// value becomes "[Redacted]" (its quotes stay). A quoted value ends at its closing quote. An
// unquoted one ends where its form says it must: in a query ("?key=" or "&key=") at the next
// separator, after a quoted key (JSON) at the next delimiter; anywhere else a secret may hold
// blanks and punctuation, so it runs to the end of the line.
void ReplaceSecretValues(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size() + 16);
    std::size_t i = 0;
    while (i < in.size()) {
        if (!IsKeyChar(in[i]) || (i > 0 && IsKeyChar(in[i - 1]))) {
            out += in[i++];
            continue;
        }
        std::size_t keyEnd = i;
        while (keyEnd < in.size() && IsKeyChar(in[keyEnd])) {
            ++keyEnd;
        }
        const std::string_view key = in.substr(i, keyEnd - i);
        std::size_t j = keyEnd;
        const bool inQueryAt = i > 0 && (in[i - 1] == '?' || in[i - 1] == '&');
        // "?code=" is the pairing code (or another one-time code) travelling in an address.
        const bool queryCode = inQueryAt && key.size() == 4 && StartsWithIgnoreCase(key, 0, "code");
        if (IsSecretKey(key) || queryCode) {
            bool quotedKey = false;
            if (in.compare(j, 2, "\\\"") == 0) {
                j += 2;
                quotedKey = true;
            } else if (j < in.size() && (in[j] == '"' || in[j] == '\'')) {
                ++j;
                quotedKey = true;
            }
            const bool inQuery = inQueryAt;
            // "key=value" standing inside a quoted text ends with that text.
            std::string_view enclosing;
            if (!quotedKey && i > 0 && (in[i - 1] == '"' || in[i - 1] == '\'')) {
                enclosing = i > 1 && in[i - 1] == '"' && in[i - 2] == '\\' ? in.substr(i - 2, 2) : in.substr(i - 1, 1);
            }
            while (j < in.size() && (in[j] == ' ' || in[j] == '\t')) {
                ++j;
            }
            // "pairing code: X" names its secret in two words.
            if (!quotedKey && StartsWithIgnoreCase(key, 0, "pairing") && key.size() == 7 && StartsWithIgnoreCase(in, j, "code") &&
                !(j + 4 < in.size() && IsKeyChar(in[j + 4]))) {
                j += 4;
                while (j < in.size() && (in[j] == ' ' || in[j] == '\t')) {
                    ++j;
                }
            }
            // "Token::Load" and "token == x" are code, not a value.
            const bool assigns = j < in.size() && (in[j] == '=' || in[j] == ':') &&
                                 !(j + 1 < in.size() && (in[j + 1] == in[j] || in[j + 1] == '>'));
            if (assigns) {
                ++j;
                while (j < in.size() && (in[j] == ' ' || in[j] == '\t')) {
                    ++j;
                }
                std::string_view quote;
                if (in.compare(j, 2, "\\\"") == 0) {
                    quote = "\\\"";
                } else if (j < in.size() && (in[j] == '"' || in[j] == '\'')) {
                    quote = in.substr(j, 1);
                }
                std::size_t valueStart = j + quote.size();
                std::size_t valueEnd = valueStart;
                if (!quote.empty()) {
                    valueEnd = QuotedValueEnd(in, valueStart, quote);
                } else if (j < in.size() && in[j] != '{' && !inQuery && !quotedKey) {
                    valueEnd = enclosing.empty() ? LineEnd(in, valueStart) : QuotedValueEnd(in, valueStart, enclosing);
                    while (valueEnd > valueStart && (in[valueEnd - 1] == ' ' || in[valueEnd - 1] == '\t')) {
                        --valueEnd;
                    }
                } else if (j < in.size() && in[j] != '{') {
                    valueEnd = UnquotedValueEnd(in, valueStart);
                    bool scheme = valueEnd > valueStart && ContainsIgnoreCase(key, "authorization");
                    for (std::size_t k = valueStart; scheme && k < valueEnd; ++k) {
                        scheme = IsAsciiLetter(in[k]);
                    }
                    if (scheme && valueEnd < in.size() && in[valueEnd] == ' ') {
                        std::size_t next = valueEnd;
                        while (next < in.size() && in[next] == ' ') {
                            ++next;
                        }
                        const std::size_t credentialEnd = UnquotedValueEnd(in, next);
                        if (credentialEnd > next) {
                            valueEnd = credentialEnd;
                        }
                    }
                }
                if (valueEnd > valueStart) {
                    out.append(in.substr(i, valueStart - i));
                    out += SentryPiiScrubber::Redacted;
                    i = valueEnd;
                    continue;
                }
            }
        }
        out.append(key);
        i = keyEnd;
    }
}

// local@domain.tld: a domain of at least two labels, the last of two letters or more.
void ReplaceEmailAddresses(std::string_view in, std::string& out) {
    Rewrite(in, out, [&](std::size_t at, std::string_view& replacement) -> std::size_t {
        if (!IsEmailLocalChar(in[at]) || (at > 0 && IsEmailLocalChar(in[at - 1]))) {
            return 0;
        }
        std::size_t i = at;
        while (i < in.size() && IsEmailLocalChar(in[i])) {
            ++i;
        }
        if (i >= in.size() || in[i] != '@') {
            return 0;
        }
        ++i;
        std::size_t labels = 0;
        std::size_t end = 0;
        bool lastAlphabetic = false;
        while (i < in.size()) {
            const std::size_t start = i;
            bool alphabetic = true;
            while (i < in.size() && IsDomainChar(in[i])) {
                alphabetic = alphabetic && IsAsciiLetter(in[i]);
                ++i;
            }
            if (i == start) {
                break;
            }
            ++labels;
            end = i;
            lastAlphabetic = alphabetic && i - start >= 2;
            if (i + 1 < in.size() && in[i] == '.' && IsDomainChar(in[i + 1])) {
                ++i;
                continue;
            }
            break;
        }
        if (labels < 2 || !lastAlphabetic) {
            return 0;
        }
        replacement = RedactedEmail;
        return end;
    });
}

// `digits` hexadecimal digits (after `prefix`) standing as a whole word.
void ReplaceHexWords(std::string_view in, std::string& out, std::string_view prefix, std::size_t digits,
                     std::string_view with) {
    Rewrite(in, out, [&](std::size_t at, std::string_view& replacement) -> std::size_t {
        if ((at > 0 && IsWordChar(in[at - 1])) || in.compare(at, prefix.size(), prefix) != 0) {
            return 0;
        }
        const std::size_t start = at + prefix.size();
        std::size_t i = start;
        while (i < in.size() && i - start <= digits && IsHexDigit(in[i])) {
            ++i;
        }
        if (i - start != digits || (i < in.size() && IsWordChar(in[i]))) {
            return 0;
        }
        replacement = with;
        return i;
    });
}

// The cheap tests that let a pass be skipped. Each says "may match" for every text its pass
// would change.

bool MayHoldHomeDirectory(std::string_view text, std::string_view home) noexcept {
    while (!home.empty() && IsSeparator(home.back())) {
        home.remove_suffix(1);
    }
    if (home.size() < 2) {
        return false;
    }
    if (home[1] == ':') {
        return true; // matched in any letter case: left to the pass itself
    }
    const std::size_t lastSeparator = home.find_last_of("\\/");
    const std::string_view name = lastSeparator == std::string_view::npos ? home : home.substr(lastSeparator + 1);
    return name.empty() || text.find(name) != std::string_view::npos;
}

bool HasHexRun(std::string_view text, std::size_t length) noexcept {
    std::size_t run = 0;
    for (const char c : text) {
        run = IsHexDigit(c) ? run + 1 : 0;
        if (run >= length) {
            return true;
        }
    }
    return false;
}

// "/home/" or a drive "C:" followed by a separator.
bool MayHoldHomeFolder(std::string_view text) noexcept {
    if (text.find(PosixHomePrefix) != std::string_view::npos) {
        return true;
    }
    for (std::size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', at + 1)) {
        if (at > 0 && LowerAscii(text[at - 1]) == 'c' && at + 1 < text.size() && IsSeparator(text[at + 1])) {
            return true;
        }
    }
    return false;
}

// Any of the words a secret's key holds (IsSecretKey), or "code", anywhere in the text.
bool MayHoldSecretKey(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size(); ++at) {
        switch (LowerAscii(text[at])) {
        case 'p':
            if (StartsWithIgnoreCase(text, at, "pass") || StartsWithIgnoreCase(text, at, "pwd") ||
                StartsWithIgnoreCase(text, at, "pairing")) {
                return true;
            }
            break;
        case 's':
            if (StartsWithIgnoreCase(text, at, "secret")) return true;
            break;
        case 't':
            if (StartsWithIgnoreCase(text, at, "token")) return true;
            break;
        case 'a':
            if (StartsWithIgnoreCase(text, at, "authorization") || StartsWithIgnoreCase(text, at, "api")) return true;
            break;
        case 'c':
            if (StartsWithIgnoreCase(text, at, "cookie") || StartsWithIgnoreCase(text, at, "code")) return true;
            break;
        case 'u':
            if (StartsWithIgnoreCase(text, at, "user")) return true;
            break;
        default: break;
        }
    }
    return false;
}

std::string ReadHomeDirectory() {
    for (const char* name : {"HOME", "USERPROFILE"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

void ScrubInPlace(std::optional<std::string>& text) {
    if (text) {
        *text = SentryPiiScrubber::Scrub(*text);
    }
}

} // namespace

SentryEvent* SentryPiiScrubber::Process(SentryEvent* event) {
    if (!event) {
        return nullptr;
    }
    ScrubMessage(*event);
    ScrubExtras(*event);
    ScrubTags(*event);
    ScrubExceptions(*event);
    return event;
}

void SentryPiiScrubber::ScrubMessage(SentryEvent& event) {
    if (event.Message) {
        ScrubInPlace(event.Message->Raw);
        ScrubInPlace(event.Message->Formatted);
    }
}

void SentryPiiScrubber::ScrubExtras(SentryEvent& event) {
    for (auto& [key, value] : event.Extra) {
        if (IsSensitiveKey(key)) {
            value = Redacted;
        } else if (value.is_string()) {
            value = Scrub(value.get<std::string>());
        }
    }
}

void SentryPiiScrubber::ScrubTags(SentryEvent& event) {
    for (auto& [key, value] : event.Tags) {
        if (IsSensitiveKey(key)) {
            value = Redacted;
        } else {
            ScrubInPlace(value);
        }
    }
}

void SentryPiiScrubber::ScrubExceptions(SentryEvent& event) {
    for (auto& link : event.Exceptions) {
        link.Value = Scrub(link.Value);
    }
}

void SentryPiiScrubber::ScrubBreadcrumb(SentryBreadcrumb& crumb) {
    crumb.Message = Scrub(crumb.Message);
    for (auto& [key, value] : crumb.Data) {
        value = IsSensitiveKey(key) ? std::string(Redacted) : Scrub(value);
    }
}

bool SentryPiiScrubber::IsSensitiveKey(std::string_view key) {
    return ContainsAnyIgnoreCase(key, SensitiveKeyWords);
}

const std::string& SentryPiiScrubber::HomeDirectory() {
    static const std::string home = ReadHomeDirectory();
    return home;
}

std::string SentryPiiScrubber::Scrub(const std::string& text) {
    return Scrub(text, HomeDirectory());
}

std::string SentryPiiScrubber::Scrub(std::string_view text, std::string_view homeDirectory) {
    if (text.empty()) {
        return std::string(text);
    }
    std::string a(text);
    std::string b;
    // Each pass runs only where its cheap test says it may match: every log line comes through
    // here, and most hold nothing to take out.
    auto step = [&](auto&& mayMatch, auto&& pass) {
        if (mayMatch(std::string_view(a))) {
            pass(std::string_view(a), b);
            a.swap(b);
        }
    };
    // The literal home first: the folder rule alone would keep what follows a blank in its name.
    step([&](std::string_view in) { return MayHoldHomeDirectory(in, homeDirectory); },
         [&](std::string_view in, std::string& out) { ReplaceHomeDirectory(in, out, homeDirectory); });
    step([](std::string_view in) { return HasHexRun(in, 32); },
         [](std::string_view in, std::string& out) { ReplaceHexWords(in, out, "", 32, RedactedId); });
    step([](std::string_view in) { return in.find("0x") != std::string_view::npos; },
         [](std::string_view in, std::string& out) { ReplaceHexWords(in, out, "0x", 40, RedactedWallet); });
    step([](std::string_view in) { return MayHoldHomeFolder(in); },
         [](std::string_view in, std::string& out) { ReplaceHomeFolders(in, out); });
    step([](std::string_view in) { return in.find("eyJ") != std::string_view::npos; },
         [](std::string_view in, std::string& out) { ReplaceJsonWebTokens(in, out); });
    step([](std::string_view in) { return ContainsIgnoreCase(in, "bearer"); },
         [](std::string_view in, std::string& out) { ReplaceBearerTokens(in, out); });
    step([](std::string_view in) { return MayHoldSecretKey(in); },
         [](std::string_view in, std::string& out) { ReplaceSecretValues(in, out); });
    step([](std::string_view in) { return in.find('@') != std::string_view::npos; },
         [](std::string_view in, std::string& out) { ReplaceEmailAddresses(in, out); });
    return a;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
