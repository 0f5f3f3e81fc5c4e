#include "HedgingStrategyTestsFixture.h"

#include "Norv/Vorerev/Engine/Resume/LedgerDomainMapper.h"
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
using Norv::Testing::FakePlatformOperation;
using Abs::BrokerOrderSubmitResult;
using Abs::CloseOrderResult;
using Abs::OrderEventKind;
namespace Core = Norv::Vorerev::Core;

// B's send times out and its broker lists nothing on any read, so B is called never opened and
// the set is unwound; the broker then carries the send out after all.
class HedgingLateOrderTests : public HedgingStrategyFixture {
protected:
    // B's broker refuses every close while refuse holds, then closes the whole volume.
    void RefuseClosesOfBWhile(const bool& refuse) {
        m_b->SetCloseHandler([this, &refuse](const Abs::CloseOrderRequest&) {
            return refuse ? CloseOrderResult::Rejected("Trade context busy", m_clock->GetUtcNow())
                          : CloseOrderResult::Closed(m_volumeB, D("2000.10"), D("3.00"), m_clock->GetUtcNow(),
                                                     D("-0.70"), D("0"));
        });
    }

    // A's fill then unwinds the set (A is closed again), unless the set is to be still held.
    // rejectA: A's send is refused as well, so the set fails with neither leg open.
    void OpenWithBNeverOpened(const std::string& id, bool fillA, bool rejectA = false) {
        // A case before left its own send watched on the same accounts: its window ends first.
        if (m_strategy) m_clock->Advance(TimeSpan::FromMinutes(6));
        Started(id);
        if (rejectA) m_a->EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Rejected("Not enough money", m_clock->GetUtcNow()));
        m_b->EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Unknown("timed out", m_clock->GetUtcNow()));
        m_sentAt = m_clock->GetUtcNow();
        RunThroughWaits([&] { OpeningQuotes(); });
        if (fillA) FillA();
        const auto b = m_orders->GetById(id + "-set-1-B");
        ASSERT_TRUE(b);
        ASSERT_EQ(b->Status, "OpenFailed");
        ASSERT_EQ(State().ActiveSet.has_value(), !fillA && !rejectA);
        m_symbolB = b->Symbol.ToString();
        m_sideB = b->Side == "Buy" ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
        m_volumeB = b->RequestedVolume;
    }
    void FillA() {
        m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
    }
    // A fill of an order on B's account the strategy never sent, as the broker reports it.
    OrderEventReceived LateFill(const std::string& ticket, Norv::Base::Instant at, std::string symbol = {},
                                std::optional<Norv::Base::Decimal> volume = std::nullopt) {
        Abs::OrderEvent evt;
        evt.OrderId = Core::OrderId(ticket);
        evt.Kind = OrderEventKind::Filled;
        evt.OccurredAt = at;
        evt.Symbol = Core::Symbol(symbol.empty() ? m_symbolB : symbol);
        evt.Side = m_sideB;
        evt.Volume = volume.value_or(m_volumeB);
        evt.FilledVolume = evt.Volume;
        evt.Price = D("2000.40");
        return OrderEventReceived{m_clock->GetUtcNow(), Core::AccountId(AccountB), evt};
    }

    // The order as B's broker lists it while it is open.
    Abs::PlatformOrderSnapshot Listed(const std::string& ticket) const {
        Abs::PlatformOrderSnapshot order;
        order.OrderId = Core::OrderId(ticket);
        order.Symbol = Core::Symbol(m_symbolB);
        order.Side = m_sideB;
        order.Volume = m_volumeB;
        order.OpenPrice = D("2000.40");
        order.OpenedAt = m_sentAt;
        return order;
    }

    // B's broker lists the late order: its close was refused, so it is still open there.
    void BListsTheLateOrder() { m_b->SetOpenOrders({Listed(m_ticket)}); }

    Norv::Base::Instant m_sentAt;
    std::string m_ticket;  // of the late order: each case its own, as a broker numbers them
    std::string m_symbolB;
    Abs::OrderSide m_sideB = Abs::OrderSide::Sell;
    Norv::Base::Decimal m_volumeB;

    // `first` is stopped with its send on B called never opened, and its loop fails while the stop
    // waits for that send's window: it is ended Failed, as the host marks a failed loop with nothing
    // open. `next` starts, and its watch meets B's late fill (m_ticket), whose close B refuses while
    // `refuse` holds. The ended row as the failure left it.
    std::optional<Norv::Vorerev::State::Repositories::StrategyInstanceRecord> EndedThenItsLateOrderMetByTheNext(
        const std::string& first, const std::string& next, const bool& refuse) {
        OpenWithBNeverOpened(first, true);
        m_strategy->OnStopping(StopReason::UserStop, {});
        EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Stopping) << "the stop waits for the send's window";
        m_strategy.reset();
        m_instances->UpdateStatus(first, "Failed", m_clock->GetUtcNow(), std::nullopt, m_clock->GetUtcNow(),
                                  std::string("EventLoopFailed"));
        auto ended = m_instances->GetById(first);
        Started(next);
        m_clock->Advance(TimeSpan::FromMinutes(1));
        RefuseClosesOfBWhile(refuse);
        RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
        return ended;
    }
};

// An order that fits a send called never opened (account, symbol, side, volume, opened after the
// send, within five minutes) is booked on that send's row and closed at once; anything else of the
// account is left alone, as is a second order once the send has one.
TEST_F(HedgingLateOrderTests, AnOrderOfASendCalledNeverOpenedIsBookedAndClosedAtOnce) {
    struct Case {
        const char* Name;
        std::function<OrderEventReceived()> Fill;
        bool CloseRefused;
        const char* StoredB;  // B's row afterwards
        std::size_t CloseRequests;
        bool SetHeld = false;  // the late order comes while A has not filled yet
        bool BothFailed = false;  // A's send was refused too: the set failed
    };
    const std::vector<Case> cases{
        {"the late fill", [this] { return LateFill(m_ticket, m_clock->GetUtcNow()); },
         false, "Closed", 1},
        {"another symbol",
         [this] { return LateFill(m_ticket, m_clock->GetUtcNow(), "EURUSD"); }, false,
         "OpenFailed", 0},
        {"another volume",
         [this] {
             return LateFill(m_ticket, m_clock->GetUtcNow(), {}, m_volumeB + D("0.01"));
         },
         false, "OpenFailed", 0},
        {"opened before the send",
         [this] { return LateFill(m_ticket, m_sentAt - TimeSpan::FromSeconds(1)); }, false,
         "OpenFailed", 0},
        {"past the window",
         [this] {
             m_clock->Advance(TimeSpan::FromMinutes(6));
             return LateFill(m_ticket, m_clock->GetUtcNow());
         },
         false, "OpenFailed", 0},
        // Every close refused: the row keeps the ticket and says the close failed, for the user
        // and for the restart, which finds the ticket open at its broker.
        {"its close refused", [this] { return LateFill(m_ticket, m_clock->GetUtcNow()); },
         true, "CloseFailed", 3},
        // The set still waits for A: it goes on without B (A is closed again once filled), and
        // B's row keeps what its broker did.
        {"while its set is still held", [this] { return LateFill(m_ticket, m_clock->GetUtcNow()); }, false, "Closed",
         1, true},
        // The set failed, both sends refused or never opened: the late order is as live, and so
        // is the user's part in it.
        {"its close refused after its set failed", [this] { return LateFill(m_ticket, m_clock->GetUtcNow()); }, true,
         "CloseFailed", 3, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-T" + std::to_string(++n);
        m_ticket = std::to_string(900000 + n);
        m_b->SetCloseHandler({});
        OpenWithBNeverOpened(id, !c.SetHeld && !c.BothFailed, c.BothFailed);
        m_clock->Advance(TimeSpan::FromSeconds(20));  // well past the settle's reads
        if (c.CloseRefused) {
            m_b->SetCloseHandler([this](const Abs::CloseOrderRequest&) {
                return CloseOrderResult::Rejected("off quotes", m_clock->GetUtcNow());
            });
        }
        const auto closesBefore = m_b->CloseRequests().size();
        const auto fill = c.Fill();
        m_events->Clear();
        RunThroughWaits([&] { m_strategy->OnOrderEvent(fill, {}); });

        const auto b = m_orders->GetById(id + "-set-1-B");
        EXPECT_EQ(b->Status, c.StoredB);
        const auto closes = m_b->CloseRequests();
        ASSERT_EQ(closes.size() - closesBefore, c.CloseRequests);
        if (c.CloseRequests == 0) {
            EXPECT_FALSE(b->PlatformOrderId);
            EXPECT_EQ(m_events->Kinds(), std::vector<std::string>{"order.filled"});
            continue;
        }
        EXPECT_EQ(b->PlatformOrderId, m_ticket);
        EXPECT_EQ(b->FilledPrice, D("2000.40"));
        EXPECT_EQ(closes.back().OrderId, Core::OrderId(m_ticket));
        EXPECT_TRUE(closes.back().Market);
        const auto taken = m_events->OfKind("order.settle.late_order");
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].Level, "Error");
        EXPECT_EQ(taken[0].OrderId, id + "-set-1-B");
        EXPECT_EQ(taken[0].PayloadJson,
                  std::optional<std::string>(R"({"role":"B","account":"hedge_leg_b","ticket":")" + m_ticket +
                                             R"(","reads":0})"));
        EXPECT_EQ(m_events->OfKind("order.settle.late_order_closed").size(), c.CloseRefused ? 0u : 1u);
        EXPECT_EQ(m_events->OfKind("order.close_failed").size(), c.CloseRefused ? 3u : 0u);
        if (c.CloseRefused) {
            EXPECT_EQ(b->FailureCode, "Rejected");
            // The undone set holds a live order again: it is the user's, not "cancelled".
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "ManualIntervention");
            EXPECT_EQ(m_events->OfKind("execution_set.manual_intervention").size(), 1u);
        }

        if (c.SetHeld) {
            const auto closesA = m_a->CloseRequests().size();
            FillA();
            EXPECT_EQ(m_a->CloseRequests().size(), closesA + 1);
            EXPECT_FALSE(State().ActiveSet);
            EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "Closed");
            EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->PlatformOrderId, m_ticket);
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Cancelled");
        }
        // One order per send: a second that fits as well is left alone.
        const auto again = m_b->CloseRequests().size();
        m_strategy->OnOrderEvent(LateFill(m_ticket + "0", m_clock->GetUtcNow()), {});
        EXPECT_EQ(m_b->CloseRequests().size(), again);
        EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->PlatformOrderId, m_ticket);
        // The instance goes on as before, unless the order was left open: then it is parked for
        // the user, so no screen shows it idle with a live order.
        EXPECT_EQ(m_strategy->Status(),
                  c.CloseRefused ? StrategyInstanceStatus::Paused : StrategyInstanceStatus::WaitingEntry);
    }
}

// A stop does not end the instance while its broker may still carry out a send it called never
// opened: ended, nothing would watch for that order. It stays Stopping; an order that turns up is
// booked on the send's row and closed at once, and with it closed nothing more may come. Without
// one the instance ends once the window is over.
TEST_F(HedgingLateOrderTests, AStopWaitsForTheWindowOfASendCalledNeverOpenedAndClosesItsLateOrder) {
    struct Case {
        const char* Name;
        bool LateFill;
        StopReason Reason;
        StrategyInstanceStatus End;
    };
    const Case cases[] = {
        {"the user's stop, the order carried out a minute later", true, StopReason::UserStop, StrategyInstanceStatus::Finished},
        {"the user's stop, nothing carried out", false, StopReason::UserStop, StrategyInstanceStatus::Finished},
        {"a protection's stop, the order carried out", true, StopReason::OpenFailureStop, StrategyInstanceStatus::Failed},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-W" + std::to_string(++n);
        m_ticket = std::to_string(930000 + n);
        OpenWithBNeverOpened(id, false);
        const auto closesBefore = m_b->CloseRequests().size();
        RunThroughWaits([&] { m_strategy->OnStopping(c.Reason, {}); });
        EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Stopping);
        EXPECT_EQ(m_instances->GetById(id)->Lifecycle, "Live");

        m_clock->Advance(TimeSpan::FromMinutes(1));
        if (c.LateFill) RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
        RunThroughWaits([&] { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); });
        EXPECT_EQ(m_b->CloseRequests().size() - closesBefore, c.LateFill ? 1u : 0u);
        EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, c.LateFill ? "Closed" : "OpenFailed");
        if (!c.LateFill) {
            EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Stopping) << "the window is not over yet";
            m_clock->Advance(Norv::Vorerev::Engine::LateExecutionWindow);
            RunThroughWaits([&] { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); });
        }
        EXPECT_EQ(m_strategy->Status(), c.End);
        EXPECT_EQ(m_instances->GetById(id)->Lifecycle, "Ended");
        EXPECT_EQ(m_events->OfKind("strategy.stopped").size(), 1u);
        m_events->Clear();
    }
}

// The late order's close goes through the one close loop: its broker closes 0.04 first, the loop
// asks for the rest only and the row's figures are both parts' together; a rest whose answer is
// lost and whose order is then gone keeps the parts' figures and is not asked for again.
TEST_F(HedgingLateOrderTests, ALateOrderClosedInPartsAsksOnlyForTheRestAndAddsUpItsParts) {
    struct Case {
        const char* Name;
        bool RestAnswered;
        std::optional<Norv::Base::Decimal> Profit, Commission, Swap, ClosePrice;
    };
    const std::vector<Case> cases{
        {"the rest answered", true, D("7.50"), D("-0.70"), D("-0.10"), D("2000.10")},
        {"the rest's answer lost", false, D("3.00"), D("-0.28"), D("-0.04"), D("2000.20")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-P" + std::to_string(++n);
        m_ticket = std::to_string(910000 + n);
        OpenWithBNeverOpened(id, true);
        m_clock->Advance(TimeSpan::FromSeconds(20));
        int asked = 0;
        m_b->SetCloseHandler([&](const Abs::CloseOrderRequest&) {
            if (++asked == 1) {
                return CloseOrderResult::PartiallyClosed(D("0.04"), D("2000.20"), D("3.00"), m_clock->GetUtcNow(),
                                                         D("-0.28"), D("-0.04"));
            }
            if (!c.RestAnswered) {
                m_b->SetOpenOrders({});
                return CloseOrderResult::Timeout(m_clock->GetUtcNow());
            }
            return CloseOrderResult::Closed(m_volumeB - D("0.04"), D("2000.10"), D("4.50"), m_clock->GetUtcNow(),
                                            D("-0.42"), D("-0.06"));
        });
        const auto closesBefore = m_b->CloseRequests().size();
        RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });

        const auto closes = m_b->CloseRequests();
        ASSERT_EQ(closes.size() - closesBefore, 2u);
        EXPECT_FALSE(closes[closesBefore].Volume) << "the first asks for the whole order";
        EXPECT_EQ(closes.back().Volume, m_volumeB - D("0.04")) << "the second only for the rest";
        const auto b = m_orders->GetById(id + "-set-1-B");
        EXPECT_EQ(b->Status, "Closed");
        EXPECT_EQ(b->Profit, c.Profit);
        EXPECT_EQ(b->Commission, c.Commission);
        EXPECT_EQ(b->Swap, c.Swap);
        EXPECT_EQ(b->ClosePrice, c.ClosePrice);
        EXPECT_EQ(b->ClosedVolume, c.RestAnswered ? std::optional(m_volumeB) : std::optional(D("0.04")));
        EXPECT_EQ(m_events->OfKind("order.settle.late_order_closed").size(), 1u);
        m_b->SetCloseHandler({});
        m_events->Clear();
    }
}

// A late order whose closes are all refused is live money no set holds: the instance is parked
// for the user (so no screen shows it idle) and opens nothing, by hand or by itself; the user's
// Force Close is taken up then, one close at market for each press, and once the order is
// closed the instance goes on as before.
TEST_F(HedgingLateOrderTests, ALateOrderLeftOpenParksTheInstanceAndTheUsersForceCloseClosesIt) {
    m_ticket = "920001";
    OpenWithBNeverOpened("SI-1", true);
    m_clock->Advance(TimeSpan::FromSeconds(20));
    bool refuse = true;
    RefuseClosesOfBWhile(refuse);
    const auto before = m_b->CloseRequests().size();
    RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "CloseFailed");
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "ManualIntervention");
    // Every close of the order runs the one loop: a press tries as often as the program's own close.
    const auto perLoop = m_b->CloseRequests().size() - before;
    ASSERT_GT(perLoop, 1u);
    // Parked at once, before a quote could open a set beside the order.
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Paused");
    EXPECT_EQ(m_logger->ByEventName("LateOrderLeftOpen").size(), 1u);

    const auto open = ForceOpenByOneTick(HedgingDirection::ALongBShort);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->Detail, "strategy_status=Paused, hold=LateOrderLeftOpen");
    for (int i = 0; i < 3; ++i) {
        m_clock->Advance(TimeSpan::FromSeconds(30));
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
        QuotesAgain();
    }
    EXPECT_EQ(m_a->PlaceOrderRequests().size(), 1u);  // the first set's only

    // A press whose close is refused again is answered, and the order stays with the user.
    const auto closes = m_b->CloseRequests().size();
    const auto refused = ForceCloseByOneTick();
    ASSERT_TRUE(refused.has_value()) << "the force close was never answered";
    EXPECT_EQ(*refused, ManualCloseResult::Ok());
    EXPECT_EQ(m_b->CloseRequests().size(), closes + perLoop);
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "CloseFailed");
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);

    refuse = false;
    const auto closed = ForceCloseByOneTick();
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, ManualCloseResult::Ok());
    ASSERT_EQ(m_b->CloseRequests().size(), closes + perLoop + 1);
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
    EXPECT_TRUE(m_b->CloseRequests().back().Market);
    const auto b = m_orders->GetById("SI-1-set-1-B");
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->PlatformOrderId, m_ticket);
    EXPECT_EQ(b->Profit, D("3.00"));
    EXPECT_EQ(b->Commission, D("-0.70"));
    EXPECT_EQ(b->ClosePrice, D("2000.10"));
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Cancelled") << "undone again once its order is closed";
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "WaitingEntry");
}

// B's late order is left open (its close refused) and the program restarts, either as a new run
// of the instance or reattached from a flat ledger. The ledger's row is all that is left of it:
// it is read back at the start, the instance is parked for it before any quote could open a set
// beside it, and the user's Force Close reaches it and books its close with the broker's figures.
TEST_F(HedgingLateOrderTests, ALateOrderLeftOpenBeforeARestartParksTheNextRunAndItsForceCloseClosesIt) {
    for (const bool reattached : {false, true}) {
        SCOPED_TRACE(reattached ? "reattached from a flat ledger" : "a new run");
        const std::string id = reattached ? "SI-2" : "SI-1";
        m_ticket = reattached ? "940002" : "940001";
        OpenWithBNeverOpened(id, true);
        m_clock->Advance(TimeSpan::FromSeconds(20));
        bool refuse = true;
        RefuseClosesOfBWhile(refuse);
        RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
        ASSERT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "CloseFailed");
        ASSERT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
        BListsTheLateOrder();

        // The program ends; the next run has nothing of the last one in memory.
        m_strategy.reset();
        m_clock->Advance(TimeSpan::FromMinutes(10));  // the send's own window is long over
        m_logger->Clear();
        Build(id);
        if (reattached) {
            ReattachSeed seed;
            seed.TargetStatus = StrategyInstanceStatus::WaitingEntry;
            seed.ExecutionSetSequenceSeed = 1;
            seed.ClassificationText = "CleanFlat";
            m_strategy->SetReattachSeed(seed);
        }
        m_strategy->OnInit({});
        EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
        EXPECT_EQ(m_instances->GetById(id)->Status, "Paused");
        EXPECT_EQ(m_logger->ByEventName("LateOrderLeftOpen").size(), 1u);
        const auto sendsA = m_a->PlaceOrderRequests().size();
        OpeningQuotes();
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
        EXPECT_EQ(m_a->PlaceOrderRequests().size(), sendsA) << "a set opened beside the live order";

        refuse = false;
        const auto closes = m_b->CloseRequests().size();
        const auto closed = ForceCloseByOneTick();
        ASSERT_TRUE(closed.has_value()) << "the force close was never answered";
        EXPECT_EQ(*closed, ManualCloseResult::Ok());
        ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
        EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
        const auto b = m_orders->GetById(id + "-set-1-B");
        EXPECT_EQ(b->Status, "Closed");
        EXPECT_EQ(b->Profit, D("3.00"));
        EXPECT_EQ(b->ClosePrice, D("2000.10"));
        EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
        m_strategy.reset();
    }
}

// The late order left open lies in an earlier set while a later set is hedged: the restart's
// classification looks at the active set alone and reattaches it. The reattached instance takes up
// the earlier set's order as well, is parked for it, and the user's Force Close closes the hedged
// set's legs and the late order together.
TEST_F(HedgingLateOrderTests, ALateOrderLeftOpenBesideACarriedOverSetParksTheReattachAndForceCloseClosesAll) {
    const std::string id = "SI-3";
    m_ticket = "950001";
    OpenWithBNeverOpened(id, true);
    m_clock->Advance(TimeSpan::FromSeconds(20));
    bool refuse = true;
    m_b->SetCloseHandler([&](const Abs::CloseOrderRequest& request) {
        return refuse ? CloseOrderResult::Rejected("Trade context busy", m_clock->GetUtcNow())
                      : CloseOrderResult::Closed(m_volumeB, D("2000.10"), D("3.00"), m_clock->GetUtcNow(), D("-0.70"),
                                                 request.OrderId == Core::OrderId(m_ticket) ? D("0") : D("0.10"));
    });
    RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
    ASSERT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "CloseFailed");
    m_strategy.reset();

    // The ledger the restart finds: a second set hedged on both accounts beside the late order.
    auto set = *m_sets->GetById(id + "-set-1");
    set.Id = id + "-set-2";
    set.SequenceNo = 2;
    set.Status = "Hedging";
    set.ClosedAt.reset();
    m_sets->Insert(set);
    for (const auto& [role, ticket] : {std::pair{"A", "950011"}, std::pair{"B", "950012"}}) {
        auto order = *m_orders->GetById(id + "-set-1-" + role);
        order.Id = set.Id + "-" + role;
        order.ExecutionSetId = set.Id;
        order.ClientOrderId = order.Id;
        order.PlatformOrderId = ticket;
        order.Status = "Opened";
        order.FilledVolume = order.RequestedVolume;
        order.FilledPrice = order.RequestedPrice;
        order.ClosePrice.reset();
        order.Profit.reset();
        order.Commission.reset();
        order.Swap.reset();
        order.ClosedVolume.reset();
        order.ClosedAt.reset();
        order.FailureCode.reset();
        order.FailureMessage.reset();
        m_orders->Upsert(order);
    }
    ReattachSeed seed;
    seed.TargetStatus = StrategyInstanceStatus::Hedging;
    seed.ActiveSet = LedgerDomainMapper::MapActiveHedgingSet(set, m_orders->ListByExecutionSet(set.Id),
                                                             std::string(AccountA), std::string(AccountB));
    seed.ExecutionSetSequenceSeed = 2;
    seed.ClassificationText = "CleanIntact";
    seed.ActiveExecutionSetId = set.Id;
    // The brokers list what is open there: both hedged legs, and the late order beside B's.
    auto hedgedA = Listed("950011");
    hedgedA.Symbol = Core::Symbol("XAUUSD");
    hedgedA.Side = m_sideB == Abs::OrderSide::Sell ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
    m_a->SetOpenOrders({hedgedA});
    m_b->SetOpenOrders({Listed(m_ticket), Listed("950012")});

    m_clock->Advance(TimeSpan::FromMinutes(10));
    m_logger->Clear();
    Build(id);
    m_strategy->SetReattachSeed(seed);
    m_strategy->OnInit({});
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(m_instances->GetById(id)->Status, "Paused");
    EXPECT_EQ(m_logger->ByEventName("LateOrderLeftOpen").size(), 1u);

    refuse = false;
    const auto closesA = m_a->CloseRequests().size();
    const auto closesB = m_b->CloseRequests().size();
    const auto closed = ForceCloseByOneTick();
    ASSERT_TRUE(closed.has_value()) << "the force close was never answered";
    EXPECT_EQ(*closed, ManualCloseResult::Ok());
    EXPECT_EQ(m_a->CloseRequests().size(), closesA + 1);
    EXPECT_EQ(m_b->CloseRequests().size(), closesB + 2);
    for (const auto& order : {id + "-set-2-A", id + "-set-2-B", id + "-set-1-B"}) {
        EXPECT_EQ(m_orders->GetById(order)->Status, "Closed") << order;
    }
    EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->PlatformOrderId, m_ticket);
    EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Profit, D("3.00"));
    EXPECT_NE(m_strategy->Status(), StrategyInstanceStatus::Paused);
}

// B's late order is left open (its close refused), then B's link goes and comes back, with or
// without a restart of the program before. B is read back for it: still listed, it stays with the
// user as it was (parked, no new close); gone (its broker closed it meanwhile, and no report came),
// it is booked closed with the broker's own record of that close, and the instance goes on. A first
// read that fails keeps it as it was, and the tick reads again after the back-off.
TEST_F(HedgingLateOrderTests, ALateOrderLeftOpenIsReadBackWhenItsAccountReturns) {
    struct Case {
        const char* Scene;
        bool Restarted;
        bool Gone;
        bool FirstReadFails;
    };
    const Case cases[] = {
        {"listed after the outage", false, false, false},
        {"closed by its broker during the outage", false, true, false},
        {"restored at a restart, then closed by its broker during an outage", true, true, false},
        {"closed by its broker, the first read after the return failing", false, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scene);
        const std::string id = "SI-" + std::to_string(++n);
        m_ticket = "95000" + std::to_string(n);
        OpenWithBNeverOpened(id, true);
        m_clock->Advance(TimeSpan::FromSeconds(20));
        bool refuse = true;
        RefuseClosesOfBWhile(refuse);
        RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
        ASSERT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "CloseFailed");
        if (c.Restarted) {
            BListsTheLateOrder();  // until the outage below
            m_strategy.reset();
            m_clock->Advance(TimeSpan::FromMinutes(10));
            Build(id);
            m_strategy->OnInit({});
        }
        ASSERT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);

        LoseLink(AccountB);
        m_b->SetOpenOrders(c.Gone ? std::vector<Abs::PlatformOrderSnapshot>{}
                                  : std::vector<Abs::PlatformOrderSnapshot>{Listed(m_ticket)});
        const auto record = CloseOrderResult::Closed(m_volumeB, D("2000.30"), D("4.10"), m_clock->GetUtcNow(),
                                                     D("-0.70"), D("0.15"));
        m_b->SetClosedOrderHandler([&](const Core::OrderId& ticket) -> std::optional<CloseOrderResult> {
            if (ticket == Core::OrderId(m_ticket)) return record;
            return std::nullopt;
        });
        if (c.FirstReadFails) {
            m_b->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, std::runtime_error("no answer"));
        }
        const auto closes = m_b->CloseRequests().size();
        RunThroughWaits([&] { RestoreLink(AccountB); });
        if (c.FirstReadFails) {
            EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "CloseFailed");
            EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
            for (int i = 0; i < 10 && m_orders->GetById(id + "-set-1-B")->Status == "CloseFailed"; ++i) {
                m_clock->Advance(TimeSpan::FromSeconds(5));
                m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
            }
        }

        const auto b = m_orders->GetById(id + "-set-1-B");
        EXPECT_EQ(m_b->CloseRequests().size(), closes) << "nothing is closed again";
        if (!c.Gone) {
            EXPECT_EQ(b->Status, "CloseFailed");
            EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
        } else {
            EXPECT_EQ(b->Status, "Closed");
            EXPECT_EQ(b->Profit, D("4.10"));
            EXPECT_EQ(b->ClosePrice, D("2000.30"));
            EXPECT_EQ(b->Commission, D("-0.70"));
            EXPECT_EQ(b->Swap, D("0.15"));
            EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
        }
        m_b->SetOpenOrders({});
        m_b->SetClosedOrderHandler(nullptr);
        m_strategy.reset();
    }
}

// B's late order is left open (its close refused); its broker closes it while the program is down.
// At the next start the ledger's row is read back at once where B is connected, and booked with the
// broker's record of that close: the instance is not parked for an order that is gone. With B down
// at the start, the read waits for B's return.
TEST_F(HedgingLateOrderTests, ALateOrderClosedByItsBrokerWhileTheProgramWasDownIsReadAtTheNextStart) {
    int n = 0;
    for (const bool linkUpAtStart : {true, false}) {
        SCOPED_TRACE(linkUpAtStart ? "B connected at the start" : "B down at the start");
        const std::string id = "SI-" + std::to_string(++n);
        m_ticket = "98000" + std::to_string(n);
        OpenWithBNeverOpened(id, true);
        m_clock->Advance(TimeSpan::FromSeconds(20));
        bool refuse = true;
        RefuseClosesOfBWhile(refuse);
        RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
        ASSERT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "CloseFailed");
        m_strategy.reset();

        // Closed at its broker meanwhile: no longer listed, its record kept.
        m_b->SetOpenOrders({});
        const auto record = CloseOrderResult::Closed(m_volumeB, D("2000.30"), D("4.10"), m_clock->GetUtcNow(),
                                                     D("-0.70"), D("0.15"));
        m_b->SetClosedOrderHandler([&](const Core::OrderId& ticket) -> std::optional<CloseOrderResult> {
            if (ticket == Core::OrderId(m_ticket)) return record;
            return std::nullopt;
        });
        m_clock->Advance(TimeSpan::FromMinutes(10));
        if (!linkUpAtStart) m_b->SetState(Abs::PlatformConnectionState::Reconnecting);
        const auto closes = m_b->CloseRequests().size();
        Build(id);
        m_strategy->OnInit({});
        if (!linkUpAtStart) {
            EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "CloseFailed") << "read over a link that is down";
            EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
            RestoreLink(AccountB);
        }

        const auto b = m_orders->GetById(id + "-set-1-B");
        EXPECT_EQ(b->Status, "Closed");
        EXPECT_EQ(b->Profit, D("4.10"));
        EXPECT_EQ(b->ClosePrice, D("2000.30"));
        EXPECT_EQ(b->Commission, D("-0.70"));
        EXPECT_EQ(b->Swap, D("0.15"));
        EXPECT_EQ(m_b->CloseRequests().size(), closes) << "nothing is closed again";
        EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
        m_b->SetClosedOrderHandler(nullptr);
        m_strategy.reset();
    }
}

// The late order's notice lost with B's link: B's open orders are read once B is back, and the
// order that fits the send is taken and closed; an order of B that fits nothing stays untouched.
TEST_F(HedgingLateOrderTests, ALateOrderWhoseNoticeWasLostIsFoundWhenItsAccountIsBack) {
    m_ticket = "910001";
    OpenWithBNeverOpened("SI-1", true);
    m_clock->Advance(TimeSpan::FromSeconds(20));
    LoseLink(AccountB);
    const auto listed = [&](const std::string& ticket, const Norv::Base::Decimal& volume) {
        auto order = Listed(ticket);
        order.Volume = volume;
        order.OpenedAt = m_clock->GetUtcNow();
        return order;
    };
    m_b->SetOpenOrders({listed("910002", m_volumeB + D("1")), listed(m_ticket, m_volumeB)});
    const auto closes = m_b->CloseRequests().size();
    RunThroughWaits([&] { RestoreLink(AccountB); });

    ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
    const auto b = m_orders->GetById("SI-1-set-1-B");
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->PlatformOrderId, m_ticket);
    EXPECT_EQ(m_events->OfKind("order.settle.late_order").size(), 1u);
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
}

// B's link stays up but drops what it pushes: the late execution's notice never comes and no
// return of the account sweeps it. The watched account is read again on the timer, so the order
// is booked on B's row and closed within the sweep's interval, not when the window ends.
TEST_F(HedgingLateOrderTests, ALateOrderWhoseNoticeWasLostOnALinkThatStaysUpIsFoundByTheWatchedSweep) {
    m_ticket = "915001";
    OpenWithBNeverOpened("SI-1", true);
    const auto tick = [&] { RunThroughWaits([&] { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); }); };
    tick();
    Abs::PlatformOrderSnapshot order;
    order.OrderId = Core::OrderId(m_ticket);
    order.Symbol = Core::Symbol(m_symbolB);
    order.Side = m_sideB;
    order.Volume = m_volumeB;
    order.OpenPrice = D("2000.40");
    order.OpenedAt = m_clock->GetUtcNow();
    m_b->SetOpenOrders({order});
    const auto closes = m_b->CloseRequests().size();

    m_clock->Advance(TimeSpan::FromSeconds(5));
    tick();
    EXPECT_EQ(m_b->CloseRequests().size(), closes) << "not read again before the interval";
    m_clock->Advance(TimeSpan::FromSeconds(11));
    tick();

    ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
    const auto b = m_orders->GetById("SI-1-set-1-B");
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->PlatformOrderId, m_ticket);
    EXPECT_EQ(m_events->OfKind("order.settle.late_order").size(), 1u);
}

// The program restarts after B's send was called never opened: the ledger's rows of that send
// are watched again, no new set opens on the accounts while it may still be carried out, and when
// B's broker carries it out three minutes after the send, its order is booked on B's row and
// closed at once.
TEST_F(HedgingLateOrderTests, ALateExecutionAfterNeverOpenedIsFoundAcrossARestart) {
    m_ticket = "920001";
    OpenWithBNeverOpened("SI-1", true);
    EXPECT_FALSE(State().ActiveSet);

    // A new run of the instance, with nothing of the last one in memory.
    Build("SI-1");
    m_strategy->OnInit({});
    m_clock->Advance(TimeSpan::FromMinutes(1));
    const auto sendsA = m_a->PlaceOrderRequests().size();
    const auto sendsB = m_b->PlaceOrderRequests().size();
    OpeningQuotes();
    EXPECT_EQ(m_a->PlaceOrderRequests().size(), sendsA);
    EXPECT_EQ(m_b->PlaceOrderRequests().size(), sendsB);
    EXPECT_FALSE(State().ActiveSet);

    m_clock->Advance(TimeSpan::FromSeconds(3 * 60) - (m_clock->GetUtcNow() - m_sentAt));
    const auto closes = m_b->CloseRequests().size();
    RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
    ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
    const auto b = m_orders->GetById("SI-1-set-1-B");
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->PlatformOrderId, m_ticket);
    EXPECT_EQ(m_events->OfKind("order.settle.late_order").size(), 1u);

    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
}

// The program is down while B's send's late window ends; its broker carried the send out within
// the window and the notice was lost with the run. The next run still reads B once for that send:
// the order opened within the window is booked on B's row and closed, and one opened after the
// window is left alone, shown as not recorded.
TEST_F(HedgingLateOrderTests, ALateExecutionWhoseWindowEndedWhileTheProgramWasDownIsTakenAtTheNextStart) {
    m_ticket = "925001";
    UnrecordedBrokerOrders::Forget();
    OpenWithBNeverOpened("SI-1", true);
    const auto listed = [&](const std::string& ticket, Norv::Base::Instant openedAt) {
        auto order = Listed(ticket);
        order.OpenedAt = openedAt;
        return order;
    };
    m_b->SetOpenOrders({listed(m_ticket, m_sentAt + TimeSpan::FromMinutes(2)),
                        listed("925002", m_sentAt + TimeSpan::FromMinutes(6))});
    m_strategy.reset();
    m_clock->Advance(TimeSpan::FromMinutes(7) - (m_clock->GetUtcNow() - m_sentAt));

    Build("SI-1");
    const auto closes = m_b->CloseRequests().size();
    RunThroughWaits([&] {
        m_strategy->OnInit({});
        m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
    });

    ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
    const auto b = m_orders->GetById("SI-1-set-1-B");
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->PlatformOrderId, m_ticket);
    EXPECT_EQ(b->FilledVolume, m_volumeB);
    EXPECT_EQ(b->OpenedAt, m_sentAt + TimeSpan::FromMinutes(2));
    std::vector<std::string> shown;
    for (const auto& order : UnrecordedBrokerOrders::Of(Core::AccountId(AccountB))) shown.push_back(order.Ticket.ToString());
    EXPECT_EQ(shown, std::vector<std::string>{"925002"});
}

// The next run's first read of B for the watched send fails (its link not answering yet): B is read
// again within seconds, not a whole watch interval later, and the order its broker carried out
// meanwhile is taken and closed.
TEST_F(HedgingLateOrderTests, AWatchedAccountWhoseFirstReadFailsIsReadAgainWithinSeconds) {
    m_ticket = "926001";
    OpenWithBNeverOpened("SI-1", true);
    auto late = Listed(m_ticket);
    late.OpenedAt = m_sentAt + TimeSpan::FromSeconds(40);
    m_b->SetOpenOrders({late});
    m_strategy.reset();
    m_clock->Advance(TimeSpan::FromMinutes(1));

    Build("SI-1");
    const auto closes = m_b->CloseRequests().size();
    RunThroughWaits([&] { m_strategy->OnInit({}); });
    m_b->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, std::runtime_error("no answer"));
    RunThroughWaits([&] { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); });
    ASSERT_EQ(m_b->CloseRequests().size(), closes) << "the read failed: nothing to take yet";

    m_clock->Advance(TimeSpan::FromSeconds(3));
    RunThroughWaits([&] { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); });
    ASSERT_EQ(m_b->CloseRequests().size(), closes + 1) << "B was not read again after its failed read";
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->PlatformOrderId, m_ticket);
}

// The instance that sent it is stopped, and another is started on the same accounts: it reads
// the earlier instance's send from the ledger and opens no set there until the send's window
// ends; an order that fits it is booked on the earlier instance's row and closed at once. Once
// the window is over (the next case), the accounts are free again.
TEST_F(HedgingLateOrderTests, ALateExecutionOfAStoppedInstancesSendHoldsTheNextInstanceOnItsAccounts) {
    for (const bool executes : {true, false}) {
        SCOPED_TRACE(executes ? "carried out late" : "never carried out");
        const std::string first = executes ? "SI-1" : "SI-3";
        const std::string next = executes ? "SI-2" : "SI-4";
        m_ticket = executes ? "930001" : "930002";
        OpenWithBNeverOpened(first, true);
        ASSERT_FALSE(State().ActiveSet);
        m_strategy->OnStopping(StopReason::UserStop, {});
        m_strategy.reset();

        Started(next);
        m_clock->Advance(TimeSpan::FromMinutes(1));
        const auto sendsA = m_a->PlaceOrderRequests().size();
        OpeningQuotes();
        EXPECT_EQ(m_a->PlaceOrderRequests().size(), sendsA);
        EXPECT_FALSE(State().ActiveSet);

        if (executes) {
            m_clock->Advance(TimeSpan::FromMinutes(2));
            const auto closes = m_b->CloseRequests().size();
            RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
            ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
            EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
            const auto b = m_orders->GetById(first + "-set-1-B");
            EXPECT_EQ(b->Status, "Closed");
            EXPECT_EQ(b->PlatformOrderId, m_ticket);
            EXPECT_EQ(b->StrategyInstanceId, first);  // still the sending instance's row
        } else {
            m_clock->Advance(TimeSpan::FromMinutes(5));
            QuotesAgain();
            EXPECT_EQ(m_a->PlaceOrderRequests().size(), sendsA + 1);  // the window is over
            EXPECT_TRUE(State().ActiveSet);
        }
        m_strategy.reset();
    }
}

// The late order is an earlier (stopped) instance's send, taken up by the next instance on its
// accounts, and its close is refused; the row stays the sending instance's. When the program
// restarts, the instance that took it up finds it again, is parked for it, and closes it when the
// user asks, on the sending instance's row.
TEST_F(HedgingLateOrderTests, AnEarlierInstancesLateOrderLeftOpenIsTakenUpAgainByTheInstanceThatFoundIt) {
    m_ticket = "960001";
    OpenWithBNeverOpened("SI-1", true);
    m_strategy->OnStopping(StopReason::UserStop, {});
    m_strategy.reset();
    Started("SI-2");
    m_clock->Advance(TimeSpan::FromMinutes(1));
    bool refuse = true;
    RefuseClosesOfBWhile(refuse);
    RunThroughWaits([&] { m_strategy->OnOrderEvent(LateFill(m_ticket, m_clock->GetUtcNow()), {}); });
    ASSERT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "CloseFailed");
    ASSERT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
    BListsTheLateOrder();
    m_strategy.reset();

    for (const auto& id : {"SI-3", "SI-2"}) {
        SCOPED_TRACE(id);
        m_clock->Advance(TimeSpan::FromMinutes(10));
        m_logger->Clear();
        Build(id);
        m_strategy->OnInit({});
        const bool tookItUp = std::string(id) == "SI-2";
        // Another instance on the accounts leaves it be: it was never its to close.
        EXPECT_EQ(m_strategy->Status(), tookItUp ? StrategyInstanceStatus::Paused : StrategyInstanceStatus::WaitingEntry);
        EXPECT_EQ(m_logger->ByEventName("LateOrderLeftOpen").size(), tookItUp ? 1u : 0u);
        if (!tookItUp) m_strategy.reset();
    }

    refuse = false;
    const auto closes = m_b->CloseRequests().size();
    const auto closed = ForceCloseByOneTick();
    ASSERT_TRUE(closed.has_value()) << "the force close was never answered";
    EXPECT_EQ(*closed, ManualCloseResult::Ok());
    ASSERT_EQ(m_b->CloseRequests().size(), closes + 1);
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId(m_ticket));
    const auto b = m_orders->GetById("SI-1-set-1-B");
    EXPECT_EQ(b->Status, "Closed");
    EXPECT_EQ(b->StrategyInstanceId, "SI-1");
    EXPECT_EQ(b->Profit, D("3.00"));
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
}

// The instance that sent it was stopped and ended with its send called never opened; the next
// instance's watch books the late order on the ended instance's row and its close is refused to
// the end. An instance is never ended while a row of it holds an open leg: the ended one waits for
// the user until the order is closed (by a press, or by its broker, read back when its account
// returns), then has its own end back, its time and reason as they were. The user may also end
// it there, with the guarded close of its legs: the instance that found the order then takes the
// stored row's word and no longer waits for it.
TEST_F(HedgingLateOrderTests, AStoppedInstancesLateOrderWhoseCloseIsRefusedKeepsThatInstanceFromEndedUntilClosed) {
    enum class Then { ClosedAtOnce, ForceClosed, ClosedByItsBroker, EndedThere, StoppedThenEndedThere };
    struct Case {
        const char* Scene;
        Then How;
    };
    const Case cases[] = {
        {"closed at once: the ended instance stays ended", Then::ClosedAtOnce},
        {"refused, then closed by the user's press", Then::ForceClosed},
        {"refused, then closed by its broker during an outage", Then::ClosedByItsBroker},
        {"refused, then closed by the user's End of the instance that sent it", Then::EndedThere},
        {"refused, the finder stopped, then closed by the End there", Then::StoppedThenEndedThere},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scene);
        const std::string first = "SI-" + std::to_string(++n);
        const std::string next = "SI-" + std::to_string(++n);
        m_ticket = "97000" + std::to_string(n);
        bool refuse = c.How != Then::ClosedAtOnce;
        const auto ended = EndedThenItsLateOrderMetByTheNext(first, next, refuse);
        ASSERT_TRUE(ended);
        ASSERT_EQ(ended->Lifecycle, "Ended");
        ASSERT_TRUE(ended->EndedAt);
        const auto row = m_orders->GetById(first + "-set-1-B");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->StrategyInstanceId, first);
        if (c.How != Then::ClosedAtOnce) {
            ASSERT_EQ(row->Status, "CloseFailed");
            EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
            const auto held = m_instances->GetById(first);
            EXPECT_EQ(held->Lifecycle, "Live");
            EXPECT_EQ(held->Status, "Paused");
            EXPECT_EQ(held->EndedAt, ended->EndedAt) << "its end stays on its row while it waits";
            m_clock->Advance(TimeSpan::FromMinutes(1));
        }
        if (c.How == Then::ForceClosed) {
            refuse = false;
            const auto closed = ForceCloseByOneTick();
            ASSERT_TRUE(closed.has_value()) << "the force close was never answered";
            EXPECT_EQ(*closed, ManualCloseResult::Ok());
        }
        if (c.How == Then::ClosedByItsBroker) {
            LoseLink(AccountB);
            m_b->SetOpenOrders({});
            m_b->SetClosedOrderHandler([&](const Core::OrderId& ticket) -> std::optional<CloseOrderResult> {
                if (ticket != Core::OrderId(m_ticket)) return std::nullopt;
                return CloseOrderResult::Closed(m_volumeB, D("2000.10"), D("3.00"), m_clock->GetUtcNow(), D("-0.70"),
                                                D("0"));
            });
            RunThroughWaits([&] { RestoreLink(AccountB); });
            m_b->SetClosedOrderHandler(nullptr);
        }
        const auto closes = m_b->CloseRequests().size();
        const bool endedThere = c.How == Then::EndedThere || c.How == Then::StoppedThenEndedThere;
        if (c.How == Then::StoppedThenEndedThere) {
            m_strategy->OnStopping(StopReason::UserStop, {});
            ASSERT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused) << "the stop waits for the order";
        }
        if (endedThere) {
            // As the End books it: the leg's close with its broker's figures, then the instance's end.
            auto closedThere = *m_orders->GetById(first + "-set-1-B");
            closedThere.Status = "Closed";
            closedThere.ClosedAt = m_clock->GetUtcNow();
            closedThere.ClosePrice = D("2000.10");
            closedThere.Profit = D("3.00");
            m_orders->Upsert(closedThere);
            m_instances->UpdateStatus(first, "Cancelled", m_clock->GetUtcNow(), std::nullopt, m_clock->GetUtcNow(),
                                      std::string("user_end_close_all"));
            m_clock->Advance(TimeSpan::FromSeconds(1));
            m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
            EXPECT_EQ(m_b->CloseRequests().size(), closes) << "nothing is closed again";
        }
        EXPECT_EQ(m_orders->GetById(first + "-set-1-B")->Status, "Closed");
        EXPECT_EQ(m_orders->GetById(first + "-set-1-B")->Profit, D("3.00"));
        const auto after = m_instances->GetById(first);
        EXPECT_EQ(after->Lifecycle, "Ended");
        if (endedThere) {
            EXPECT_EQ(after->Status, "Cancelled");
            EXPECT_EQ(after->EndReason, "user_end_close_all");
        } else {
            EXPECT_EQ(after->Status, ended->Status);
            EXPECT_EQ(after->EndedAt, ended->EndedAt);
            EXPECT_EQ(after->EndReason, ended->EndReason);
        }
        EXPECT_EQ(after->StartedAt, ended->StartedAt);
        EXPECT_EQ(m_strategy->Status(), c.How == Then::StoppedThenEndedThere ? StrategyInstanceStatus::Finished
                                                                             : StrategyInstanceStatus::WaitingEntry);
        m_strategy.reset();
    }
}

// As above, with the program restarted while the ended instance waits for its late order: the
// wait and the end it gives back are the ledger's, not the memory of the run that found the order.
// The next run takes the order up again and closes it (its broker closed it while the program was
// down, or the user's press, or its broker during an outage read back on the return); the ended
// instance then has its end back as it was, and the row of the order its broker's figures.
TEST_F(HedgingLateOrderTests, AnEndedInstancesLateOrderLeftOpenAcrossARestartGivesItsEndBackWhenTheNextRunClosesIt) {
    enum class Then { ClosedWhileDown, ForceClosed, ClosedDuringAnOutage };
    struct Case {
        const char* Scene;
        Then How;
    };
    const Case cases[] = {
        {"closed by its broker while the program was down, read at the start", Then::ClosedWhileDown},
        {"still open at the start, then closed by the user's press", Then::ForceClosed},
        {"still open at the start, then closed by its broker during an outage", Then::ClosedDuringAnOutage},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scene);
        const std::string first = "SI-" + std::to_string(++n);
        const std::string next = "SI-" + std::to_string(++n);
        m_ticket = "99100" + std::to_string(n);
        bool refuse = true;
        const auto ended = EndedThenItsLateOrderMetByTheNext(first, next, refuse);
        ASSERT_TRUE(ended);
        ASSERT_EQ(ended->Lifecycle, "Ended");
        ASSERT_TRUE(ended->EndReason);
        ASSERT_EQ(m_orders->GetById(first + "-set-1-B")->Status, "CloseFailed");
        ASSERT_EQ(m_instances->GetById(first)->Status, "Paused");
        m_strategy.reset();

        const auto record = CloseOrderResult::Closed(m_volumeB, D("2000.30"), D("4.10"), m_clock->GetUtcNow(),
                                                     D("-0.70"), D("0.15"));
        m_b->SetClosedOrderHandler([&](const Core::OrderId& ticket) -> std::optional<CloseOrderResult> {
            if (ticket == Core::OrderId(m_ticket)) return record;
            return std::nullopt;
        });
        if (c.How == Then::ClosedWhileDown) {
            m_b->SetOpenOrders({});
        } else {
            BListsTheLateOrder();
        }
        m_clock->Advance(TimeSpan::FromMinutes(10));
        Build(next);
        m_strategy->OnInit({});
        if (c.How != Then::ClosedWhileDown) {
            ASSERT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
            EXPECT_EQ(m_instances->GetById(first)->Status, "Paused") << "still waiting after the restart";
        }
        if (c.How == Then::ForceClosed) {
            refuse = false;
            const auto closed = ForceCloseByOneTick();
            ASSERT_TRUE(closed.has_value()) << "the force close was never answered";
            EXPECT_EQ(*closed, ManualCloseResult::Ok());
        }
        if (c.How == Then::ClosedDuringAnOutage) {
            LoseLink(AccountB);
            m_b->SetOpenOrders({});
            RunThroughWaits([&] { RestoreLink(AccountB); });
        }

        const auto b = m_orders->GetById(first + "-set-1-B");
        ASSERT_EQ(b->Status, "Closed");
        EXPECT_EQ(b->StrategyInstanceId, first);
        EXPECT_EQ(b->Profit, c.How == Then::ForceClosed ? D("3.00") : D("4.10"));
        const auto after = m_instances->GetById(first);
        EXPECT_EQ(after->Lifecycle, "Ended");
        EXPECT_EQ(after->Status, ended->Status);
        EXPECT_EQ(after->EndedAt, ended->EndedAt);
        EXPECT_EQ(after->EndReason, ended->EndReason);
        EXPECT_EQ(after->StartedAt, ended->StartedAt);
        EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
        m_b->SetOpenOrders({});
        m_b->SetClosedOrderHandler(nullptr);
        m_strategy.reset();
        m_clock->Advance(TimeSpan::FromMinutes(10));
    }
}

// More orders left open than the late-order list holds (sixteen): each is live at its broker, so
// none is forgotten to make room. All of them park the restarted instance and one Force Close
// closes every one.
TEST_F(HedgingLateOrderTests, MoreLateOrdersLeftOpenThanTheListHoldsAreAllTakenUpAndClosed) {
    const std::string id = "SI-4";
    AddInstance(id);
    std::vector<std::string> rows;
    // Each is live at its broker, listed there as it is stored.
    std::vector<Abs::PlatformOrderSnapshot> listedA;
    std::vector<Abs::PlatformOrderSnapshot> listedB;
    for (int seq = 1; seq <= 9; ++seq) {
        Repos::ExecutionSetRecord set;
        set.Id = id + "-set-" + std::to_string(seq);
        set.StrategyInstanceId = id;
        set.SequenceNo = seq;
        set.Status = "Cancelled";
        set.Direction = "ALongBShort";
        set.CreatedAt = m_clock->GetUtcNow();
        set.UpdatedAt = set.CreatedAt;
        m_sets->Insert(set);
        for (const char* role : {"A", "B"}) {
            if (rows.size() == 17) break;
            Repos::OrderRecord order;
            order.Id = set.Id + "-" + role;
            order.ExecutionSetId = set.Id;
            order.StrategyInstanceId = id;
            order.AccountId = Core::AccountId(*role == 'A' ? AccountA : AccountB);
            order.Role = role;
            order.PlatformOrderId = std::to_string(970000 + static_cast<int>(rows.size()));
            order.ClientOrderId = order.Id;
            order.Symbol = Core::Symbol(*role == 'A' ? "XAUUSD" : "XAUUSD.m");
            order.Side = *role == 'A' ? "Buy" : "Sell";
            order.RequestedVolume = D("0.10");
            order.FilledVolume = D("0.10");
            order.Status = "CloseFailed";
            order.CreatedAt = m_clock->GetUtcNow() + TimeSpan::FromSeconds(static_cast<std::int64_t>(rows.size()));
            order.UpdatedAt = order.CreatedAt;
            m_orders->Upsert(order);
            rows.push_back(order.Id);
            Abs::PlatformOrderSnapshot listed;
            listed.OrderId = Core::OrderId(*order.PlatformOrderId);
            listed.Symbol = order.Symbol;
            listed.Side = *role == 'A' ? Abs::OrderSide::Buy : Abs::OrderSide::Sell;
            listed.Volume = order.RequestedVolume;
            listed.OpenPrice = D("2000.00");
            listed.OpenedAt = order.CreatedAt;
            (*role == 'A' ? listedA : listedB).push_back(listed);
        }
    }
    ASSERT_EQ(rows.size(), 17u);
    m_a->SetOpenOrders(listedA);
    m_b->SetOpenOrders(listedB);

    Build(id);
    m_strategy->OnInit({});
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
    const auto closes = m_a->CloseRequests().size() + m_b->CloseRequests().size();
    const auto closed = ForceCloseByOneTick();
    ASSERT_TRUE(closed.has_value()) << "the force close was never answered";
    EXPECT_EQ(*closed, ManualCloseResult::Ok());
    EXPECT_EQ(m_a->CloseRequests().size() + m_b->CloseRequests().size(), closes + 17);
    for (const auto& row : rows) EXPECT_EQ(m_orders->GetById(row)->Status, "Closed") << row;
    EXPECT_EQ(m_strategy->Status(), StrategyInstanceStatus::WaitingEntry);
}

} // namespace
