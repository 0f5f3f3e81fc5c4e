#pragma once

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

struct DiagnosticUploadContext {
    std::optional<std::string> UserMessage;
    std::optional<std::string> ContactEmail;

    friend bool operator==(const DiagnosticUploadContext&, const DiagnosticUploadContext&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
