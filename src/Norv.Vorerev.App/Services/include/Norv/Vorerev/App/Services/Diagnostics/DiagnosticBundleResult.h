#pragma once

#include "Norv/Base/Instant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

struct DiagnosticBundleResult {
    std::string Path;
    std::int64_t SizeBytes = 0;
    // Entries written in full, both manifests included.
    std::int32_t FileCount = 0;
    Norv::Base::Instant CreatedAt;
    // Something was cut or dropped for the budget, or the finished file is over it.
    bool WasTruncated = false;
    bool BundleTooLarge = false;
    // Every omission and cut, in the order they arose.
    std::vector<std::string> OmittedReasons;

    friend bool operator==(const DiagnosticBundleResult&, const DiagnosticBundleResult&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
