/*
 * Feeds log entries to the crash report client: Information becomes a breadcrumb, Warning and
 * above an event as well as a breadcrumb. Write first passes each entry through IsEnabled, which
 * refuses low levels, the reporting code's own categories and a client that is absent or off.
 * Exceptions raised on the way are swallowed.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryLogSink.h"

#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEnvelopeClient.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"

namespace Norv::Vorerev::App::Services::Diagnostics {

using Norv::Base::LogLevel;

SentryLogSink::SentryLogSink(ClientSource client) : m_client(std::move(client)) {}

// Asked anew on each call instead of being stored, so the sink follows a client that is installed
// or cleared later.
std::shared_ptr<ICrashReportClient> SentryLogSink::Client() const {
    return m_client ? m_client() : CrashReportHub::Current();
}

bool SentryLogSink::IsEnabled(LogLevel level, std::string_view category) const {
    if (level < LogLevel::Information || level == LogLevel::None) {
        return false;
    }
    // The client logs about its own sending; taking that would feed itself.
    if (category.starts_with(SentryEnvelopeClient::LoggerCategory) ||
        category == Norv::Vorerev::App::Services::Logging::CrashLogger::Category) {
        // The client's category is matched as a prefix, so longer names under it are refused too;
        // the crash logger's must match exactly.
        return false;
    }
    auto client = Client();
    return client && client->IsEnabled();
}

SentryLevel SentryLogSink::ToSentryLevel(LogLevel level) noexcept {
    switch (level) {
    case LogLevel::Trace:
    case LogLevel::Debug: return SentryLevel::Debug;
    case LogLevel::Information: return SentryLevel::Info;
    case LogLevel::Warning: return SentryLevel::Warning;
    case LogLevel::Error: return SentryLevel::Error;
    case LogLevel::Critical: return SentryLevel::Fatal;
    case LogLevel::None: break;
    }
    // Reached for None or a value outside the enum; Write filters None out beforehand.
    return SentryLevel::Info;
}

void SentryLogSink::Write(const Norv::Base::LogEntry& entry) {
    try {
        if (!IsEnabled(entry.Level, entry.Category)) {
            return;
        }
        auto client = Client();
        const SentryLevel level = ToSentryLevel(entry.Level);
        if (entry.Level >= LogLevel::Warning) {
            SentryEvent event;
            event.Level = level;
            event.Logger = entry.Category;
            event.Message = SentryMessage{entry.Message, std::nullopt};
            if (entry.Exception) {
                event.Exception = entry.Exception;
                // The scrubber cleans the texts in Exceptions, so the chain is spelled out here
                // beside the original exception.
                event.Exceptions = ExceptionChain(entry.Exception);
            }
            // Captured before the breadcrumb is added, so the entry is not yet in the trail as its
            // own event is captured.
            client->CaptureEvent(std::move(event));
        }
        SentryBreadcrumb crumb;
        crumb.Timestamp = entry.Timestamp;
        crumb.Message = entry.Message;
        crumb.Category = entry.Category;
        crumb.Level = level;
        client->AddBreadcrumb(std::move(crumb));
    } catch (...) {
        // Logging never fails the caller.
    }
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
