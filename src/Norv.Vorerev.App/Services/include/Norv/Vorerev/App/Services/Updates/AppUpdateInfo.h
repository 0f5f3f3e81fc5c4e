#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Updates {

// An update the release feed offers.
struct AppUpdateInfo {
    // The newest release's version, normalised ("1.4.0", "2.0.0-rc.1").
    std::string TargetVersion;
    // One line per incremental package leading to the target, "- 1.3.1 (12345 bytes)", joined
    // by CR LF; empty when there is none.
    std::string ReleaseNotes;
    // The full package's size in bytes, as the feed states it.
    std::optional<std::uint64_t> PackageSize = std::nullopt;

    bool operator==(const AppUpdateInfo&) const = default;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::App::Services::Updates
