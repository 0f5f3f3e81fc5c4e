#include "CommitCounter.h"
#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/OperationBlocker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Abs::CloseOrderResult;
using Abs::CloseOrderStatus;
using Abs::OrderEventKind;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
namespace Core = Norv::Vorerev::Core;

class HedgingCloseTests : public HedgingStrategyFixture {
protected:
    // Profits the brokers report for legs A and B; absent means the calculation gives none.
    void Profits(std::optional<Decimal> a, std::optional<Decimal> b) {
        m_a->SetProfitCalculator([a](const Norv::Testing::ProfitQuery&) { return a; });
        m_b->SetProfitCalculator([b](const Norv::Testing::ProfitQuery&) { return b; });
    }
    void Tick(TimeSpan after) {
        m_clock->Advance(after);
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
    }
    void NoConditions() {
        // The least a valid automatic rule asks for: one second of holding.
        m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 1, false, D("0")};
    }
    std::string Payload(const Repos::StrategyEventRecord& row) { return row.PayloadJson.value_or("<none>"); }
    // Leg A as its broker lists it while it is open.
    Abs::PlatformOrderSnapshot ListedA(const std::string& ticket) {
        Abs::PlatformOrderSnapshot listed;
        listed.OrderId = Core::OrderId(ticket);
        listed.Symbol = Core::Symbol("XAUUSD");
        listed.Side = Set().A->Side;
        listed.Volume = D("0.10");
        listed.OpenPrice = D("2000.00");
        listed.OpenedAt = m_clock->GetUtcNow();
        return listed;
    }
};

TEST_F(HedgingCloseTests, TheCloseRuleClosesOnlyWhatItsConditionsAllow) {
    struct Case {
        const char* name;
        CloseMode mode;
        CloseOrders orders;
        std::optional<Decimal> profitA, profitB;
        TimeSpan held;
        std::optional<std::string> targets;  // none: the tick skips
    };
    const auto minutes5 = TimeSpan::FromSeconds(300);
    const std::vector<Case> cases{
        {"manual mode", CloseMode::Manual, CloseOrders::All, D("50"), D("50"), minutes5, std::nullopt},
        {"held too short", CloseMode::Automatic, CloseOrders::All, D("50"), D("50"),
         minutes5 - TimeSpan::FromMilliseconds(500), std::nullopt},
        {"sum reaches the minimum", CloseMode::Automatic, CloseOrders::All, D("7"), D("3"), minutes5, "A,B"},
        {"sum below the minimum", CloseMode::Automatic, CloseOrders::All, D("7"), D("2.99"), minutes5, std::nullopt},
        {"a profit is missing", CloseMode::Automatic, CloseOrders::All, D("20"), std::nullopt, minutes5, std::nullopt},
        {"profitable legs", CloseMode::Automatic, CloseOrders::ProfitableOrders, D("15"), D("-2"), minutes5, "A"},
        {"losing legs, none losing", CloseMode::Automatic, CloseOrders::LosingOrders, D("10"), D("0"), minutes5,
         std::nullopt},
    };
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_config.CloseRule->Mode = c.mode;
        m_config.CloseRule->Automatic->CloseOrders = c.orders;
        const std::string id = "SI-" + std::to_string(++instance);
        auto& strategy = Started(id);
        Profits(c.profitA, c.profitB);
        OpenAndFill();
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        m_events->Clear();
        const auto closesA = m_a->CloseRequests().size();
        const auto closesB = m_b->CloseRequests().size();
        m_clock->Advance(c.held);
        QuotesAgain();
        Tick(TimeSpan());

        if (!c.targets) {
            // The live profits are refreshed whatever the decision.
            EXPECT_EQ(Set().A->LiveProfit, c.profitA);
            EXPECT_TRUE(m_events->Rows().empty());
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Hedging");
            continue;
        }
        const auto closing = m_events->OfKind("execution_set.closing");
        ASSERT_EQ(closing.size(), 1u);
        EXPECT_EQ(Payload(closing[0]), R"({"setId":")" + id + R"(-set-1","targetRoles":")" + *c.targets + R"("})");
        EXPECT_EQ(m_a->CloseRequests().size(), closesA + 1);
        EXPECT_EQ(m_b->CloseRequests().size(), closesB + (*c.targets == "A,B" ? 1 : 0));
        // The targets are closed, so the set completes (leg B may still be open) and the cycle advances.
        EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Closed");
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
    }
}

// The live profit is worked out at the leg's latest quote, so it is as old as that quote: past the
// configuration's quote age limit the minimum-profit rule has no profit to judge and skips,
// whatever the figure says, until a fresh quote arrives.
TEST_F(HedgingCloseTests, AProfitFromAQuoteOlderThanTheStaleAgeIsUnavailableUntilAFreshQuote) {
    struct Case {
        const char* name;
        TimeSpan ageOfB;  // of B's latest quote at the tick
        bool closes;
    };
    const std::vector<Case> cases{
        {"just inside the limit", TimeSpan::FromMilliseconds(m_config.MarketProtection->MaxQuoteAgeMs), true},
        {"just past the limit",
         TimeSpan::FromMilliseconds(m_config.MarketProtection->MaxQuoteAgeMs) + TimeSpan::FromTicks(1), false},
        {"frozen 5 s, long before its link is given up", TimeSpan::FromSeconds(5), false},
    };
    const auto held = TimeSpan::FromSeconds(300);
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& strategy = Started("SI-" + std::to_string(++instance));
        Profits(D("7"), D("5"));  // 12 of the 10 asked for
        OpenAndFill();
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        m_clock->Advance(held - c.ageOfB);
        strategy.OnQuote(Quote(AccountB, "2000.50", "2000.60"), {});
        m_clock->Advance(c.ageOfB);
        strategy.OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
        m_events->Clear();
        const auto closesB = m_b->CloseRequests().size();
        strategy.OnTimerTick(m_clock->GetUtcNow(), {});
        if (c.closes) {
            EXPECT_EQ(m_events->OfKind("execution_set.closing").size(), 1u);
            EXPECT_EQ(m_b->CloseRequests().size(), closesB + 1);
            continue;
        }
        EXPECT_TRUE(m_events->OfKind("execution_set.closing").empty());
        EXPECT_EQ(m_b->CloseRequests().size(), closesB);
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);

        strategy.OnQuote(Quote(AccountB, "2000.50", "2000.60"), {});
        strategy.OnTimerTick(m_clock->GetUtcNow(), {});
        EXPECT_EQ(m_events->OfKind("execution_set.closing").size(), 1u);
        EXPECT_EQ(m_b->CloseRequests().size(), closesB + 1);
    }
}

TEST_F(HedgingCloseTests, EachStepOfASetsLifeIsOneCommitAndEveryCloseIsAskedForOnlyOnceItsStepIsStored) {
    NoConditions();
    auto& strategy = Started();
    Profits(D("5"), D("5"));
    CommitCounter commits(m_db);
    // B's send is held until A's answer is stored, so the count does not depend on which comes first.
    const auto doorB = m_b->Block(Norv::Testing::FakePlatformOperation::PlaceOrder);
    std::thread quotes([&] { OpeningQuotes(); });
    doorB->WaitUntilEntered();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!m_orders->GetById("SI-1-set-1-A")->PlatformOrderId && std::chrono::steady_clock::now() < bound) {
        std::this_thread::yield();
    }
    doorB->Release();
    quotes.join();
    EXPECT_EQ(commits.Take(), 3) << "the set before the sends, A's ticket when it came, both results after them";
    m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
    EXPECT_EQ(commits.Take(), 1);
    m_strategy->OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D("2000.50")), {});
    EXPECT_EQ(commits.Take(), 1);
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);

    // What the ledger holds when each close is asked for: the set, then legs A and B.
    const auto ledger = [this] {
        std::string text = m_sets->GetById("SI-1-set-1")->Status;
        for (const auto& order : m_orders->ListByExecutionSet("SI-1-set-1")) text += " " + order.Status;
        return text;
    };
    std::vector<std::string> atCloses;
    for (const auto& [platform, role] : {std::pair{m_a, "A"}, std::pair{m_b, "B"}}) {
        platform->SetCloseHandler([&, role = std::string(role)](const Abs::CloseOrderRequest&) {
            atCloses.push_back(role + ": " + ledger());
            return CloseOrderResult::Closed(D("0.10"), D("2000.20"), D("2.5"), m_clock->GetUtcNow());
        });
    }
    Tick(TimeSpan::FromSeconds(2));
    EXPECT_EQ(atCloses, (std::vector<std::string>{"A: Closing Closing Opened", "B: Closing Closed Closing"}));
    EXPECT_EQ(commits.Take(), 3) << "before each close, and the set's end";
    EXPECT_EQ(ledger(), "Closed Closed Closed");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Cooldown");
}

TEST_F(HedgingCloseTests, TheCloseGateLineIsWrittenAtMostOnceEveryThreeSeconds) {
    auto& strategy = Started();
    Profits(D("4"), std::nullopt);
    OpenAndFill();
    Tick(TimeSpan::FromSeconds(1));
    Tick(TimeSpan::FromSeconds(1));
    Tick(TimeSpan::FromSeconds(2));  // three seconds after the first line
    const auto lines = m_logger->ByEventName("CloseGateSnapshot");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Message,
              "Close-gate snapshot for instance 'SI-1' set 'SI-1-set-1': brokerProfitA=4, brokerProfitB=, sum=4, "
              "minHoldingEnabled=True, minHoldingSeconds=300, minProfitEnabled=True, minProfitAmount=10.");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
}

TEST_F(HedgingCloseTests, AFailingProfitCalculationIsLoggedAndCountsAsMissing) {
    auto& strategy = Started();
    Profits(D("4"), D("9"));
    OpenAndFill();
    m_b->SetProfitCalculator([](const Norv::Testing::ProfitQuery&) -> std::optional<Decimal> {
        throw std::runtime_error("no rate");
    });
    Tick(TimeSpan::FromSeconds(400));
    EXPECT_FALSE(Set().B->LiveProfit);
    ASSERT_EQ(m_logger->ByEventName("LiveProfitRefreshFailed").size(), 1u);
    EXPECT_EQ(m_logger->ByEventName("LiveProfitRefreshFailed")[0].Message,
              "Live-profit refresh failed for instance 'SI-1' leg B; the money close gate will skip until a fresh "
              "broker mark lands.");
    // A disconnected platform resets the profit to none too.
    m_b->SetState(Abs::PlatformConnectionState::Reconnecting);
    Profits(D("4"), D("9"));
    Tick(TimeSpan::FromSeconds(1));
    EXPECT_EQ(Set().A->LiveProfit, D("4"));
    EXPECT_FALSE(Set().B->LiveProfit);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    // A leg without a live profit has no entry.
    const auto live = strategy.GetCurrentLiveLegProfits();
    EXPECT_EQ(*live, (LiveLegProfits{{{AccountA, TicketOf(OrderRole::A)}, D("4")}}));
}

TEST_F(HedgingCloseTests, LiveLegProfitsOfLegsWithOneTicketOnTwoAccountsStayApart) {
    auto& strategy = Started();
    Profits(D("6.6"), D("-12.6"));
    OpenAndFill();
    Tick(TimeSpan::FromSeconds(1));
    // Both fakes number their orders from 1000001, as two brokers may.
    ASSERT_EQ(TicketOf(OrderRole::A), TicketOf(OrderRole::B));
    const auto live = strategy.GetCurrentLiveLegProfits();
    EXPECT_EQ(*live, (LiveLegProfits{{{AccountA, TicketOf(OrderRole::A)}, D("6.6")},
                                                      {{AccountB, TicketOf(OrderRole::B)}, D("-12.6")}}));
    // The legs' entries add up to what the close gate sums.
    Decimal sum;
    for (const auto& [key, profit] : *live) sum += profit;
    EXPECT_EQ(sum, D("-6.0"));
    EXPECT_NE(m_logger->ByEventName("CloseGateSnapshot").at(0).Message.find("brokerProfitA=6.6, brokerProfitB=-12.6"),
              std::string::npos);
}

CloseOrderResult Rejected(Instant at) {
    CloseOrderResult result;
    result.Status = CloseOrderStatus::Rejected;
    result.OccurredAt = at;
    return result;
}

TEST_F(HedgingCloseTests, FailedClosesAreRetriedUpToTheMaximumThenEscalated) {
    struct Case {
        const char* name;
        std::vector<CloseOrderResult> results;
        std::vector<std::string> levels;  // of the "order.close_failed" rows
        bool escalated;
        std::optional<std::string> failureCode = std::nullopt, failureMessage = std::nullopt;  // on the row
        bool goneAtBroker = false;  // A's broker no longer lists it (else it still does)
    };
    const auto now = T0();
    const std::vector<Case> cases{
        {"rejected twice, then closed",
         {CloseOrderResult::Rejected("busy", now), Rejected(now),
          CloseOrderResult::Closed(D("0.10"), D("2001"), D("10"), now)},
         {"Warning", "Warning"},
         false},
        {"three time-outs", {CloseOrderResult::Timeout(now), CloseOrderResult::Timeout(now), CloseOrderResult::Timeout(now)},
         {"Warning", "Warning", "Error"},
         true,
         "Timeout"},
        {"three refusals",
         {CloseOrderResult::Rejected("busy", now), CloseOrderResult::Rejected("busy", now),
          CloseOrderResult::Rejected("Market is closed", now)},
         {"Warning", "Warning", "Error"},
         true,
         "Rejected",
         "Market is closed"},
        {"not found at once, and no longer listed", {CloseOrderResult::OrderNotFound(now)}, {}, false, std::nullopt,
         std::nullopt, true},
        // A broker that does not find an order its account still lists is not taken at its word.
        {"not found but still listed, then closed",
         {CloseOrderResult::OrderNotFound(now), CloseOrderResult::Closed(D("0.10"), D("2001"), D("10"), now)},
         {"Warning"},
         false},
        // A time-out leaves the outcome open: the account is read, and the close had gone through.
        {"a time-out whose close went through", {CloseOrderResult::Timeout(now)}, {}, false, std::nullopt, std::nullopt,
         true},
    };
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoConditions();
        const std::string id = "SI-" + std::to_string(++instance);
        auto& strategy = Started(id);
        OpenAndFill();
        for (const auto& result : c.results) m_a->EnqueueCloseResult(result);
        std::vector<Abs::PlatformOrderSnapshot> listed;
        if (!c.goneAtBroker) {
            Abs::PlatformOrderSnapshot order;
            order.OrderId = *Set().A->PlatformOrderId;
            order.Symbol = Core::Symbol(Set().A->Symbol);
            order.Side = Set().A->Side;
            order.Volume = *Set().A->FilledVolume;
            order.OpenPrice = *Set().A->FilledPrice;
            order.OpenedAt = m_clock->GetUtcNow();
            listed.push_back(order);
        }
        m_a->SetOpenOrders(listed);
        m_events->Clear();
        const auto before = m_a->CloseRequests().size();
        m_clock->Advance(TimeSpan::FromSeconds(1));
        const auto ticked = m_clock->GetUtcNow();
        RunThroughWaits([&] { strategy.OnTimerTick(ticked, {}); });

        const auto failed = m_events->OfKind("order.close_failed");
        ASSERT_EQ(failed.size(), c.levels.size());
        for (std::size_t i = 0; i < failed.size(); ++i) {
            EXPECT_EQ(failed[i].Level, c.levels[i]);
            EXPECT_EQ(failed[i].OrderId, id + "-set-1-A");
        }
        const auto requests = m_a->CloseRequests();
        EXPECT_EQ(requests.size() - before, c.results.size());
        if (c.name == std::string("rejected twice, then closed")) {
            EXPECT_EQ(Payload(failed[0]), R"({"role":"A","status":"Rejected","attempts":1,"max":3,"message":"busy"})");
            EXPECT_EQ(Payload(failed[1]), R"({"role":"A","status":"Rejected","attempts":2,"max":3,"message":""})");
            EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Profit, D("10"));
            EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->ClosePrice, D("2001"));
        }
        // The close request stamps the wall clock and asks for the whole position; a retry waits
        // its back-off first (250 ms after the first failure, 500 ms after the second).
        EXPECT_EQ(requests[before].RequestedAt, ticked);
        for (std::size_t i = before + 1; i < requests.size(); ++i) {
            ASSERT_TRUE(requests[i].RequestedAt && requests[i - 1].RequestedAt);
            EXPECT_EQ(*requests[i].RequestedAt - *requests[i - 1].RequestedAt,
                      TimeSpan::FromMilliseconds(250 * static_cast<std::int64_t>(i - before)));
        }
        EXPECT_FALSE(requests[before].Volume);
        // The last refusal stays on the row of a leg left open; a closed leg carries none.
        EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->FailureCode, c.failureCode);
        EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->FailureMessage, c.failureMessage);
        if (c.escalated) {
            const auto escalation = m_events->OfKind("execution_set.manual_intervention");
            ASSERT_EQ(escalation.size(), 1u);
            EXPECT_EQ(escalation[0].Level, "Error");
            EXPECT_EQ(Payload(escalation[0]), R"({"setId":")" + id + R"(-set-1","failedRole":"A"})");
            EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "CloseFailed");
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "ManualIntervention");
            EXPECT_EQ(m_events->Kinds().back(), "failure_protection.stopping");
            EXPECT_EQ(Payload(m_events->Rows().back()),
                      R"({"source":"close_failure","count":3,"reason":"CloseFailureStop"})");
            EXPECT_EQ(strategy.QueuedLifecycleCommands(), 1u);
        } else {
            EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "Closed");
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Closed");
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
        }
    }
}

// A close answered without outcome (the request left, the answer was lost) is read back from
// the account's open orders before it counts: gone is a close, still listed is a failed attempt.
TEST_F(HedgingCloseTests, ACloseWithoutOutcomeIsReadBackBeforeItCountsAsFailed) {
    struct Case {
        const char* name;
        std::int32_t max;
        std::vector<CloseOrderResult> results;
        bool listed;      // the broker still lists A after the first answer
        bool readFails;   // the read after the first answer fails
        std::vector<std::string> failed;  // "order.close_failed" rows: level and status
        std::string stored;               // A's stored status at the end
    };
    const auto now = T0();
    const auto lost = CloseOrderResult::Unknown("Connection lost", now);
    const auto closed = CloseOrderResult::Closed(D("0.10"), D("2001"), D("10"), now);
    const std::vector<Case> cases{
        // One attempt allowed: a flat set is not escalated.
        {"gone, one attempt", 1, {lost}, false, false, {}, "Closed"},
        {"still listed, one attempt", 1, {lost}, true, false, {"Error Unknown"}, "CloseFailed"},
        {"still listed, then closed", 3, {lost, closed}, true, false, {"Warning Unknown"}, "Closed"},
        {"unread, then closed", 3, {lost, closed}, true, true, {"Warning Unknown"}, "Closed"},
    };
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoConditions();
        m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{c.max, FailureAction::Stop, std::nullopt};
        m_config.Execution = ExecutionConfig{ExecutionMode::Single, std::nullopt, 0};  // the set stays readable
        const std::string id = "SI-L" + std::to_string(++instance);
        auto& strategy = Started(id);
        OpenAndFill();
        const auto ticketA = TicketOf(OrderRole::A);
        const auto listed = ListedA(ticketA);
        m_a->SetOpenOrders(c.listed ? std::vector<Abs::PlatformOrderSnapshot>{listed}
                                    : std::vector<Abs::PlatformOrderSnapshot>{});
        if (c.readFails) {
            m_a->EnqueueFailure(Norv::Testing::FakePlatformOperation::QueryOpenOrders,
                                Norv::Base::InvalidOperationException("link down"));
        }
        for (const auto& result : c.results) m_a->EnqueueCloseResult(result);
        m_events->Clear();
        const auto before = m_a->CloseRequests().size();
        const auto reads = m_a->CallCount(Norv::Testing::FakePlatformOperation::QueryOpenOrders);
        m_clock->Advance(TimeSpan::FromSeconds(1));
        const auto ticked = m_clock->GetUtcNow();
        RunThroughWaits([&] { strategy.OnTimerTick(ticked, {}); });

        std::vector<std::string> failed;
        for (const auto& row : m_events->OfKind("order.close_failed")) {
            EXPECT_NE(Payload(row).find(R"("message":"Connection lost")"), std::string::npos) << Payload(row);
            failed.push_back(row.Level + (Payload(row).find(R"("status":"Unknown")") != std::string::npos
                                              ? " Unknown"
                                              : " other"));
        }
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(m_a->CloseRequests().size() - before, c.results.size());
        EXPECT_EQ(m_a->CallCount(Norv::Testing::FakePlatformOperation::QueryOpenOrders) - reads, 1u);
        const auto order = m_orders->GetById(id + "-set-1-A");
        EXPECT_EQ(order->Status, c.stored);
        EXPECT_EQ(m_events->OfKind("execution_set.manual_intervention").size(), c.stored == "CloseFailed" ? 1u : 0u);
        if (c.results.size() > 1) {
            EXPECT_EQ(order->ClosePrice, D("2001"));  // the figures of the close that answered
            EXPECT_EQ(order->Profit, D("10"));
        } else if (c.stored == "Closed") {
            // Booked without figures; the broker's report of the close brings them.
            EXPECT_FALSE(order->ClosePrice.has_value());
            auto report = Event(AccountA, ticketA, OrderEventKind::Closed, D("2002"));
            report.Event.Profit = D("12");
            strategy.OnOrderEvent(report, {});
            EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->ClosePrice, D("2002"));
            EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Profit, D("12"));
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Closed");
        }
        m_a->SetOpenOrders({});
    }
}

// A's link says nothing from A's first close on: the close is carried out but never answered and
// every read of A fails, or no close gets through at all. All three tries end so and A is left to
// the user, with no return of the link to read it back (it never dropped). As soon as A answers
// again, the tick reads it: gone, A is booked closed with the broker's own record of the close;
// still listed, A's close goes on by itself. Nobody has to ask.
TEST_F(HedgingCloseTests, ACloseWithoutOutcomeWhoseReadsFailIsReadAgainOnceTheAccountAnswers) {
    struct Case {
        const char* name;
        bool sent;  // the close reached the broker (its answer lost), or never got through
        bool gone;  // what the broker lists once A answers
    };
    const Case cases[] = {{"unanswered, closed at the broker", true, true},
                          {"unanswered, still open at the broker", true, false},
                          {"never got through, still open at the broker", false, false}};
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoConditions();
        m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{3, FailureAction::Stop, std::nullopt};
        m_config.Execution = ExecutionConfig{ExecutionMode::Single, std::nullopt, 0};
        const std::string id = "SI-R" + std::to_string(++instance);
        auto& strategy = Started(id);
        OpenAndFill();
        const auto ticketA = TicketOf(OrderRole::A);
        for (int i = 0; i < 3; ++i) {
            if (!c.sent) {
                m_a->EnqueueCloseResult(CloseOrderResult::Disconnected(m_clock->GetUtcNow()));
                continue;
            }
            m_a->EnqueueCloseResult(CloseOrderResult::Timeout(m_clock->GetUtcNow()));
            m_a->EnqueueFailure(Norv::Testing::FakePlatformOperation::QueryOpenOrders,
                                Norv::Base::InvalidOperationException("no answer"));
        }
        m_clock->Advance(TimeSpan::FromSeconds(1));
        const auto ticked = m_clock->GetUtcNow();
        RunThroughWaits([&] { strategy.OnTimerTick(ticked, {}); });
        ASSERT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "CloseFailed");
        ASSERT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "Closed");
        const auto closes = m_a->CloseRequests().size();

        // A answers again.
        const auto listed = ListedA(ticketA);
        m_a->SetOpenOrders(c.gone ? std::vector<Abs::PlatformOrderSnapshot>{}
                                  : std::vector<Abs::PlatformOrderSnapshot>{listed});
        const auto record = CloseOrderResult::Closed(D("0.10"), D("2001.40"), D("14"), m_clock->GetUtcNow(),
                                                     D("-0.70"), D("0.20"));
        m_a->SetClosedOrderHandler([&](const Core::OrderId& ticket) -> std::optional<CloseOrderResult> {
            if (c.gone && ticket == Core::OrderId(ticketA)) return record;
            return std::nullopt;
        });
        if (!c.gone) m_a->EnqueueCloseResult(record);
        for (int i = 0; i < 20 && m_orders->GetById(id + "-set-1-A")->Status != "Closed"; ++i) {
            m_clock->Advance(TimeSpan::FromSeconds(1));
            const auto at = m_clock->GetUtcNow();
            RunThroughWaits([&] { strategy.OnTimerTick(at, {}); });
        }
        const auto a = m_orders->GetById(id + "-set-1-A");
        EXPECT_EQ(a->Status, "Closed");
        EXPECT_EQ(a->Profit, D("14"));
        EXPECT_EQ(a->ClosePrice, D("2001.40"));
        EXPECT_EQ(a->Commission, D("-0.70"));
        EXPECT_EQ(a->Swap, D("0.20"));
        EXPECT_EQ(m_a->CloseRequests().size() - closes, c.gone ? 0u : 1u);
        EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Closed");
        m_a->SetOpenOrders({});
        m_a->SetClosedOrderHandler(nullptr);
    }
}

TEST_F(HedgingCloseTests, ALegWithoutATicketOrASetThatIsNoLongerActiveIsNotClosed) {
    auto& strategy = Started();
    m_a->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult{Abs::BrokerOrderSubmitStatus::Submitted, std::nullopt,
                                                              m_clock->GetUtcNow(), std::nullopt, std::nullopt,
                                                              std::nullopt, std::nullopt});
    OpeningQuotes();
    m_events->Clear();
    strategy.IssueCloseWithRetry("SI-1-set-1", OrderRole::A, {}, false);
    strategy.IssueCloseWithRetry("SI-1-set-9", OrderRole::B, {}, false);
    EXPECT_TRUE(m_a->CloseRequests().empty());
    EXPECT_TRUE(m_b->CloseRequests().empty());
    EXPECT_TRUE(m_events->Rows().empty());
}

// Emergency or not, a failed close waits its back-off before the next attempt, so a short
// broker hiccup does not use up every attempt at once.
TEST_F(HedgingCloseTests, CloseRetriesBackOffOnTheStrategyClock) {
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{5, FailureAction::Stop, std::nullopt};
    Norv::Testing::RunWithDeadline([&] {
        for (const bool emergency : {true, false}) {
            SCOPED_TRACE(emergency ? "emergency" : "regular");
            auto& strategy = Started(emergency ? "SI-1" : "SI-2");
            OpenAndFill();
            std::vector<Instant> sent;
            int calls = 0;
            m_a->SetCloseHandler([&](const Abs::CloseOrderRequest& request) {
                sent.push_back(m_clock->GetUtcNow());
                EXPECT_EQ(request.Market, emergency);
                return ++calls < 5 ? CloseOrderResult::Disconnected(m_clock->GetUtcNow())
                                   : CloseOrderResult::Closed(D("0.10"), D("2001"), D("10"), m_clock->GetUtcNow());
            });
            const std::string setId = Set().Id;
            std::thread close([&] { strategy.IssueCloseWithRetry(setId, OrderRole::A, {}, emergency); });
            for (const int ms : {250, 500, 750, 1000}) {
                m_clock->WaitForWaiters(1);
                m_clock->Advance(TimeSpan::FromMilliseconds(ms));
            }
            close.join();
            ASSERT_EQ(sent.size(), 5u);
            std::vector<TimeSpan> gaps;
            for (std::size_t i = 1; i < sent.size(); ++i) gaps.push_back(sent[i] - sent[i - 1]);
            EXPECT_EQ(gaps, (std::vector{TimeSpan::FromMilliseconds(250), TimeSpan::FromMilliseconds(500),
                                         TimeSpan::FromMilliseconds(750), TimeSpan::FromMilliseconds(1000)}));
            EXPECT_EQ(Set().A->CloseAttempts, 5);
            m_a->SetCloseHandler(nullptr);
        }
    });
}

// A stop or detach asked for while a close waits to retry ends the retries at once: the leg stays
// Closing for the stop's wind-down (or is left by the detach), and no attempt is spent meanwhile.
TEST_F(HedgingCloseTests, AStopOrDetachCutsAWaitingCloseRetryShort) {
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{5, FailureAction::Stop, std::nullopt};
    Norv::Testing::RunWithDeadline([&] {
        for (const bool detach : {false, true}) {
            SCOPED_TRACE(detach ? "detach" : "stop");
            auto& strategy = Started(detach ? "SI-2" : "SI-1");
            OpenAndFill();
            m_a->SetCloseHandler([&](const Abs::CloseOrderRequest&) {
                return CloseOrderResult::Disconnected(m_clock->GetUtcNow());
            });
            const std::string setId = Set().Id;
            const auto requests = m_a->CloseRequests().size();
            const auto before = m_clock->GetUtcNow();
            std::thread close([&] { strategy.IssueCloseWithRetry(setId, OrderRole::A, {}, false); });
            m_clock->WaitForWaiters(1);  // the back-off after the first failure
            if (detach) {
                strategy.Detach();
            } else {
                strategy.Stop(StopReason::UserStop);
            }
            close.join();
            EXPECT_EQ(m_clock->GetUtcNow(), before) << "no back-off was waited out";
            EXPECT_EQ(m_a->CloseRequests().size() - requests, 1u);
            EXPECT_EQ(Set().A->CloseAttempts, 1);
            EXPECT_EQ(Set().A->Status, OrderStatus::Closing);
            EXPECT_EQ(m_events->OfKind("execution_set.manual_intervention").size(), 0u);
            EXPECT_EQ(strategy.QueuedLifecycleCommands(), 1u) << "the loop takes the command up next";
            m_a->SetCloseHandler(nullptr);
        }
    });
}

// A partial close must not book the rest of the position as closed.
TEST_F(HedgingCloseTests, APartialCloseKeepsTheLegClosingAndRetriesForTheRest) {
    NoConditions();
    auto& strategy = Started();
    OpenAndFill();
    m_a->EnqueueCloseResult(CloseOrderResult::PartiallyClosed(D("0.04"), D("2001"), D("4"), T0()));
    m_a->EnqueueCloseResult(CloseOrderResult::Closed(D("0.06"), D("2002"), D("12"), T0()));
    m_events->Clear();
    Tick(TimeSpan::FromSeconds(1));

    const auto requests = m_a->CloseRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].Volume);
    EXPECT_EQ(requests[1].Volume, D("0.06"));
    const auto failed = m_events->OfKind("order.close_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(Payload(failed[0]), R"({"role":"A","status":"PartiallyClosed","attempts":1,"max":3,"message":""})");
    const auto order = m_orders->GetById("SI-1-set-1-A");
    EXPECT_EQ(order->Status, "Closed");
    EXPECT_EQ(order->Profit, D("16"));
    EXPECT_EQ(order->ClosePrice, D("2002"));
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);

    // At the maximum the partly closed leg is escalated, never booked as closed.
    m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{1, FailureAction::Ignore, std::nullopt};
    auto& second = Started("SI-2");
    OpenAndFill();
    m_a->EnqueueCloseResult(CloseOrderResult::PartiallyClosed(D("0.04"), D("2001"), D("4"), T0()));
    Tick(TimeSpan::FromSeconds(1));
    EXPECT_EQ(m_orders->GetById("SI-2-set-1-A")->Status, "CloseFailed");
    EXPECT_EQ(m_orders->GetById("SI-2-set-1-A")->Profit, D("4"));
    EXPECT_EQ(m_sets->GetById("SI-2-set-1")->Status, "ManualIntervention");
    EXPECT_EQ(m_events->OfKind("order.close_failed").back().Level, "Error");
    EXPECT_EQ(m_events->Kinds().back(), "failure_protection.recorded");
    EXPECT_EQ(second.Status(), StrategyInstanceStatus::Closing);
}

// A's first close times out at its broker after taking 0.04 of the 0.10 (the order is still listed,
// with the rest), so the row knows of no part; the next close takes the rest, 0.06 at 12. That
// answer misses a part: the row holds the broker's record of both closes (16) when it can be read,
// else no figures at all, never the rest's 12 as the whole order's; a later report of that last
// part does not fill them either.
TEST_F(HedgingCloseTests, ACloseWhoseAnswerMissesAPartHoldsTheRecordsSumOrNoFigures) {
    enum class Record { Read, Unreadable, None };
    const std::pair<Record, const char*> cases[] = {
        {Record::Read, "the record is read"},
        {Record::Unreadable, "the record cannot be read"},
        {Record::None, "the broker keeps no record"},
    };
    NoConditions();
    int n = 0;
    for (const auto& [record, name] : cases) {
        SCOPED_TRACE(name);
        const std::string id = "SI-" + std::to_string(++n);
        auto& strategy = Started(id);
        OpenAndFill();
        const auto ticket = TicketOf(OrderRole::A);
        Abs::PlatformOrderSnapshot rest;
        rest.OrderId = Norv::Vorerev::Core::OrderId(ticket);
        rest.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
        rest.Side = Abs::OrderSide::Buy;
        rest.Volume = D("0.06");
        rest.OpenPrice = D("2000.00");
        rest.OpenedAt = m_clock->GetUtcNow();
        m_a->SetOpenOrders({rest});
        m_a->EnqueueCloseResult(CloseOrderResult::Timeout(m_clock->GetUtcNow()));
        m_a->EnqueueCloseResult(CloseOrderResult::Closed(D("0.06"), D("2002"), D("12"), m_clock->GetUtcNow(), D("-0.42"),
                                                         D("0")));
        switch (record) {
        case Record::Read:
            m_a->SetClosedOrderHandler([&](const Norv::Vorerev::Core::OrderId&) -> std::optional<CloseOrderResult> {
                return CloseOrderResult::Closed(D("0.10"), D("2002"), D("16"), m_clock->GetUtcNow(), D("-0.70"), D("0"));
            });
            break;
        case Record::Unreadable:
            m_a->EnqueueFailure(Norv::Testing::FakePlatformOperation::QueryClosedOrder, std::runtime_error("no answer"));
            break;
        case Record::None: m_a->SetClosedOrderHandler(nullptr); break;
        }
        const auto closesBefore = m_a->CloseRequests().size();
        RunThroughWaits([&] { Tick(TimeSpan::FromSeconds(1)); });
        ASSERT_EQ(m_a->CloseRequests().size(), closesBefore + 2);

        auto order = m_orders->GetById(id + "-set-1-A");
        ASSERT_EQ(order->Status, "Closed");
        if (record == Record::Read) {
            EXPECT_EQ(order->Profit, D("16"));
            EXPECT_EQ(order->Commission, D("-0.70"));
            EXPECT_EQ(order->ClosedVolume, D("0.10"));
        } else {
            EXPECT_FALSE(order->Profit.has_value()) << *order;
            EXPECT_FALSE(order->Commission.has_value()) << *order;
            EXPECT_NE(order->ClosedVolume, D("0.06")) << "figures said to cover the rest alone";
        }
        EXPECT_EQ(order->ClosePrice, D("2002"));

        // The broker's report of the last close: that part's lots and figures only.
        auto report = Event(AccountA, ticket, OrderEventKind::Closed, D("2002"));
        report.Event.Volume = D("0.06");
        report.Event.Profit = D("12");
        strategy.OnOrderEvent(report, {});
        order = m_orders->GetById(id + "-set-1-A");
        EXPECT_EQ(order->Profit, record == Record::Read ? std::optional(D("16")) : std::nullopt);
        m_a->SetOpenOrders({});
        m_a->SetClosedOrderHandler(nullptr);
    }
}

// A close whose answer was lost is found gone at its broker, whose record of it cannot be read
// just then: the leg is booked closed without figures, and its record is asked for again on the
// program's clock until the broker gives it, so the figures are not lost for good.
TEST_F(HedgingCloseTests, AClosedLegWhoseRecordWasUnreadGetsItsFiguresOnceTheBrokerAnswers) {
    NoConditions();
    Started("SI-1");
    OpenAndFill();
    const auto ticket = TicketOf(OrderRole::A);
    m_a->SetOpenOrders({});
    m_a->EnqueueCloseResult(CloseOrderResult::Timeout(m_clock->GetUtcNow()));
    m_a->EnqueueFailure(Norv::Testing::FakePlatformOperation::QueryClosedOrder, std::runtime_error("no answer"));
    RunThroughWaits([&] { Tick(TimeSpan::FromSeconds(1)); });
    auto order = m_orders->GetById("SI-1-set-1-A");
    ASSERT_EQ(order->Status, "Closed");
    ASSERT_FALSE(order->Profit.has_value()) << *order;

    bool answers = false;
    m_a->SetClosedOrderHandler([&](const Norv::Vorerev::Core::OrderId& asked) -> std::optional<CloseOrderResult> {
        if (!answers || asked.ToString() != ticket) return std::nullopt;
        return CloseOrderResult::Closed(D("0.10"), D("2001.50"), D("15"), m_clock->GetUtcNow(), D("-0.70"), D("0.10"));
    });
    for (int i = 0; i < 3; ++i) RunThroughWaits([&] { Tick(TimeSpan::FromSeconds(20)); });
    EXPECT_FALSE(m_orders->GetById("SI-1-set-1-A")->Profit.has_value()) << "a broker with no record gives nothing";
    answers = true;
    RunThroughWaits([&] { Tick(TimeSpan::FromSeconds(20)); });
    order = m_orders->GetById("SI-1-set-1-A");
    EXPECT_EQ(order->Status, "Closed");
    EXPECT_EQ(order->Profit, D("15"));
    EXPECT_EQ(order->Commission, D("-0.70"));
    EXPECT_EQ(order->Swap, D("0.10"));
    EXPECT_EQ(order->ClosedVolume, D("0.10"));
    EXPECT_TRUE(order->ClosePrice.has_value());
    // Booked once: it is not asked for again.
    const auto asked = m_a->CallCount(Norv::Testing::FakePlatformOperation::QueryClosedOrder);
    RunThroughWaits([&] { Tick(TimeSpan::FromSeconds(20)); });
    EXPECT_EQ(m_a->CallCount(Norv::Testing::FakePlatformOperation::QueryClosedOrder), asked);
}

// The broker's own report of a close the strategy has booked already changes nothing: a close
// made in parts keeps its summed figures, not the last part's.
TEST_F(HedgingCloseTests, ALaterBrokerReportOfABookedCloseKeepsTheBookedFigures) {
    NoConditions();
    m_config.Execution = ExecutionConfig{ExecutionMode::Single, std::nullopt, 0};
    auto& strategy = Started();
    OpenAndFill();
    m_a->EnqueueCloseResult(CloseOrderResult::PartiallyClosed(D("0.04"), D("2001"), D("4"), T0()));
    m_a->EnqueueCloseResult(CloseOrderResult::Closed(D("0.06"), D("2002"), D("12"), T0()));
    Tick(TimeSpan::FromSeconds(1));
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-A")->Profit, D("16"));

    auto report = Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("2002"));
    report.Event.Profit = D("12");  // the last part only, as the broker reports it
    strategy.OnOrderEvent(report, {});
    const auto order = m_orders->GetById("SI-1-set-1-A");
    EXPECT_EQ(order->Status, "Closed");
    EXPECT_EQ(order->Profit, D("16"));
    EXPECT_EQ(order->ClosePrice, D("2002"));
    EXPECT_EQ(m_events->OfKind("execution_set.closed").size(), 1u);
}

// A close booked without its figures (the position had gone when the close asked for it) takes
// them from the broker's later report; it is still booked once.
TEST_F(HedgingCloseTests, ALaterBrokerReportFillsTheFiguresABookedCloseDidNotRead) {
    NoConditions();
    m_config.Execution = ExecutionConfig{ExecutionMode::Single, std::nullopt, 0};
    auto& strategy = Started();
    OpenAndFill();
    m_a->EnqueueCloseResult(CloseOrderResult::OrderNotFound(T0()));
    Tick(TimeSpan::FromSeconds(1));
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    ASSERT_FALSE(m_orders->GetById("SI-1-set-1-A")->ClosePrice.has_value());

    auto report = Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("2002"));
    report.Event.Profit = D("12");
    strategy.OnOrderEvent(report, {});
    const auto order = m_orders->GetById("SI-1-set-1-A");
    EXPECT_EQ(order->Status, "Closed");
    EXPECT_EQ(order->ClosePrice, D("2002"));
    EXPECT_EQ(order->Profit, D("12"));
    EXPECT_EQ(m_events->OfKind("execution_set.closed").size(), 1u);
}

TEST_F(HedgingCloseTests, ASetFlatAtTheBrokerWhileHedgingClosesAndTheCycleAdvances) {
    auto& strategy = Started();
    OpenAndFill();
    m_events->Clear();
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("1990")), {});
    // One leg gone: the survivor rule's turn; the set still hedges.
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(Set().A->Status, OrderStatus::Closed);
    m_clock->Advance(TimeSpan::FromSeconds(2));
    const auto closedAt = m_clock->GetUtcNow();
    strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Closed, D("1991")), {});

    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->ClosedAt, closedAt);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
    EXPECT_EQ(State().CooldownUntil, closedAt + TimeSpan::FromSeconds(60));
    EXPECT_EQ(State().CompletedExecutionSets, 1);
    EXPECT_FALSE(State().ActiveSet);
    // The sample survivor rule gave B a take-profit and stop-loss in between.
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"order.closed", "survivor.modify_tpsl", "order.closed",
                                                           "execution_set.closed"}));
}

TEST_F(HedgingCloseTests, CyclesRunUntilTheExecutionModeIsDoneAndCooldownsEndOnTheTick) {
    struct Case {
        ExecutionMode mode;
        std::optional<std::int32_t> max;
        int cycles;  // closed sets before the end (0: runs on)
    };
    int instance = 0;
    for (const auto& c : std::vector<Case>{{ExecutionMode::Single, 1, 1},
                                           {ExecutionMode::FixedCount, 3, 3},
                                           {ExecutionMode::Infinite, std::nullopt, 0}}) {
        SCOPED_TRACE(ToString(c.mode) + (c.max ? std::to_string(*c.max) : ""));
        m_config.Execution = ExecutionConfig{c.mode, c.max, 60};
        auto& strategy = Started("SI-" + std::to_string(++instance));
        OpeningQuotes();
        const int rounds = c.cycles == 0 ? 4 : c.cycles;
        for (int round = 1; round <= rounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
            strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
            strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D("2000.50")), {});
            strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed), {});
            strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Closed), {});
            if (round == c.cycles) {
                EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Finished);
                const auto finished = m_events->OfKind("strategy.finished");
                ASSERT_EQ(finished.size(), 1u);
                EXPECT_FALSE(finished[0].PayloadJson);
                EXPECT_TRUE(State().ActiveSet);  // the closed set stays held
                break;
            }
            ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
            const auto until = *State().CooldownUntil;
            Tick(TimeSpan::FromSeconds(60) - TimeSpan::FromMilliseconds(1));
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
            // Exactly at the end: the cooldown ends and the held quotes are evaluated at once; a
            // minute old, they are too stale to open on. The skip's row is held as a run and
            // stored before the next set's rows.
            m_events->Clear();
            Tick(TimeSpan::FromMilliseconds(1));
            EXPECT_EQ(m_clock->GetUtcNow(), until);
            EXPECT_FALSE(State().CooldownUntil);
            EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"cooldown.ended"}));
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
            OpeningQuotes();
            EXPECT_EQ(m_events->Kinds().at(1), "entry.skip");
        }
        EXPECT_EQ(State().CompletedExecutionSets, c.cycles == 0 ? 4 : c.cycles);
    }
}

TEST_F(HedgingCloseTests, WithoutQuotesOfBothLegsNeitherTheCloseRuleNorTheEntryRulesRun) {
    auto& strategy = Started();
    // A manual open needs no quotes; its legs carry no requested price then.
    ASSERT_TRUE(strategy.OpenExecutionSet(HedgingDirection::AShortBLong, D("0"), m_clock->GetUtcNow(), {}, false, true));
    EXPECT_FALSE(Set().A->RequestedPrice);
    EXPECT_TRUE(m_a->PreflightRequests().empty());
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000")), {});
    strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D("2001")), {});
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    m_events->Clear();
    Tick(TimeSpan::FromSeconds(400));
    EXPECT_TRUE(m_events->Rows().empty());
    EXPECT_TRUE(m_logger->ByEventName("CloseGateSnapshot").empty());

    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed), {});
    strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Closed), {});
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
    m_events->Clear();
    Tick(TimeSpan::FromSeconds(60));
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"cooldown.ended"}));
}

TEST_F(HedgingCloseTests, AStopWhileHedgingClosesTheOpenLegsBeforeTheInstanceFinishes) {
    auto& strategy = Started();
    OpenAndFill();
    m_events->Clear();
    strategy.OnStopping(StopReason::UserStop, {});
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"strategy.winddown_started", "execution_set.closed",
                                                           "strategy.stopped"}));
    EXPECT_EQ(*m_events->Rows()[0].PayloadJson, R"({"reason":"UserStop","openLegs":2})");
    EXPECT_EQ(*m_events->Rows()[2].PayloadJson, R"({"reason":"UserStop","winddownSuccess":true})");
    EXPECT_EQ(m_a->CloseRequests().size(), 1u);
    EXPECT_EQ(m_b->CloseRequests().size(), 1u);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Finished);
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Finished");
}

TEST_F(HedgingCloseTests, FloatingProfitValuesTheStoredOpenOrdersAtTheLatestQuotes) {
    auto& strategy = Started();
    OpenAndFill("2000.00", "2000.50");
    strategy.OnQuote(Quote(AccountA, "2001.00", "2001.10"), {});
    strategy.OnQuote(Quote(AccountB, "2000.50", "2000.60"), {});
    // A stored row whose symbol matches leg A's only when case is ignored is left out.
    auto stray = *m_orders->GetById("SI-1-set-1-A");
    stray.Id = "SI-1-set-1-X";
    stray.ClientOrderId = stray.Id;
    stray.PlatformOrderId = "X-1";
    stray.Symbol = Norv::Vorerev::Core::Symbol("xauusd");
    m_orders->Upsert(stray);

    Decimal pnl;
    std::thread other([&] { pnl = strategy.QueryFloatingPnl(); });  // from outside the loop
    other.join();
    // A buys 0.10 at 2000.00, valued at the bid 2001.00: +10; B sold at 2000.50, valued at the ask 2000.60: -1.
    EXPECT_EQ(pnl, D("9"));
    m_a->SetSymbols({});  // without symbol information leg A cannot be valued
    EXPECT_EQ(strategy.QueryFloatingPnl(), D("-1"));
}

} // namespace
