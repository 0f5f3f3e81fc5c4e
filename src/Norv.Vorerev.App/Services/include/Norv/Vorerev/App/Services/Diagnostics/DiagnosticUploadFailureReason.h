#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

enum class DiagnosticUploadFailureReason : int {
    None = 0,
    BundleTooLarge = 1,
    ChannelDisabled = 2,
    Network = 3,
    Unknown = 4,
};

inline constexpr auto DiagnosticUploadFailureReasonNames = Core::MakeEnumNames<DiagnosticUploadFailureReason>({
    {DiagnosticUploadFailureReason::None, "None"},
    {DiagnosticUploadFailureReason::BundleTooLarge, "BundleTooLarge"},
    {DiagnosticUploadFailureReason::ChannelDisabled, "ChannelDisabled"},
    {DiagnosticUploadFailureReason::Network, "Network"},
    {DiagnosticUploadFailureReason::Unknown, "Unknown"},
});

constexpr const auto& NameTable(DiagnosticUploadFailureReason) noexcept { return DiagnosticUploadFailureReasonNames; }
inline std::string ToString(DiagnosticUploadFailureReason value) {
    return DiagnosticUploadFailureReasonNames.ToString(value);
}
inline std::ostream& operator<<(std::ostream& out, DiagnosticUploadFailureReason value) {
    return out << ToString(value);
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
