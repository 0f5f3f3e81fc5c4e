#pragma once

#include "Norv/Base/Exceptions.h"

#include <optional>

namespace Norv::Vorerev::Auth::Ws {

// A failure of the WebSocket protocol or its socket, raised by a transport. Carries the HTTP
// status of a refused upgrade when the transport knows it.
class WebSocketException : public Norv::Base::Exception {
public:
    explicit WebSocketException(std::string message, std::optional<int> httpStatus = std::nullopt)
        : Norv::Base::Exception(std::move(message)), m_httpStatus(httpStatus) {}

    const std::optional<int>& HttpStatus() const noexcept { return m_httpStatus; }

private:
    std::optional<int> m_httpStatus;
};

} // namespace Norv::Vorerev::Auth::Ws
