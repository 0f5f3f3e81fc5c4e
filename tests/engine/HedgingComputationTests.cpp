/*
 * Checks the stateless hedging calculations and the throttled close-gate log against worked
 * values. The first part builds a two-leg execution set from small builders, changes one leg or
 * field at a time, and asks HedgingComputations again, so the order of statements inside a test
 * matters. The second part feeds CloseGateLog a timed series of snapshots and reads the written
 * lines back from a capturing logger. Time is passed in as an argument throughout, so no result
 * depends on the clock.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Platforms::Abstractions::BrokerOrderPreflightResult;
using Norv::Vorerev::Platforms::Abstractions::OrderSide;
using Norv::Vorerev::Platforms::Abstractions::OrderType;
using H = HedgingComputations;

// Moments are small offsets from one constant UTC base, so At(7) is plainly later than At(5).
// At(99) serves as the caller's "now" in the fallback checks.
Instant At(int seconds) { return Instant::FromUtc(2026, 3, 2, 9) + TimeSpan::FromSeconds(seconds); }
Decimal D(const char* text) { return Decimal::Parse(text); }

// Only role A buys; B, and C if asked for, sells. Ticket, fill price, opening and closing times
// stay unset, and the tests for fallbacks rely on that.
HedgingLeg Leg(OrderRole role, const char* account, const char* symbol, OrderStatus status = OrderStatus::Pending) {
    HedgingLeg leg;
    leg.Role = role;
    leg.AccountId = account;
    leg.Symbol = symbol;
    leg.Side = role == OrderRole::A ? OrderSide::Buy : OrderSide::Sell;
    leg.RequestedVolume = D("0.10");
    leg.Status = status;
    leg.CreatedAt = At(1);
    return leg;
}

// A fresh set per call, with legs A and B only and no target close roles. The set is created at
// At(0) and its legs at At(1), so a result shows which of the two times was used.
HedgingExecutionSet Set() {
    HedgingExecutionSet set;
    set.Id = "SI-1-set-1";
    set.SequenceNo = 1;
    set.Status = ExecutionSetStatus::Hedging;
    set.Direction = HedgingDirection::ALongBShort;
    set.CreatedAt = At(0);
    set.A = Leg(OrderRole::A, "acc-a", "XAUUSD");
    set.B = Leg(OrderRole::B, "acc-b", "XAUUSD.m");
    return set;
}

TEST(HedgingComputationTests, RolesFollowTheConfiguredAccountsAndLegCOnlyWhenEnabled) {
    AccountsConfig accounts{LegAccountConfig{"acc-a", "XAUUSD", D("0.1")}, LegAccountConfig{"acc-b", "XAUUSD", D("0.1")},
                            OptionalLegAccountConfig{false, "acc-c", "XAUUSD", D("0.1")}};
    EXPECT_EQ(H::RoleOf(accounts, "acc-a"), OrderRole::A);
    EXPECT_EQ(H::RoleOf(accounts, "acc-b"), OrderRole::B);
    // The account of leg C is configured, but the leg is disabled, so it has no role until Enabled
    // is switched on below.
    EXPECT_EQ(H::RoleOf(accounts, "acc-c"), std::nullopt);
    EXPECT_EQ(H::RoleOf(accounts, "ACC-A"), std::nullopt);  // ordinal
    accounts.C->Enabled = true;
    EXPECT_EQ(H::RoleOf(accounts, "acc-c"), OrderRole::C);
    accounts.B->AccountInstanceId = "acc-a";  // two legs on one account: A wins
    EXPECT_EQ(H::RoleOf(accounts, "acc-a"), OrderRole::A);
}

TEST(HedgingComputationTests, LegMatchingByAccountAndTicket) {
    auto set = Set();
    set.B->AccountId = "acc-a";  // both legs on one account
    struct Case {
        std::optional<std::string> ticketA, ticketB;
        std::string account, order;
        std::optional<OrderRole> expected;
    };
    // Leg A is asked before B. In the second row A holds ticket 111, which is not 555, so the
    // order falls through to B, which has no ticket yet and accepts it. Once both legs have
    // tickets, an order matching neither belongs to no leg, even on the right account.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, "acc-a", "555", OrderRole::A},  // no ticket: claims anything of its account
        {"111", std::nullopt, "acc-a", "555", OrderRole::B},
        {"111", "222", "acc-a", "222", OrderRole::B},
        {"111", "222", "acc-a", "333", std::nullopt},
        {std::nullopt, std::nullopt, "acc-x", "555", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order + " on " + c.account);
        // Both tickets are rewritten for each case, so nothing carries over from the row before.
        set.A->PlatformOrderId = c.ticketA ? std::optional<OrderId>(OrderId(*c.ticketA)) : std::nullopt;
        set.B->PlatformOrderId = c.ticketB ? std::optional<OrderId>(OrderId(*c.ticketB)) : std::nullopt;
        EXPECT_EQ(H::MatchLeg(set, c.account, c.order), c.expected);
    }
}

// Two accounts may issue the same ticket number, so the ticket alone cannot identify a leg. Order
// 100000 on acc-b must give B although A, asked first, carries the same number.
TEST(HedgingComputationTests, LegsWithOneTicketOnTwoAccountsAreMatchedByTheirAccount) {
    auto set = Set();
    set.A->PlatformOrderId = OrderId(std::string("100000"));
    set.B->PlatformOrderId = OrderId(std::string("100000"));
    struct Case {
        std::string account, order;
        std::optional<OrderRole> expected;
    };
    const std::vector<Case> cases{
        {"acc-a", "100000", OrderRole::A},
        {"acc-b", "100000", OrderRole::B},
        {"acc-b", "0100000", OrderRole::B},  // the same number written another way
        {"acc-b", "100001", std::nullopt},
        {"acc-c", "100000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order + " on " + c.account);
        EXPECT_EQ(H::MatchLeg(set, c.account, c.order), c.expected);
    }
}

TEST(HedgingComputationTests, SetTests) {
    auto set = Set();
    EXPECT_FALSE(H::AllTargetClosed(set));  // no target roles
    // An empty list differs from an absent one: with nothing to close, everything targeted is
    // closed, while an absent list means no close target was set.
    set.TargetCloseRoles = std::vector<OrderRole>{};
    EXPECT_TRUE(H::AllTargetClosed(set));
    set.TargetCloseRoles = std::vector<OrderRole>{OrderRole::A};
    EXPECT_FALSE(H::AllTargetClosed(set));
    set.A->Status = OrderStatus::OpenFailed;  // never opened: as flat as closed
    EXPECT_TRUE(H::AllTargetClosed(set));
    // Unknown is not flat: the position may still be open at the broker, so the set must not count
    // as closed.
    set.A->Status = OrderStatus::Unknown;
    EXPECT_FALSE(H::AllTargetClosed(set));
    set.A->Status = OrderStatus::Closed;
    EXPECT_TRUE(H::AllTargetClosed(set));
    // Only A was a target, so the target check passes while B is still Pending. This check looks
    // at both legs whatever the targets are.
    EXPECT_FALSE(H::BothLegsClosed(set));
    set.B->Status = OrderStatus::Closed;
    EXPECT_TRUE(H::BothLegsClosed(set));
    set.A->Status = OrderStatus::Opened;
    set.B->Status = OrderStatus::Opened;
    EXPECT_TRUE(H::BothLegsFilled(set));
    // An absent leg counts as not filled.
    set.B.reset();
    EXPECT_FALSE(H::BothLegsFilled(set));

}

TEST(HedgingComputationTests, EntryBasisNeedsBothFills) {
    auto set = Set();
    set.A->FilledPrice = D("2000.00");
    // The inner catch checks the message and rethrows, because EXPECT_THROW sees only the type.
    // Without the rethrow the outer check would fail.
    EXPECT_THROW(
        {
            try {
                H::ActualEntryBasisPoints(set, D("0.01"));
            } catch (const Norv::Base::InvalidOperationException& e) {
                EXPECT_STREQ(e.what(), "Both legs must be filled before entry basis can be calculated.");
                throw;
            }
        },
        Norv::Base::InvalidOperationException);
    // Basis is B minus A in points: (2000.35 - 2000.00) / 0.01 = 35.
    set.B->FilledPrice = D("2000.35");
    EXPECT_EQ(H::ActualEntryBasisPoints(set, D("0.01")), D("35"));
}

TEST(HedgingComputationTests, CloseRetryBackoffGrowsBy250MsUpToTwoSeconds) {
    // The delay is 250 ms times the attempt number, cut at 2000 ms. Attempt 7 gives 1750, attempt
    // 8 reaches the limit exactly, and attempt 20 would give 5000 but stays at 2000.
    const std::vector<std::pair<int, std::int64_t>> cases{{1, 250}, {2, 500}, {4, 1000}, {7, 1750}, {8, 2000}, {20, 2000}};
    for (const auto& [attempt, ms] : cases) {
        EXPECT_EQ(H::EmergencyCloseRetryBackoff(attempt), TimeSpan::FromMilliseconds(ms)) << attempt;
    }
}

TEST(HedgingComputationTests, SetInstants) {
    auto set = Set();
    EXPECT_EQ(H::SetOpenedAt(set, At(99)), At(1));  // no OpenedAt: leg A's CreatedAt
    // With A gone, B's creation time is next in line; with both gone, the instant passed in is
    // returned.
    set.A.reset();
    set.B->CreatedAt = At(2);
    EXPECT_EQ(H::SetOpenedAt(set, At(99)), At(2));
    set.B.reset();
    EXPECT_EQ(H::SetOpenedAt(set, At(99)), At(99));
    set = Set();
    // With both opening times known, the later one counts, since the set is open only once its
    // second leg is.
    set.A->OpenedAt = At(7);
    set.B->OpenedAt = At(5);
    EXPECT_EQ(H::SetOpenedAt(set, At(99)), At(7));
    EXPECT_EQ(H::SetClosedAt(set, At(99)), std::nullopt);  // not Closed
    set.Status = ExecutionSetStatus::Closed;
    // Closed without any leg closing time falls back to the instant passed in; one known leg time,
    // as At(50) below, replaces it.
    EXPECT_EQ(H::SetClosedAt(set, At(99)), At(99));
    set.B->ClosedAt = At(50);
    EXPECT_EQ(H::SetClosedAt(set, At(99)), At(50));
    EXPECT_EQ(H::LegOpenedAt(*set.A), At(7));
    set.A->OpenedAt.reset();
    EXPECT_EQ(H::LegOpenedAt(*set.A), At(1));
    // An absent instant never wins over a present one.
    EXPECT_EQ(H::Latest(std::nullopt, At(3)), At(3));
    EXPECT_EQ(H::Latest(At(4), At(3)), At(4));
}

TEST(HedgingComputationTests, SubmitRequestIsAPlainMarketOrderStampedWithNow) {
    const auto leg = Leg(OrderRole::B, "acc-b", "XAUUSD.m");
    const auto request = H::MakeSubmitRequest(leg, At(8));
    EXPECT_EQ(request.Symbol.ToString(), "XAUUSD.m");
    EXPECT_EQ(request.Side, OrderSide::Sell);
    EXPECT_EQ(request.Volume, D("0.10"));
    EXPECT_EQ(request.Type, OrderType::Market);
    // One set field among these is enough to fail the check.
    EXPECT_FALSE(request.Price || request.StopLoss || request.TakeProfit || request.Options);
    EXPECT_EQ(request.RequestedAt, At(8));
    EXPECT_EQ(H::InternalOrderId("SI-1-set-4", OrderRole::B), "SI-1-set-4-B");
}

TEST(HedgingComputationTests, PreflightRejectionTextAndFingerprint) {
    const auto a = Leg(OrderRole::A, "acc-a", "XAUUSD");
    const auto b = Leg(OrderRole::B, "acc-b", "XAUUSD.m");
    const BrokerOrderPreflightResult ok{true, std::nullopt, std::nullopt, std::nullopt};
    const BrokerOrderPreflightResult money{false, "  not enough money \n", std::nullopt, std::nullopt};
    const BrokerOrderPreflightResult silent{false, std::nullopt, std::nullopt, std::nullopt};
    struct Case {
        BrokerOrderPreflightResult pa, pb;
        std::string text, fingerprint;
    };
    // The rejection text trims the broker's message and names only refused legs, while the
    // fingerprint keeps the message untrimmed and always has a part for each leg. A refusal
    // without a message becomes "rejected" in the text and "?" in the fingerprint. When neither
    // leg was refused, the text is just "rejected".
    const std::vector<Case> cases{
        {ok, ok, "rejected", "OK|OK"},
        {money, ok, "A XAUUSD: not enough money", "  not enough money \n|OK"},
        {ok, silent, "B XAUUSD.m: rejected", "OK|?"},
        {money, silent, "A XAUUSD: not enough money; B XAUUSD.m: rejected", "  not enough money \n|?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(H::BuildPreflightRejectionText(a, c.pa, b, c.pb), c.text);
        EXPECT_EQ(H::PreflightFingerprint(c.pa, c.pb), c.fingerprint);
    }
    EXPECT_EQ(H::FormatNullableDecimal(std::nullopt), "null");
    EXPECT_EQ(H::FormatNullableDecimal(D("1.50")), "1.50");
}

} // namespace

#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Engine/Runtime/CloseGateLog.h"

namespace {

// The three seconds run from the last written line, not from the last call. Second 3 is one second
// after the refused call at 2, yet it is written because the last line dates from second 0.
TEST(CloseGateLogTests, OneLinePerThreeSecondsWithSumsOfWhatExists) {
    auto logger = std::make_shared<Norv::Testing::CapturingLogger>();
    Norv::Vorerev::Engine::CloseGateLog log(logger);
    const Norv::Vorerev::Engine::CloseConditionsConfig conditions{true, 60, true, D("10.5")};
    struct Step {
        int second;
        std::optional<Decimal> a, b;
        bool written;
    };
    const std::vector<Step> steps{
        {0, D("7.25"), D("3"), true},
        {1, D("1"), D("1"), false},
        {2, D("1"), D("1"), false},
        {3, std::nullopt, D("-2.5"), true},
        {6, std::nullopt, std::nullopt, true},
    };
    // All steps go to one log object, which remembers when it last wrote, so their order is part
    // of the test.
    for (const auto& step : steps) {
        EXPECT_EQ(log.Write(At(step.second), "SI-1", "SI-1-set-2", step.a, step.b, conditions), step.written)
            << step.second;
    }
    const auto lines = logger->ByEventId(5);
    // An assertion rather than an expectation, because the checks below index into the lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Message,
              "Close-gate snapshot for instance 'SI-1' set 'SI-1-set-2': brokerProfitA=7.25, brokerProfitB=3, "
              "sum=10.25, minHoldingEnabled=True, minHoldingSeconds=60, minProfitEnabled=True, minProfitAmount=10.5.");
    // An absent profit is printed as empty text and left out of the sum, so the sum here is -2.5.
    // With both absent the sum is empty too, not 0.
    EXPECT_NE(lines[1].Message.find("brokerProfitA=, brokerProfitB=-2.5, sum=-2.5,"), std::string::npos);
    EXPECT_NE(lines[2].Message.find("brokerProfitA=, brokerProfitB=, sum=,"), std::string::npos);
    EXPECT_EQ(lines[0].Level, Norv::Base::LogLevel::Information);
    EXPECT_EQ(lines[0].EventId.Name, "CloseGateSnapshot");
}

} // namespace
