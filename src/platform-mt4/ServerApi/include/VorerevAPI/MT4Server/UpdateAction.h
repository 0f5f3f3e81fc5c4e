#pragma once

#include <string_view>

namespace VorerevAPI::MT4Server {

// What happened to an order, carried by OnOrderUpdate.
enum class UpdateAction {
    PositionOpen = 0,
    PositionClose = 1,
    PositionModify = 2,
    PendingOpen = 3,
    PendingDelete = 4,
    PendingModify = 5,
    PendingFill = 6,
    Balance = 7,
};

std::string_view ToString(UpdateAction action) noexcept;

} // namespace VorerevAPI::MT4Server
