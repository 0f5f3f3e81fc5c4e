/*
 * Pairs an order with the change that befell it, as the payload of QuoteClient::OnOrderUpdate;
 * Order can be empty.
 */
#pragma once

#include "VorerevAPI/MT4Server/Order.h"
#include "VorerevAPI/MT4Server/UpdateAction.h"

#include <optional>

namespace VorerevAPI::MT4Server {

struct OrderUpdateEventArgs {
    std::optional<MT4Server::Order> Order;
    UpdateAction Action = UpdateAction::PositionOpen;
};

} // namespace VorerevAPI::MT4Server
