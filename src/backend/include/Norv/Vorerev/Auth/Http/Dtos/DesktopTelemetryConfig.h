/*
 * One-number record nested as the optional Telemetry part of DesktopConfigResponse.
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

// Telemetry settings from the backend.
struct DesktopTelemetryConfig {
    // Starts at 0.0, so a record built without a rate cannot be told from one holding a rate of
    // zero.
    double SentrySampleRate = 0.0;

    static constexpr std::string_view JsonTypeName = "DesktopTelemetryConfig";

    static DesktopTelemetryConfig ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DesktopTelemetryConfig { SentrySampleRate = ... }"
    std::string ToString() const;
    // Must agree with equality, under which 0.0 and -0.0 are the same value although their bits
    // differ.
    std::size_t Hash() const noexcept;

    bool operator==(const DesktopTelemetryConfig&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http::Dtos
