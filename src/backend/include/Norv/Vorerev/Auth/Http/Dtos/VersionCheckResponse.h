/*
 * Version advice that IPublicApiClient::CheckVersionAsync yields for the system, architecture and
 * current version it was given.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Http::Dtos {

// Answer of the version check.
struct VersionCheckResponse {
    std::optional<std::string> MinimumSupported;
    std::optional<std::string> Latest;
    // Starts false, so a record that was not filled in demands no upgrade. The type does not link
    // the two flags: this one can be true while UpgradeAvailable is false.
    bool MustUpgrade = false;
    bool UpgradeAvailable = false;
    // Can be absent even when a flag is true, so test it before offering a download.
    std::optional<std::string> DownloadUrl;
    std::optional<std::string> ReleaseNotes;

    static constexpr std::string_view JsonTypeName = "VersionCheckResponse";

    static VersionCheckResponse ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "VersionCheckResponse { MinimumSupported = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const VersionCheckResponse&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
