/*
 * Converts sign-in phases to their names and back through one shared table, so both directions
 * agree.
 */
#include "Norv/Vorerev/Auth/Identity/DeviceLoginPhase.h"

#include <array>
#include <utility>

namespace Norv::Vorerev::Auth::Identity {

namespace {
// Raise the 6 together with a new row: a surplus row does not compile, and a missing one is filled
// with an empty name that would match empty text.
constexpr std::array<std::pair<DeviceLoginPhase, std::string_view>, 6> Names{{
    {DeviceLoginPhase::Initializing, "Initializing"},
    {DeviceLoginPhase::WaitingForApproval, "WaitingForApproval"},
    {DeviceLoginPhase::Approved, "Approved"},
    {DeviceLoginPhase::Expired, "Expired"},
    {DeviceLoginPhase::Cancelled, "Cancelled"},
    {DeviceLoginPhase::Failed, "Failed"},
}};
} // namespace

std::string_view ToString(DeviceLoginPhase phase) noexcept {
    for (const auto& [value, name] : Names) {
        if (value == phase) {
            return name;
        }
    }
    return {};
}

std::optional<DeviceLoginPhase> ParseDeviceLoginPhase(std::string_view text) noexcept {
    for (const auto& [value, name] : Names) {
        // The match is exact and case-sensitive: "approved" gives nullopt.
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace Norv::Vorerev::Auth::Identity
