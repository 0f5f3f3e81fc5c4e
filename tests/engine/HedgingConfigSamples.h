/*
 * Supplies the hedging configuration that engine tests start from, as an object and as stored JSON
 * text, with small helpers for building or altering either. SampleConfig() and SampleJsonIndented
 * hold the same values, so a change to one has to be made in the other too; the text writes
 * enumeration members as numbers. Each SampleConfig() call returns an independent object that a
 * test may change freely. Compact() and Replace() work on the text, and Replace() needs a pattern
 * spaced exactly like the text it is given.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Engine::Testing {

// Parsing from text keeps the scale as written: D("0.10") equals D("0.1") but prints as 0.10.
inline Norv::Base::Decimal D(std::string_view text) { return Norv::Base::Decimal::Parse(text); }

// A tradable symbol as the sample brokers list it: two digits, 100 units a lot.
inline Platforms::Abstractions::PlatformSymbolInfo SampleSymbolInfo(const char* name) {
    Platforms::Abstractions::PlatformSymbolInfo info;
    info.Symbol = Core::Symbol(name);
    info.IsTradeAllowed = true;
    info.Digits = 2;
    // Has to agree with Digits: two digits give a step of 0.01, so 30 points are 0.30 in price.
    info.Point = D("0.01");
    // At 100 units a lot, the sample volume of 0.10 lots is 10 units, so a price move of 1.00 is
    // worth 10.
    info.ContractSize = D("100");
    return info;
}

// Every call allocates a new list. Configurations compare this list by pointer, so two calls with
// equal content give unequal configurations, while copies of one configuration share the list and
// stay equal.
inline EventLegCTriggerEventList Events(std::vector<EventLegCTriggerEvent> events) {
    return std::make_shared<const std::vector<EventLegCTriggerEvent>>(std::move(events));
}

// XAUUSD on three accounts, three sets a minute apart, automatic entry in either direction
// within 30 to 500 points, automatic close after five minutes and 10 of profit, take-profit
// and stop-loss on a survivor, leg C off. Valid.
inline HedgingConfig SampleConfig() {
    HedgingConfig config;
    // The records below are filled by position, so reordering their members would silently shift
    // values of the same type.
    config.Accounts = AccountsConfig{
        LegAccountConfig{"hedge_leg_a", "XAUUSD", D("0.10")},
        LegAccountConfig{"hedge_leg_b", "XAUUSD.m", D("0.10")},
        OptionalLegAccountConfig{false, "account_c", "XAUUSD.c", D("0.10")},
    };
    config.Instrument = InstrumentConfig{"XAUUSD", D("0.01"), 2};
    config.Execution = ExecutionConfig{ExecutionMode::FixedCount, 3, 60};
    // Pause carries its length of 300 seconds; Stop has none, which the JSON text shows as null.
    config.EntryRule = EntryRuleConfig{
        true,
        EntryDirection::Auto,
        BasisRangeConfig{30, 500},
        AllowedHoursConfig{0, 0},
        true,
        15,
        FailureProtectionConfig{3, FailureAction::Stop, std::nullopt},
        FailureProtectionConfig{3, FailureAction::Pause, 300},
    };
    config.CloseRule = CloseRuleConfig{
        CloseMode::Automatic,
        AutomaticCloseConfig{CloseOrders::All, CloseConditionsConfig{true, 300, true, 10}},
        FailureProtectionConfig{3, FailureAction::Stop, std::nullopt},
    };
    config.SurvivorRule =
        SurvivorRuleConfig{SurvivorMode::ModifyOrderTpSl, FixedTakeProfitConfig{true, 150}, FixedStopLossConfig{true, 60}};
    // The event list is created here, so two separate SampleConfig() results are unequal until one
    // takes over the other's list.
    config.EventLegC = EventLegCConfig{
        false,
        EventLegCTriggerConfig{Events({EventLegCTriggerEvent::ExecutionSetClosed}), 0},
        EventLegCDirectionConfig{EventLegCDirectionMode::FollowProfitableOrder, std::nullopt},
        ModifyOrderTpSlPointsConfig{150, 60},
    };
    // The first two limits are both 1000, so a test using this sample cannot notice them being
    // swapped.
    config.MarketProtection = MarketProtectionConfig{1000, 1000, 100, BasisJumpGuardConfig{true, 50}};
    return config;
}

// The sample as it is stored, laid out for reading; Compact() removes the layout.
inline constexpr std::string_view SampleJsonIndented = R"({
  "accounts": {
    "a": { "accountInstanceId": "hedge_leg_a", "symbol": "XAUUSD", "volumeLots": 0.10 },
    "b": { "accountInstanceId": "hedge_leg_b", "symbol": "XAUUSD.m", "volumeLots": 0.10 },
    "c": { "enabled": false, "accountInstanceId": "account_c", "symbol": "XAUUSD.c", "volumeLots": 0.10 }
  },
  "instrument": { "normalizedSymbol": "XAUUSD", "pointSize": 0.01, "digits": 2 },
  "execution": { "mode": 2, "maxExecutionSets": 3, "intervalSeconds": 60 },
  "entryRule": {
    "autoEntry": true,
    "direction": 1,
    "basisRange": { "minPoints": 30, "maxPoints": 500 },
    "allowedHours": { "startHour": 0, "endHour": 0 },
    "entryQualityGuardEnabled": true,
    "minEffectiveEdgePoints": 15,
    "openFailureProtection": { "maxCount": 3, "action": 3, "pauseSeconds": null },
    "entryQualityFailureProtection": { "maxCount": 3, "action": 2, "pauseSeconds": 300 }
  },
  "closeRule": {
    "mode": 2,
    "automatic": {
      "closeOrders": 1,
      "conditions": { "minHoldingEnabled": true, "minHoldingSeconds": 300, "minProfitEnabled": true, "minProfitAmount": 10 }
    },
    "closeFailureProtection": { "maxCount": 3, "action": 3, "pauseSeconds": null }
  },
  "survivorRule": {
    "mode": 3,
    "fixedTakeProfit": { "enabled": true, "points": 150 },
    "fixedStopLoss": { "enabled": true, "points": 60 }
  },
  "eventLegC": {
    "enabled": false,
    "trigger": { "events": [1], "delaySeconds": 0 },
    "direction": { "mode": 1, "fixedDirection": null },
    "modifyOrderTpSl": { "takeProfitPoints": 150, "stopLossPoints": 60 }
  },
  "marketProtection": {
    "maxQuoteTimeDiffMs": 1000,
    "maxQuoteAgeMs": 1000,
    "maxSpreadPoints": 100,
    "basisJump": { "enabled": true, "maxPoints": 50 }
  }
})";

// Drops spaces and line breaks outside strings.
inline std::string Compact(std::string_view json) {
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            out += c;
            // Copies the escaped character together with its backslash, so that \" does not end
            // the string. The bound check lets a lone backslash at the end of the input through as
            // it is.
            if (c == '\\' && i + 1 < json.size()) out += json[++i];
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            // Only unquoted text gets here, so "a b" : 1 becomes "a b":1.
            out += c;
        }
    }
    return out;
}

// Replaces the first occurrence of `from` in `text`; the sample must contain it.
inline std::string Replace(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    // Throwing makes a stale pattern fail the test instead of handing back unchanged text. Only
    // the first match counts: "enabled": false in the indented sample hits account c, not
    // eventLegC.
    if (at == std::string::npos) throw std::logic_error("sample lacks " + std::string(from));
    text.replace(at, from.size(), to);
    return text;
}

} // namespace Norv::Vorerev::Engine::Testing
