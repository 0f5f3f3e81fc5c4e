/*
 * Pins down how the hedging configuration records behave as values: equality and hashing,
 * independent copies, the printed form, and the names and numbers of their enumerations. No
 * strategy or platform runs here; the tests work on SampleConfig() results or on records built in
 * place, and share no state, so their order does not matter. The event list is the exception to
 * remember: it is held by shared pointer and compared by identity, which is why most comparisons
 * use copies of one sample.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

#include <gtest/gtest.h>

#include <functional>

namespace Norv::Vorerev::Engine {
namespace {

using Testing::D;
using Testing::Events;
using Testing::SampleConfig;

// Applies one change per case to a fresh copy of the same source and compares the two. Scale does
// not count in a decimal, but letter case counts in text, and an absent value differs from a
// present one.
TEST(HedgingConfigTest, EqualityIsByValueExceptTheEventListWhichIsByIdentity) {
    struct Case {
        const char* Name;
        std::function<void(HedgingConfig&)> Change;
        bool Equal;
    };
    // To cover another member, add a row; each row starts from an unchanged copy, so changes do
    // not add up.
    const Case cases[] = {
        {"unchanged copy", [](HedgingConfig&) {}, true},
        {"decimal scale only (15 vs 15.0)", [](HedgingConfig& c) { c.EntryRule->MinEffectiveEdgePoints = D("15.0"); }, true},
        {"volume 0.10 vs 0.1", [](HedgingConfig& c) { c.Accounts->A->VolumeLots = D("0.1"); }, true},
        {"event list of equal content built separately",
         [](HedgingConfig& c) { c.EventLegC->Trigger->Events = Events({EventLegCTriggerEvent::ExecutionSetClosed}); }, false},
        {"text differs by case", [](HedgingConfig& c) { c.Accounts->A->Symbol = "xauusd"; }, false},
        {"absent optional vs present", [](HedgingConfig& c) { c.Execution->MaxExecutionSets.reset(); }, false},
        {"absent nested record", [](HedgingConfig& c) { c.MarketProtection.reset(); }, false},
        {"undeclared enumeration value", [](HedgingConfig& c) { c.Execution->Mode = static_cast<ExecutionMode>(7); }, false},
    };
    const HedgingConfig source = SampleConfig();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // The copy shares the source's event list. Calling SampleConfig() again here would make
        // even the unchanged case unequal.
        HedgingConfig changed = source;
        testCase.Change(changed);
        EXPECT_EQ(changed == source, testCase.Equal);
        if (testCase.Equal) {
            // Equal values must hash alike, so the hash has to ignore decimal scale just as
            // equality does: 15 and 15.0 give one hash. Nothing is checked for unequal pairs,
            // since different values may legally collide.
            EXPECT_EQ(std::hash<HedgingConfig>{}(changed), std::hash<HedgingConfig>{}(source));
        }
    }
}

TEST(HedgingConfigTest, SeparatelyBuiltConfigurationsDifferUntilTheyShareOneEventList) {
    HedgingConfig first = SampleConfig();
    HedgingConfig second = SampleConfig();
    EXPECT_NE(first, second);

    // Assigns the pointer, not the content. Everything else already matches, so this alone turns
    // the result from unequal to equal.
    second.EventLegC->Trigger->Events = first.EventLegC->Trigger->Events;
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.Hash(), second.Hash());
}

TEST(HedgingConfigTest, ChangedCopyDiffersInTheChangedMemberAlone) {
    const HedgingConfig source = SampleConfig();
    HedgingConfig copy = source;
    // Writes through a nested record of the copy. If copies shared their nested records, the
    // source would change as well and the next check would fail.
    copy.EntryRule->EntryQualityGuardEnabled = false;

    EXPECT_TRUE(source.EntryRule->EntryQualityGuardEnabled);  // the source is untouched
    EXPECT_NE(copy.EntryRule, source.EntryRule);
    EXPECT_EQ(copy.Accounts, source.Accounts);
    EXPECT_EQ(copy.Execution, source.Execution);
    EXPECT_EQ(copy.CloseRule, source.CloseRule);
    // Holds because copying kept the pointer to the source's event list.
    EXPECT_EQ(copy.EventLegC, source.EventLegC);
    EXPECT_EQ(copy.MarketProtection, source.MarketProtection);

    // Putting the old value back restores equality, so a record keeps no trace of having been
    // changed.
    copy.EntryRule->EntryQualityGuardEnabled = true;
    EXPECT_EQ(copy, source);
}

TEST(HedgingConfigTest, LegCDisabledWithEveryMemberAbsentIsComplete) {
    const OptionalLegAccountConfig legC{false, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(legC, (OptionalLegAccountConfig{}));
    // An absent value prints as nothing after the equals sign, hence the two spaces before the
    // closing brace.
    EXPECT_EQ(legC.ToString(), "OptionalLegAccountConfig { Enabled = False, AccountInstanceId = , Symbol = , VolumeLots =  }");
}

TEST(HedgingConfigTest, TextFormPrintsNestedRecordsEnumerationNamesAndKeepsDecimalScale) {
    const HedgingConfig config = SampleConfig();
    // Volumes print as 0.10 with the trailing zero, although 0.1 would compare equal. Booleans
    // print capitalised.
    EXPECT_EQ(config.Accounts->ToString(),
              "AccountsConfig { A = LegAccountConfig { AccountInstanceId = hedge_leg_a, Symbol = XAUUSD, VolumeLots = 0.10 }, "
              "B = LegAccountConfig { AccountInstanceId = hedge_leg_b, Symbol = XAUUSD.m, VolumeLots = 0.10 }, "
              "C = OptionalLegAccountConfig { Enabled = False, AccountInstanceId = account_c, Symbol = XAUUSD.c, "
              "VolumeLots = 0.10 } }");
    EXPECT_EQ(config.EntryRule->OpenFailureProtection->ToString(),
              "FailureProtectionConfig { MaxCount = 3, Action = Stop, PauseSeconds =  }");
    EXPECT_EQ(config.EventLegC->Trigger->ToString(),
              "EventLegCTriggerConfig { Events = [ExecutionSetClosed], DelaySeconds = 0 }");
    // A value outside the enumeration prints as its number, here 7, instead of failing.
    EXPECT_EQ((ExecutionConfig{static_cast<ExecutionMode>(7), std::nullopt, 10}).ToString(),
              "ExecutionConfig { Mode = 7, MaxExecutionSets = , IntervalSeconds = 10 }");
    EXPECT_EQ((EventLegCDirectionConfig{EventLegCDirectionMode::Fixed, Platforms::Abstractions::OrderSide::Sell}).ToString(),
              "EventLegCDirectionConfig { Mode = Fixed, FixedDirection = Sell }");

    const std::string root = config.ToString();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(root.rfind("HedgingConfig { Accounts = AccountsConfig { ", 0), 0u);
    // The three closing braces end BasisJump, MarketProtection and the root, which fixes
    // MarketProtection as the last member printed.
    EXPECT_NE(root.find("MarketProtection = MarketProtectionConfig { MaxQuoteTimeDiffMs = 1000, MaxQuoteAgeMs = 1000, "
                        "MaxSpreadPoints = 100, BasisJump = BasisJumpGuardConfig { Enabled = True, MaxPoints = 50 } } }"),
              std::string::npos);

    HedgingConfig damaged = config;
    damaged.SurvivorRule.reset();
    // A missing record leaves its label with an empty value, and the text goes on with the next
    // member.
    EXPECT_NE(damaged.ToString().find("SurvivorRule = , EventLegC"), std::string::npos);
}

TEST(HedgingConfigTest, EnumerationNamesRoundTripWithExactCase) {
    // The two functions hide the enumeration type, so that values of different enumerations fit in
    // one table.
    struct Case {
        std::string Name;
        std::function<std::string()> Print;
        std::function<bool()> ParsesBack;
    };
    // Deduces the enumeration from the value. The lambdas capture copies because they run after
    // this call has returned.
    const auto entry = [](auto value, std::string name) {
        using E = decltype(value);
        return Case{name, [value] { return ToString(value); },
                    [value, name] { return Core::ParseEnum<E>(name) == value; }};
    };
    // Manual appears under both CloseMode and SurvivorMode; parsing tells them apart by the
    // requested type.
    const Case cases[] = {
        entry(ExecutionMode::Single, "Single"), entry(ExecutionMode::FixedCount, "FixedCount"),
        entry(ExecutionMode::Infinite, "Infinite"), entry(EntryDirection::Auto, "Auto"),
        entry(EntryDirection::ALongBShort, "ALongBShort"), entry(EntryDirection::AShortBLong, "AShortBLong"),
        entry(FailureAction::Ignore, "Ignore"), entry(FailureAction::Pause, "Pause"), entry(FailureAction::Stop, "Stop"),
        entry(CloseMode::Manual, "Manual"), entry(CloseMode::Automatic, "Automatic"), entry(CloseOrders::All, "All"),
        entry(CloseOrders::ProfitableOrders, "ProfitableOrders"), entry(CloseOrders::LosingOrders, "LosingOrders"),
        entry(SurvivorMode::Manual, "Manual"), entry(SurvivorMode::ImmediateClose, "ImmediateClose"),
        entry(SurvivorMode::ModifyOrderTpSl, "ModifyOrderTpSl"),
        entry(EventLegCTriggerEvent::ExecutionSetClosed, "ExecutionSetClosed"),
        entry(EventLegCTriggerEvent::AccountStopOut, "AccountStopOut"),
        entry(EventLegCDirectionMode::FollowProfitableOrder, "FollowProfitableOrder"),
        entry(EventLegCDirectionMode::FollowLosingOrder, "FollowLosingOrder"), entry(EventLegCDirectionMode::Fixed, "Fixed"),
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        EXPECT_EQ(testCase.Print(), testCase.Name);
        EXPECT_TRUE(testCase.ParsesBack());
    }

    // The stored JSON holds these numbers, so renumbering a member would change the meaning of
    // configurations already saved.
    EXPECT_EQ(static_cast<int>(ExecutionMode::Single), 1);
    EXPECT_EQ(static_cast<int>(EventLegCDirectionMode::Fixed), 3);
    // Names match by exact case. ParseEnum throws on a mismatch, while TryParseEnum returns an
    // empty optional.
    EXPECT_THROW(Core::ParseEnum<ExecutionMode>("single"), Norv::Base::ArgumentException);
    EXPECT_FALSE(Core::TryParseEnum<CloseOrders>("all").has_value());
    // Zero is not a declared action, so a zero-initialised value is recognised as undefined; it
    // still prints, as "0".
    EXPECT_FALSE(Core::IsDefinedEnum(static_cast<FailureAction>(0)));
    EXPECT_EQ(ToString(static_cast<FailureAction>(0)), "0");
}

} // namespace
} // namespace Norv::Vorerev::Engine
