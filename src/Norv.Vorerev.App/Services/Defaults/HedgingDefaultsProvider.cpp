/*
 * Supplies the starting hedging configuration for a symbol. Build puts together a complete
 * HedgingConfig from the few values that differ per symbol, while small helpers fill in the
 * account legs, the event leg and the repeated failure limit. XAUUSD and EURUSD are built on the
 * first lookup and then shared as const objects; other symbols get a new object based on the
 * XAUUSD values.
 */
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Text.h"

#include <array>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App::Services {

namespace {

using Norv::Base::Decimal;
using namespace Norv::Vorerev::Engine;

// Parsed from text so that each default keeps its scale: 0.10 lots is written as 0.10.
Decimal D(std::string_view text) {
    return Decimal::Parse(text);
}

// Used for opening, entry quality and closing alike, so a change here alters all three limits.
// PauseSeconds is empty because the action is Stop, not a pause.
FailureProtectionConfig StopAfterThree() {
    return FailureProtectionConfig{.MaxCount = 3, .Action = FailureAction::Stop, .PauseSeconds = std::nullopt};
}

// Derives the leg symbols from the base: "XAUUSD" gives "XAUUSD", "XAUUSD.m" and "XAUUSD.c". Leg C
// is filled in completely but disabled, so its values are in place if it is switched on.
AccountsConfig Accounts(std::string_view symbol) {
    const std::string base(symbol);
    return AccountsConfig{
        .A = LegAccountConfig{.AccountInstanceId = "hedge_leg_a", .Symbol = base, .VolumeLots = D("0.10")},
        .B = LegAccountConfig{.AccountInstanceId = "hedge_leg_b", .Symbol = base + ".m", .VolumeLots = D("0.10")},
        .C = OptionalLegAccountConfig{.Enabled = false,
                                      .AccountInstanceId = "account_c",
                                      .Symbol = base + ".c",
                                      .VolumeLots = D("0.10")},
    };
}

// Disabled, with no trigger events and no delay; only the two distances vary by symbol. Events is
// an allocated empty vector, not a null pointer, so it can be dereferenced without a test.
// FixedDirection is empty because the mode takes the direction from the profitable order.
EventLegCConfig EventLegC(std::string_view takeProfitPoints, std::string_view stopLossPoints) {
    return EventLegCConfig{
        .Enabled = false,
        .Trigger = EventLegCTriggerConfig{.Events = std::make_shared<const std::vector<EventLegCTriggerEvent>>(),
                                          .DelaySeconds = 0},
        .Direction = EventLegCDirectionConfig{.Mode = EventLegCDirectionMode::FollowProfitableOrder,
                                              .FixedDirection = std::nullopt},
        .ModifyOrderTpSl =
            ModifyOrderTpSlPointsConfig{.TakeProfitPoints = D(takeProfitPoints), .StopLossPoints = D(stopLossPoints)},
    };
}

// Decimal values arrive as text for D. Point size and digits must agree, such as 0.01 with 2. The
// limits set in the body are the same number of points for both symbols, so their size in price
// follows the point size: the spread limit of 100 points is 1.00 at 0.01 but 0.00100 at 0.00001.
HedgingConfig Build(std::string_view symbol, std::string_view pointSize, std::int32_t digits,
                    std::string_view legCTakeProfit, std::string_view legCStopLoss) {
    return HedgingConfig{
        .Accounts = Accounts(symbol),
        .Instrument =
            InstrumentConfig{.NormalizedSymbol = std::string(symbol), .PointSize = D(pointSize), .Digits = digits},
        .Execution = ExecutionConfig{.Mode = ExecutionMode::Single, .MaxExecutionSets = 1, .IntervalSeconds = 0},
        .EntryRule =
            EntryRuleConfig{
                .AutoEntry = true,
                .Direction = EntryDirection::Auto,
                .BasisRange = BasisRangeConfig{.MinPoints = D("30"), .MaxPoints = D("500")},
                .AllowedHours = AllowedHoursConfig{.StartHour = 0, .EndHour = 0},
                .EntryQualityGuardEnabled = false,
                .MinEffectiveEdgePoints = D("15"),
                .OpenFailureProtection = StopAfterThree(),
                .EntryQualityFailureProtection = StopAfterThree(),
            },
        .CloseRule =
            CloseRuleConfig{
                .Mode = CloseMode::Automatic,
                .Automatic =
                    AutomaticCloseConfig{
                        .CloseOrders = CloseOrders::All,
                        .Conditions = CloseConditionsConfig{.MinHoldingEnabled = true,
                                                            .MinHoldingSeconds = 300,
                                                            .MinProfitEnabled = true,
                                                            .MinProfitAmount = D("10")},
                    },
                .CloseFailureProtection = StopAfterThree(),
            },
        .SurvivorRule =
            SurvivorRuleConfig{
                .Mode = SurvivorMode::ImmediateClose,
                .FixedTakeProfit = FixedTakeProfitConfig{.Enabled = false, .Points = D("0")},
                .FixedStopLoss = FixedStopLossConfig{.Enabled = false, .Points = D("0")},
            },
        .EventLegC = EventLegC(legCTakeProfit, legCStopLoss),
        .MarketProtection =
            MarketProtectionConfig{
                .MaxQuoteTimeDiffMs = 1000,
                .MaxQuoteAgeMs = 1000,
                .MaxSpreadPoints = D("100"),
                .BasisJump = BasisJumpGuardConfig{.Enabled = true, .MaxPoints = D("50")},
            },
    };
}

struct Entry {
    // Refers to a string literal, so the view stays valid for the whole run.
    std::string_view Key;
    std::shared_ptr<const HedgingDefaults> Defaults;
};

// Two entries, looked up ignoring case; a linear search is the whole index.
const std::array<Entry, 2>& Table() {
    // Built on the first call, with the thread-safe initialization of a local static, and not
    // changed afterwards; this is why callers can share the objects.
    static const std::array<Entry, 2> table = {
        Entry{"XAUUSD", std::make_shared<const HedgingDefaults>(HedgingDefaultsProvider::BuildXauusd())},
        Entry{"EURUSD", std::make_shared<const HedgingDefaults>(HedgingDefaultsProvider::BuildEurusd())},
    };
    return table;
}

} // namespace

std::shared_ptr<const HedgingDefaults> HedgingDefaultsProvider::ForSymbol(std::string_view symbol) const {
    for (const auto& entry : Table()) {
        // "eurusd" finds the EURUSD entry, whose BaseSymbol keeps the upper-case spelling; the
        // caller's spelling is not taken over.
        if (Norv::Base::EqualsIgnoreCase(entry.Key, symbol)) {
            return entry.Defaults;
        }
    }
    // Builds a fresh value instead of editing the table's entry, so the shared XAUUSD object stays
    // as it is. Only BaseSymbol is replaced, by the text exactly as passed in. Nothing is cached:
    // two calls for the same unknown symbol return separate objects, and an empty symbol ends up
    // here as well.
    auto fallback = BuildXauusd();
    fallback.BaseSymbol = std::string(symbol);
    return std::make_shared<const HedgingDefaults>(std::move(fallback));
}

HedgingDefaults HedgingDefaultsProvider::BuildXauusd() {
    // The last two values are leg C's take profit of 150 points and stop loss of 60 points.
    return HedgingDefaults{.BaseSymbol = "XAUUSD", .Config = Build("XAUUSD", "0.01", 2, "150", "60")};
}

HedgingDefaults HedgingDefaultsProvider::BuildEurusd() {
    // Five digits match the point size of 0.00001; leg C gets a take profit of 30 points and a
    // stop loss of 15.
    return HedgingDefaults{.BaseSymbol = "EURUSD", .Config = Build("EURUSD", "0.00001", 5, "30", "15")};
}

} // namespace Norv::Vorerev::App::Services
