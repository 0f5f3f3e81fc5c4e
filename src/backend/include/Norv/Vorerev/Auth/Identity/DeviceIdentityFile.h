/*
 * Holds an identity between its JSON text and the program, with each text optional so that an
 * absent member stays distinct from an empty one.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Auth::Identity {

// The stored form of a fallback identity, "device-identity.json".
struct DeviceIdentityFile {
    std::optional<std::string> DeviceId;
    std::optional<std::string> Fingerprint;
    std::optional<std::string> Source;
    // Cannot show absence itself: JsonObjectReader::InstantValue turns a missing member into the
    // zero instant.
    Norv::Base::Instant CreatedAt;

    static constexpr std::string_view JsonTypeName = "DeviceIdentityFile";

    static DeviceIdentityFile ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    std::string ToString() const;

    bool operator==(const DeviceIdentityFile&) const = default;
};

} // namespace Norv::Vorerev::Auth::Identity
