/*
 * Result of IPublicApiClient::CreateDeviceLoginAsync; its PairingCode is what a caller passes on
 * to PollDeviceLoginStatusAsync to follow the pairing.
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

// The pairing the backend has opened.
struct DeviceLoginCreateResponse {
    std::optional<std::string> RequestId;
    // Optional, whereas the poll takes a plain string, so its presence has to be tested first.
    std::optional<std::string> PairingCode;
    // Not optional, unlike ExpiresAt in DeviceLoginStatusResponse: the type has no way to say that
    // the time was absent.
    Norv::Base::Instant ExpiresAt;
    std::optional<std::string> ApproveUrl;

    static constexpr std::string_view JsonTypeName = "DeviceLoginCreateResponse";

    static DeviceLoginCreateResponse ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DeviceLoginCreateResponse { RequestId = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DeviceLoginCreateResponse&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
