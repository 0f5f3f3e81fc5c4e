/*
 * Holds a heartbeat's data as a record that converts to and from JSON and compares by value.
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

// Server heartbeat.
struct PingPayload {
    std::optional<Norv::Base::Instant> ServerTime;
    // Optional so that a missing number stays distinct from 0; an absent Seq equals only another
    // absent one.
    std::optional<std::int64_t> Seq;

    static constexpr std::string_view JsonTypeName = "PingPayload";

    static PingPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "PingPayload { ServerTime = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const PingPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
