#pragma once

#include "Norv/Vorerev/Engine/Hedging/AccountsConfig.h"
#include "Norv/Vorerev/Engine/Hedging/CloseRuleConfig.h"
#include "Norv/Vorerev/Engine/Hedging/EntryRuleConfig.h"
#include "Norv/Vorerev/Engine/Hedging/EventLegCConfig.h"
#include "Norv/Vorerev/Engine/Hedging/ExecutionConfig.h"
#include "Norv/Vorerev/Engine/Hedging/InstrumentConfig.h"
#include "Norv/Vorerev/Engine/Hedging/MarketProtectionConfig.h"
#include "Norv/Vorerev/Engine/Hedging/SurvivorRuleConfig.h"

#include <functional>

namespace Norv::Vorerev::Engine {

// The complete parameter set of one hedging strategy instance. A value: a changed
// configuration is a changed copy. Every nested record is present in a configuration
// built by the program; an absent one comes only from a damaged stored snapshot, and
// ConfigValidator rejects it ("ConfigIncomplete") before any decider reads it.
struct HedgingConfig {
    std::optional<AccountsConfig> Accounts;
    std::optional<InstrumentConfig> Instrument;
    std::optional<ExecutionConfig> Execution;
    std::optional<EntryRuleConfig> EntryRule;
    std::optional<CloseRuleConfig> CloseRule;
    std::optional<SurvivorRuleConfig> SurvivorRule;
    std::optional<EventLegCConfig> EventLegC;
    std::optional<MarketProtectionConfig> MarketProtection;

    static constexpr std::string_view TypeName = "HedgingConfig";
    static constexpr std::string_view MemberNames[] = {"Accounts", "Instrument", "Execution", "EntryRule",
                                                       "CloseRule", "SurvivorRule", "EventLegC", "MarketProtection"};
    auto Tie() const noexcept {
        return std::tie(Accounts, Instrument, Execution, EntryRule, CloseRule, SurvivorRule, EventLegC,
                        MarketProtection);
    }

    bool operator==(const HedgingConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine

template<>
struct std::hash<Norv::Vorerev::Engine::HedgingConfig> {
    std::size_t operator()(const Norv::Vorerev::Engine::HedgingConfig& value) const noexcept { return value.Hash(); }
};
