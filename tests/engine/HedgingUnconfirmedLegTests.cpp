#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Engine/Resume/ReattachSeed.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
using Norv::Testing::FakePlatformOperation;
namespace Core = Norv::Vorerev::Core;

// Legs whose send may have reached the broker without the ledger knowing its position: a set
// restored with leg B Pending or Unknown (a crash or a lost reply mid-send) while leg A is open.
class HedgingUnconfirmedLegTests : public HedgingStrategyFixture {
protected:
    int m_restored = 0;
    // Opens and fills a set on a first strategy, then restores it on a fresh one with leg B
    // as given, the way a restart brings back what the ledger holds.
    HookedStrategy& RestoredWithB(const std::string& id, OrderStatus statusB, bool ticketB, bool hedging) {
        // A case before may have left a send called never opened on B: its window ends first.
        if (m_restored++ > 0) m_clock->Advance(Norv::Base::TimeSpan::FromMinutes(6));
        Started(id);
        OpenAndFill();
        auto set = Set();
        m_strategy.reset();
        m_sentB = set.B->PlatformOrderId->ToString();
        set.B->Status = statusB;
        set.B->FilledPrice.reset();
        set.B->FilledVolume.reset();
        set.B->OpenedAt.reset();
        if (!ticketB) set.B->PlatformOrderId.reset();
        // The stored row says what the restored leg says.
        auto row = *m_orders->GetById(set.Id + "-B");
        row.Status = std::string(Core::EnumToString(statusB));
        row.FilledPrice.reset();
        row.FilledVolume.reset();
        row.OpenedAt.reset();
        if (!ticketB) row.PlatformOrderId.reset();
        m_orders->Upsert(row);
        set.Status = hedging ? ExecutionSetStatus::Hedging : ExecutionSetStatus::Opening;
        ReattachSeed seed;
        seed.TargetStatus = hedging ? StrategyInstanceStatus::Hedging : StrategyInstanceStatus::Opening;
        seed.ActiveSet = set;
        seed.ExecutionSetSequenceSeed = 1;
        seed.ClassificationText = "CleanIntact";
        seed.ActiveExecutionSetId = set.Id;
        auto& strategy = Build(id);
        strategy.SetReattachSeed(seed);
        strategy.OnInit({});
        m_events->Clear();
        return strategy;
    }
    // An order of account B as its broker lists it.
    Abs::PlatformOrderSnapshot OrderOfB(const std::string& ticket, const char* volume = "0.10",
                                        Abs::OrderSide side = Abs::OrderSide::Sell,
                                        TimeSpan openedAfterSend = TimeSpan::FromSeconds(1),
                                        const char* symbol = "XAUUSD.m") {
        Abs::PlatformOrderSnapshot order;
        order.OrderId = Core::OrderId(ticket);
        order.Symbol = Core::Symbol(symbol);
        order.Side = side;
        order.Volume = D(volume);
        order.OpenPrice = D("2000.40");
        order.OpenedAt = m_clock->GetUtcNow() + openedAfterSend;  // the set was opened just now
        return order;
    }

    // A force close parked from another thread, then picked up by one tick.
    ManualCloseResult ForceClose() {
        while (true) {
            auto waiting = std::async(std::launch::async, [this] { return m_strategy->ForceCloseManual({}); });
            std::stop_source stopped;
            stopped.request_stop();
            try {
                const auto probe = m_strategy->ForceCloseManual(stopped.get_token());
                if (probe.Detail && probe.Detail->find("already_pending") != std::string::npos) {
                    RunThroughWaits([&] { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); });
                    return waiting.get();
                }
            } catch (const Norv::Base::OperationCanceledException&) {
                // The probe took the slot; the tick drops it and the request tries again.
            }
            waiting.get();
            m_strategy->OnTimerTick(m_clock->GetUtcNow(), {});
        }
    }

    std::string m_sentB;
};

TEST_F(HedgingUnconfirmedLegTests, AStopReadsAnUnconfirmedLegBackBeforeTheInstanceEnds) {
    struct Case {
        std::string name;
        OrderStatus statusB;
        bool ticketB;
        bool hedging;  // else the set is still opening
        std::function<void()> broker;
        StrategyInstanceStatus end;
        std::string storedB;        // B's stored status after the stop
        std::string closedTicketB;  // the ticket B's close went to; empty: no close of B
        std::string settleRow;      // the row that settled B
        std::size_t reads;          // reads of B's open orders
        std::string setStatus;
    };
    const auto none = [] {};
    const std::vector<Case> cases{
        {"pending, the broker lists its order", OrderStatus::Pending, false, false,
         [this] { m_b->SetOpenOrders({OrderOfB("B-777")}); },
         StrategyInstanceStatus::Finished, "Closed", "B-777",
         R"(order.settle.adopted {"role":"B","account":"hedge_leg_b","ticket":"B-777","reads":1})", 1, "Cancelled"},
        {"unknown while hedging, the broker lists its order", OrderStatus::Unknown, false, true,
         [this] { m_b->SetOpenOrders({OrderOfB("B-778")}); },
         StrategyInstanceStatus::Finished, "Closed", "B-778",
         R"(order.settle.adopted {"role":"B","account":"hedge_leg_b","ticket":"B-778","reads":1})", 1, "Closed"},
        // Known by its ticket: the listed order is the leg's whatever else it says.
        {"unknown with its ticket, listed", OrderStatus::Unknown, true, false,
         [this] {
             m_b->SetOpenOrders({OrderOfB(m_sentB, "0.10", Abs::OrderSide::Sell, TimeSpan::FromSeconds(-60))});
         },
         StrategyInstanceStatus::Finished, "Closed", "<sent>", "order.settle.adopted", 1, "Cancelled"},
        {"pending, the broker lists nothing", OrderStatus::Pending, false, false, none,
         StrategyInstanceStatus::Finished, "OpenFailed", "",
         R"(order.settle.never_opened {"role":"B","account":"hedge_leg_b","reads":3})", 3, "Cancelled"},
        // None of these is the leg's: older than the send, the other side, another volume, another symbol.
        {"unknown, only orders that are not the leg's", OrderStatus::Unknown, false, false,
         [this] {
             m_b->SetOpenOrders({OrderOfB("OLD", "0.10", Abs::OrderSide::Sell, TimeSpan::FromSeconds(-60)),
                                   OrderOfB("BUY", "0.10", Abs::OrderSide::Buy),
                                   OrderOfB("BIG", "0.20"),
                                   OrderOfB("SYM", "0.10", Abs::OrderSide::Sell, TimeSpan::FromSeconds(1), "XAUUSD")});
         },
         StrategyInstanceStatus::Finished, "OpenFailed", "", "order.settle.never_opened", 3, "Cancelled"},
        // A broker that cannot be read: B may be live, so nothing calls the instance flat or ends
        // it; it is parked with B for the user.
        {"pending, every read fails", OrderStatus::Pending, false, false,
         [this] {
             for (int i = 0; i < 3; ++i) {
                 m_b->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Core::PlatformException("not connected"));
             }
         },
         StrategyInstanceStatus::Paused, "Pending", "",
         R"(order.settle.unresolved {"role":"B","account":"hedge_leg_b","reads":3,"error":"not connected"})", 3,
         "ManualIntervention"},
        {"unknown, two orders fit", OrderStatus::Unknown, false, false,
         [this] { m_b->SetOpenOrders({OrderOfB("B-1"), OrderOfB("B-2")}); },
         StrategyInstanceStatus::Paused, "Unknown", "", "order.settle.unresolved", 1, "ManualIntervention"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "SI-U" + std::to_string(++n);
        m_b->SetOpenOrders({});
        auto& strategy = RestoredWithB(id, c.statusB, c.ticketB, c.hedging);
        c.broker();
        const auto readsB = m_b->CallCount(FakePlatformOperation::QueryOpenOrders);
        const auto closesA = m_a->CloseRequests().size();
        const auto closesB = m_b->CloseRequests().size();

        RunThroughWaits([&] { strategy.OnStopping(StopReason::UserStop, {}); });
        const auto readsAtStop = m_b->CallCount(FakePlatformOperation::QueryOpenOrders);
        if (c.storedB == "OpenFailed") {
            // Its broker may still carry the send out: the instance ends once the send's window is over.
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Stopping);
            m_clock->Advance(LateExecutionWindow + TimeSpan::FromSeconds(1));
            RunThroughWaits([&] { strategy.OnTimerTick(m_clock->GetUtcNow(), {}); });
        }

        EXPECT_EQ(strategy.Status(), c.end);
        EXPECT_EQ(m_instances->GetById(id)->Status, std::string(Core::EnumToString(c.end)));
        EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "Closed");
        EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, c.storedB);
        EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, c.setStatus);
        EXPECT_EQ(m_a->CloseRequests().size() - closesA, 1u);
        EXPECT_EQ(readsAtStop - readsB, c.reads);
        const auto closes = m_b->CloseRequests();
        if (c.closedTicketB.empty()) {
            EXPECT_EQ(closes.size(), closesB);
        } else {
            ASSERT_EQ(closes.size() - closesB, 1u);
            EXPECT_EQ(closes.back().OrderId.ToString(), c.closedTicketB == "<sent>" ? m_sentB : c.closedTicketB);
            EXPECT_EQ(Set().B->PlatformOrderId->ToString(), closes.back().OrderId.ToString());
            EXPECT_EQ(Set().B->FilledPrice, D("2000.40"));
        }
        const auto winddown = m_events->OfKind("strategy.winddown_started");
        ASSERT_EQ(winddown.size(), 1u);
        EXPECT_EQ(winddown[0].PayloadJson, R"({"reason":"UserStop","openLegs":2})");
        bool settled = false;
        for (const auto& row : m_events->Rows()) {
            const std::string text = row.Kind + " " + row.PayloadJson.value_or("");
            if (text == c.settleRow || row.Kind == c.settleRow) {
                settled = true;
                EXPECT_EQ(row.OrderId, id + "-set-1-B");
            }
        }
        EXPECT_TRUE(settled) << c.settleRow;
        if (c.end == StrategyInstanceStatus::Paused) {
            // The loop ends without an end status, so the restart's classification parks the row.
            EXPECT_TRUE(m_events->OfKind("strategy.stopped").empty());
            ASSERT_EQ(m_events->OfKind("strategy.stop_parked").size(), 1u);
            EXPECT_EQ(m_events->OfKind("strategy.stop_parked")[0].PayloadJson, R"({"reason":"UserStop","openLegs":1})");
            EXPECT_TRUE(strategy.EndsUnresolved());
            continue;
        }
        const auto stopped = m_events->OfKind("strategy.stopped");
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_EQ(stopped[0].PayloadJson, R"({"reason":"UserStop","winddownSuccess":true})");
    }
}

// The user's force close of a hedging set takes an Unknown leg along: read back, adopted and
// closed; unreadable, the set stays with the user and is not called closed.
TEST_F(HedgingUnconfirmedLegTests, AForceCloseReadsAnUnknownLegBackBeforeTheSetCloses) {
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "listed" : "unreadable");
        const std::string id = readable ? "SI-F1" : "SI-F2";
        m_b->SetOpenOrders({});
        auto& strategy = RestoredWithB(id, OrderStatus::Unknown, false, true);
        if (readable) {
            m_b->SetOpenOrders({OrderOfB("B-900")});
        } else {
            for (int i = 0; i < 3; ++i) {
                m_b->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Core::PlatformException("not connected"));
            }
        }
        const auto closesB = m_b->CloseRequests().size();
        const auto result = ForceClose();
        EXPECT_TRUE(result.Submitted);
        EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "Closed");
        if (readable) {
            ASSERT_EQ(m_b->CloseRequests().size() - closesB, 1u);
            EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId("B-900"));
            EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "Closed");
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Closed");
        } else {
            EXPECT_EQ(m_b->CloseRequests().size(), closesB);
            EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "Unknown");
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "ManualIntervention");
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Closing);
            EXPECT_EQ(m_events->OfKind("execution_set.closed").size(), 0u);
        }
    }
}

} // namespace
