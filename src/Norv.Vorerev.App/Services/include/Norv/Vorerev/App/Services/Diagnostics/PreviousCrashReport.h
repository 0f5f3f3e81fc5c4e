#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/ICrashReportClient.h"
#include "Norv/Vorerev/App/Services/Logging/FatalSignals.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// At start-up: the crash marker a fatal signal left (Logging::FatalSignals) becomes one crash
// report, so a crash the dying process could not report is still reported, once.
class PreviousCrashReport {
public:
    PreviousCrashReport() = delete;

    struct Outcome {
        Logging::CrashMarker Marker;
        // The report's id; none when nothing was sent (reporting off, the run had reported the
        // failure itself, the client dropped it).
        std::optional<std::string> EventId;
        // The marker could not be removed: the next start finds it again.
        bool MarkerKept = false;
    };

    // None when there is no marker. Otherwise reads it (at most a few KiB; a damaged or empty one
    // still counts), hands the report to the client, and removes the marker once the report is
    // queued or there is nothing to send. A capture that fails leaves the marker for the next
    // start. Never throws.
    static std::optional<Outcome> Take(const std::string& markerPath, ICrashReportClient& client) noexcept;

    // The report of the run the marker speaks of. A message, not an exception: the run that is
    // starting has not crashed, and its own session must not count the failure.
    static SentryEvent BuildEvent(const Logging::CrashMarker& marker);

    // "SIGSEGV (signal 11) at 2026-12-18 03:20:00Z", or what of it the marker gives.
    static std::string Describe(const Logging::CrashMarker& marker);
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
