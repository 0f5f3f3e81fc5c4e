#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Updates {

// The update state the sign-in screen's prompt reads: 0 none, 1 recommended, 2 required.
struct UpdateNotifierSnapshot {
    std::int32_t State = 0;
    std::string CurrentVersion;
    std::string LatestVersion;
    std::optional<std::string> DownloadUrl;
    std::optional<std::string> ReleaseNotes;

    bool operator==(const UpdateNotifierSnapshot&) const = default;
};

} // namespace Norv::Vorerev::App::Services::Updates
