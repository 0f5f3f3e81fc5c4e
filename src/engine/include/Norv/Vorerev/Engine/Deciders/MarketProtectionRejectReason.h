/*
 * Numbers and names the checks that can refuse a pair of quotes, in the order MarketProtector
 * describes running them. If both the quote age and a spread are over their limits, the reason is
 * QuoteAgeExceeded.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine::Deciders {

// The first market-protection check that failed.
enum class MarketProtectionRejectReason : std::int32_t {
    QuoteAgeExceeded = 0,
    QuoteTimeDiffExceeded = 1,
    SpreadExceeded = 2,
    // Needs the check enabled and at least three samples in the window; with two samples this
    // reason does not arise.
    BasisJumpExceeded = 3,
};

inline constexpr auto MarketProtectionRejectReasonNames = Core::MakeEnumNames<MarketProtectionRejectReason>({
    {MarketProtectionRejectReason::QuoteAgeExceeded, "QuoteAgeExceeded"},
    {MarketProtectionRejectReason::QuoteTimeDiffExceeded, "QuoteTimeDiffExceeded"},
    {MarketProtectionRejectReason::SpreadExceeded, "SpreadExceeded"},
    {MarketProtectionRejectReason::BasisJumpExceeded, "BasisJumpExceeded"},
});

constexpr const auto& NameTable(MarketProtectionRejectReason) noexcept { return MarketProtectionRejectReasonNames; }
inline std::string ToString(MarketProtectionRejectReason value) { return MarketProtectionRejectReasonNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, MarketProtectionRejectReason value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine::Deciders
