#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/Auth/AuthOptions.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsRuntimeConfig.h"

#include <memory>
#include <mutex>
#include <string>

namespace Norv::Vorerev::Auth::Ws {

// The live-session settings, seeded from the module options (MissedPongCloseAfter at least 1)
// and overridden by the server's desktop settings. A server-supplied address replaces WsBaseUri
// only when it is wss (ws only to a loopback host) and names the host of the configured backend
// addresses, so the bearer token cannot be sent elsewhere; any other is ignored with a warning.
// The server's positive timings are clamped: heartbeat 5..300 s, missed pongs at most 10,
// reconnect minimum 0.5..60 s and maximum 0.5 s..10 min.
class DesktopWsRuntimeConfig final : public IDesktopWsRuntimeConfig {
public:
    static constexpr std::int32_t MinServerHeartbeatSeconds = 5;
    static constexpr std::int32_t MaxServerHeartbeatSeconds = 300;
    static constexpr std::int32_t MaxServerMissedPongs = 10;
    static constexpr std::int32_t MinServerReconnectDelayMs = 500;
    static constexpr std::int32_t MaxServerReconnectMinDelayMs = 60 * 1000;
    static constexpr std::int32_t MaxServerReconnectMaxDelayMs = 10 * 60 * 1000;

    explicit DesktopWsRuntimeConfig(const AuthOptions& options, std::shared_ptr<Norv::Base::ILogger> logger = nullptr);

    Norv::Vorerev::Core::AbsoluteUri WsBaseUri() const override;
    Norv::Base::TimeSpan HeartbeatInterval() const override;
    std::int32_t MissedPongCloseAfter() const override;
    Norv::Base::TimeSpan ReconnectMinDelay() const override;
    Norv::Base::TimeSpan ReconnectMaxDelay() const override;

    void Apply(const std::optional<std::string>& baseUrl, std::optional<std::int32_t> heartbeatIntervalSeconds,
               std::optional<std::int32_t> missedPongCloseAfter, std::optional<std::int32_t> reconnectMinDelayMs,
               std::optional<std::int32_t> reconnectMaxDelayMs) override;

private:
    bool IsTrustedAddress(const std::string& address) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::string m_apiHost;
    std::string m_wsHost;
    Norv::Vorerev::Core::AbsoluteUri m_wsBaseUri;
    Norv::Base::TimeSpan m_heartbeatInterval;
    std::int32_t m_missedPongCloseAfter;
    Norv::Base::TimeSpan m_reconnectMinDelay;
    Norv::Base::TimeSpan m_reconnectMaxDelay;
};

} // namespace Norv::Vorerev::Auth::Ws
