#pragma once

#include <string_view>

namespace VorerevAPI::MT4Server {

// Stages of one trade request, carried by OrderClient::OnOrderProgress.
enum class ProgressType {
    Rejected = 0,
    Accepted = 1,
    InProcess = 2,
    Opened = 3,
    Closed = 4,
    Modified = 5,
    PendingDeleted = 6,
    ClosedBy = 7,
    MultipleClosedBy = 8,
    Timeout = 9,
    Price = 10,
    Cancelled = 11,
};

std::string_view ToString(ProgressType type) noexcept;

} // namespace VorerevAPI::MT4Server
