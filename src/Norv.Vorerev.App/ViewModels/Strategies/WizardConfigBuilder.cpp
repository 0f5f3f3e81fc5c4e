/*
 * Turns the strategy wizard's form into an engine HedgingConfig and translates between the form's
 * text keys and the engine's enums. Build() starts from a copy of the product's defaults, where
 * there are some, and overwrites it section by section: sections opened with value_or keep default
 * fields the form does not set, while the survivor, market protection and leg C rules are built
 * afresh. One set of tables serves both directions, ValueOf for reading a form and KeyOf behind
 * the public key methods. A key not in its table, or an instrument that cannot be determined, ends
 * Build() with an ArgumentException.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardConfigBuilder.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;
using namespace Norv::Vorerev::Engine;
using Platforms::Abstractions::OrderSide;

namespace {

template<class E>
struct KeyEntry {
    // A view is enough because the tables are filled from string literals, which live as long as
    // the program.
    std::string_view Key;
    E Value;
};

// The texts in this and the following tables are what the form carries, so renaming one makes
// ValueOf throw for a form that still holds the old text.
constexpr std::array<KeyEntry<EntryDirection>, 3> Directions{{
    {"auto", EntryDirection::Auto}, {"a-long-b-short", EntryDirection::ALongBShort},
    {"a-short-b-long", EntryDirection::AShortBLong}}};
constexpr std::array<KeyEntry<ExecutionMode>, 3> ExecutionModes{{
    {"single", ExecutionMode::Single}, {"fixed", ExecutionMode::FixedCount}, {"infinite", ExecutionMode::Infinite}}};
constexpr std::array<KeyEntry<FailureAction>, 3> FailureActions{{
    {"ignore", FailureAction::Ignore}, {"pause", FailureAction::Pause}, {"stop", FailureAction::Stop}}};
constexpr std::array<KeyEntry<CloseMode>, 2> CloseModes{{{"manual", CloseMode::Manual}, {"automatic", CloseMode::Automatic}}};
constexpr std::array<KeyEntry<CloseOrders>, 3> CloseOrderKeys{{
    {"all", CloseOrders::All}, {"profitable", CloseOrders::ProfitableOrders}, {"losing", CloseOrders::LosingOrders}}};
constexpr std::array<KeyEntry<SurvivorMode>, 3> SurvivorModes{{
    {"manual", SurvivorMode::Manual}, {"immediate", SurvivorMode::ImmediateClose},
    {"modify-tpsl", SurvivorMode::ModifyOrderTpSl}}};
constexpr std::array<KeyEntry<EventLegCTriggerEvent>, 2> Triggers{{
    {"execution-set-closed", EventLegCTriggerEvent::ExecutionSetClosed},
    {"account-stop-out", EventLegCTriggerEvent::AccountStopOut}}};
constexpr std::array<KeyEntry<EventLegCDirectionMode>, 3> BackupDirections{{
    {"follow-profitable", EventLegCDirectionMode::FollowProfitableOrder},
    {"follow-losing", EventLegCDirectionMode::FollowLosingOrder}, {"fixed", EventLegCDirectionMode::Fixed}}};
constexpr std::array<KeyEntry<OrderSide>, 2> Sides{{{"buy", OrderSide::Buy}, {"sell", OrderSide::Sell}}};

// A key outside the offered set is refused: defaulting it would start something the user
// did not choose.
template<class E, std::size_t N>
E ValueOf(const std::array<KeyEntry<E>, N>& table, const std::string& key, std::string_view what) {
    // The match is exact, case included: "auto" is found, "Auto" is refused.
    for (const auto& entry : table) {
        if (entry.Key == key) return entry.Value;
    }
    throw Norv::Base::ArgumentException("Unknown " + std::string(what) + " key '" + key + "'.", "form");
}

template<class E, std::size_t N>
std::string KeyOf(const std::array<KeyEntry<E>, N>& table, E value) {
    for (const auto& entry : table) {
        if (entry.Value == value) return std::string(entry.Key);
    }
    // A value with no entry gives an empty string instead of throwing; ValueOf would refuse that
    // string, as no table has an empty key.
    return {};
}

FailureProtectionConfig FailureOf(const WizardFailureForm& form, std::string_view what) {
    FailureProtectionConfig config;
    config.MaxCount = form.MaxCount;
    config.Action = ValueOf(FailureActions, form.ActionKey, what);
    config.PauseSeconds = form.PauseSeconds;
    return config;
}

LegAccountConfig LegOf(const WizardLegForm& leg) {
    LegAccountConfig config;
    config.AccountInstanceId = leg.AccountId;
    config.Symbol = leg.Symbol;
    config.VolumeLots = leg.Lot;
    return config;
}

} // namespace

// Takes the finest price step of legs A and B: the smallest positive point and the largest digit
// count. Points 0.01 and 0.001 with 2 and 3 digits give 0.001 and 3. A leg without symbol details
// is passed over, and one with a point of zero still counts for the digits. With no positive point
// from either leg the result is nullopt, and Build() has to fall back on the defaults' instrument.
std::optional<InstrumentConfig> WizardConfigBuilder::InstrumentOf(const std::string& product, const WizardLegForm& a,
                                                                  const WizardLegForm& b) {
    std::optional<Decimal> point;
    std::int32_t digits = 0;
    for (const WizardLegForm* leg : {&a, &b}) {
        if (!leg->SymbolInfo) continue;
        digits = std::max(digits, leg->SymbolInfo->Digits);
        if (leg->SymbolInfo->Point > Decimal() && (!point || leg->SymbolInfo->Point < *point)) point = leg->SymbolInfo->Point;
    }
    if (!point) return std::nullopt;
    InstrumentConfig instrument;
    instrument.NormalizedSymbol = product;
    instrument.PointSize = *point;
    instrument.Digits = digits;
    return instrument;
}

HedgingConfig WizardConfigBuilder::Build(const WizardForm& form, const Services::HedgingDefaultsProvider& defaults) {
    const auto base = defaults.ForSymbol(form.Product);
    // Copied, so the assignments below do not reach the provider's own defaults.
    HedgingConfig config = base && base->Config ? *base->Config : HedgingConfig{};

    AccountsConfig accounts;
    accounts.A = LegOf(form.A);
    accounts.B = LegOf(form.B);
    OptionalLegAccountConfig legC;
    legC.Enabled = form.UseLegC;
    // With leg C off, whatever the form still holds for its account, symbol and lot stays out of
    // the configuration.
    if (form.UseLegC) {
        legC.AccountInstanceId = form.C.AccountId;
        legC.Symbol = form.C.Symbol;
        legC.VolumeLots = form.C.Lot;
    }
    accounts.C = legC;
    config.Accounts = accounts;

    // The defaults of another product would carry XAUUSD's point size: the legs decide.
    if (auto instrument = InstrumentOf(form.Product, form.A, form.B)) {
        config.Instrument = std::move(*instrument);
    } else if (!(config.Instrument && Norv::Base::EqualsIgnoreCase(config.Instrument->NormalizedSymbol, form.Product))) {
        // Reached when neither leg knows a point size and the defaults have no instrument of this
        // product. Letter case is ignored, so defaults for "XAUUSD" do serve a form for "xauusd".
        throw Norv::Base::ArgumentException("No symbol details of '" + form.Product + "' is known.", "form");
    }

    ExecutionConfig execution = config.Execution.value_or(ExecutionConfig{});
    execution.Mode = ValueOf(ExecutionModes, form.ExecutionModeKey, "execution mode");
    // With 5 in the form, fixed stores 5, single stores 1 whatever the form says, and infinite
    // stores no limit.
    execution.MaxExecutionSets = execution.Mode == ExecutionMode::FixedCount ? std::optional<std::int32_t>(form.Executions)
                                 : execution.Mode == ExecutionMode::Single   ? std::optional<std::int32_t>(1)
                                                                             : std::nullopt;
    execution.IntervalSeconds = form.ExecutionIntervalSeconds;
    config.Execution = execution;

    EntryRuleConfig entry = config.EntryRule.value_or(EntryRuleConfig{});
    entry.AutoEntry = form.AutoExecute;
    entry.Direction = ValueOf(Directions, form.Direction, "direction");
    entry.BasisRange = BasisRangeConfig{form.EntryMin, form.EntryMax};
    entry.AllowedHours = AllowedHoursConfig{form.AllowedHoursStartUtc, form.AllowedHoursEndUtc};
    entry.EntryQualityGuardEnabled = form.EntryQualityGuardEnabled;
    entry.MinEffectiveEdgePoints = form.MinEffectiveEdgePoints;
    entry.OpenFailureProtection = FailureOf(form.OpenFailure, "open failure action");
    entry.EntryQualityFailureProtection = FailureOf(form.EntryQualityFailure, "entry quality failure action");
    config.EntryRule = entry;

    CloseRuleConfig close = config.CloseRule.value_or(CloseRuleConfig{});
    close.Mode = ValueOf(CloseModes, form.CloseModeKey, "close mode");
    AutomaticCloseConfig automatic = close.Automatic.value_or(AutomaticCloseConfig{});
    // Read in manual mode too, so the form must hold a valid close orders key whatever its close
    // mode.
    automatic.CloseOrders = ValueOf(CloseOrderKeys, form.CloseOrdersKey, "close orders");
    CloseConditionsConfig conditions;
    conditions.MinHoldingEnabled = form.MinHoldingEnabled;
    // The form counts minutes, the configuration seconds: 5 becomes 300.
    conditions.MinHoldingSeconds = form.MinHoldingMinutes * 60;
    conditions.MinProfitEnabled = form.MinProfitEnabled;
    // An amount the engine will not check is not stored, so nothing later shows it as the rule.
    conditions.MinProfitAmount = form.MinProfitEnabled ? form.MinProfitAmount : Decimal();
    automatic.Conditions = conditions;
    close.Automatic = automatic;
    close.CloseFailureProtection = FailureOf(form.CloseFailure, "close failure action");
    config.CloseRule = close;

    SurvivorRuleConfig survivor;
    survivor.Mode = ValueOf(SurvivorModes, form.SurvivorModeKey, "survivor mode");
    // As with the minimum profit, a distance whose switch is off is stored as zero, here and for
    // the stop loss.
    survivor.FixedTakeProfit = FixedTakeProfitConfig{form.SurvivorTpEnabled,
                                                     form.SurvivorTpEnabled ? form.SurvivorTpPoints : Decimal()};
    survivor.FixedStopLoss = FixedStopLossConfig{form.SurvivorSlEnabled,
                                                 form.SurvivorSlEnabled ? form.SurvivorSlPoints : Decimal()};
    config.SurvivorRule = survivor;

    MarketProtectionConfig market;
    market.MaxQuoteTimeDiffMs = form.MaxQuoteTimeDiffMs;
    market.MaxQuoteAgeMs = form.MaxQuoteAgeMs;
    market.MaxSpreadPoints = form.MaxSpreadPoints;
    // Unlike those amounts, the jump limit is stored as entered even when its switch is off.
    market.BasisJump = BasisJumpGuardConfig{form.BasisJumpEnabled, form.MaxBasisJumpPoints};
    config.MarketProtection = market;

    auto events = std::make_shared<std::vector<EventLegCTriggerEvent>>();
    for (const std::string& key : form.TriggerKeys) {
        // Each event is kept once, in the order of first appearance: stop-out, set-closed,
        // stop-out gives two entries, stop-out first.
        const EventLegCTriggerEvent event = ValueOf(Triggers, key, "trigger");
        if (std::find(events->begin(), events->end(), event) == events->end()) events->push_back(event);
    }
    // The review refuses an empty choice while leg C is on; off, the list only has to be valid.
    if (events->empty()) events->push_back(EventLegCTriggerEvent::AccountStopOut);
    EventLegCConfig legCRule;
    legCRule.Enabled = form.UseLegC;
    legCRule.Trigger = EventLegCTriggerConfig{std::move(events), form.TriggerDelaySeconds};
    EventLegCDirectionConfig direction;
    // Both keys are resolved whatever the mode and even with leg C off, so an unknown one stops
    // the build in each case.
    direction.Mode = ValueOf(BackupDirections, form.BackupDirectionModeKey, "backup direction");
    direction.FixedDirection = ValueOf(Sides, form.BackupFixedDirectionKey, "fixed direction");
    legCRule.Direction = direction;
    // The switches themselves are not passed on here; a distance that is off is seen only as zero
    // points.
    legCRule.ModifyOrderTpSl = ModifyOrderTpSlPointsConfig{form.BackupTpEnabled ? form.BackupTakeProfitPoints : Decimal(),
                                                           form.BackupSlEnabled ? form.BackupStopLossPoints : Decimal()};
    config.EventLegC = legCRule;
    return config;
}

// These give back the key for an engine value from the same tables Build() reads, so a value put
// into the form this way comes back unchanged.
std::string WizardConfigBuilder::DirectionKey(EntryDirection value) { return KeyOf(Directions, value); }
std::string WizardConfigBuilder::ExecutionModeKey(ExecutionMode value) { return KeyOf(ExecutionModes, value); }
std::string WizardConfigBuilder::FailureActionKey(FailureAction value) { return KeyOf(FailureActions, value); }
std::string WizardConfigBuilder::CloseModeKey(CloseMode value) { return KeyOf(CloseModes, value); }
std::string WizardConfigBuilder::CloseOrdersKey(CloseOrders value) { return KeyOf(CloseOrderKeys, value); }
std::string WizardConfigBuilder::SurvivorModeKey(SurvivorMode value) { return KeyOf(SurvivorModes, value); }
std::string WizardConfigBuilder::TriggerKey(EventLegCTriggerEvent value) { return KeyOf(Triggers, value); }
std::string WizardConfigBuilder::BackupDirectionKey(EventLegCDirectionMode value) { return KeyOf(BackupDirections, value); }
std::string WizardConfigBuilder::SideKey(OrderSide value) { return KeyOf(Sides, value); }

} // namespace Norv::Vorerev::App::ViewModels::Strategies
