/*
 * What one IPublicApiClient::PollDeviceLoginStatusAsync call yields. The same type serves a
 * pairing still open and an approved one, which is why every member is optional and a caller must
 * test those it needs.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginSessionInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Http::Dtos {

// State of a pairing; on approval it carries the new session's tokens (never printed).
struct DeviceLoginStatusResponse {
    std::optional<std::string> Status;
    std::optional<Norv::Base::Instant> ExpiresAt;
    std::optional<std::string> AccessToken;
    // A plain integer, where RefreshResponse gives an Instant, so it cannot be compared with a
    // clock reading as it stands. Absent and 0 stay distinct.
    std::optional<std::int64_t> AccessExpiresIn;
    std::optional<std::string> RefreshToken;
    std::optional<std::int64_t> RefreshExpiresIn;
    // Compared by value through DeviceLoginSessionInfo's own equality.
    std::optional<DeviceLoginSessionInfo> Session;

    static constexpr std::string_view JsonTypeName = "DeviceLoginStatusResponse";

    static DeviceLoginStatusResponse ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DeviceLoginStatusResponse { Status = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DeviceLoginStatusResponse&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
