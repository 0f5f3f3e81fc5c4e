#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticUploadFailureReason.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

struct DiagnosticUploadResult {
    // The bundle was delivered and its reference came back.
    bool Succeeded = false;
    // The DisplayName of the channel.
    std::string Channel;
    // The reference the user can quote; only on success.
    std::optional<std::string> ExternalId;
    // The bundle, which the caller keeps; only on failure.
    std::optional<std::string> LocalPath;
    std::optional<std::string> ErrorMessage;
    DiagnosticUploadFailureReason Reason = DiagnosticUploadFailureReason::None;

    friend bool operator==(const DiagnosticUploadResult&, const DiagnosticUploadResult&) = default;
    friend std::ostream& operator<<(std::ostream& out, const DiagnosticUploadResult& r) {
        return out << "DiagnosticUploadResult { Succeeded = " << (r.Succeeded ? "True" : "False")
                   << ", Channel = " << r.Channel << ", ExternalId = " << r.ExternalId.value_or("")
                   << ", LocalPath = " << r.LocalPath.value_or("") << ", ErrorMessage = " << r.ErrorMessage.value_or("")
                   << ", Reason = " << r.Reason << " }";
    }
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
