#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Norv::Vorerev::Auth::Identity {

// Progress of a device sign-in. The waiting step reports WaitingForApproval, Expired, Cancelled
// and Failed; Initializing and Approved are the caller's.
enum class DeviceLoginPhase : std::int32_t {
    Initializing = 0,
    WaitingForApproval = 1,
    Approved = 2,
    Expired = 3,
    Cancelled = 4,
    Failed = 5,
};

// The member name; "" for a value outside the enumeration.
std::string_view ToString(DeviceLoginPhase phase) noexcept;
// Exact member name only.
std::optional<DeviceLoginPhase> ParseDeviceLoginPhase(std::string_view text) noexcept;

} // namespace Norv::Vorerev::Auth::Identity
