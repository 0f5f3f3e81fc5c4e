#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// What one diagnostic bundle holds and where it goes. Every caller passes the defaults below and
// differs only in destination, message and e-mail.
struct DiagnosticBundleCreateOptions {
    static constexpr std::int64_t DefaultMaxBytes = 18LL * 1024 * 1024;
    static constexpr std::int32_t DefaultMaxAppLogDays = 2;
    static constexpr std::int32_t DefaultMaxAuditLogDays = 14;

    // Full path of the ZIP file to create; an existing file is replaced.
    std::string DestinationZipPath;
    std::int64_t MaxBytes = DefaultMaxBytes;
    std::int32_t MaxAppLogDays = DefaultMaxAppLogDays;
    std::int32_t MaxAuditLogDays = DefaultMaxAuditLogDays;
    bool IncludeBrokerMetadata = true;
    bool IncludeSentryEventIds = true;
    bool IncludeStateBackups = false;
    std::optional<std::string> UserMessage;
    std::optional<std::string> ContactEmail;
    // Replaces the per-user data root (whose "logs" folder is read) when present and not empty;
    // a text of blanks counts as present.
    std::optional<std::string> OverrideDataRoot;

    friend bool operator==(const DiagnosticBundleCreateOptions&, const DiagnosticBundleCreateOptions&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
