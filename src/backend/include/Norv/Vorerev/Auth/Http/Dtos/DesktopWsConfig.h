/*
 * Connection settings nested as the optional Ws part of DesktopConfigResponse; the record only
 * holds the values and puts no limits on them.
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

// Live-session settings from the backend; absent numbers read as 0.
struct DesktopWsConfig {
    std::optional<std::string> BaseUrl;
    // By their names this one counts seconds while the reconnect delays count milliseconds, so
    // five seconds is 5 here and 5000 there.
    std::int32_t HeartbeatIntervalSeconds = 0;
    std::int32_t MissedPongCloseAfter = 0;
    // Nothing in the type ties this to ReconnectMaxDelayMs or keeps either above zero.
    std::int32_t ReconnectMinDelayMs = 0;
    std::int32_t ReconnectMaxDelayMs = 0;

    static constexpr std::string_view JsonTypeName = "DesktopWsConfig";

    static DesktopWsConfig ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DesktopWsConfig { BaseUrl = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DesktopWsConfig&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
