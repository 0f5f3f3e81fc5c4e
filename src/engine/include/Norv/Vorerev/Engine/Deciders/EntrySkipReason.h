/*
 * Numbers the reasons for not opening a set and pairs each with its spelling for text output. The
 * numbers do not give the order of the checks: EntryDecider reports the first guard that fails in
 * its own fixed order.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine::Deciders {

// Why an entry evaluation opened nothing. The first four mirror MarketProtectionRejectReason value for value.
enum class EntrySkipReason : std::int32_t {
    // Values 0 to 3 must stay in step with MarketProtectionRejectReason. Zero is also what a
    // value-initialised Reason{} holds.
    QuoteAgeExceeded = 0,
    QuoteTimeDiffExceeded = 1,
    SpreadExceeded = 2,
    BasisJumpExceeded = 3,
    BelowMinBasis = 4,
    AboveMaxBasis = 5,
    // The end hour is already outside: with hours 22 to 6 UTC, 5 is allowed and 6 is not.
    OutsideAllowedHours = 6,
    NoOpportunity = 7,
    // The cooldown guard runs before the allowed-hours guard, so this is reported when both fail,
    // although its number is higher.
    InCooldown = 8,
    AlreadyHasActiveSet = 9,
    ManualEntryOnly = 10,
};

inline constexpr auto EntrySkipReasonNames = Core::MakeEnumNames<EntrySkipReason>({
    {EntrySkipReason::QuoteAgeExceeded, "QuoteAgeExceeded"},
    {EntrySkipReason::QuoteTimeDiffExceeded, "QuoteTimeDiffExceeded"},
    {EntrySkipReason::SpreadExceeded, "SpreadExceeded"},
    {EntrySkipReason::BasisJumpExceeded, "BasisJumpExceeded"},
    {EntrySkipReason::BelowMinBasis, "BelowMinBasis"},
    {EntrySkipReason::AboveMaxBasis, "AboveMaxBasis"},
    {EntrySkipReason::OutsideAllowedHours, "OutsideAllowedHours"},
    {EntrySkipReason::NoOpportunity, "NoOpportunity"},
    {EntrySkipReason::InCooldown, "InCooldown"},
    {EntrySkipReason::AlreadyHasActiveSet, "AlreadyHasActiveSet"},
    {EntrySkipReason::ManualEntryOnly, "ManualEntryOnly"},
});

constexpr const auto& NameTable(EntrySkipReason) noexcept { return EntrySkipReasonNames; }
inline std::string ToString(EntrySkipReason value) { return EntrySkipReasonNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, EntrySkipReason value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine::Deciders
