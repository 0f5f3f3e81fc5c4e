/*
 * Device description that a caller fills in and hands to IPublicApiClient::CreateDeviceLoginAsync.
 * That call takes the record itself as an optional: an absent record is an argument error, while a
 * record with no field set still counts as present.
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

// Identifies this device when a pairing code is requested.
struct DeviceLoginCreateRequest {
    // The members share one type, so positional initialisation with two of them swapped still
    // compiles; the declaration order is part of how the record is built.
    std::optional<std::string> InstallId;
    std::optional<std::string> Fingerprint;
    std::optional<std::string> DeviceName;
    std::optional<std::string> Os;
    std::optional<std::string> Arch;
    std::optional<std::string> OsVersion;
    std::optional<std::string> AppVersion;

    static constexpr std::string_view JsonTypeName = "DeviceLoginCreateRequest";

    static DeviceLoginCreateRequest ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DeviceLoginCreateRequest { InstallId = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DeviceLoginCreateRequest&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
