/*
 * Pins down how the decision types of the deciders behave as values: text form, case name, stream
 * output, equality and hash, plus the numeric tie between two reason enums. The first two tests
 * are table driven: lambdas that take the wrapper type turn a nested case such as Skip or Open
 * into its decision, and a loop then compares the collected results with the expected ones.
 * CloseSelected stands apart, because its role list sits behind a shared pointer and takes part in
 * equality by identity, not by content.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Vorerev/Engine/Deciders/CloseDecision.h"
#include "Norv/Vorerev/Engine/Deciders/EntryDecision.h"
#include "Norv/Vorerev/Engine/Deciders/EntryQualityDecision.h"
#include "Norv/Vorerev/Engine/Deciders/EventLegCDecision.h"
#include "Norv/Vorerev/Engine/Deciders/FailureProtectionDecision.h"
#include "Norv/Vorerev/Engine/Deciders/MarketProtectionDecision.h"
#include "Norv/Vorerev/Engine/Deciders/SurvivorDecision.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Platforms::Abstractions::OrderSide;
using Testing::D;

// Each call allocates a new list, so two calls with the same roles give different pointers. The
// equality test below depends on that.
OrderRoleList Roles(std::vector<OrderRole> roles) {
    return std::make_shared<const std::vector<OrderRole>>(std::move(roles));
}

TEST(DeciderDecisionCasesTest, TextFormAndCaseName) {
    const Instant at = Instant::FromUtc(2024, 1, 1, 10, 0, 5);
    // Text is an owned copy, but CaseName is only a view. The decision it came from is a temporary
    // that is gone by the time the loop runs, so CaseName() has to return text that outlives the
    // decision.
    struct Case {
        std::string Text;
        std::string_view CaseName;
        std::string Expected;
    };
    const auto entry = [](const EntryDecision& d) { return Case{d.ToString(), d.CaseName(), ""}; };
    const auto close = [](const CloseDecision& d) { return Case{d.ToString(), d.CaseName(), ""}; };
    const auto survivor = [](const SurvivorDecision& d) { return Case{d.ToString(), d.CaseName(), ""}; };
    const auto quality = [](const EntryQualityDecision& d) { return Case{d.ToString(), d.CaseName(), ""}; };
    const auto market = [](const MarketProtectionDecision& d) { return Case{d.ToString(), d.CaseName(), ""}; };
    const auto failure = [](const FailureProtectionDecision& d) { return Case{d.ToString(), d.CaseName(), ""}; };
    const auto legC = [](const EventLegCDecision& d) { return Case{d.ToString(), d.CaseName(), ""}; };
    // Takes the case by value and fills in the expected text last, so the lambdas above can leave
    // that field empty.
    const auto expect = [](Case c, std::string expected) { c.Expected = std::move(expected); return c; };

    // The rows fix the format: a case without fields prints "{ }", a decimal keeps its trailing
    // zero (12.50), a role list goes in brackets, and an empty optional prints nothing after its
    // equals sign, as in "StopLoss = }".
    const std::vector<Case> cases = {
        expect(entry(EntryDecision::Skip{EntrySkipReason::InCooldown}), "Skip { Reason = InCooldown }"),
        expect(entry(EntryDecision::Open{HedgingDirection::AShortBLong, D("12.50")}),
               "Open { Direction = AShortBLong, CandidateBasisPoints = 12.50 }"),
        expect(close(CloseDecision::CloseAll{}), "CloseAll { }"),
        expect(close(CloseDecision::Skip{CloseSkipReason::NoEligibleLegs}), "Skip { Reason = NoEligibleLegs }"),
        expect(close(CloseDecision::CloseSelected{Roles({OrderRole::A, OrderRole::B})}), "CloseSelected { Roles = [A, B] }"),
        expect(survivor(SurvivorDecision::Manual{}), "Manual { }"),
        expect(survivor(SurvivorDecision::CloseImmediate{OrderRole::B}), "CloseImmediate { Survivor = B }"),
        expect(survivor(SurvivorDecision::ModifyTpSl{OrderRole::A, D("1.2400"), std::nullopt}),
               "ModifyTpSl { Survivor = A, TakeProfit = 1.2400, StopLoss = }"),
        expect(quality(EntryQualityDecision::Accept{}), "Accept { }"),
        expect(quality(EntryQualityDecision::RejectAndPause{2, 300}), "RejectAndPause { NewCount = 2, PauseSeconds = 300 }"),
        expect(market(MarketProtectionDecision::Rejected{MarketProtectionRejectReason::SpreadExceeded}),
               "Rejected { Reason = SpreadExceeded }"),
        expect(failure(FailureProtectionDecision::Stop{3}), "Stop { NewCount = 3 }"),
        expect(legC(EventLegCDecision::OpenAt{at, OrderSide::Sell, EventLegCDirectionMode::Fixed, std::nullopt}),
               "OpenAt { At = " + at.ToRoundTrip() + ", Side = Sell, SourceMode = Fixed, FollowedRole = }"),
        expect(legC(EventLegCDecision::Skip{EventLegCSkipReason::NoFollowableLeg}), "Skip { Reason = NoFollowableLeg }"),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Text, c.Expected);
        // The " {" after the name makes the match exact: a case name cut short to "Close" would
        // still be a prefix of "CloseAll { }", but "Close {" is not.
        EXPECT_TRUE(c.Expected.starts_with(std::string(c.CaseName) + " {")) << c.Expected;
    }

    std::ostringstream out;
    // Streams one wrapped decision and one bare case, since both forms must reach the same text as
    // ToString.
    out << CloseDecision(CloseDecision::CloseAll{}) << " / " << EntryDecision::Skip{EntrySkipReason::ManualEntryOnly};
    EXPECT_EQ(out.str(), "CloseAll { } / Skip { Reason = ManualEntryOnly }");
}

TEST(DeciderDecisionCasesTest, EqualityAndHashByValue) {
    const Instant utc = Instant::FromUtc(2024, 1, 1, 10, 0, 0);
    // The same moment written as 18:00 at +08:00; equality and hash must ignore the offset.
    const Instant sameMomentElsewhere = utc.ToOffset(TimeSpan::FromHours(8));
    const auto list = Roles({OrderRole::A});

    // The first member tells whether the values are equal, the second whether their hashes are.
    const auto entryPair = [](const EntryDecision& x, const EntryDecision& y) { return std::pair{x == y, x.Hash() == y.Hash()}; };
    const auto closePair = [](const CloseDecision& x, const CloseDecision& y) { return std::pair{x == y, x.Hash() == y.Hash()}; };
    const auto legCPair = [](const EventLegCDecision& x, const EventLegCDecision& y) { return std::pair{x == y, x.Hash() == y.Hash()}; };
    const auto failurePair = [](const FailureProtectionDecision& x, const FailureProtectionDecision& y) { return std::pair{x == y, x.Hash() == y.Hash()}; };

    // The last column is the expected equality. Decimals compare by value (1.50 equals 1.5), and
    // the case itself counts, so Ignore{1} and Stop{1} differ despite the same count. Two separate
    // lists that both hold A are unequal, because only the same list object matches.
    std::vector<std::tuple<std::string, std::pair<bool, bool>, bool>> cases = {
        {"basis 1.50 and 1.5 are equal", entryPair(EntryDecision::Open{HedgingDirection::ALongBShort, D("1.50")},
                                                  EntryDecision::Open{HedgingDirection::ALongBShort, D("1.5")}), true},
        {"other direction differs", entryPair(EntryDecision::Open{HedgingDirection::ALongBShort, D("1.5")},
                                              EntryDecision::Open{HedgingDirection::AShortBLong, D("1.5")}), false},
        {"skip and open differ", entryPair(EntryDecision::Skip{EntrySkipReason::QuoteAgeExceeded},
                                           EntryDecision::Open{HedgingDirection::ALongBShort, 0}), false},
        {"same role list object", closePair(CloseDecision::CloseSelected{list}, CloseDecision::CloseSelected{list}), true},
        {"equal lists, different objects", closePair(CloseDecision::CloseSelected{Roles({OrderRole::A})},
                                                     CloseDecision::CloseSelected{Roles({OrderRole::A})}), false},
        {"same moment under other offsets", legCPair(
             EventLegCDecision::OpenAt{utc, OrderSide::Buy, EventLegCDirectionMode::FollowProfitableOrder, OrderRole::A},
             EventLegCDecision::OpenAt{sameMomentElsewhere, OrderSide::Buy, EventLegCDirectionMode::FollowProfitableOrder, OrderRole::A}), true},
        {"followed role absent differs", legCPair(
             EventLegCDecision::OpenAt{utc, OrderSide::Buy, EventLegCDirectionMode::Fixed, OrderRole::A},
             EventLegCDecision::OpenAt{utc, OrderSide::Buy, EventLegCDirectionMode::Fixed, std::nullopt}), false},
        {"ignore and stop with the same count differ", failurePair(FailureProtectionDecision::Ignore{1},
                                                                   FailureProtectionDecision::Stop{1}), false},
    };
    for (const auto& [name, result, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(result.first, expected);
        // Hashes are checked for equal pairs only; unequal values are allowed to collide.
        if (expected) {
            EXPECT_TRUE(result.second) << "equal values must hash equal";
        }
    }

    // A lookup needs hash and equality to agree: if 2.0 and 2 hashed differently, the set could
    // search the wrong bucket and miss the stored entry.
    std::unordered_set<EntryDecision> seen{EntryDecision::Open{HedgingDirection::ALongBShort, D("2.0")}};
    EXPECT_TRUE(seen.contains(EntryDecision::Open{HedgingDirection::ALongBShort, D("2")}));
}

TEST(DeciderDecisionCasesTest, EntrySkipReasonsMirrorMarketProtection) {
    // A market protection reason is cast to an entry skip reason by its number, so both enums must
    // give these four names the same values. Renumbering one of them alone would make the cast
    // yield a different reason.
    for (auto reason : {MarketProtectionRejectReason::QuoteAgeExceeded, MarketProtectionRejectReason::QuoteTimeDiffExceeded,
                        MarketProtectionRejectReason::SpreadExceeded, MarketProtectionRejectReason::BasisJumpExceeded}) {
        EXPECT_EQ(ToString(static_cast<EntrySkipReason>(reason)), ToString(reason));
    }
    EXPECT_EQ(static_cast<int>(EntrySkipReason::ManualEntryOnly), 10);
    // A value past the last declared reason prints as its number instead of throwing.
    EXPECT_EQ(ToString(static_cast<EntrySkipReason>(11)), "11");
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
