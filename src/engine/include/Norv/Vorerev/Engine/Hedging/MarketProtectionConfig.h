/*
 * Holds the entry limits as plain values that can be compared, hashed and printed; nothing here
 * checks a range or applies a limit. The guard's settings nest inside the outer struct as an
 * optional member.
 */
#pragma once

#include "Norv/Base/Decimal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace Norv::Vorerev::Engine {

struct BasisJumpGuardConfig {
    bool Enabled = false;
    Norv::Base::Decimal MaxPoints;  // largest distance from the median of recent samples

    static constexpr std::string_view TypeName = "BasisJumpGuardConfig";
    // Same order as Tie: entry i names element i, so a new field goes into both at the same
    // position.
    static constexpr std::string_view MemberNames[] = {"Enabled", "MaxPoints"};
    auto Tie() const noexcept { return std::tie(Enabled, MaxPoints); }

    bool operator==(const BasisJumpGuardConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// Quote freshness, spread and basis-jump limits that block an entry.
struct MarketProtectionConfig {
    std::int32_t MaxQuoteTimeDiffMs = 0;
    std::int32_t MaxQuoteAgeMs = 0;
    Norv::Base::Decimal MaxSpreadPoints;
    // Absent and present with Enabled false are different values: the defaulted equality tells
    // them apart.
    std::optional<BasisJumpGuardConfig> BasisJump;

    static constexpr std::string_view TypeName = "MarketProtectionConfig";
    static constexpr std::string_view MemberNames[] = {"MaxQuoteTimeDiffMs", "MaxQuoteAgeMs", "MaxSpreadPoints",
                                                       "BasisJump"};
    auto Tie() const noexcept { return std::tie(MaxQuoteTimeDiffMs, MaxQuoteAgeMs, MaxSpreadPoints, BasisJump); }

    bool operator==(const MarketProtectionConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
