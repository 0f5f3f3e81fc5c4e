#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/AbsoluteUri.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Norv::Vorerev::Auth::Ws {

// The live session's address and timings, read afresh at each use: the address at the next
// connection, the heartbeat values at every watchdog tick, the delays at every back-off.
class IDesktopWsRuntimeConfig {
public:
    virtual ~IDesktopWsRuntimeConfig() = default;

    virtual Norv::Vorerev::Core::AbsoluteUri WsBaseUri() const = 0;
    virtual Norv::Base::TimeSpan HeartbeatInterval() const = 0;
    virtual std::int32_t MissedPongCloseAfter() const = 0;
    virtual Norv::Base::TimeSpan ReconnectMinDelay() const = 0;
    virtual Norv::Base::TimeSpan ReconnectMaxDelay() const = 0;

    // The server's overrides, each on its own and all under one hold of the lock; absent or
    // unusable values leave their member unchanged.
    virtual void Apply(const std::optional<std::string>& baseUrl, std::optional<std::int32_t> heartbeatIntervalSeconds,
                       std::optional<std::int32_t> missedPongCloseAfter, std::optional<std::int32_t> reconnectMinDelayMs,
                       std::optional<std::int32_t> reconnectMaxDelayMs) = 0;
};

} // namespace Norv::Vorerev::Auth::Ws
