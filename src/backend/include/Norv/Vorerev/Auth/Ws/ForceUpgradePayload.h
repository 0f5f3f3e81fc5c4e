/*
 * Holds an upgrade demand as three optional texts that convert to and from JSON and compare by
 * value.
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

namespace Norv::Vorerev::Auth::Ws {

// An upgrade demand; bound to no kind, for subscribers that want it.
struct ForceUpgradePayload {
    std::optional<std::string> MinimumSupported;
    std::optional<std::string> Latest;
    std::optional<std::string> DownloadUrl;

    static constexpr std::string_view JsonTypeName = "ForceUpgradePayload";

    static ForceUpgradePayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "ForceUpgradePayload { MinimumSupported = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    // A new field joins this comparison by itself, while ReadJson, ToJson, ToString and Hash are
    // defined separately and must be extended with it.
    bool operator==(const ForceUpgradePayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
