#include "Norv/Vorerev/App/Services/Diagnostics/SentryPiiScrubber.h"

#include <array>
#include <regex>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

struct Pattern {
    std::regex Regex;
    const char* Replacement;
};

// ECMAScript's \b is ASCII-word based: next to non-ASCII letters it redacts a little more, which
// errs on the safe side. Both patterns are of bounded length.
const std::array<Pattern, 2>& Patterns() {
    static const std::array<Pattern, 2> patterns{{
        {std::regex(R"(\b[a-fA-F0-9]{32}\b)"), "[redacted-id]"},
        {std::regex(R"(\b0x[a-fA-F0-9]{40}\b)"), "[redacted-wallet]"},
    }};
    return patterns;
}

bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Replaces `prefix` and the folder name after it (a run of characters that are not the
// separator, a double quote or white space) with `replacement`. Scanned by hand: a regular
// expression's "one or more" recurses per character in the standard library and can exhaust
// the stack on a long text.
std::string ReplaceHomeFolders(const std::string& text, std::string_view prefix, bool ignoreCase, char separator,
                               std::string_view replacement) {
    auto same = [ignoreCase](char a, char b) {
        if (ignoreCase) {
            a = a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a;
            b = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
        }
        return a == b;
    };
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool matched = i + prefix.size() < text.size();
        for (std::size_t k = 0; matched && k < prefix.size(); ++k) {
            matched = same(text[i + k], prefix[k]);
        }
        if (matched) {
            std::size_t end = i + prefix.size();
            while (end < text.size() && text[end] != separator && text[end] != '"' && !IsSpace(text[end])) {
                ++end;
            }
            if (end > i + prefix.size()) {
                result += replacement;
                i = end;
                continue;
            }
        }
        result += text[i++];
    }
    return result;
}

constexpr std::array<std::string_view, 7> SensitiveWords{"password", "secret", "token", "authorization",
                                                         "credential", "apikey", "vault"};

char LowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) {
        return false;
    }
    for (std::size_t start = 0; start + word.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < word.size() && LowerAscii(text[start + i]) == word[i]) {
            ++i;
        }
        if (i == word.size()) {
            return true;
        }
    }
    return false;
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
    ScrubBreadcrumbs(*event);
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

void SentryPiiScrubber::ScrubBreadcrumbs(SentryEvent& event) {
    for (auto& crumb : event.Breadcrumbs) {
        crumb.Message = Scrub(crumb.Message);
        for (auto& [key, value] : crumb.Data) {
            value = IsSensitiveKey(key) ? std::string(Redacted) : Scrub(value);
        }
    }
}

bool SentryPiiScrubber::IsSensitiveKey(std::string_view key) {
    for (std::string_view word : SensitiveWords) {
        if (ContainsIgnoreCase(key, word)) {
            return true;
        }
    }
    return false;
}

std::string SentryPiiScrubber::Scrub(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    std::string result = text;
    for (const auto& pattern : Patterns()) {
        result = std::regex_replace(result, pattern.Regex, pattern.Replacement);
    }
    result = ReplaceHomeFolders(result, R"(C:\Users\)", true, '\\', R"(C:\Users\[redacted])");
    return ReplaceHomeFolders(result, "/home/", false, '/', "/home/[redacted]");
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
