/*
 * Turns the marker file left by a crashed run into a fatal event for the crash-report client. Take
 * reads the marker, sends the event if that is still due, and then removes the file, so that a
 * crash is not reported again at each start. The event's message comes from Describe, which also
 * copes with a marker lacking a signal or time.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/PreviousCrashReport.h"

#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"

#include <filesystem>
#include <fstream>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

namespace fs = std::filesystem;
using Logging::CrashMarker;
using Logging::FatalSignals;

// A marker is a few dozen bytes; anything past this is not one of ours.
constexpr std::streamsize MarkerReadLimit = 4096;

// Returns at most the first 4096 bytes, or an empty string if the file cannot be opened. A shorter
// file ends the read early, and gcount gives the length to keep.
std::string ReadHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(MarkerReadLimit), '\0');
    if (!in) return {};
    in.read(text.data(), MarkerReadLimit);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string TimeText(std::int64_t unixSeconds) {
    char line[128];
    // Borrows the crash log's own formatter so both show times alike. The time is 20 characters
    // and its brackets make 22, so a shorter line yields an empty string.
    const std::size_t size = FatalSignals::FormatCrashLine(0, unixSeconds, line, sizeof line);
    // "[yyyy-MM-dd HH:mm:ssZ] ..." : the bracketed time.
    return size > 22 ? std::string(line + 1, 20) : std::string();
}

} // namespace

std::string PreviousCrashReport::Describe(const CrashMarker& marker) {
    std::string text = marker.Signal != 0 ? std::string(FatalSignals::SignalName(marker.Signal)) + " (signal " +
                                                std::to_string(marker.Signal) + ")"
                                          : std::string("an unknown fatal signal");
    if (marker.UnixSeconds) {
        text += " at " + TimeText(*marker.UnixSeconds);
    }
    return text;
}

SentryEvent PreviousCrashReport::BuildEvent(const CrashMarker& marker) {
    SentryEvent event;
    event.Level = SentryLevel::Fatal;
    event.Logger = Logging::CrashLogger::Category;
    const std::string text = "The previous run ended on " + Describe(marker) + ".";
    event.Message = SentryMessage{text, std::nullopt};
    event.Tags["crash.signal"] = marker.Signal != 0 ? std::string(FatalSignals::SignalName(marker.Signal))
                                                    : std::string("unknown");
    // The number is stored even when it is 0, while the crash time is added only if the marker has
    // one.
    event.Extra["signal"] = marker.Signal;
    if (marker.UnixSeconds) {
        event.Extra["crashed_at_unix"] = *marker.UnixSeconds;
    }
    return event;
}

std::optional<PreviousCrashReport::Outcome> PreviousCrashReport::Take(const std::string& markerPath,
                                                                      ICrashReportClient& client) noexcept {
    try {
        std::error_code error;
        // symlink_status does not follow links, so a dangling link still counts as a marker and
        // gets removed below.
        if (markerPath.empty() || !fs::exists(fs::symlink_status(markerPath, error))) {
            return std::nullopt;
        }
        Outcome outcome;
        // Only a plain file is read; anything else there is a marker that says nothing more.
        if (fs::is_regular_file(fs::symlink_status(markerPath, error))) {
            outcome.Marker = CrashMarker::Parse(ReadHead(markerPath));
        }
        // When the marker was already reported or the client is disabled, nothing is sent, but the
        // file is still removed.
        if (!outcome.Marker.Reported && client.IsEnabled()) {
            try {
                const std::string id = client.CaptureEvent(BuildEvent(outcome.Marker));
                // An empty id leaves EventId unset and does not keep the marker; only an exception
                // does.
                if (id != ICrashReportClient::EmptyEventId) {
                    outcome.EventId = id;
                }
            } catch (...) {
                // Not handed over: the marker stays for the next start to try again.
                outcome.MarkerKept = true;
                return outcome;
            }
        }
        fs::remove(markerPath, error);
        // remove clears the error code on success, so a value left by the earlier status calls
        // does not count.
        outcome.MarkerKept = static_cast<bool>(error);
        return outcome;
    } catch (...) {
        // The caller sees the same result as for no marker.
        return std::nullopt;
    }
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
