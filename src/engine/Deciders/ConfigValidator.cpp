/*
 * Checks a hedging configuration and collects every problem found as a coded issue, rather than
 * stopping at the first. It works in two stages: CheckComplete reports absent records, and only
 * when there are none do the value rules run, since they dereference those records without testing
 * them. Each rule function appends to one shared list, so issues come out in the order of the
 * calls in Validate. Result then turns the list into Ok or HasIssues. A new rule that reads a
 * further optional record needs a matching presence check in the first stage.
 */
#include "Norv/Vorerev/Engine/Deciders/ConfigValidator.h"

#include "Norv/Base/Text.h"

#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {

namespace {

using Norv::Base::Decimal;
using Issues = std::vector<ConfigValidationIssue>;

// Absent, empty or only white space. Spelled out per type: a std::string argument is
// ambiguous between the two base overloads.
bool IsBlank(const std::string& text) noexcept { return Norv::Base::IsBlank(std::string_view(text)); }
bool IsBlank(const std::optional<std::string>& text) noexcept { return Norv::Base::IsBlank(text); }

void Error(Issues& issues, std::string code, std::string message) {
    issues.push_back({std::move(code), std::move(message), ConfigValidationSeverity::Error, nullptr});
}

// A warning does not make HasErrors true, but it still turns the result from Ok into HasIssues.
void Warning(Issues& issues, std::string code, std::string message) {
    issues.push_back({std::move(code), std::move(message), ConfigValidationSeverity::Warning, nullptr});
}

// Absent records come only from damaged stored snapshots; the value rules below read
// every record unconditionally, so these are reported on their own and end validation.
void CheckPresent(Issues& issues, bool present, std::string_view path) {
    if (!present) Error(issues, "ConfigIncomplete", std::string(path) + " is required.");
}

// Tests a parent before its children, so a missing parent gives one issue and not one for each
// child: without Accounts only "Accounts is required." is reported, not Accounts.A, B and C as
// well. Gaps in separate branches are all reported in the same pass. Records of disabled features
// are required too, because the later rules open them before or without looking at an Enabled
// flag.
void CheckComplete(const HedgingConfig& config, Issues& issues) {
    CheckPresent(issues, config.Accounts.has_value(), "Accounts");
    if (config.Accounts) {
        CheckPresent(issues, config.Accounts->A.has_value(), "Accounts.A");
        CheckPresent(issues, config.Accounts->B.has_value(), "Accounts.B");
        CheckPresent(issues, config.Accounts->C.has_value(), "Accounts.C");
    }
    CheckPresent(issues, config.Instrument.has_value(), "Instrument");
    CheckPresent(issues, config.Execution.has_value(), "Execution");
    CheckPresent(issues, config.EntryRule.has_value(), "EntryRule");
    if (const auto& entry = config.EntryRule) {
        CheckPresent(issues, entry->BasisRange.has_value(), "EntryRule.BasisRange");
        CheckPresent(issues, entry->AllowedHours.has_value(), "EntryRule.AllowedHours");
        CheckPresent(issues, entry->OpenFailureProtection.has_value(), "EntryRule.OpenFailureProtection");
        CheckPresent(issues, entry->EntryQualityFailureProtection.has_value(),
                     "EntryRule.EntryQualityFailureProtection");
    }
    CheckPresent(issues, config.CloseRule.has_value(), "CloseRule");
    if (const auto& close = config.CloseRule) {
        // Automatic itself is optional (rule 26); its conditions are not.
        if (close->Automatic) {
            // ValidateCloseRule reads the conditions through the optional as soon as Automatic is
            // present.
            CheckPresent(issues, close->Automatic->Conditions.has_value(), "CloseRule.Automatic.Conditions");
        }
        CheckPresent(issues, close->CloseFailureProtection.has_value(), "CloseRule.CloseFailureProtection");
    }
    CheckPresent(issues, config.SurvivorRule.has_value(), "SurvivorRule");
    if (const auto& survivor = config.SurvivorRule) {
        CheckPresent(issues, survivor->FixedTakeProfit.has_value(), "SurvivorRule.FixedTakeProfit");
        CheckPresent(issues, survivor->FixedStopLoss.has_value(), "SurvivorRule.FixedStopLoss");
    }
    CheckPresent(issues, config.EventLegC.has_value(), "EventLegC");
    if (const auto& legC = config.EventLegC) {
        CheckPresent(issues, legC->Trigger.has_value(), "EventLegC.Trigger");
        if (legC->Trigger) {
            // Only a null list is an error at this stage. An empty one passes and is judged in
            // ValidateEventLegC, where it matters only if the leg is enabled. ValidateEnumValues
            // walks the list even for a disabled leg, so it must exist.
            CheckPresent(issues, legC->Trigger->Events != nullptr, "EventLegC.Trigger.Events");
        }
        CheckPresent(issues, legC->Direction.has_value(), "EventLegC.Direction");
        CheckPresent(issues, legC->ModifyOrderTpSl.has_value(), "EventLegC.ModifyOrderTpSl");
    }
    CheckPresent(issues, config.MarketProtection.has_value(), "MarketProtection");
    if (config.MarketProtection) {
        CheckPresent(issues, config.MarketProtection->BasisJump.has_value(), "MarketProtection.BasisJump");
    }
}

// Needs A, B and C to be present, as CheckComplete ensures. A and B are checked in every
// configuration, C in full only when it is enabled.
void ValidateAccounts(const AccountsConfig& accounts, Issues& issues) {
    const auto& a = *accounts.A;
    const auto& b = *accounts.B;
    const auto& c = *accounts.C;
    if (IsBlank(a.AccountInstanceId)) Error(issues, "AAccountMissing", "A.AccountInstanceId is required.");
    if (IsBlank(a.Symbol)) Error(issues, "ASymbolMissing", "A.Symbol is required.");
    if (IsBlank(b.AccountInstanceId)) Error(issues, "BAccountMissing", "B.AccountInstanceId is required.");
    if (IsBlank(b.Symbol)) Error(issues, "BSymbolMissing", "B.Symbol is required.");
    // Two blank ids are equal as well, but they are already reported as missing; the blank test
    // keeps them from also being reported as a clash.
    if (!IsBlank(a.AccountInstanceId) && a.AccountInstanceId == b.AccountInstanceId) {
        Error(issues, "AccountAEqualsB", "A.AccountInstanceId must differ from B.AccountInstanceId.");
    }
    // Decimal() is zero, the bound for all the sign checks here. A and B share one code, so only
    // the message tells which leg is wrong.
    if (a.VolumeLots <= Decimal()) Error(issues, "InvalidVolumeLots", "A.VolumeLots must be > 0.");
    if (b.VolumeLots <= Decimal()) Error(issues, "InvalidVolumeLots", "B.VolumeLots must be > 0.");

    // A disabled C may keep unfinished or clashing settings without raising an issue.
    if (!c.Enabled) return;
    if (IsBlank(c.AccountInstanceId)) {
        Error(issues, "CAccountMissing", "C.Enabled but C.AccountInstanceId is null/empty.");
    } else {
        // The dereference relies on the branch above: an absent id counts as blank and never gets
        // here.
        if (*c.AccountInstanceId == a.AccountInstanceId) {
            Error(issues, "CAccountEqualsA", "C.AccountInstanceId must differ from A.AccountInstanceId.");
        }
        if (*c.AccountInstanceId == b.AccountInstanceId) {
            Error(issues, "CAccountEqualsB", "C.AccountInstanceId must differ from B.AccountInstanceId.");
        }
    }
    // A missing volume is reported here, a volume of zero or less by the next check, so the volume
    // itself is reported once. A blank symbol together with a volume of 0 gives both issues.
    if (IsBlank(c.Symbol) || !c.VolumeLots) {
        Error(issues, "CAccountIncomplete", "C.Enabled requires Symbol and VolumeLots.");
    }
    if (c.VolumeLots && *c.VolumeLots <= Decimal()) {
        Error(issues, "InvalidVolumeLots", "C.VolumeLots must be > 0.");
    }
}

void ValidateInstrument(const InstrumentConfig& instrument, Issues& issues) {
    if (IsBlank(instrument.NormalizedSymbol)) {
        Error(issues, "InstrumentNormalizedSymbolMissing", "Instrument.NormalizedSymbol is required.");
    }
    if (instrument.PointSize <= Decimal()) Error(issues, "InvalidPointSize", "Instrument.PointSize must be > 0.");
    if (instrument.Digits < 0) Error(issues, "InvalidDigits", "Instrument.Digits must be >= 0.");
}

// MaxExecutionSets has a different rule for each mode: Single takes null or 1, FixedCount needs a
// positive number and Infinite needs null. An undeclared mode matches none of these and is caught
// in ValidateEnumValues.
void ValidateExecution(const ExecutionConfig& execution, Issues& issues) {
    const auto& max = execution.MaxExecutionSets;
    if (execution.Mode == ExecutionMode::Single && max && *max != 1) {
        Error(issues, "SingleWithInvalidMax", "Mode = Single requires MaxExecutionSets == 1 (or null).");
    }
    if (execution.Mode == ExecutionMode::FixedCount && (!max || *max <= 0)) {
        Error(issues, "InvalidFixedCount", "Mode = FixedCount requires MaxExecutionSets > 0.");
    }
    if (execution.Mode == ExecutionMode::Infinite && max) {
        Error(issues, "InfiniteWithMax", "Mode = Infinite must not set MaxExecutionSets.");
    }
    if (execution.IntervalSeconds < 0) {
        Error(issues, "InvalidIntervalSeconds", "Execution.IntervalSeconds must be >= 0.");
    }
    // Single runs may use any interval from 0 up, repeated runs need 10 seconds or more:
    // FixedCount with 10 passes and with 9 fails. A negative interval in a repeated mode breaks
    // both interval rules and gives two issues with the same code.
    if (execution.Mode != ExecutionMode::Single && execution.IntervalSeconds < 10) {
        Error(issues, "InvalidIntervalSeconds", "Multi-run execution requires IntervalSeconds >= 10.");
    }
}

// Shared by the open, entry-quality and close protections. The prefix goes into both code and
// message, so "OpenFailureProtection" with MaxCount 0 gives "InvalidOpenFailureProtectionCount".
// Changing a prefix therefore changes the codes that callers receive.
void ValidateFailureProtection(const FailureProtectionConfig& protection, std::string_view prefix, Issues& issues) {
    const std::string p(prefix);
    if (protection.MaxCount <= 0) Error(issues, "Invalid" + p + "Count", p + ".MaxCount must be >= 1.");
    // Pause cannot work without a duration, so null, 0 and negative values are all errors. For
    // other actions the duration may be absent, but one that is supplied must still be positive.
    if (protection.Action == FailureAction::Pause) {
        if (!protection.PauseSeconds || *protection.PauseSeconds <= 0) {
            Error(issues, "Missing" + p + "PauseSeconds", p + ".Action = Pause requires PauseSeconds > 0.");
        }
    } else if (protection.PauseSeconds && *protection.PauseSeconds <= 0) {
        Error(issues, "Invalid" + p + "PauseSeconds", p + ".PauseSeconds must be > 0 when supplied.");
    }
}

void ValidateEntryRule(const EntryRuleConfig& entry, Issues& issues) {
    const auto& range = *entry.BasisRange;
    const auto& hours = *entry.AllowedHours;
    // The bounds must differ: 10 to 30 passes, 10 to 10 is an error, although the entry decision
    // itself treats both ends as inside the band.
    if (range.MinPoints >= range.MaxPoints) {
        Error(issues, "InvalidBasisRange", "BasisRange.MinPoints must be < MaxPoints.");
    }
    const auto outsideDay = [](std::int32_t hour) { return hour < 0 || hour > 23; };
    // Only the range of each hour is checked, not their order. A start after the end means a
    // window across midnight and equal hours mean the whole day, as EntryDecider::IsHourAllowed
    // reads them.
    if (outsideDay(hours.StartHour) || outsideDay(hours.EndHour)) {
        Error(issues, "InvalidAllowedHours", "AllowedHours.StartHour / EndHour must be in [0,23].");
    }
    ValidateFailureProtection(*entry.OpenFailureProtection, "OpenFailureProtection", issues);
    // With the guard off, neither its edge nor its failure counts are judged, though the
    // protection record must be present and its action must be a declared value.
    if (entry.EntryQualityGuardEnabled) {
        // An edge equal to the floor passes: with MinPoints at 20, an edge of 20 is accepted and
        // 20.5 is an error.
        if (entry.MinEffectiveEdgePoints > range.MinPoints) {
            Error(issues, "MinEffectiveEdgeAboveEntryFloor",
                  "EntryRule.MinEffectiveEdgePoints must not exceed BasisRange.MinPoints.");
        }
        ValidateFailureProtection(*entry.EntryQualityFailureProtection, "EntryQualityFailureProtection", issues);
    }
}

// The automatic settings are judged only in Automatic mode, the failure protection in every mode,
// manual closing included.
void ValidateCloseRule(const CloseRuleConfig& close, Issues& issues) {
    if (close.Mode == CloseMode::Automatic) {
        // Absence must be tested first, as the next branch reads the conditions through Automatic.
        // With both conditions off, nothing would hold back a close, so at least one has to be
        // enabled.
        if (!close.Automatic) {
            Error(issues, "AutomaticCloseConfigMissing", "CloseRule.Mode = Automatic requires Automatic config.");
        } else if (!close.Automatic->Conditions->MinHoldingEnabled && !close.Automatic->Conditions->MinProfitEnabled) {
            Error(issues, "CloseConditionsAllDisabled",
                  "CloseRule.Mode = Automatic requires at least one of MinHolding / MinProfit enabled. "
                  "Use CloseMode.Manual to never auto-close.");
        }
    }
    ValidateFailureProtection(*close.CloseFailureProtection, "CloseFailureProtection", issues);
}

// The two mode rules look at which targets are enabled; the point rules after them apply in any
// mode. ImmediateClose with an enabled take profit of 0 points therefore gives the warning and an
// error.
void ValidateSurvivor(const SurvivorRuleConfig& survivor, Issues& issues) {
    const auto& takeProfit = *survivor.FixedTakeProfit;
    const auto& stopLoss = *survivor.FixedStopLoss;
    if (survivor.Mode == SurvivorMode::ModifyOrderTpSl && !takeProfit.Enabled && !stopLoss.Enabled) {
        Error(issues, "SurvivorTpSlAllDisabled",
              "SurvivorMode = ModifyOrderTpSl requires at least one of FixedTakeProfit / FixedStopLoss enabled.");
    }
    if (survivor.Mode == SurvivorMode::ImmediateClose && (takeProfit.Enabled || stopLoss.Enabled)) {
        Warning(issues, "ImmediateCloseTpSlConfigured",
                "SurvivorMode = ImmediateClose: FixedTakeProfit / FixedStopLoss settings are ignored.");
    }
    if (takeProfit.Enabled && takeProfit.Points <= Decimal()) {
        Error(issues, "InvalidFixedTakeProfitPoints", "FixedTakeProfit.Enabled requires Points > 0.");
    }
    if (stopLoss.Enabled && stopLoss.Points <= Decimal()) {
        Error(issues, "InvalidFixedStopLossPoints", "FixedStopLoss.Enabled requires Points > 0.");
    }
}

void ValidateEventLegC(const EventLegCConfig& legC, Issues& issues) {
    // A disabled leg may hold an empty event list, a negative delay or no fixed direction. Its
    // enumeration values are still checked in ValidateEnumValues.
    if (!legC.Enabled) return;
    if (legC.Trigger->Events->empty()) {
        Error(issues, "EventLegCNoTriggers", "EventLegC.Enabled requires at least one trigger event.");
    }
    if (legC.Trigger->DelaySeconds < 0) {
        Error(issues, "InvalidEventLegCDelay", "EventLegC.Trigger.DelaySeconds must be >= 0.");
    }
    // A fixed direction is needed only in Fixed mode; other modes may leave it absent.
    if (legC.Direction->Mode == EventLegCDirectionMode::Fixed && !legC.Direction->FixedDirection) {
        Error(issues, "EventLegCMissingFixed", "EventLegC.Direction.Mode = Fixed requires FixedDirection.");
    }
    // Unlike the survivor's points, 0 is valid here, so only negative values are errors.
    if (legC.ModifyOrderTpSl->TakeProfitPoints < Decimal()) {
        Error(issues, "InvalidEventLegCTakeProfit",
              "EventLegC.ModifyOrderTpSl.TakeProfitPoints must be >= 0 (0 = no TP).");
    }
    if (legC.ModifyOrderTpSl->StopLossPoints < Decimal()) {
        Error(issues, "InvalidEventLegCStopLoss", "EventLegC.ModifyOrderTpSl.StopLossPoints must be >= 0 (0 = no SL).");
    }
}

void ValidateMarketProtection(const MarketProtectionConfig& market, Issues& issues) {
    if (market.MaxQuoteTimeDiffMs <= 0) {
        Error(issues, "InvalidMaxQuoteTimeDiffMs", "MarketProtection.MaxQuoteTimeDiffMs must be > 0.");
    }
    if (market.MaxQuoteAgeMs <= 0) Error(issues, "InvalidMaxQuoteAgeMs", "MarketProtection.MaxQuoteAgeMs must be > 0.");
    if (market.MaxSpreadPoints <= Decimal()) {
        Error(issues, "InvalidMaxSpreadPoints", "MarketProtection.MaxSpreadPoints must be > 0.");
    }
    // The jump limit is ignored while the jump check is off; the age, time difference and spread
    // limits above have no switch and must be positive in every configuration.
    if (market.BasisJump->Enabled && market.BasisJump->MaxPoints <= Decimal()) {
        Error(issues, "InvalidMaxBasisJumpPoints", "MarketProtection.BasisJump.MaxPoints must be > 0 when enabled.");
    }
}

// Stored configurations may carry any integer for an enumeration. Left alone, an unknown
// failure action turns protection off and an unknown execution mode never ends, so every
// undeclared value is an error.
template<class E>
void CheckDeclared(Issues& issues, E value, std::string_view path) {
    // A declared value adds nothing to the list.
    if (Core::IsDefinedEnum(value)) return;
    // The cast to the underlying integer puts the stored number in the message, as in
    // "Execution.Mode has the undeclared value 9."
    Error(issues, "InvalidEnumValue",
          std::string(path) + " has the undeclared value " +
              std::to_string(static_cast<std::underlying_type_t<E>>(value)) + ".");
}

// Covers each enumeration whether or not its feature is enabled, since a disabled section may be
// switched on later with the same values. The value rules above compare against particular modes
// and let an undeclared one slip through, so this pass is what reports it. An enumeration member
// added to the configuration needs a line here.
void ValidateEnumValues(const HedgingConfig& config, Issues& issues) {
    CheckDeclared(issues, config.Execution->Mode, "Execution.Mode");
    const auto& entry = *config.EntryRule;
    CheckDeclared(issues, entry.Direction, "EntryRule.Direction");
    CheckDeclared(issues, entry.OpenFailureProtection->Action, "EntryRule.OpenFailureProtection.Action");
    CheckDeclared(issues, entry.EntryQualityFailureProtection->Action,
                  "EntryRule.EntryQualityFailureProtection.Action");
    const auto& close = *config.CloseRule;
    CheckDeclared(issues, close.Mode, "CloseRule.Mode");
    if (close.Automatic) CheckDeclared(issues, close.Automatic->CloseOrders, "CloseRule.Automatic.CloseOrders");
    CheckDeclared(issues, close.CloseFailureProtection->Action, "CloseRule.CloseFailureProtection.Action");
    CheckDeclared(issues, config.SurvivorRule->Mode, "SurvivorRule.Mode");
    const auto& legC = *config.EventLegC;
    // Each undeclared event adds its own issue under the same path; the number in the message
    // tells them apart.
    for (const auto event : *legC.Trigger->Events) CheckDeclared(issues, event, "EventLegC.Trigger.Events");
    CheckDeclared(issues, legC.Direction->Mode, "EventLegC.Direction.Mode");
    if (legC.Direction->FixedDirection) {
        CheckDeclared(issues, *legC.Direction->FixedDirection, "EventLegC.Direction.FixedDirection");
    }
}

// Takes the list by value and moves it into shared, read-only storage, so copies of the result can
// share it. Ok means no issue at all, not merely no errors.
ConfigValidationResult Result(Issues issues) {
    if (issues.empty()) return ConfigValidationResult::Ok{};
    return ConfigValidationResult::HasIssues{std::make_shared<const Issues>(std::move(issues))};
}

} // namespace

ConfigValidationResult ConfigValidator::Validate(const HedgingConfig& config) {
    Issues issues;
    CheckComplete(config, issues);
    // Must stay ahead of the value rules: they dereference the optional records, which is
    // undefined behaviour when one is absent.
    if (!issues.empty()) return Result(std::move(issues));

    ValidateAccounts(*config.Accounts, issues);
    ValidateInstrument(*config.Instrument, issues);
    ValidateExecution(*config.Execution, issues);
    ValidateEntryRule(*config.EntryRule, issues);
    ValidateCloseRule(*config.CloseRule, issues);
    ValidateSurvivor(*config.SurvivorRule, issues);
    ValidateEventLegC(*config.EventLegC, issues);
    ValidateMarketProtection(*config.MarketProtection, issues);
    // Runs last, so undeclared values follow the value issues in the list. One bad setting can
    // appear in both groups.
    ValidateEnumValues(config, issues);
    return Result(std::move(issues));
}

} // namespace Norv::Vorerev::Engine::Deciders
