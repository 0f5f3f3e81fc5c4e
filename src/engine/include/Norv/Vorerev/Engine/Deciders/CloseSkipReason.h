/*
 * Numbers the outcomes in which the close rule leaves the set open and pairs each with its
 * spelling, so that a CloseDecision::Skip can be printed, compared and hashed.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine::Deciders {

// Why the close rule closed nothing on this evaluation.
enum class CloseSkipReason : std::int32_t {
    // Zero, so a value-initialised Reason{} reads as Manual.
    Manual = 0,
    HoldingTooShort = 1,
    ProfitInsufficient = 2,
    // Checked before ProfitInsufficient despite the higher number, since a missing or stale profit
    // cannot be measured against the minimum.
    ProfitDataUnavailable = 3,
    NoEligibleLegs = 4,
};

inline constexpr auto CloseSkipReasonNames = Core::MakeEnumNames<CloseSkipReason>({
    {CloseSkipReason::Manual, "Manual"},
    {CloseSkipReason::HoldingTooShort, "HoldingTooShort"},
    {CloseSkipReason::ProfitInsufficient, "ProfitInsufficient"},
    {CloseSkipReason::ProfitDataUnavailable, "ProfitDataUnavailable"},
    {CloseSkipReason::NoEligibleLegs, "NoEligibleLegs"},
});

constexpr const auto& NameTable(CloseSkipReason) noexcept { return CloseSkipReasonNames; }
inline std::string ToString(CloseSkipReason value) { return CloseSkipReasonNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, CloseSkipReason value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine::Deciders
