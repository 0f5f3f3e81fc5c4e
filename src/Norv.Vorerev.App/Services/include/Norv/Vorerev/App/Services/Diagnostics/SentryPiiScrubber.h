#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/SentryEvent.h"

#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Removes ids, wallet addresses and home-folder names from what an event carries out, and
// blanks values under sensitive keys. Keeps no state.
class SentryPiiScrubber {
public:
    SentryPiiScrubber() = delete;

    static constexpr const char* Redacted = "[Redacted]";

    // Message, extras, tags, then exception values and breadcrumbs (message and data). Null in,
    // null out; otherwise the same event.
    static SentryEvent* Process(SentryEvent* event);

    static void ScrubMessage(SentryEvent& event);
    static void ScrubExtras(SentryEvent& event);
    static void ScrubTags(SentryEvent& event);
    static void ScrubExceptions(SentryEvent& event);
    static void ScrubBreadcrumbs(SentryEvent& event);

    // Contains "password", "secret", "token", "authorization", "credential", "apikey" or
    // "vault", ignoring ASCII letter case.
    static bool IsSensitiveKey(std::string_view key);
    // 32-digit ids, wallet addresses, then Windows and POSIX home folders, in that order.
    static std::string Scrub(const std::string& text);
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
