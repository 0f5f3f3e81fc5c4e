/*
 * Plain value record describing a pairing by device, expiry and state; unlike
 * DeviceLoginStatusResponse it has no members for tokens.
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

// A pairing as the backend describes it.
struct DeviceLoginInfoResponse {
    std::optional<std::string> DeviceName;
    std::optional<std::string> Os;
    Norv::Base::Instant ExpiresAt;
    // Kept as text rather than an enumeration, so a state unknown to this program can still be
    // held; comparison is exact, including case.
    std::optional<std::string> Status;

    static constexpr std::string_view JsonTypeName = "DeviceLoginInfoResponse";

    static DeviceLoginInfoResponse ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DeviceLoginInfoResponse { DeviceName = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DeviceLoginInfoResponse&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
