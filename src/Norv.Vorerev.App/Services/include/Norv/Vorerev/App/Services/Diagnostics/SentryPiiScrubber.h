#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/SentryEvent.h"

#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Removes ids, wallet addresses, home folders, tokens, secret values and e-mail addresses from
// what an event carries out, and blanks values under sensitive keys. Keeps no state. The user
// of an event (the support upload's contact address, sent on purpose) is left as it is.
class SentryPiiScrubber {
public:
    SentryPiiScrubber() = delete;

    static constexpr const char* Redacted = "[Redacted]";

    // The event's own texts: message, extras, tags, then exception values. Breadcrumbs were
    // scrubbed when they were recorded (ScrubBreadcrumb) and are not scanned again. Null in,
    // null out; otherwise the same event.
    static SentryEvent* Process(SentryEvent* event);

    static void ScrubMessage(SentryEvent& event);
    static void ScrubExtras(SentryEvent& event);
    static void ScrubTags(SentryEvent& event);
    static void ScrubExceptions(SentryEvent& event);
    // A breadcrumb's message and data, once, as it is recorded.
    static void ScrubBreadcrumb(SentryBreadcrumb& crumb);

    // Contains "password", "secret", "token", "authorization", "credential", "apikey" or
    // "vault", ignoring ASCII letter case.
    static bool IsSensitiveKey(std::string_view key);

    // Scrub against this process's home directory ($HOME, else %USERPROFILE%), read once.
    static std::string Scrub(const std::string& text);
    // In this order: the literal home directory, which becomes "~" (any separators; any letter
    // case for a drive path), 32-digit ids and wallet addresses standing as words, Windows and POSIX home-folder
    // names, JSON web tokens, bearer tokens, the whole value after a secret's key (one holding
    // "password", "passwd", "passphrase", "secret", "token", "authorization", "apikey",
    // "api_key", "api-key", "cookie", "pairing" (also "pairing code"), "user_code" or "usercode",
    // or with "pass" or "pwd" as a part of its own, or "code" in a query; in the forms
    // key=value, key: value, "key": "value" and headers), then e-mail addresses. The application
    // log writes every line through this too.
    static std::string Scrub(std::string_view text, std::string_view homeDirectory);

    static const std::string& HomeDirectory();
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
