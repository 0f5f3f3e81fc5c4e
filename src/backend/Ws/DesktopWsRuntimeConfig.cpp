/*
 * Holds the live WebSocket settings: the base address, heartbeat interval, missed-pong limit and
 * reconnect delays. They start from the local options, and Apply later overwrites them with values
 * sent by the server. A server address must first pass IsTrustedAddress, which compares it with
 * hosts fixed at construction. One mutex guards the changeable values, so getters may run while
 * Apply does.
 */
#include "Norv/Vorerev/Auth/Ws/DesktopWsRuntimeConfig.h"

#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"

#include <QString>
#include <QUrl>

#include <algorithm>

namespace Norv::Vorerev::Auth::Ws {

namespace {

using Norv::Base::TimeSpan;

// Yields an empty string for an address that does not parse strictly, so callers must treat empty
// as "no host". Lower-casing makes a plain string comparison ignore case.
std::string HostOf(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return url.isValid() ? url.host().toLower().toStdString() : std::string();
}

} // namespace

// Option values are taken as given, except that a missed-pong limit below 1 becomes 1. Both hosts
// come from the options and do not follow m_wsBaseUri, so accepting a server address never widens
// the set of accepted hosts.
DesktopWsRuntimeConfig::DesktopWsRuntimeConfig(const AuthOptions& options, std::shared_ptr<Norv::Base::ILogger> logger)
    : m_logger(std::move(logger)),
      m_apiHost(HostOf(options.PublicApiBaseUri.ToString())),
      m_wsHost(HostOf(options.WsBaseUri.ToString())),
      m_wsBaseUri(options.WsBaseUri),
      m_heartbeatInterval(options.HeartbeatInterval),
      m_missedPongCloseAfter(std::max(1, options.MissedPongCloseAfter)),
      m_reconnectMinDelay(options.ReconnectMinDelay),
      m_reconnectMaxDelay(options.ReconnectMaxDelay) {}

// Returns a copy made under the lock. Each getter locks separately, so two calls in a row can
// straddle an Apply and mix old and new values.
Norv::Vorerev::Core::AbsoluteUri DesktopWsRuntimeConfig::WsBaseUri() const {
    std::lock_guard guard(m_mutex);
    return m_wsBaseUri;
}

TimeSpan DesktopWsRuntimeConfig::HeartbeatInterval() const {
    std::lock_guard guard(m_mutex);
    return m_heartbeatInterval;
}

std::int32_t DesktopWsRuntimeConfig::MissedPongCloseAfter() const {
    std::lock_guard guard(m_mutex);
    return m_missedPongCloseAfter;
}

TimeSpan DesktopWsRuntimeConfig::ReconnectMinDelay() const {
    std::lock_guard guard(m_mutex);
    return m_reconnectMinDelay;
}

TimeSpan DesktopWsRuntimeConfig::ReconnectMaxDelay() const {
    std::lock_guard guard(m_mutex);
    return m_reconnectMaxDelay;
}

// Takes no lock, because Apply calls it while holding m_mutex.
bool DesktopWsRuntimeConfig::IsTrustedAddress(const std::string& address) const {
    if (!BackendAddressPolicy::IsAllowedWebSocketAddress(address)) {
        return false;
    }
    const std::string host = HostOf(std::string(Norv::Base::Trim(address)));
    // Without the empty check, an unparseable address would match a configured host that is empty
    // too. The match is exact, so a subdomain of a configured host fails.
    return !host.empty() && (host == m_apiHost || host == m_wsHost);
}

// Each setting is handled on its own: an absent, zero or negative number keeps the current value,
// and a refused address does not stop the numbers from being applied.
void DesktopWsRuntimeConfig::Apply(const std::optional<std::string>& baseUrl,
                                   std::optional<std::int32_t> heartbeatIntervalSeconds,
                                   std::optional<std::int32_t> missedPongCloseAfter,
                                   std::optional<std::int32_t> reconnectMinDelayMs,
                                   std::optional<std::int32_t> reconnectMaxDelayMs) {
    bool refused = false;
    {
        std::lock_guard guard(m_mutex);
        if (baseUrl && !Norv::Base::IsBlank(*baseUrl)) {
            // A blank or unparseable address keeps the current one without a warning.
            if (const auto parsed = Norv::Vorerev::Core::AbsoluteUri::TryParse(*baseUrl)) {
                if (IsTrustedAddress(parsed->ToString())) {
                    m_wsBaseUri = *parsed;
                } else {
                    refused = true;
                }
            }
        }
        // The server's numbers are held to sane ranges: a tiny delay would let the client hammer
        // the server with connects, a huge one would leave a dead connection unnoticed.
        if (heartbeatIntervalSeconds && *heartbeatIntervalSeconds > 0) {
            m_heartbeatInterval = TimeSpan::FromSeconds(
                std::clamp(*heartbeatIntervalSeconds, MinServerHeartbeatSeconds, MaxServerHeartbeatSeconds));
        }
        if (missedPongCloseAfter && *missedPongCloseAfter > 0) {
            // Needs no lower bound, since the check above already ensures at least 1.
            m_missedPongCloseAfter = std::min(*missedPongCloseAfter, MaxServerMissedPongs);
        }
        if (reconnectMinDelayMs && *reconnectMinDelayMs > 0) {
            m_reconnectMinDelay = TimeSpan::FromMilliseconds(
                std::clamp(*reconnectMinDelayMs, MinServerReconnectDelayMs, MaxServerReconnectMinDelayMs));
        }
        if (reconnectMaxDelayMs && *reconnectMaxDelayMs > 0) {
            m_reconnectMaxDelay = TimeSpan::FromMilliseconds(
                std::clamp(*reconnectMaxDelayMs, MinServerReconnectDelayMs, MaxServerReconnectMaxDelayMs));
        }
    }
    // Logs after the lock is released, so a slow logger cannot hold up the getters. A true refused
    // implies baseUrl has a value.
    if (refused && m_logger) {
        // Only scheme and host: the rest of a refused address is not ours to repeat.
        const QUrl url(QString::fromStdString(*baseUrl));
        m_logger->LogWarning(
            "Ignoring server WebSocket address {Scheme}://{Host}: only wss (ws to loopback) on the configured backend host is accepted.",
            url.scheme().toStdString(), url.host().toStdString());
    }
}

} // namespace Norv::Vorerev::Auth::Ws
