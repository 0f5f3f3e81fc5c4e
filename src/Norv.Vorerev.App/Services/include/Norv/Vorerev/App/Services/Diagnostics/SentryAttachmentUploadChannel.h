#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticUploadChannel.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"

#include <cstdint>
#include <memory>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Sends the bundle as the ZIP attachment of an informational crash-report event and returns the
// event id as the user's reference. Success means the ingest endpoint took the event within the
// flush time; anything less keeps the bundle with the caller.
class SentryAttachmentUploadChannel final : public IDiagnosticUploadChannel {
public:
    static constexpr std::int64_t AttachmentLimitBytes = 19LL * 1024 * 1024;
    static constexpr const char* Name = "sentry";
    static constexpr const char* Message = "[diag] support feedback";
    static constexpr const char* SizeTag = "norv.diag.bundle_size_bytes";
    static constexpr const char* LoggerCategory = "Norv.Vorerev.App.Services.Diagnostics.SentryAttachmentUploadChannel";
    static Norv::Base::TimeSpan FlushTimeout() { return Norv::Base::TimeSpan::FromSeconds(15); }

    SentryAttachmentUploadChannel(std::shared_ptr<SentryHost> host, std::shared_ptr<Norv::Base::ILogger> logger);

    std::string DisplayName() const override { return Name; }
    bool IsEnabled() const override;
    DiagnosticUploadResult Upload(const DiagnosticBundleResult& bundle, const DiagnosticUploadContext& context,
                                  std::stop_token token = {}) override;

private:
    DiagnosticUploadResult Failure(const DiagnosticBundleResult& bundle, std::string message,
                                   DiagnosticUploadFailureReason reason) const;

    std::shared_ptr<SentryHost> m_host;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
