/*
 * Group of ids nested as the optional Session part of DeviceLoginStatusResponse.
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

// Subject ids of an approved session.
struct DeviceLoginSessionInfo {
    // Each id can be absent by itself, so a present session does not prove that a given id is
    // there. An absent id and an empty string are different values.
    std::optional<std::string> SubjectId;
    std::optional<std::string> UserSubjectId;
    std::optional<std::string> DeviceSubjectId;

    static constexpr std::string_view JsonTypeName = "DeviceLoginSessionInfo";

    static DeviceLoginSessionInfo ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DeviceLoginSessionInfo { SubjectId = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DeviceLoginSessionInfo&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
