/*
 * Carries the server's opening message, with its time and its terms for the hello, between JSON
 * and memory.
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

// First message of every connection; HelloDeadlineMs bounds the hello exchange.
struct ConnectionAcceptedPayload {
    Norv::Base::Instant ServerTime;
    bool ExpectHello = false;
    // A plain count of milliseconds: 15000 means 15 seconds. A default payload holds 0 with
    // ExpectHello false, so zero alone does not show that a deadline was sent.
    std::int64_t HelloDeadlineMs = 0;

    static constexpr std::string_view JsonTypeName = "ConnectionAcceptedPayload";

    static ConnectionAcceptedPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "ConnectionAcceptedPayload { ServerTime = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const ConnectionAcceptedPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
