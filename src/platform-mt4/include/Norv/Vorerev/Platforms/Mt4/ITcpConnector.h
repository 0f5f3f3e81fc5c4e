#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Platforms::Mt4 {

// Opens a plain TCP connection and closes it at once, sending nothing: the reachability probe of
// an access address. Injectable so tests can script latency without real networks.
class ITcpConnector {
public:
    virtual ~ITcpConnector() = default;

    // True when the connection was established; false on any failure, including the token asking
    // to stop (which must end a pending attempt promptly).
    virtual bool TryConnect(const std::string& host, std::int32_t port, std::stop_token token) = 0;
};

// Real sockets: name resolution, then a non-blocking connect that the token can abandon.
std::shared_ptr<ITcpConnector> SystemTcpConnector();

} // namespace Norv::Vorerev::Platforms::Mt4
