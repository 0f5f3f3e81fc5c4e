#pragma once

#include "VorerevAPI/MT4Server/Order.h"
#include "VorerevAPI/MT4Server/ProgressType.h"

#include <exception>
#include <optional>

namespace VorerevAPI::MT4Server {

struct OrderProgressEventArgs {
    std::optional<MT4Server::Order> Order;      // absent when the server had no order to report
    std::exception_ptr Exception;    // the failure of a rejected or timed-out request
    ProgressType Type = ProgressType::Accepted;
    int RequestId = 0;               // the wire id of the request this progress belongs to
};

} // namespace VorerevAPI::MT4Server
