/*
 * Feeds order events straight into a strategy's hooks, without its loop, and checks what a fill
 * does to the leg, to the set and to the stored rows. Quotes open a set of two legs, a fill moves
 * its leg to Opened, and the second leg's fill triggers the check of the edge really achieved.
 * From there the set either becomes Hedging or is closed again, which counts towards the failure
 * protection. The events repository, the fake accounts and the manual clock belong to the fixture
 * and outlive a rebuilt strategy, so the table tests use a new instance id per case and clear or
 * count what earlier steps left behind.
 */
#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/TimeSpan.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Abs::OrderEventKind;
using Norv::Base::TimeSpan;
namespace Core = Norv::Vorerev::Core;

using HedgingFillTests = HedgingStrategyFixture;

TEST_F(HedgingFillTests, EveryOrderEventGetsItsRowAndOnlyAcceptedFillsMoveALeg) {
    auto& strategy = Started();
    OpeningQuotes();
    // Drops the rows the opening itself wrote, so the three rows counted at the end come from the
    // events sent below.
    m_events->Clear();
    const std::string ticketA = TicketOf(OrderRole::A);

    // A stranger's event, with a set held, still gets its row, without an order id.
    strategy.OnOrderEvent(Event("stranger", "9", OrderEventKind::Filled), {});
    // A partial fill is recorded but leaves the leg Submitted; it is the full fill that opens it.
    auto partial = Event(AccountA, ticketA, OrderEventKind::PartialFill);
    strategy.OnOrderEvent(partial, {});
    EXPECT_EQ(Set().A->Status, OrderStatus::Submitted);

    auto fill = Event(AccountA, ticketA, OrderEventKind::Filled);  // no volume, no price
    strategy.OnOrderEvent(fill, {});
    EXPECT_EQ(Set().A->Status, OrderStatus::Opened);
    EXPECT_EQ(Set().A->FilledVolume, D("0.10"));  // the requested volume stands in
    EXPECT_FALSE(Set().A->FilledPrice);
    EXPECT_EQ(Set().A->OpenedAt, fill.Event.OccurredAt);
    // Leg B still submitted: the set stays Opening and no set or status row is written.
    EXPECT_EQ(Set().Status, ExecutionSetStatus::Opening);
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Opening");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Opened");

    // Price and volume differ from the first fill on purpose: had the repeat been applied, the
    // 0.10 would have turned into 0.05.
    auto again = Event(AccountA, ticketA, OrderEventKind::Filled, D("1990"));
    again.Event.FilledVolume = D("0.05");
    strategy.OnOrderEvent(again, {});
    EXPECT_EQ(Set().A->FilledVolume, D("0.10"));  // a repeated fill changes nothing, and gets no row

    const auto rows = m_events->Rows();
    // Four events went in and three rows came out: the stranger's, the partial fill and the first
    // full fill. An ASSERT, because the lines below index into the rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Kind, "order.filled");
    EXPECT_FALSE(rows[0].OrderId);
    EXPECT_EQ(*rows[0].PayloadJson, R"({"account":"stranger","brokerOrderId":"9","kind":"Filled"})");
    // The row's kind carries the event kind in lower case, while the payload keeps its original
    // spelling.
    EXPECT_EQ(rows[1].Kind, "order.partialfill");
    EXPECT_EQ(*rows[1].PayloadJson, R"({"account":"hedge_leg_a","brokerOrderId":")" + ticketA + R"(","kind":"PartialFill"})");
    EXPECT_EQ(rows[1].OrderId, "SI-1-set-1-A");
    EXPECT_EQ(rows[1].ExecutionSetId, "SI-1-set-1");
    EXPECT_EQ(rows[2].Kind, "order.filled");
}

TEST_F(HedgingFillTests, BeforeItsTicketIsKnownALegClaimsOnlyAFillOfItsOwnOrder) {
    // A's send answered without a ticket (Submitted) or with an unknown outcome whose read found
    // nothing yet; a fill is A's when account, symbol, side and volume are A's and it came after
    // the send. Any other order of the account is left alone.
    struct Case {
        const char* name;
        bool unknown;
        const char* account;
        const char* symbol;
        Abs::OrderSide side;
        const char* volume;
        // Offset of the fill from the leg's creation time; a negative value puts the fill before
        // the send.
        TimeSpan sinceSend;
        bool claimed;
    };
    const auto buy = Abs::OrderSide::Buy;
    const auto after = TimeSpan::FromSeconds(1);
    int instance = 0;
    for (const auto& c : std::vector<Case>{
             {"submitted, its own order", false, AccountA, "XAUUSD", buy, "0.10", after, true},
             {"unknown, its own order", true, AccountA, "XAUUSD", buy, "0.10", after, true},
             {"another volume", false, AccountA, "XAUUSD", buy, "0.08", after, false},
             {"another side", true, AccountA, "XAUUSD", Abs::OrderSide::Sell, "0.10", after, false},
             {"another symbol", false, AccountA, "EURUSD", buy, "0.10", after, false},
             {"opened before the send", false, AccountA, "XAUUSD", buy, "0.10", TimeSpan::FromSeconds(-1), false},
             {"another account", false, AccountB, "XAUUSD", buy, "0.10", after, false},
         }) {
        SCOPED_TRACE(c.name);
        // A new instance per case, so a leg or ticket claimed in one case cannot affect the next.
        auto& strategy = Started("SI-T" + std::to_string(++instance));
        const OrderStatus waiting = c.unknown ? OrderStatus::Unknown : OrderStatus::Submitted;
        if (c.unknown) {
            // The open could not read A's orders: the set waits for the user with A still Unknown.
            m_a->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult::Unknown("timed out", m_clock->GetUtcNow()));
            for (int read = 0; read < 3; ++read) {
                m_a->EnqueueFailure(Norv::Testing::FakePlatformOperation::QueryOpenOrders,
                                    Norv::Vorerev::Core::PlatformException("link down"));
            }
            // The opening may wait on the manual clock here, which nobody else moves; called
            // directly it would block the test. The helper runs it on a second thread and advances
            // the clock until it returns.
            RunThroughWaits([&] { OpeningQuotes(); });
        } else {
            m_a->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult{Abs::BrokerOrderSubmitStatus::Submitted,
                                                                      std::nullopt, m_clock->GetUtcNow(), std::nullopt,
                                                                      std::nullopt, std::nullopt, std::nullopt});
            OpeningQuotes();
        }
        // Both preconditions matter: the leg must still be waiting and must hold no ticket, or the
        // case would not exercise the matching by account, symbol, side, volume and time.
        ASSERT_EQ(Set().A->Status, waiting);
        ASSERT_FALSE(Set().A->PlatformOrderId);
        const std::string ticket = "A-7" + std::to_string(instance);  // tickets are unique per account
        auto fill = Event(c.account, ticket, OrderEventKind::Filled, D("2000"));
        // Event() fills in no symbol, side or volume, so the properties being matched are set
        // here, one of them wrong in each case that must not be claimed.
        fill.Event.Symbol = Core::Symbol(c.symbol);
        fill.Event.Side = c.side;
        fill.Event.Volume = D(c.volume);
        // Counted from the leg's own creation time and not from the clock, which has run on in the
        // unknown cases.
        fill.Event.OccurredAt = Set().A->CreatedAt + c.sinceSend;
        strategy.OnOrderEvent(fill, {});
        EXPECT_EQ(Set().A->Status, c.claimed ? OrderStatus::Opened : waiting);
        // Claiming a fill also gives the leg the event's ticket, in memory and in the stored order
        // row; an unclaimed fill leaves both without one.
        EXPECT_EQ(Set().A->PlatformOrderId, c.claimed ? std::optional(Core::OrderId(ticket)) : std::nullopt);
        EXPECT_EQ(m_orders->GetById(Set().Id + "-A")->PlatformOrderId,
                  c.claimed ? std::optional(ticket) : std::nullopt);
    }
}

// With A filled at 2000.00, B at 2000.50 gives 50 points, 2000.15 gives 15 and passes because the
// minimum is inclusive, and 2000.14 gives 14 and is rejected. The manual case has an edge of 0 and
// opens all the same.
TEST_F(HedgingFillTests, BothFillsWithEnoughEdgeOpenTheSetAndResetBothCounters) {
    struct Case {
        const char* fillB;
        bool manual;
        bool opens;
    };
    // Edge = (B fill - A fill) / 0.01 against a minimum of 15 points.
    int instance = 0;
    for (const auto& c : std::vector<Case>{{"2000.50", false, true},
                                           {"2000.15", false, true},  // exactly the minimum
                                           {"2000.14", false, false},
                                           {"2000.00", true, true}}) {  // a manual open skips the guard
        SCOPED_TRACE(c.fillB);
        m_events->Clear();
        const std::string id = "SI-" + std::to_string(++instance);
        auto& strategy = Started(id);
        if (c.manual) {
            // Neither direction pays: A long and B short gives (1999.95 - 2000.00) / 0.01 = -5
            // points, the reverse (1999.90 - 2000.05) / 0.01 = -15. The quotes therefore open
            // nothing, and the set filled below is the manual one.
            m_strategy->OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
            m_strategy->OnQuote(Quote(AccountB, "1999.95", "2000.05"), {});  // no opportunity
            ASSERT_TRUE(strategy.OpenExecutionSet(HedgingDirection::ALongBShort, D("0"), m_clock->GetUtcNow(), {},
                                                  false, true));
            strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
            strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D(c.fillB)), {});
        } else {
            OpenAndFill("2000.00", c.fillB);
        }
        if (c.opens) {
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
            EXPECT_EQ(Set().Status, ExecutionSetStatus::Hedging);
            EXPECT_EQ(m_events->Kinds().back(), "execution_set.opened");
            EXPECT_EQ(*m_events->Rows().back().PayloadJson, R"({"setId":")" + id + R"(-set-1"})");
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Hedging");
            EXPECT_EQ(m_instances->GetById(id)->Status, "Hedging");
            EXPECT_EQ(State().ConsecutiveOpenFailures, 0);
            EXPECT_EQ(State().ConsecutiveEntryQualityFailures, 0);
        } else {
            // Read through State() and not Set(), since a rejected set is unwound and Set()
            // dereferences the active one.
            EXPECT_EQ(State().ConsecutiveEntryQualityFailures, 1);
            EXPECT_TRUE(m_events->OfKind("execution_set.opened").empty());
        }
    }
}

// The limit is three rejections in a row. Two are used up first, and the third must unwind its set
// completely before the configured action is recorded.
TEST_F(HedgingFillTests, AQualityRejectionClosesBothLegsCancelsTheSetAndAppliesTheProtection) {
    struct Case {
        FailureAction action;
        std::string protectionKind;
        std::string protectionPayload;
        std::size_t queuedStops;
    };
    for (const auto& c : std::vector<Case>{
             {FailureAction::Stop, "failure_protection.stopping",
              R"({"source":"entry_quality","count":3,"reason":"EntryQualityFailureStop"})", 1},
             {FailureAction::Ignore, "failure_protection.recorded", R"({"source":"entry_quality","count":3})", 0},
         }) {
        SCOPED_TRACE(c.protectionKind);
        m_events->Clear();
        // Has to precede Started(), which builds the strategy from m_config as it stands then.
        m_config.EntryRule->EntryQualityFailureProtection = FailureProtectionConfig{3, c.action, std::nullopt};
        const std::string id = c.action == FailureAction::Stop ? "SI-1" : "SI-2";
        auto& strategy = Started(id);
        // Two earlier rejections, each unwound.
        for (int i = 0; i < 2; ++i) {
            // B at 2000.05 against A at 2000.00 is an edge of 5 points, below the minimum of 15.
            // The closing finishes inside the second fill's call, so the instance is ready for new
            // quotes on return.
            OpenAndFill("2000.00", "2000.05");
            ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
        }
        m_events->Clear();
        // The fake account keeps its requests across rounds and cases, so the new close is counted
        // from here.
        const auto closesA = m_a->CloseRequests().size();
        OpenAndFill("2000.00", "2000.05");

        const auto failed = m_events->OfKind("execution_set.entry_quality_failed");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].Level, "Warning");
        EXPECT_EQ(*failed[0].PayloadJson,
                  R"({"setId":")" + id + R"(-set-3","entryBasisPoints":5,"minEffectiveEdgePoints":15,"consecutive":3})");
        // A is closed before B, each by one request for the whole position.
        EXPECT_EQ(m_a->CloseRequests().size(), closesA + 1);
        EXPECT_FALSE(m_a->CloseRequests().back().Volume);
        EXPECT_FALSE(m_a->CloseRequests().back().Market);
        const auto kinds = m_events->Kinds();
        // Position of the first row of a kind, or the number of rows when there is none.
        const auto at = [&](const std::string& kind) { return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin(); };
        EXPECT_LT(at("execution_set.entry_quality_failed"), at("execution_set.cancelled"));
        EXPECT_EQ(kinds.back(), c.protectionKind);
        EXPECT_EQ(*m_events->Rows().back().PayloadJson, c.protectionPayload);
        // The Stop action only queues a command; the hook does not carry it out, which is why the
        // status below is still WaitingEntry in both cases.
        EXPECT_EQ(strategy.QueuedLifecycleCommands(), c.queuedStops);
        // Flat again: the set is cancelled (not counted) and the instance waits for the next entry.
        EXPECT_FALSE(State().ActiveSet);
        EXPECT_EQ(m_sets->GetById(id + "-set-3")->Status, "Cancelled");
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
        EXPECT_EQ(State().CompletedExecutionSets, 0);
        EXPECT_EQ(State().ConsecutiveEntryQualityFailures, 3);
    }
}

// The user stops while a rejected entry is being unwound and a close waits to retry: the stop winds
// the unwinding down, and once both legs are flat the instance ends as any wind-down ends it, never
// left Stopping.
TEST_F(HedgingFillTests, AStopWhileARejectedEntryIsUnwoundEndsTheInstanceOnceFlat) {
    // The body waits for another thread and for a waiter on the clock, either of which could block
    // for good, hence the deadline.
    Norv::Testing::RunWithDeadline([&] {
        auto& strategy = Started();
        // Only B's first close fails, which sends the unwinding into its back-off with A already
        // closed.
        m_b->EnqueueCloseResult(Abs::CloseOrderResult::Disconnected(T0()));
        // On its own thread because the second fill's call does not return while the back-off
        // waits on the manual clock.
        std::thread fill([&] { OpenAndFill("2000.00", "2000.05"); });
        m_clock->WaitForWaiters(1);  // B's close waits its back-off
        strategy.Stop(StopReason::UserStop);
        // The clock has not moved, so the thread can finish only because the stop cut the back-off
        // short. It is joined before the first ASSERT, as leaving the scope with a joinable thread
        // would terminate the process.
        fill.join();
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Closing);
        ASSERT_EQ(m_events->OfKind("execution_set.entry_quality_failed").size(), 1u);

        m_events->Clear();
        RunThroughWaits([&] { strategy.OnStopping(StopReason::UserStop, {}); });  // the loop takes the stop up
        EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
        EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Closed");
        // The disconnected attempt plus the one the wind-down made.
        EXPECT_EQ(m_b->CloseRequests().size(), 2u);
        EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Cancelled");
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Finished);
        EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Finished");
        const auto stopped = m_events->OfKind("strategy.stopped");
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_EQ(*stopped[0].PayloadJson, R"({"reason":"UserStop","winddownSuccess":true})");
        EXPECT_FALSE(strategy.EndsUnresolved());
    });
}

// The edge needs both fill prices. A's fill without one is accepted, and the missing price
// surfaces at B's fill, when the edge is due; the exception leaves the hook instead of letting an
// unchecked set open.
TEST_F(HedgingFillTests, AGuardedFillWithoutAPriceEndsTheLoopsHook) {
    auto& strategy = Started();
    OpeningQuotes();
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled), {});
    EXPECT_THROW(strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D("2000.5")), {}),
                 Norv::Base::InvalidOperationException);
}

} // namespace
