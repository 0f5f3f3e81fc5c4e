#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

// What a bundle cut or left out.
struct ManifestTruncation {
    bool WasTruncated = false;
    std::int32_t KeptAppLogDays = 0;
    std::int32_t KeptAuditLogDays = 0;
    std::vector<std::string> OmittedReasons;

    friend bool operator==(const ManifestTruncation&, const ManifestTruncation&) = default;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
