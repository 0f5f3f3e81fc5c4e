/*
 * Describes what to do with a surviving leg as a mode plus two optional distance settings, all
 * plain values with equality, hash and text. Nothing here ties the mode to the settings, so any
 * combination can be stored.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigEnums.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace Norv::Vorerev::Engine {

struct FixedTakeProfitConfig {
    bool Enabled = false;
    Norv::Base::Decimal Points;  // distance from the open price

    static constexpr std::string_view TypeName = "FixedTakeProfitConfig";
    static constexpr std::string_view MemberNames[] = {"Enabled", "Points"};
    // The tuple holds references into this object, not copies, so it must not outlive it.
    auto Tie() const noexcept { return std::tie(Enabled, Points); }

    bool operator==(const FixedTakeProfitConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// Has the same members as the take-profit struct but is a separate type, so one cannot be assigned
// to the other by mistake.
struct FixedStopLossConfig {
    bool Enabled = false;
    Norv::Base::Decimal Points;

    static constexpr std::string_view TypeName = "FixedStopLossConfig";
    static constexpr std::string_view MemberNames[] = {"Enabled", "Points"};
    auto Tie() const noexcept { return std::tie(Enabled, Points); }

    bool operator==(const FixedStopLossConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// Treatment of the leg left open after the broker closed the other leg of its set.
struct SurvivorRuleConfig {
    SurvivorMode Mode = SurvivorMode::Manual;
    std::optional<FixedTakeProfitConfig> FixedTakeProfit;
    std::optional<FixedStopLossConfig> FixedStopLoss;

    static constexpr std::string_view TypeName = "SurvivorRuleConfig";
    static constexpr std::string_view MemberNames[] = {"Mode", "FixedTakeProfit", "FixedStopLoss"};
    auto Tie() const noexcept { return std::tie(Mode, FixedTakeProfit, FixedStopLoss); }

    // Compares member by member, including inside the optionals: two Manual rules differ when one
    // has no FixedTakeProfit and the other holds a disabled one.
    bool operator==(const SurvivorRuleConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
