#pragma once

#include "Norv/Vorerev/Auth/Ws/IWebSocketTransport.h"

#include <memory>

namespace Norv::Vorerev::Auth::Ws {

// Makes a fresh transport for each connection attempt; transports are never reused.
class IWebSocketTransportFactory {
public:
    virtual ~IWebSocketTransportFactory() = default;
    virtual std::shared_ptr<IWebSocketTransport> Create() = 0;
};

} // namespace Norv::Vorerev::Auth::Ws
