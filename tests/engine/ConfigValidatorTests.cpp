/*
 * Checks the hedging configuration validator by changing a valid sample and comparing the issues
 * it reports. A case holds a small change function, which ValidateChanged applies to a new sample
 * before validating, so cases do not build on one another. Tables cover each rule by itself,
 * combinations of rules, absent nested records and undeclared enumeration values. Together they
 * fix the order of work: absent records end the check at once, otherwise the value rules run in
 * section order and the enumeration checks come last.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Vorerev/Engine/Deciders/ConfigValidator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Testing::D;
using Testing::Events;
using Testing::SampleConfig;
using Change = std::function<void(HedgingConfig&)>;

// Keeps the order of the issues and any repeats. The tests need both, since two rules may share a
// code: an infinite run with interval -1 yields InvalidIntervalSeconds twice.
std::vector<std::string> Codes(const ConfigValidationResult& result) {
    std::vector<std::string> codes;
    for (const auto& issue : result.Issues()) codes.push_back(issue.Code);
    return codes;
}

// Because the starting point passes every rule, whatever is reported comes from the change alone.
// A change to the sample's values can therefore shift the expected lists in all the tables.
ConfigValidationResult ValidateChanged(const Change& change) {
    HedgingConfig config = SampleConfig();
    change(config);
    return ConfigValidator::Validate(config);
}

// Supplies a complete leg whose account id differs from those of A and B, so enabling it raises no
// issue. Rules 8 to 12 call this first and then spoil one member, which keeps the result to a
// single issue.
void EnableLegC(HedgingConfig& c) {
    c.Accounts->C = OptionalLegAccountConfig{true, "account_c", "XAUUSD.c", D("0.10")};
}

// The sample leaves this rule off but with settings that pass once it is on. Cases that test a
// trigger, direction or point value must call this first, or the bad value is never examined.
void EnableEventRule(HedgingConfig& c) { c.EventLegC->Enabled = true; }

// The baseline for the tables below. If this fails, look at the sample or the validator first,
// since the other expected lists assume a start without issues.
TEST(ConfigValidatorTest, SampleConfigurationIsOk) {
    const auto result = ConfigValidator::Validate(SampleConfig());
    EXPECT_TRUE(result.IsOk()) << result.ToString();
    EXPECT_FALSE(result.HasErrors());
    EXPECT_EQ(result.ToString(), "Ok { }");
}

// Each rule alone: its exact code, message and severity.
TEST(ConfigValidatorTest, EachRuleReportsItsCodeAndMessage) {
    // Rule is the label shown in the trace, but it also decides the expected severity: the loop
    // compares it with "30". Renaming that row would make the loop expect an error instead of a
    // warning.
    struct Case {
        const char* Rule;
        Change Breaks;
        std::string Code;
        std::string Message;
    };
    // Most rows sit right at a limit: an interval of 9 where 10 is the least, a range of 30 to 30
    // where the minimum must be lower. Rule 19 uses Single with -1, because a multi-run mode would
    // break rule 20 as well. For the protection blocks, F1 is a count below 1, F2 is Pause without
    // positive seconds, and F3 is non-positive seconds with an action other than Pause. The blank
    // id in rule 1 includes a UTF-8 no-break space, so blank means more than ASCII spaces.
    const Case cases[] = {
        {"1", [](HedgingConfig& c) { c.Accounts->A->AccountInstanceId = " \xC2\xA0"; }, "AAccountMissing",
         "A.AccountInstanceId is required."},
        {"2", [](HedgingConfig& c) { c.Accounts->A->Symbol = ""; }, "ASymbolMissing", "A.Symbol is required."},
        {"3", [](HedgingConfig& c) { c.Accounts->B->AccountInstanceId = "\t"; }, "BAccountMissing",
         "B.AccountInstanceId is required."},
        {"4", [](HedgingConfig& c) { c.Accounts->B->Symbol = ""; }, "BSymbolMissing", "B.Symbol is required."},
        {"5", [](HedgingConfig& c) { c.Accounts->B->AccountInstanceId = "hedge_leg_a"; }, "AccountAEqualsB",
         "A.AccountInstanceId must differ from B.AccountInstanceId."},
        {"6", [](HedgingConfig& c) { c.Accounts->A->VolumeLots = 0; }, "InvalidVolumeLots", "A.VolumeLots must be > 0."},
        {"7", [](HedgingConfig& c) { c.Accounts->B->VolumeLots = D("-0.01"); }, "InvalidVolumeLots",
         "B.VolumeLots must be > 0."},
        {"8", [](HedgingConfig& c) { EnableLegC(c), c.Accounts->C->AccountInstanceId.reset(); }, "CAccountMissing",
         "C.Enabled but C.AccountInstanceId is null/empty."},
        {"9", [](HedgingConfig& c) { EnableLegC(c), c.Accounts->C->AccountInstanceId = "hedge_leg_a"; }, "CAccountEqualsA",
         "C.AccountInstanceId must differ from A.AccountInstanceId."},
        {"10", [](HedgingConfig& c) { EnableLegC(c), c.Accounts->C->AccountInstanceId = "hedge_leg_b"; },
         "CAccountEqualsB", "C.AccountInstanceId must differ from B.AccountInstanceId."},
        {"11", [](HedgingConfig& c) { EnableLegC(c), c.Accounts->C->VolumeLots.reset(); }, "CAccountIncomplete",
         "C.Enabled requires Symbol and VolumeLots."},
        {"12", [](HedgingConfig& c) { EnableLegC(c), c.Accounts->C->VolumeLots = 0; }, "InvalidVolumeLots",
         "C.VolumeLots must be > 0."},
        {"13", [](HedgingConfig& c) { c.Instrument->NormalizedSymbol = ""; }, "InstrumentNormalizedSymbolMissing",
         "Instrument.NormalizedSymbol is required."},
        {"14", [](HedgingConfig& c) { c.Instrument->PointSize = 0; }, "InvalidPointSize", "Instrument.PointSize must be > 0."},
        {"15", [](HedgingConfig& c) { c.Instrument->Digits = -1; }, "InvalidDigits", "Instrument.Digits must be >= 0."},
        {"16", [](HedgingConfig& c) { c.Execution = ExecutionConfig{ExecutionMode::Single, 2, 0}; }, "SingleWithInvalidMax",
         "Mode = Single requires MaxExecutionSets == 1 (or null)."},
        {"17", [](HedgingConfig& c) { c.Execution->MaxExecutionSets = 0; }, "InvalidFixedCount",
         "Mode = FixedCount requires MaxExecutionSets > 0."},
        {"18", [](HedgingConfig& c) { c.Execution->Mode = ExecutionMode::Infinite; }, "InfiniteWithMax",
         "Mode = Infinite must not set MaxExecutionSets."},
        {"19", [](HedgingConfig& c) { c.Execution = ExecutionConfig{ExecutionMode::Single, std::nullopt, -1}; },
         "InvalidIntervalSeconds", "Execution.IntervalSeconds must be >= 0."},
        {"20", [](HedgingConfig& c) { c.Execution->IntervalSeconds = 9; }, "InvalidIntervalSeconds",
         "Multi-run execution requires IntervalSeconds >= 10."},
        {"21", [](HedgingConfig& c) { c.EntryRule->BasisRange = BasisRangeConfig{30, 30}; }, "InvalidBasisRange",
         "BasisRange.MinPoints must be < MaxPoints."},
        {"22", [](HedgingConfig& c) { c.EntryRule->AllowedHours = AllowedHoursConfig{-1, 5}; }, "InvalidAllowedHours",
         "AllowedHours.StartHour / EndHour must be in [0,23]."},
        {"23/F1", [](HedgingConfig& c) { c.EntryRule->OpenFailureProtection->MaxCount = 0; },
         "InvalidOpenFailureProtectionCount", "OpenFailureProtection.MaxCount must be >= 1."},
        {"23/F2", [](HedgingConfig& c) { c.EntryRule->OpenFailureProtection->Action = FailureAction::Pause; },
         "MissingOpenFailureProtectionPauseSeconds", "OpenFailureProtection.Action = Pause requires PauseSeconds > 0."},
        {"23/F3", [](HedgingConfig& c) { c.EntryRule->OpenFailureProtection->PauseSeconds = 0; },
         "InvalidOpenFailureProtectionPauseSeconds", "OpenFailureProtection.PauseSeconds must be > 0 when supplied."},
        {"24", [](HedgingConfig& c) { c.EntryRule->MinEffectiveEdgePoints = D("30.5"); }, "MinEffectiveEdgeAboveEntryFloor",
         "EntryRule.MinEffectiveEdgePoints must not exceed BasisRange.MinPoints."},
        {"25/F1", [](HedgingConfig& c) { c.EntryRule->EntryQualityFailureProtection->MaxCount = -3; },
         "InvalidEntryQualityFailureProtectionCount", "EntryQualityFailureProtection.MaxCount must be >= 1."},
        {"25/F2", [](HedgingConfig& c) { c.EntryRule->EntryQualityFailureProtection->PauseSeconds = 0; },
         "MissingEntryQualityFailureProtectionPauseSeconds",
         "EntryQualityFailureProtection.Action = Pause requires PauseSeconds > 0."},
        {"25/F3",
         [](HedgingConfig& c) { c.EntryRule->EntryQualityFailureProtection = {3, FailureAction::Ignore, -1}; },
         "InvalidEntryQualityFailureProtectionPauseSeconds",
         "EntryQualityFailureProtection.PauseSeconds must be > 0 when supplied."},
        {"26", [](HedgingConfig& c) { c.CloseRule->Automatic.reset(); }, "AutomaticCloseConfigMissing",
         "CloseRule.Mode = Automatic requires Automatic config."},
        {"27",
         [](HedgingConfig& c) {
             // Both conditions have to go off, since either one is enough to satisfy the rule.
             c.CloseRule->Automatic->Conditions->MinHoldingEnabled = false;
             c.CloseRule->Automatic->Conditions->MinProfitEnabled = false;
         },
         "CloseConditionsAllDisabled",
         "CloseRule.Mode = Automatic requires at least one of MinHolding / MinProfit enabled. Use CloseMode.Manual to "
         "never auto-close."},
        {"28/F1", [](HedgingConfig& c) { c.CloseRule->CloseFailureProtection->MaxCount = 0; },
         "InvalidCloseFailureProtectionCount", "CloseFailureProtection.MaxCount must be >= 1."},
        {"28/F2", [](HedgingConfig& c) { c.CloseRule->CloseFailureProtection = {3, FailureAction::Pause, -5}; },
         "MissingCloseFailureProtectionPauseSeconds", "CloseFailureProtection.Action = Pause requires PauseSeconds > 0."},
        {"28/F3", [](HedgingConfig& c) { c.CloseRule->CloseFailureProtection->PauseSeconds = 0; },
         "InvalidCloseFailureProtectionPauseSeconds", "CloseFailureProtection.PauseSeconds must be > 0 when supplied."},
        {"29",
         [](HedgingConfig& c) {
             // Only the Enabled flags change; the points keep their values. The sample's mode is
             // the one that needs a target or a stop, so turning off just one would still pass.
             c.SurvivorRule->FixedTakeProfit->Enabled = false;
             c.SurvivorRule->FixedStopLoss->Enabled = false;
         },
         "SurvivorTpSlAllDisabled",
         "SurvivorMode = ModifyOrderTpSl requires at least one of FixedTakeProfit / FixedStopLoss enabled."},
        {"30", [](HedgingConfig& c) { c.SurvivorRule->Mode = SurvivorMode::ImmediateClose; }, "ImmediateCloseTpSlConfigured",
         "SurvivorMode = ImmediateClose: FixedTakeProfit / FixedStopLoss settings are ignored."},
        {"31", [](HedgingConfig& c) { c.SurvivorRule->FixedTakeProfit->Points = 0; }, "InvalidFixedTakeProfitPoints",
         "FixedTakeProfit.Enabled requires Points > 0."},
        {"32", [](HedgingConfig& c) { c.SurvivorRule->FixedStopLoss->Points = -1; }, "InvalidFixedStopLossPoints",
         "FixedStopLoss.Enabled requires Points > 0."},
        {"33", [](HedgingConfig& c) { EnableEventRule(c), c.EventLegC->Trigger->Events = Events({}); },
         "EventLegCNoTriggers", "EventLegC.Enabled requires at least one trigger event."},
        {"34", [](HedgingConfig& c) { EnableEventRule(c), c.EventLegC->Trigger->DelaySeconds = -1; },
         "InvalidEventLegCDelay", "EventLegC.Trigger.DelaySeconds must be >= 0."},
        {"35", [](HedgingConfig& c) { EnableEventRule(c), c.EventLegC->Direction->Mode = EventLegCDirectionMode::Fixed; },
         "EventLegCMissingFixed", "EventLegC.Direction.Mode = Fixed requires FixedDirection."},
        {"36", [](HedgingConfig& c) { EnableEventRule(c), c.EventLegC->ModifyOrderTpSl->TakeProfitPoints = D("-0.5"); },
         "InvalidEventLegCTakeProfit", "EventLegC.ModifyOrderTpSl.TakeProfitPoints must be >= 0 (0 = no TP)."},
        {"37", [](HedgingConfig& c) { EnableEventRule(c), c.EventLegC->ModifyOrderTpSl->StopLossPoints = -1; },
         "InvalidEventLegCStopLoss", "EventLegC.ModifyOrderTpSl.StopLossPoints must be >= 0 (0 = no SL)."},
        {"38", [](HedgingConfig& c) { c.MarketProtection->MaxQuoteTimeDiffMs = 0; }, "InvalidMaxQuoteTimeDiffMs",
         "MarketProtection.MaxQuoteTimeDiffMs must be > 0."},
        {"39", [](HedgingConfig& c) { c.MarketProtection->MaxQuoteAgeMs = -1; }, "InvalidMaxQuoteAgeMs",
         "MarketProtection.MaxQuoteAgeMs must be > 0."},
        {"40", [](HedgingConfig& c) { c.MarketProtection->MaxSpreadPoints = 0; }, "InvalidMaxSpreadPoints",
         "MarketProtection.MaxSpreadPoints must be > 0."},
        {"41", [](HedgingConfig& c) { c.MarketProtection->BasisJump->MaxPoints = 0; }, "InvalidMaxBasisJumpPoints",
         "MarketProtection.BasisJump.MaxPoints must be > 0 when enabled."},
    };
    // The trace puts the rule's label into every failure message, which matters because all rows
    // share the same few lines of checks.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string("rule ") + testCase.Rule);
        const auto result = ValidateChanged(testCase.Breaks);
        // Exactly one issue is required, so a rule that also sets off a neighbour fails here.
        // ASSERT leaves the whole test at that point, and rows after the failing one are not run;
        // it also keeps front() from being called on an empty list.
        ASSERT_EQ(result.Issues().size(), 1u) << result.ToString();
        const auto& issue = result.Issues().front();
        EXPECT_EQ(issue.Code, testCase.Code);
        EXPECT_EQ(issue.Message, testCase.Message);
        // The message text is complete by itself for each of these rules, and no arguments
        // accompany it.
        EXPECT_EQ(issue.Args, nullptr);
        // Rule 30 is the single row that reports a warning. Settings that will be ignored do not
        // make the configuration unusable.
        const bool warning = std::string(testCase.Rule) == "30";
        EXPECT_EQ(issue.Severity, warning ? ConfigValidationSeverity::Warning : ConfigValidationSeverity::Error);
        // An issue is present in each row, yet a lone warning must leave HasErrors false.
        EXPECT_EQ(result.HasErrors(), !warning);
    }
}

// Combinations and boundaries: which rules fire together and in which order.
TEST(ConfigValidatorTest, RulesCombineInTableOrder) {
    using Codes_ = std::vector<std::string>;
    // An empty Expected list means the configuration must come out as Ok. Otherwise the codes have
    // to match in number and order.
    struct Case {
        const char* Name;
        Change Changes;
        Codes_ Expected;
    };
    // Some rows trace several rules at once. Infinite with -1 is below 0 and also below 10, so
    // rules 19 and 20 both fire under one code. Mode 9 with a maximum of 4 and interval 5 skips
    // the mode-specific rules, still fails the 10-second minimum, and gets its enumeration issue
    // last. A third leg with a blank id, no symbol and volume -1 gives three codes, but no
    // equality check. Hours 23 to 0 pass, so the start may be later than the end.
    const Case cases[] = {
        {"A and B both blank: no A-equals-B",
         [](HedgingConfig& c) { c.Accounts->A->AccountInstanceId = "", c.Accounts->B->AccountInstanceId = " "; },
         {"AAccountMissing", "BAccountMissing"}},
        {"account ids compare ordinally", [](HedgingConfig& c) { c.Accounts->B->AccountInstanceId = "HEDGE_LEG_A"; }, {}},
        {"leg C disabled with every member absent",
         [](HedgingConfig& c) { c.Accounts->C = OptionalLegAccountConfig{false, std::nullopt, std::nullopt, std::nullopt}; },
         {}},
        {"leg C disabled is not examined",
         [](HedgingConfig& c) { c.Accounts->C = OptionalLegAccountConfig{false, "hedge_leg_a", "", D("-1")}; }, {}},
        {"leg C with A's id and a blank symbol",
         [](HedgingConfig& c) { c.Accounts->C = OptionalLegAccountConfig{true, "hedge_leg_a", " ", D("0.10")}; },
         {"CAccountEqualsA", "CAccountIncomplete"}},
        {"leg C with a blank id skips the equality rules",
         [](HedgingConfig& c) { c.Accounts->C = OptionalLegAccountConfig{true, "", std::nullopt, D("-1")}; },
         {"CAccountMissing", "CAccountIncomplete", "InvalidVolumeLots"}},
        {"leg C equal to both A and B",
         [](HedgingConfig& c) {
             // With B and C both given A's id, all three pairs are equal. Each pair is reported
             // separately, and the first match does not stop the others.
             c.Accounts->B->AccountInstanceId = "hedge_leg_a";
             c.Accounts->C = OptionalLegAccountConfig{true, "hedge_leg_a", "XAUUSD.c", D("0.10")};
         },
         {"AccountAEqualsB", "CAccountEqualsA", "CAccountEqualsB"}},
        {"Single with MaxExecutionSets 1 or absent and no interval",
         [](HedgingConfig& c) { c.Execution = ExecutionConfig{ExecutionMode::Single, 1, 0}; }, {}},
        {"FixedCount without MaxExecutionSets",
         [](HedgingConfig& c) { c.Execution->MaxExecutionSets.reset(); }, {"InvalidFixedCount"}},
        {"Infinite with interval 5",
         [](HedgingConfig& c) { c.Execution = ExecutionConfig{ExecutionMode::Infinite, std::nullopt, 5}; },
         {"InvalidIntervalSeconds"}},
        {"Infinite with interval -1: rules 19 and 20",
         [](HedgingConfig& c) { c.Execution = ExecutionConfig{ExecutionMode::Infinite, std::nullopt, -1}; },
         {"InvalidIntervalSeconds", "InvalidIntervalSeconds"}},
        {"Infinite with interval 10", [](HedgingConfig& c) { c.Execution = ExecutionConfig{ExecutionMode::Infinite, std::nullopt, 10}; }, {}},
        {"undeclared mode gets no rule 16-18 but counts as multi-run",
         [](HedgingConfig& c) { c.Execution = ExecutionConfig{static_cast<ExecutionMode>(9), 4, 5}; },
         {"InvalidIntervalSeconds", "InvalidEnumValue"}},
        {"hours 0 to 24", [](HedgingConfig& c) { c.EntryRule->AllowedHours = AllowedHoursConfig{0, 24}; },
         {"InvalidAllowedHours"}},
        {"hours 23 to 0", [](HedgingConfig& c) { c.EntryRule->AllowedHours = AllowedHoursConfig{23, 0}; }, {}},
        {"basis range inverted", [](HedgingConfig& c) { c.EntryRule->BasisRange = BasisRangeConfig{500, 30}; },
         {"InvalidBasisRange"}},
        {"edge floor equal to MinPoints", [](HedgingConfig& c) { c.EntryRule->MinEffectiveEdgePoints = D("30.00"); }, {}},
        {"guard off: floor and entry-quality protection not examined",
         [](HedgingConfig& c) {
             // With the guard on, these values would break rule 24, as 99 exceeds the range
             // minimum, and rule 25 twice, through the count of 0 and the Pause without seconds.
             // Switching the guard off silences all of them.
             c.EntryRule->EntryQualityGuardEnabled = false;
             c.EntryRule->MinEffectiveEdgePoints = 99;
             c.EntryRule->EntryQualityFailureProtection = {0, FailureAction::Pause, std::nullopt};
         },
         {}},
        {"F1 and F2 together",
         [](HedgingConfig& c) { c.EntryRule->OpenFailureProtection = {0, FailureAction::Pause, std::nullopt}; },
         {"InvalidOpenFailureProtectionCount", "MissingOpenFailureProtectionPauseSeconds"}},
        {"Stop with pause 0 gives F3 only",
         [](HedgingConfig& c) { c.EntryRule->OpenFailureProtection = {1, FailureAction::Stop, 0}; },
         {"InvalidOpenFailureProtectionPauseSeconds"}},
        {"Pause with pause absent gives F2 only",
         [](HedgingConfig& c) { c.EntryRule->OpenFailureProtection = {1, FailureAction::Pause, std::nullopt}; },
         {"MissingOpenFailureProtectionPauseSeconds"}},
        {"manual close with everything off",
         [](HedgingConfig& c) {
             // An absent Automatic section is accepted under Manual, while under Automatic mode
             // the same absence is rule 26. It is therefore not treated as a required nested
             // record either.
             c.CloseRule->Mode = CloseMode::Manual;
             c.CloseRule->Automatic.reset();
         },
         {}},
        {"survivor checks points in any mode",
         [](HedgingConfig& c) {
             // The point checks depend on each setting's Enabled flag and not on the mode, so a 0
             // is reported even where the survivor is handled manually.
             c.SurvivorRule->Mode = SurvivorMode::Manual;
             c.SurvivorRule->FixedTakeProfit->Points = 0;
             c.SurvivorRule->FixedStopLoss->Points = 0;
         },
         {"InvalidFixedTakeProfitPoints", "InvalidFixedStopLossPoints"}},
        {"immediate close: warning then the point errors",
         [](HedgingConfig& c) {
             // The take profit is still enabled, which brings the warning, and the stop at 0
             // brings an error. The warning comes first because the order follows the rules and
             // not the severity.
             c.SurvivorRule->Mode = SurvivorMode::ImmediateClose;
             c.SurvivorRule->FixedStopLoss->Points = 0;
         },
         {"ImmediateCloseTpSlConfigured", "InvalidFixedStopLossPoints"}},
        {"disabled event rule is not examined",
         [](HedgingConfig& c) {
             // Each value here would break one of rules 33 to 37 if the event rule were on. The
             // event list is empty but present; a null list would be reported as an absent record
             // even with the rule off.
             c.EventLegC->Trigger = EventLegCTriggerConfig{Events({}), -1};
             c.EventLegC->Direction->Mode = EventLegCDirectionMode::Fixed;
             c.EventLegC->ModifyOrderTpSl = ModifyOrderTpSlPointsConfig{-1, -1};
         },
         {}},
        {"event rule enabled without matching leg C account",
         [](HedgingConfig& c) { EnableEventRule(c); }, {}},
        {"fixed direction with a side",
         [](HedgingConfig& c) {
             // Without this the direction would be skipped and the case would pass for the wrong
             // reason. Fixed mode asks for a side, and Sell provides it.
             EnableEventRule(c);
             c.EventLegC->Direction =
                 EventLegCDirectionConfig{EventLegCDirectionMode::Fixed, Platforms::Abstractions::OrderSide::Sell};
         },
         {}},
        {"basis jump off is not examined",
         [](HedgingConfig& c) { c.MarketProtection->BasisJump = BasisJumpGuardConfig{false, 0}; }, {}},
        {"rules 40 and 1 list rule 1 first",
         [](HedgingConfig& c) {
             // The later rule is broken first on purpose, so that the expected order can come only
             // from the validator and not from the order of the changes.
             c.MarketProtection->MaxSpreadPoints = 0;
             c.Accounts->A->AccountInstanceId = "";
         },
         {"AAccountMissing", "InvalidMaxSpreadPoints"}},
        {"one failure per section, in section order",
         [](HedgingConfig& c) {
             // The changes run from the last section back to the first, while the expected codes
             // run forwards.
             c.MarketProtection->MaxQuoteAgeMs = 0;
             // Enabling comes along with the bad delay because a disabled event rule contributes
             // no issue, and this section would then be absent from the list.
             EnableEventRule(c), c.EventLegC->Trigger->DelaySeconds = -1;
             c.SurvivorRule->FixedStopLoss->Points = 0;
             c.CloseRule->CloseFailureProtection->MaxCount = 0;
             // This one change yields two codes. The minimum 1 is not below the maximum 0, and it
             // also drops below the sample's edge floor, so eight changes give nine issues.
             c.EntryRule->BasisRange = BasisRangeConfig{1, 0};
             // An interval of 0 passes the check for negative values but is below 10 for a
             // multi-run mode, so it adds one issue and not two.
             c.Execution->IntervalSeconds = 0;
             c.Instrument->Digits = -2;
             c.Accounts->B->Symbol = "";
         },
         {"BSymbolMissing", "InvalidDigits", "InvalidIntervalSeconds", "InvalidBasisRange", "MinEffectiveEdgeAboveEntryFloor",
          "InvalidCloseFailureProtectionCount", "InvalidFixedStopLossPoints", "InvalidEventLegCDelay",
          "InvalidMaxQuoteAgeMs"}},
    };
    // Uses EXPECT throughout, as nothing here indexes into the result. A failing case does not
    // keep the later ones from running.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        const auto result = ValidateChanged(testCase.Changes);
        EXPECT_EQ(Codes(result), testCase.Expected) << result.ToString();
        // Ties the two views together: a result is Ok exactly when the case expects no codes.
        EXPECT_EQ(result.IsOk(), testCase.Expected.empty());
    }
}

// The result holds the HasIssues alternative although nothing is an error. Code that decides
// whether to go on has to ask HasErrors, because the presence of issues alone does not mean a
// refusal.
TEST(ConfigValidatorTest, RuleThirtyAloneIsAWarningThatLetsTheStrategyProceed) {
    const auto result = ValidateChanged([](HedgingConfig& c) { c.SurvivorRule->Mode = SurvivorMode::ImmediateClose; });
    // Must hold before the next line, since std::get throws when the variant holds a different
    // alternative.
    ASSERT_TRUE(std::holds_alternative<ConfigValidationResult::HasIssues>(result.Get()));
    EXPECT_FALSE(std::get<ConfigValidationResult::HasIssues>(result.Get()).HasErrors());
    EXPECT_FALSE(result.HasErrors());
    // Pins the whole printed form. Args is null and prints as nothing, which leaves the two spaces
    // before the closing brace.
    EXPECT_EQ(result.ToString(),
              "HasIssues { Issues = [ConfigValidationIssue { Code = ImmediateCloseTpSlConfigured, Message = SurvivorMode = "
              "ImmediateClose: FixedTakeProfit / FixedStopLoss settings are ignored., Severity = Warning, Args =  }], "
              "HasErrors = False }");
}

// Two validations of the same configuration give equal issues but unequal results, as each run
// builds its own list. Anyone who wants to know whether the findings changed must compare Issues()
// and not the results themselves.
TEST(ConfigValidatorTest, ResultsCompareTheirIssueListsByIdentity) {
    const auto change = [](HedgingConfig& c) { c.Instrument->Digits = -1; };
    const auto first = ValidateChanged(change);
    const auto second = ValidateChanged(change);
    // Shows that the contents agree, so the inequality on the next line can be due only to the
    // lists being different objects.
    EXPECT_EQ(first.Issues(), second.Issues());
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);
    // A default-constructed result is Ok. Two Ok results are equal even when made separately,
    // because no list is involved.
    EXPECT_EQ(ConfigValidationResult(), ConfigValidationResult(ConfigValidationResult::Ok{}));
}

// A damaged stored snapshot may lack nested records; nothing else is checked then, because
// every other rule reads them.
TEST(ConfigValidatorTest, AbsentNestedRecordsAreRejectedBeforeAnyRuleRuns) {
    // Messages lists every absent record in the expected order. It must not be empty, as its first
    // entry names the case in the trace.
    struct Case {
        Change Damage;
        std::vector<std::string> Messages;
    };
    // A record is required even where its part is switched off: Accounts.C and the event rule's
    // trigger list must be present although the sample does not enable the event rule. Where a
    // parent is absent, only the parent is named, so an entirely empty configuration gives eight
    // messages and none for the members inside. An event rule that is present but hollow gives one
    // message for each of its three nested records.
    const Case cases[] = {
        {[](HedgingConfig& c) { c.MarketProtection.reset(); }, {"MarketProtection is required."}},
        {[](HedgingConfig& c) { c.Accounts->B.reset(); }, {"Accounts.B is required."}},
        {[](HedgingConfig& c) { c.Accounts->C.reset(); }, {"Accounts.C is required."}},
        {[](HedgingConfig& c) { c.EntryRule->EntryQualityFailureProtection.reset(); },
         {"EntryRule.EntryQualityFailureProtection is required."}},
        {[](HedgingConfig& c) { c.CloseRule->Automatic->Conditions.reset(); }, {"CloseRule.Automatic.Conditions is required."}},
        {[](HedgingConfig& c) { c.SurvivorRule->FixedStopLoss.reset(); }, {"SurvivorRule.FixedStopLoss is required."}},
        {[](HedgingConfig& c) { c.EventLegC->Trigger->Events = nullptr; }, {"EventLegC.Trigger.Events is required."}},
        {[](HedgingConfig& c) { c.EventLegC = EventLegCConfig{true, std::nullopt, std::nullopt, std::nullopt}; },
         {"EventLegC.Trigger is required.", "EventLegC.Direction is required.", "EventLegC.ModifyOrderTpSl is required."}},
        {[](HedgingConfig& c) {
             // The later section is removed before the earlier one, yet Instrument is reported
             // first, so the order is that of the sections.
             c.MarketProtection->BasisJump.reset();
             c.Accounts->A->AccountInstanceId = "";  // would be rule 1, but cannot be checked now
             c.Instrument.reset();
         },
         {"Instrument is required.", "MarketProtection.BasisJump is required."}},
        {[](HedgingConfig& c) { c = HedgingConfig{}; },
         {"Accounts is required.", "Instrument is required.", "Execution is required.", "EntryRule is required.",
          "CloseRule is required.", "SurvivorRule is required.", "EventLegC is required.", "MarketProtection is required."}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Messages.front());
        const auto result = ValidateChanged(testCase.Damage);
        std::vector<std::string> messages;
        for (const auto& issue : result.Issues()) {
            // All absent records share this one code. The message is the only thing that tells
            // them apart, which is why the messages are collected and compared.
            EXPECT_EQ(issue.Code, "ConfigIncomplete");
            EXPECT_EQ(issue.Severity, ConfigValidationSeverity::Error);
            messages.push_back(issue.Message);
        }
        // Comparing the full list also proves that no value rule ran: the blank account id set in
        // one case adds nothing.
        EXPECT_EQ(messages, testCase.Messages);
        EXPECT_TRUE(result.HasErrors());
    }
}

// An enumeration member can hold a number that none of its names stands for, for example after a
// cast from stored data. The validator has to report it by path and value instead of treating it
// as some default mode.
TEST(ConfigValidatorTest, UndeclaredEnumerationValuesAreErrorsNamingTheMember) {
    struct Case {
        Change Damage;
        std::string Message;
    };
    // The surrounding values are kept valid so that the bad number is the sole issue; the
    // entry-quality row, for instance, pairs action -1 with a count of 3 and 300 seconds. The
    // numbers lie on both sides of the declared ones and include a negative and the largest 32-bit
    // value, which must be printed unchanged. The event rule is off in its rows and is checked all
    // the same, unlike with the value rules.
    const Case cases[] = {
        {[](HedgingConfig& c) { c.Execution->Mode = static_cast<ExecutionMode>(0); },
         "Execution.Mode has the undeclared value 0."},
        {[](HedgingConfig& c) { c.EntryRule->Direction = static_cast<EntryDirection>(7); },
         "EntryRule.Direction has the undeclared value 7."},
        {[](HedgingConfig& c) { c.EntryRule->OpenFailureProtection->Action = static_cast<FailureAction>(4); },
         "EntryRule.OpenFailureProtection.Action has the undeclared value 4."},
        {[](HedgingConfig& c) { c.EntryRule->EntryQualityFailureProtection = {3, static_cast<FailureAction>(-1), 300}; },
         "EntryRule.EntryQualityFailureProtection.Action has the undeclared value -1."},
        {[](HedgingConfig& c) { c.CloseRule->Mode = static_cast<CloseMode>(3); }, "CloseRule.Mode has the undeclared value 3."},
        {[](HedgingConfig& c) { c.CloseRule->Automatic->CloseOrders = static_cast<CloseOrders>(0); },
         "CloseRule.Automatic.CloseOrders has the undeclared value 0."},
        {[](HedgingConfig& c) { c.CloseRule->CloseFailureProtection->Action = static_cast<FailureAction>(2147483647); },
         "CloseRule.CloseFailureProtection.Action has the undeclared value 2147483647."},
        {[](HedgingConfig& c) { c.SurvivorRule->Mode = static_cast<SurvivorMode>(4); },
         "SurvivorRule.Mode has the undeclared value 4."},
        {[](HedgingConfig& c) {
             // A declared event precedes the undeclared 3, so a check of the first element alone
             // would miss it. Only the bad element is reported.
             c.EventLegC->Trigger->Events = Events({EventLegCTriggerEvent::AccountStopOut, static_cast<EventLegCTriggerEvent>(3)});
         },
         "EventLegC.Trigger.Events has the undeclared value 3."},
        {[](HedgingConfig& c) { c.EventLegC->Direction->Mode = static_cast<EventLegCDirectionMode>(0); },
         "EventLegC.Direction.Mode has the undeclared value 0."},
        {[](HedgingConfig& c) { c.EventLegC->Direction->FixedDirection = static_cast<Platforms::Abstractions::OrderSide>(2); },
         "EventLegC.Direction.FixedDirection has the undeclared value 2."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Message);
        const auto result = ValidateChanged(testCase.Damage);
        // Guards the indexing below and shows that an undeclared value does not also set off a
        // rule meant for one of the declared ones.
        ASSERT_EQ(result.Issues().size(), 1u) << result.ToString();
        EXPECT_EQ(result.Issues()[0].Code, "InvalidEnumValue");
        EXPECT_EQ(result.Issues()[0].Message, testCase.Message);
        EXPECT_TRUE(result.HasErrors());
    }

    // After the value rules, so the table's order is kept.
    const auto both = ValidateChanged([](HedgingConfig& c) {
        // The survivor section precedes market protection, so plain section order would put this
        // issue first. It is expected second, because the enumeration checks follow all the value
        // rules.
        c.SurvivorRule->Mode = static_cast<SurvivorMode>(9);
        c.MarketProtection->MaxQuoteAgeMs = 0;
    });
    // The outer parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(Codes(both), (std::vector<std::string>{"InvalidMaxQuoteAgeMs", "InvalidEnumValue"}));
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
