/*
 * Settings answer that IPublicApiClient::GetDesktopConfigAsync yields, made of two independent
 * optional parts, so a caller has to test each part before using it.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DesktopTelemetryConfig.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DesktopWsConfig.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Http::Dtos {

// Answer of the desktop settings request.
struct DesktopConfigResponse {
    // An absent part differs from a present one filled with defaults: an empty Ws does not equal a
    // DesktopWsConfig whose numbers are all 0.
    std::optional<DesktopWsConfig> Ws;
    std::optional<DesktopTelemetryConfig> Telemetry;

    static constexpr std::string_view JsonTypeName = "DesktopConfigResponse";

    static DesktopConfigResponse ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DesktopConfigResponse { Ws = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DesktopConfigResponse&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
