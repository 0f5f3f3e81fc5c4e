/*
 * Sends a diagnostic bundle to Sentry as an attachment on an informational message. Upload first
 * turns away a disabled host or an oversized bundle, then captures the event, flushes the client
 * and asks what became of that event id. Only a confirmed delivery counts as success, because a
 * captured event may still be waiting locally. Failures during sending come back as a result with
 * a reason, while cancellation is thrown to the caller.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryAttachmentUploadChannel.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Text.h"

#include <exception>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

using Norv::Base::EventId;

const EventId LogEmptyEventId{1239756619, "LogEmptyEventId"};
const EventId LogUploadFailed{1345747411, "LogUploadFailed"};

// A delivery the endpoint did not confirm.
class UploadNotDeliveredException final : public Norv::Base::IOException {
public:
    using IOException::IOException;
};

} // namespace

SentryAttachmentUploadChannel::SentryAttachmentUploadChannel(std::shared_ptr<SentryHost> host,
                                                             std::shared_ptr<Norv::Base::ILogger> logger)
    : m_host(Norv::Base::Required(std::move(host), "host")),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()) {}

bool SentryAttachmentUploadChannel::IsEnabled() const {
    return m_host->IsEnabled();
}

// A failed result carries the bundle path and no event id, so the caller can still find the file.
// A successful one carries the id and no path.
DiagnosticUploadResult SentryAttachmentUploadChannel::Failure(const DiagnosticBundleResult& bundle, std::string message,
                                                              DiagnosticUploadFailureReason reason) const {
    return {false, Name, std::nullopt, bundle.Path, std::move(message), reason};
}

DiagnosticUploadResult SentryAttachmentUploadChannel::Upload(const DiagnosticBundleResult& bundle,
                                                             const DiagnosticUploadContext& context,
                                                             std::stop_token token) {
    if (!m_host->IsEnabled()) {
        return Failure(bundle, "Sentry is not configured.", DiagnosticUploadFailureReason::ChannelDisabled);
    }
    // A bundle of exactly the limit is let through.
    if (bundle.SizeBytes > AttachmentLimitBytes) {
        return Failure(bundle, "Bundle exceeds Sentry attachment limit.", DiagnosticUploadFailureReason::BundleTooLarge);
    }
    // Checked before anything is captured, so a request already cancelled sends nothing.
    Norv::Base::ThrowIfCancellationRequested(token);
    try {
        const std::shared_ptr<ICrashReportClient> client = m_host->Client();
        const std::string id = client->CaptureMessage(Message, SentryLevel::Info, [&](SentryScope& scope) {
            scope.SetLevel(SentryLevel::Info);
            scope.AddAttachment(bundle.Path, "application/zip");
            // Without a message the key is still present, holding a JSON null.
            scope.SetExtra("user_message",
                           context.UserMessage ? nlohmann::json(*context.UserMessage) : nlohmann::json(nullptr));
            scope.SetTag(SizeTag, std::to_string(bundle.SizeBytes));
            // The address is read only after the blank check, so an event without a contact
            // carries no user.
            if (!Norv::Base::IsBlank(context.ContactEmail)) {
                SentryUser user;
                user.Email = *context.ContactEmail;
                scope.SetUser(std::move(user));
            }
        });
        if (id.empty() || id == ICrashReportClient::EmptyEventId) {
            // The client did not take the event: nothing is on its way.
            m_logger->LogWarning(LogEmptyEventId, "Sentry returned an empty event id for support-feedback attachment.");
            return Failure(bundle, "Sentry returned an empty event id.", DiagnosticUploadFailureReason::Unknown);
        }

        // Must come before the delivery lookup: capturing only hands over the event, and the flush
        // gives it time to go out.
        client->Flush(FlushTimeout(), token);
        // Only an event the ingest endpoint took is delivered; the caller deletes the bundle then.
        const std::optional<SentryDelivery> delivery = client->Delivery(id);
        if (delivery && delivery->State == SentryDeliveryState::Accepted) {
            return {true, Name, id, std::nullopt, std::nullopt, DiagnosticUploadFailureReason::None};
        }
        // With no record the outcome is unknown. This exception is not an
        // UploadNotDeliveredException, so it ends as reason Unknown and not Network.
        if (!delivery) {
            throw Norv::Base::InvalidOperationException("The crash-report client has no record of the upload.");
        }
        switch (delivery->State) {
        case SentryDeliveryState::Refused:
            // A refusal without a status code is shown as HTTP 0.
            throw UploadNotDeliveredException("The crash-report service refused the upload (HTTP " +
                                              std::to_string(delivery->HttpStatus.value_or(0)) + ").");
        case SentryDeliveryState::NotReached:
            throw UploadNotDeliveredException("The crash-report service could not be reached: " + delivery->Error);
        default:
            // Covers the remaining states, such as an event still pending after the flush. The 15
            // is fixed text and does not follow FlushTimeout.
            throw UploadNotDeliveredException("The upload did not finish within 15 seconds.");
        }
    } catch (const Norv::Base::OperationCanceledException&) {
        // Passed on unlogged, because cancellation is the caller's choice and not a failed upload.
        // This handler must stay ahead of the general ones, which would turn it into a result.
        throw;
    } catch (const UploadNotDeliveredException& e) {
        // Refused, unreached and unfinished uploads get reason Network. The type derives from a
        // standard exception, so this handler has to precede the next one.
        m_logger->LogWarning(LogUploadFailed, std::current_exception(), "Sentry attachment upload failed.");
        return Failure(bundle, e.what(), DiagnosticUploadFailureReason::Network);
    } catch (const std::exception& e) {
        m_logger->LogWarning(LogUploadFailed, std::current_exception(), "Sentry attachment upload failed.");
        return Failure(bundle, e.what(), DiagnosticUploadFailureReason::Unknown);
    } catch (...) {
        // Catches whatever is not a std::exception; there is no message to read, so a fixed one is
        // used.
        m_logger->LogWarning(LogUploadFailed, std::current_exception(), "Sentry attachment upload failed.");
        return Failure(bundle, "Unknown error.", DiagnosticUploadFailureReason::Unknown);
    }
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
