/*
 * Holds the settings that decide when, and in which direction, an execution set opens, as plain
 * values without behaviour of their own. EntryRuleConfig nests the basis band, the hours and two
 * failure protections as optionals, so an absent block stays distinct from one filled with zeros.
 * Each struct lists its members by name in MemberNames and by reference in Tie, in the same order,
 * and equality compares them one by one.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Hedging/FailureProtectionConfig.h"

namespace Norv::Vorerev::Engine {

// Entry band for the candidate basis, in points, both ends included.
struct BasisRangeConfig {
    Norv::Base::Decimal MinPoints;
    Norv::Base::Decimal MaxPoints;

    static constexpr std::string_view TypeName = "BasisRangeConfig";
    static constexpr std::string_view MemberNames[] = {"MinPoints", "MaxPoints"};
    // The tuple holds references into this object, so it must not outlive it.
    auto Tie() const noexcept { return std::tie(MinPoints, MaxPoints); }

    bool operator==(const BasisRangeConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// UTC hours in which entries may open. Equal hours allow the whole day; a start above
// the end runs over midnight.
struct AllowedHoursConfig {
    // The defaults 0 and 0 are equal and so allow the whole day; 22 to 6 covers 23 and 2 but not
    // 12.
    std::int32_t StartHour = 0;
    std::int32_t EndHour = 0;

    static constexpr std::string_view TypeName = "AllowedHoursConfig";
    static constexpr std::string_view MemberNames[] = {"StartHour", "EndHour"};
    auto Tie() const noexcept { return std::tie(StartHour, EndHour); }

    bool operator==(const AllowedHoursConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// When and in which direction an execution set opens.
struct EntryRuleConfig {
    bool AutoEntry = false;
    EntryDirection Direction = EntryDirection::Auto;
    std::optional<BasisRangeConfig> BasisRange;
    std::optional<AllowedHoursConfig> AllowedHours;
    // A read leaves this false when the key is missing from the rule;
    // HedgingConfigJsonCompatibility then turns the guard on for such stored snapshots.
    bool EntryQualityGuardEnabled = false;
    Norv::Base::Decimal MinEffectiveEdgePoints;
    std::optional<FailureProtectionConfig> OpenFailureProtection;
    std::optional<FailureProtectionConfig> EntryQualityFailureProtection;

    static constexpr std::string_view TypeName = "EntryRuleConfig";
    static constexpr std::string_view MemberNames[] = {"AutoEntry", "Direction", "BasisRange", "AllowedHours",
        "EntryQualityGuardEnabled", "MinEffectiveEdgePoints", "OpenFailureProtection", "EntryQualityFailureProtection"};
    auto Tie() const noexcept {
        return std::tie(AutoEntry, Direction, BasisRange, AllowedHours, EntryQualityGuardEnabled,
                        MinEffectiveEdgePoints, OpenFailureProtection, EntryQualityFailureProtection);
    }

    bool operator==(const EntryRuleConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
