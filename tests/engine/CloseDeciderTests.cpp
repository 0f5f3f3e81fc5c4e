/*
 * Checks how CloseDecider turns a config, a snapshot of an execution set and the current time into
 * a close decision. The helpers build a set opened at a fixed instant and a config in automatic
 * mode, and the tables vary one input at a time and compare the decision as text. Between them the
 * cases pin the order of the checks: mode, holding time, profit data, minimum profit, then the
 * choice of legs. The remaining tests cover configs that must throw, how decisions compare, and
 * the profit helpers on their own.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/CloseDecider.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Platforms::Abstractions::OrderSide;
using Testing::D;

// Fixed, so a case sets its holding time exactly by passing OpenedAt plus a span as the evaluation
// time; no real clock is read.
const Instant OpenedAt = Instant::FromUtc(2024, 1, 1, 10, 0, 0);

std::optional<Decimal> Profit(std::string_view text) { return D(text); }
// No profit figure at all, which is different from a profit of 0: a missing one gives
// ProfitDataUnavailable, while 0 is known and counts as neither profitable nor losing.
const std::optional<Decimal> Unknown = std::nullopt;

// Only A buys; B and C both sell. Profit is the one value the cases vary here, so volume and
// prices play no part in the expected results.
OrderFillSnapshot Leg(OrderRole role, std::optional<Decimal> profit) {
    const OrderSide side = role == OrderRole::A ? OrderSide::Buy : OrderSide::Sell;
    return {role, side, D("0.10"), D("2034.50"), D("2034.70"), OpenedAt, profit, std::nullopt};
}

// Legs A and B are both present even when their profit is Unknown. A case that needs an absent leg
// resets it afterwards.
ExecutionSetSnapshot Set(std::optional<Decimal> a, std::optional<Decimal> b) {
    return {"SI-240101-0001-set-1", HedgingDirection::ALongBShort, OpenedAt, Leg(OrderRole::A, a), Leg(OrderRole::B, b),
            std::nullopt};
}

// Starts from the sample config, which must already hold a CloseRule, since it is dereferenced
// unchecked. The other settings, the quote age limit among them, stay as in the sample.
HedgingConfig Automatic(CloseOrders orders, CloseConditionsConfig conditions) {
    HedgingConfig config = Testing::SampleConfig();
    config.CloseRule->Mode = CloseMode::Automatic;
    config.CloseRule->Automatic = AutomaticCloseConfig{orders, conditions};
    return config;
}

// The fields are the holding switch and its seconds, then the minimum profit switch and its
// amount. An amount counts only while its switch is on, as the case with holding off and 60
// seconds shows.
const CloseConditionsConfig NoConditions{false, 0, false, 0};
CloseConditionsConfig Holding(std::int32_t seconds) { return {true, seconds, false, 0}; }
CloseConditionsConfig MinProfit(std::int32_t amount) { return {false, 0, true, amount}; }


// Roles of a CloseSelected, or the decision's text otherwise, so one column covers every case.
std::string Outcome(const CloseDecision& decision) {
    if (const auto* selected = decision.TryGet<CloseDecision::CloseSelected>()) {
        std::string out = "CloseSelected";
        // Roles are written in the order the decision holds them, so an expected "CloseSelected A
        // B" also fails if B comes first.
        for (OrderRole role : *selected->Roles) out += " " + ToString(role);
        return out;
    }
    return decision.ToString();
}

TEST(CloseDeciderTest, EvaluateTable) {
    struct Case {
        std::string Name;
        HedgingConfig Config;
        ExecutionSetSnapshot Set;
        TimeSpan Held;
        std::string Expected;
    };
    // Built as automatic and then switched, so that complete automatic settings are present and
    // the mode alone must cause the skip.
    HedgingConfig manual = Automatic(CloseOrders::All, NoConditions);
    manual.CloseRule->Mode = CloseMode::Manual;
    // An absent leg, not one with an unknown profit: the sum is B's 4, which reaches the minimum
    // of 4, and B is the leg picked.
    ExecutionSetSnapshot onlyB = Set(Unknown, Profit("4"));
    onlyB.A.reset();
    // A and B sum to 9, short of the minimum of 10; if C's 100 were counted the set would close.
    ExecutionSetSnapshot withC = Set(Profit("5"), Profit("4"));
    withC.C = Leg(OrderRole::C, Profit("100"));
    // B is the only losing leg here, and C's missing profit must neither block the decision nor
    // add C to the selection.
    ExecutionSetSnapshot withUnknownC = Set(Profit("5"), Profit("-4"));
    withUnknownC.C = Leg(OrderRole::C, Unknown);
    const TimeSpan minute = TimeSpan::FromSeconds(60);

    const std::vector<Case> cases = {
        {"manual mode, automatic settings present", manual, Set(Profit("50"), Profit("50")), minute, "Skip { Reason = Manual }"},
        {"held 59.5 s of 60", Automatic(CloseOrders::All, Holding(60)), Set(Unknown, Unknown), TimeSpan::FromMilliseconds(59'500), "Skip { Reason = HoldingTooShort }"},
        {"held exactly 60 s", Automatic(CloseOrders::All, Holding(60)), Set(Unknown, Unknown), minute, "CloseAll { }"},
        {"holding off ignores the time", Automatic(CloseOrders::All, {false, 60, false, 0}), Set(Unknown, Unknown), TimeSpan(), "CloseAll { }"},
        {"all legs without profit data", Automatic(CloseOrders::All, NoConditions), Set(Unknown, Unknown), minute, "CloseAll { }"},
        {"profitable with B unknown", Automatic(CloseOrders::ProfitableOrders, NoConditions), Set(Profit("5"), Unknown), minute, "Skip { Reason = ProfitDataUnavailable }"},
        {"losing with A unknown", Automatic(CloseOrders::LosingOrders, NoConditions), Set(Unknown, Profit("-5")), minute, "Skip { Reason = ProfitDataUnavailable }"},
        {"minimum profit needs data", Automatic(CloseOrders::All, MinProfit(10)), Set(Profit("50"), Unknown), minute, "Skip { Reason = ProfitDataUnavailable }"},
        {"12.5 and -3 fall short of 10", Automatic(CloseOrders::All, MinProfit(10)), Set(Profit("12.5"), Profit("-3")), minute, "Skip { Reason = ProfitInsufficient }"},
        {"12.5 and -2.5 reach 10 exactly", Automatic(CloseOrders::All, MinProfit(10)), Set(Profit("12.5"), Profit("-2.5")), minute, "CloseAll { }"},
        {"holding is checked before profit data", Automatic(CloseOrders::ProfitableOrders, Holding(60)), Set(Unknown, Unknown), TimeSpan::FromSeconds(1), "Skip { Reason = HoldingTooShort }"},
        {"profitable picks A", Automatic(CloseOrders::ProfitableOrders, NoConditions), Set(Profit("5"), Profit("-5")), minute, "CloseSelected A"},
        {"losing picks B", Automatic(CloseOrders::LosingOrders, NoConditions), Set(Profit("5"), Profit("-5")), minute, "CloseSelected B"},
        {"both profitable, A then B", Automatic(CloseOrders::ProfitableOrders, NoConditions), Set(Profit("1"), Profit("0.01")), minute, "CloseSelected A B"},
        {"both at 0 are neither", Automatic(CloseOrders::ProfitableOrders, NoConditions), Set(Profit("0"), Profit("0.00")), minute, "Skip { Reason = NoEligibleLegs }"},
        {"both at 0, losing", Automatic(CloseOrders::LosingOrders, NoConditions), Set(Profit("0"), Profit("0")), minute, "Skip { Reason = NoEligibleLegs }"},
        {"an absent leg does not block profit data", Automatic(CloseOrders::ProfitableOrders, MinProfit(4)), onlyB, minute, "CloseSelected B"},
        {"leg C is not summed", Automatic(CloseOrders::All, MinProfit(10)), withC, minute, "Skip { Reason = ProfitInsufficient }"},
        {"leg C without profit does not block", Automatic(CloseOrders::LosingOrders, NoConditions), withUnknownC, minute, "CloseSelected B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Outcome(CloseDecider::Evaluate(c.Config, c.Set, OpenedAt + c.Held)), c.Expected);
    }
}

// A profit worked out at a quote older than the quote age limit is no profit: the money conditions
// skip on it as on a missing one, and a fresh profit of the same leg counts again.
TEST(CloseDeciderTest, AStaleProfitIsUnavailable) {
    struct Case {
        std::string Name;
        CloseOrders Orders;
        CloseConditionsConfig Conditions;
        TimeSpan AgeA, AgeB;  // of each leg's profit at the evaluation
        std::string Expected;
    };
    // Taken from the sample config, so the cases follow the limit if it changes. One tick more is
    // the smallest age that counts as stale; an age equal to the limit is still fresh.
    const TimeSpan window = TimeSpan::FromMilliseconds(Testing::SampleConfig().MarketProtection->MaxQuoteAgeMs);
    const TimeSpan justPast = window + TimeSpan::FromTicks(1);
    const std::vector<Case> cases = {
        {"both read just inside the window", CloseOrders::All, MinProfit(10), window, window, "CloseAll { }"},
        {"B read just past the window", CloseOrders::All, MinProfit(10), TimeSpan(), justPast, "Skip { Reason = ProfitDataUnavailable }"},
        {"B frozen 5 s, long before its link is given up", CloseOrders::All, MinProfit(10), TimeSpan(), TimeSpan::FromSeconds(5), "Skip { Reason = ProfitDataUnavailable }"},
        {"A read just past, profitable legs", CloseOrders::ProfitableOrders, NoConditions, justPast, TimeSpan(), "Skip { Reason = ProfitDataUnavailable }"},
        {"B stale, losing legs", CloseOrders::LosingOrders, NoConditions, TimeSpan(), justPast, "Skip { Reason = ProfitDataUnavailable }"},
        {"a read in the future is not stale", CloseOrders::All, MinProfit(10), -TimeSpan::FromSeconds(5), TimeSpan(), "CloseAll { }"},
        {"closing everything needs no profit", CloseOrders::All, NoConditions, justPast, justPast, "CloseAll { }"},
        {"holding still comes first", CloseOrders::All, {true, 600, true, 10}, justPast, justPast, "Skip { Reason = HoldingTooShort }"},
    };
    // 300 seconds held is less than the 600 the last case asks for, so that case skips on holding
    // before its stale profits are looked at.
    const Instant now = OpenedAt + TimeSpan::FromSeconds(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // 8 and 2 reach the minimum of 10 exactly, so a skip for missing data in these cases can
        // only come from the age of a reading.
        ExecutionSetSnapshot set = Set(Profit("8"), Profit("2"));
        // A negative age puts the reading after the evaluation time.
        set.A->ProfitReadAt = now - c.AgeA;
        set.B->ProfitReadAt = now - c.AgeB;
        EXPECT_EQ(Outcome(CloseDecider::Evaluate(Automatic(c.Orders, c.Conditions), set, now)), c.Expected);
    }
}

TEST(CloseDeciderTest, ProgrammingErrors) {
    HedgingConfig noAutomatic = Testing::SampleConfig();
    noAutomatic.CloseRule->Mode = CloseMode::Automatic;
    noAutomatic.CloseRule->Automatic.reset();
    try {
        CloseDecider::Evaluate(noAutomatic, Set(Unknown, Unknown), OpenedAt);
        // Reached only if Evaluate returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no exception";
    } catch (const Norv::Base::InvalidOperationException& e) {
        EXPECT_EQ(e.Message(),
                  "CloseRule.Mode == Automatic but Automatic config is null. ConfigValidator should have rejected this.");
    }

    HedgingConfig noConditions = Automatic(CloseOrders::All, NoConditions);
    // Automatic itself stays set here, so evaluation gets past the first check and fails on the
    // missing conditions.
    noConditions.CloseRule->Automatic->Conditions.reset();
    try {
        CloseDecider::Evaluate(noConditions, Set(Unknown, Unknown), OpenedAt);
        ADD_FAILURE() << "no exception";
    } catch (const Norv::Base::InvalidOperationException& e) {
        EXPECT_TRUE(e.Message().ends_with("ConfigValidator should have rejected this.")) << e.Message();
    }

    // The cast makes a value outside the named choices. Conditions are off and both profits known,
    // so no skip comes before the choice of orders, where it must throw.
    EXPECT_THROW(CloseDecider::Evaluate(Automatic(static_cast<CloseOrders>(9), NoConditions), Set(Profit("1"), Profit("1")),
                                        OpenedAt),
                 Norv::Base::ArgumentOutOfRangeException);
}

// Both calls pick A from the same input, yet the decisions differ: equality looks at which list is
// held, not at its contents. Code that wants to compare the chosen legs must compare the roles
// themselves.
TEST(CloseDeciderTest, SelectedListsCompareByIdentity) {
    const auto first = CloseDecider::SelectByProfitSign(Set(Profit("5"), Profit("-5")), true);
    const auto second = CloseDecider::SelectByProfitSign(Set(Profit("5"), Profit("-5")), true);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);
    EXPECT_EQ(first.ToString(), "CloseSelected { Roles = [A] }");
}

TEST(CloseDeciderTest, ProfitHelpers) {
    ExecutionSetSnapshot none = Set(Unknown, Unknown);
    none.A.reset();
    none.B.reset();
    // With no legs there is nothing lacking a profit, so the check holds and the sum is 0.
    EXPECT_TRUE(CloseDecider::AllInPlayLegsHaveProfit(none));
    EXPECT_EQ(CloseDecider::OverallProfitAmount(none), 0);
    EXPECT_FALSE(CloseDecider::AllInPlayLegsHaveProfit(Set(Profit("1"), Unknown)));
    // An unknown profit adds nothing to the sum, so the total alone can't show that a leg is
    // missing its figure; AllInPlayLegsHaveProfit has to be asked as well.
    EXPECT_EQ(CloseDecider::OverallProfitAmount(Set(Profit("1.25"), Unknown)), D("1.25"));
    EXPECT_EQ(CloseDecider::OverallProfitAmount(Set(Profit("1.25"), Profit("-0.5"))), D("0.75"));
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
