#pragma once

#include "Norv/Vorerev/App/Services/Updates/UpdateCheckState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Updates {

// What the program knows about newer versions, merged from the backend and the release feed.
struct UpdateNotifierSnapshot {
    UpdateCheckState State = UpdateCheckState::None;
    std::string CurrentVersion;
    std::string LatestVersion;
    // Where the user can download the installer; only an https address (or http to this machine).
    std::optional<std::string> DownloadUrl;
    std::optional<std::string> ReleaseNotes;
    // The download's size in bytes, when the release feed stated it.
    std::optional<std::uint64_t> PackageSize = std::nullopt;

    // State None, empty versions, no address, no notes.
    static const UpdateNotifierSnapshot& Empty();

    bool operator==(const UpdateNotifierSnapshot&) const = default;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::App::Services::Updates
