/*
 * Groups the settings for closing an execution set: the mode, which orders to close automatically
 * and under what conditions, and the protection against failed closes. The nested records are
 * optional, so test each for presence before reading it.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Hedging/FailureProtectionConfig.h"

namespace Norv::Vorerev::Engine {

// Conditions that must all hold before an automatic close.
struct CloseConditionsConfig {
    bool MinHoldingEnabled = false;
    std::int32_t MinHoldingSeconds = 0;
    bool MinProfitEnabled = false;
    Norv::Base::Decimal MinProfitAmount;  // account currency

    static constexpr std::string_view TypeName = "CloseConditionsConfig";
    static constexpr std::string_view MemberNames[] = {"MinHoldingEnabled", "MinHoldingSeconds", "MinProfitEnabled",
                                                       "MinProfitAmount"};
    auto Tie() const noexcept { return std::tie(MinHoldingEnabled, MinHoldingSeconds, MinProfitEnabled, MinProfitAmount); }

    // Compares thresholds even when their switch is off: with MinHoldingEnabled false, 0 and 60
    // seconds still make two configurations unequal.
    bool operator==(const CloseConditionsConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

struct AutomaticCloseConfig {
    // The type is qualified because the member has the same name and would otherwise hide it
    // inside the struct.
    Engine::CloseOrders CloseOrders = Engine::CloseOrders::All;
    std::optional<CloseConditionsConfig> Conditions;

    static constexpr std::string_view TypeName = "AutomaticCloseConfig";
    static constexpr std::string_view MemberNames[] = {"CloseOrders", "Conditions"};
    auto Tie() const noexcept { return std::tie(CloseOrders, Conditions); }

    bool operator==(const AutomaticCloseConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

// When the engine closes an open execution set by itself.
struct CloseRuleConfig {
    CloseMode Mode = CloseMode::Manual;
    // The default Mode is Manual with this absent; code that switches Mode to Automatic has to
    // fill this in too.
    std::optional<AutomaticCloseConfig> Automatic;  // present whenever Mode is Automatic
    // CloseTries::Max turns such a setting into a number of tries: absent or MaxCount 0 gives 1,
    // MaxCount 3 gives 3.
    std::optional<FailureProtectionConfig> CloseFailureProtection;

    static constexpr std::string_view TypeName = "CloseRuleConfig";
    static constexpr std::string_view MemberNames[] = {"Mode", "Automatic", "CloseFailureProtection"};
    auto Tie() const noexcept { return std::tie(Mode, Automatic, CloseFailureProtection); }

    bool operator==(const CloseRuleConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
