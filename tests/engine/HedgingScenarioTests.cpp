#include "HedgingScenarioFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;

using HedgingScenarioTests = HedgingScenarioFixture;

TEST_F(HedgingScenarioTests, ThreeCyclesFromQuotesToFinishedWithEveryLedgerRowInOrder) {
    Start();
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"config_validated", "strategy.started"}));

    // ---- Cycle 1: the close rule closes a profitable set.
    OpenOneSet(1);
    EXPECT_EQ(KindsFrom(2), (std::vector<std::string>{"entry.open", "execution_set.created", "order.submit.submitted",
                                                      "order.submit.submitted", "order.filled", "order.filled",
                                                      "execution_set.opened"}));
    const auto opened = m_sets->GetById("SI-1-set-1");
    EXPECT_EQ(opened->EntryBasisPoints, D("50"));
    auto mark = m_events->Rows().size();
    // A bought at 2000.00 and is marked at the bid 2001.00: +10; B sold at 2000.50, ask 2000.50: 0.
    // The feed runs while the set is held two seconds; it stops with the close, so the quotes are
    // old when the cooldown ends.
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] { return Status() == StrategyInstanceStatus::Cooldown; });
    StopQuoting();
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"execution_set.closing", "execution_set.closed"}));
    const auto closed = m_orders->GetById("SI-1-set-1-A");
    EXPECT_EQ(closed->Status, "Closed");
    EXPECT_EQ(closed->ClosePrice, D("2001.00"));
    EXPECT_EQ(closed->Profit, D("10"));
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(m_hedging->RuntimeState()->CompletedExecutionSets, 1);

    // ---- Cooldown: quotes are ignored for entry; a minute later the next cycle may open.
    mark = m_events->Rows().size();
    Quotes("1999.90", "2000.00", "2000.50", "2000.60");
    EXPECT_EQ(Status(), StrategyInstanceStatus::Cooldown);
    EXPECT_EQ(m_events->Rows().size(), mark);
    Until([&] { return Status() == StrategyInstanceStatus::WaitingEntry; }, 300);
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"cooldown.ended"}));

    // ---- Cycle 2: both legs are stopped out at the broker while hedging (flat while Hedging).
    OpenOneSet(2);
    mark = m_events->Rows().size();
    const auto ticketA = *Ticket(OrderRole::A);
    const auto ticketB = *Ticket(OrderRole::B);
    Settle([&] { m_broker.CloseByBroker(m_accountA, ticketA, Abs::OrderCloseReason::StopLoss); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Hedging);  // one leg left
    Settle([&] { m_broker.CloseByBroker(m_accountB, ticketB, Abs::OrderCloseReason::StopLoss); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Cooldown);
    EXPECT_TRUE(m_hedging->IsRunning());
    // The survivor rule gives B a take-profit and stop-loss between the two closes.
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"order.closed", "survivor.modify_tpsl", "order.closed",
                                                         "execution_set.closed"}));
    EXPECT_EQ(m_sets->GetById("SI-1-set-2")->Status, "Closed");
    Until([&] { return Status() == StrategyInstanceStatus::WaitingEntry; }, 300);

    // ---- Cycle 3: the broker closes leg A in two parts; only the whole close completes the set.
    OpenOneSet(3);
    mark = m_events->Rows().size();
    m_broker.PartiallyCloseNext(m_accountA, D("0.04"));
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] { return Status() == StrategyInstanceStatus::Finished; });
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"execution_set.closing", "order.close_failed",
                                                         "execution_set.closed", "strategy.finished"}));
    const auto partial = m_events->OfKind("order.close_failed");
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(*partial[0].PayloadJson, R"({"role":"A","status":"PartiallyClosed","attempts":1,"max":3,"message":""})");
    const auto brokerA = m_broker.FindOrder(m_accountA, *Ticket(OrderRole::A));
    ASSERT_TRUE(brokerA);
    EXPECT_EQ(brokerA->State, SimulatedBroker::OrderState::Closed);  // nothing left open at the broker
    EXPECT_EQ(brokerA->ClosedVolume, D("0.10"));
    EXPECT_EQ(m_orders->GetById("SI-1-set-3-A")->Profit, D("10"));
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Finished");
    EXPECT_EQ(m_hedging->RuntimeState()->CompletedExecutionSets, 3);

    // The whole ledger of the run, skips included: after each cooldown the held quotes are too
    // old to enter on, and so is the first fresh quote of A while B's is still the old one: two
    // skips for one reason, so one row, stored before the next set's rows.
    const std::vector<std::string> opening{"entry.open",           "execution_set.created", "order.submit.submitted",
                                           "order.submit.submitted", "order.filled",         "order.filled",
                                           "execution_set.opened"};
    std::vector<std::string> expected{"config_validated", "strategy.started"};
    const auto add = [&](const std::vector<std::string>& kinds) { expected.insert(expected.end(), kinds.begin(), kinds.end()); };
    add(opening);
    add({"execution_set.closing", "execution_set.closed", "cooldown.ended", "entry.skip"});
    add(opening);
    add({"order.closed", "survivor.modify_tpsl", "order.closed", "execution_set.closed", "cooldown.ended", "entry.skip"});
    add(opening);
    add({"execution_set.closing", "order.close_failed", "execution_set.closed", "strategy.finished"});
    EXPECT_EQ(m_events->Kinds(), expected);
    for (const auto& skip : m_events->OfKind("entry.skip")) {
        EXPECT_NE(skip.PayloadJson->find(R"("count":2,)"), std::string::npos) << *skip.PayloadJson;
    }
    // Rows written while a set is held carry its id (the finished set stays held); the start-up
    // rows, the entry decisions and the cooldown ends carry none.
    for (const auto& row : m_events->Rows()) {
        SCOPED_TRACE(row.Kind);
        const bool free = row.Kind == "config_validated" || row.Kind == "strategy.started" || row.Kind == "entry.skip" ||
                          row.Kind == "entry.open" || row.Kind == "cooldown.ended";
        EXPECT_EQ(row.ExecutionSetId.has_value(), !free);
    }
    // Finished is terminal: the loop has ended by itself.
    EXPECT_TRUE(m_loopEnded.stop_requested());
    m_instance.Dispose();
    m_instance.Strategy.reset();
    EXPECT_FALSE(m_hedging->IsRunning());
}

// Skips of one reason are one held row; with no further quote, the loop stores it on its own
// once the run spans its bound, so an idle market loses no more than that span to a crash.
// B's server comes back from a restart without its book and numbers its orders from the start:
// the reconnect's read books B's leg closed by the broker (no notice of it ever comes), and the
// next set's B order gets that closed order's ticket. It is this send's own order, not an open one
// already known: set 2 opens on it, its fill is stored, and nothing is left at B unmanaged.
TEST_F(HedgingScenarioTests, ATicketHandedOutAgainByABrokerThatLostItsBookOpensTheNextSet) {
    m_broker.NumberTicketsPerAccount();
    Start();
    OpenOneSet(1);
    const auto ticketB = *Ticket(OrderRole::B);
    Settle([&] { m_broker.DropConnection(m_accountB); });
    m_broker.LoseBook(m_accountB);
    Settle([&] { m_broker.RegainConnection(m_accountB); });
    Until([&] { return m_orders->GetById("SI-1-set-1-B")->Status == "Closed"; });
    ASSERT_FALSE(m_events->OfKind("reconnect.reconcile.broker_closed_detected").empty());
    // The survivor A is stopped out at its broker; the set ends and the next one may open.
    Settle([&] { m_broker.CloseByBroker(m_accountA, *Ticket(OrderRole::A), Abs::OrderCloseReason::StopLoss); });
    Until([&] { return Status() == StrategyInstanceStatus::WaitingEntry; }, 300);

    OpenOneSet(2);
    EXPECT_EQ(*Ticket(OrderRole::B), ticketB);
    const auto b = m_orders->GetById("SI-1-set-2-B");
    EXPECT_EQ(b->Status, "Opened");
    EXPECT_EQ(b->PlatformOrderId, std::optional<std::string>(ticketB.ToString()));
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Closed");
    EXPECT_TRUE(m_events->OfKind("order.submit.unknown").empty());
    std::size_t fills = 0;
    for (const auto& row : m_events->OfKind("order.filled")) {
        if (row.ExecutionSetId == "SI-1-set-2") ++fills;
    }
    EXPECT_EQ(fills, 2u) << "the reissued ticket's fill is this order's own row";
    EXPECT_EQ(m_broker.Orders(m_accountB).size(), 1u);
}

TEST_F(HedgingScenarioTests, AHeldRunOfSkipsIsStoredByTheIdleLoopOnceItSpansItsBound) {
    Start();
    Quotes("2000.00", "2000.10", "2000.00", "2000.10");
    Quotes("2000.01", "2000.11", "2000.01", "2000.11");
    EXPECT_TRUE(m_events->OfKind("entry.skip").empty());
    const auto first = m_clock->GetUtcNow();
    Until([&] { return !m_events->OfKind("entry.skip").empty(); });
    EXPECT_GE(m_clock->GetUtcNow() - first, Hedging::HedgingStrategy::SkipRunSpan - TimeSpan::FromSeconds(1));
    const auto skips = m_events->OfKind("entry.skip");
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_NE(skips[0].PayloadJson->find(R"("reason":"NoOpportunity","count":)"), std::string::npos)
        << *skips[0].PayloadJson;
}

} // namespace
