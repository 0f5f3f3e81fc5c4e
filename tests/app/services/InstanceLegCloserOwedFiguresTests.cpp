// Closed legs of an instance no engine runs, booked without their broker's figures: the screens'
// closer asks the broker again on the test clock until the figures come, or gives up.

#include "ParkedInstanceTestSupport.h"

#include "Norv/Vorerev/App/Services/RealizedPnl.h"
#include "Norv/Vorerev/Engine/Hedging/OwedCloseFigures.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::ParkedTesting;
using Owed = Norv::Vorerev::Engine::OwedCloseFigures;
namespace RealizedPnl = Norv::Vorerev::App::Services::RealizedPnl;

// The broker's record of A's close: 12.50 profit, -0.70 commission, -0.06 swap.
Abs::CloseOrderResult RecordOfA() {
    return Abs::CloseOrderResult::Closed(D("0.10"), D("2001.25"), D("12.50"), T0, D("-0.70"), D("-0.06"));
}

// A parked instance whose B is closed with its figures and whose A the broker closed while the
// ledger did not hear of it; A's record is answered by recordAt (the ask's number, from 1).
void SeedLostClose(ParkedRig& rig, std::function<std::optional<Abs::CloseOrderResult>(int)> recordAt,
                   std::shared_ptr<int> asks) {
    rig.SeedInstance("SI-1", "Paused");
    rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
    // An open leg's row holds no realised figures; a seeded one's would read as the close's.
    auto a = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "CloseFailed", "7001");
    a.Profit.reset();
    rig.Orders->Upsert(a);
    auto b = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Closed", "8001");
    b.ClosePrice = D("2001.00");
    b.Profit = D("-10.00");
    rig.Orders->Upsert(b);
    rig.A->SetOpenOrders({});
    rig.BrokerCloses["7001"] = Abs::CloseOrderResult::OrderNotFound(T0);
    rig.A->SetClosedOrderHandler([recordAt = std::move(recordAt), asks](const Norv::Vorerev::Core::OrderId&) {
        const int ask = ++*asks;
        if (auto record = recordAt(ask)) return record;
        throw Base::IOException("history not available");
    });
}

Norv::Vorerev::App::Figure RealisedOf(ParkedRig& rig) { return RealizedPnl::OfLegs(rig.Orders->ListByInstance("SI-1")); }

// Each tick's round runs on the closer's own thread: the next tick waits for it.
void PassRounds(ParkedRig& rig, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        const auto before = rig.Closer->OwedFiguresRounds();
        rig.Clock->Advance(Owed::ReadEvery);
        ASSERT_TRUE(Eventually([&] { return rig.Closer->OwedFiguresRounds() > before; }));
    }
}

// The record unreadable at the End: the leg is booked closed, its figures and the instance's
// realised P/L unknown, until an ask on the clock reads the record. A broker that never gives
// it is asked the rule's number of times, then left, logged, with the figures unknown.
TEST(InstanceLegCloserOwedFiguresTests, ALostCloseWhoseRecordComesLaterBooksItsFiguresOnTheClock) {
    struct Case {
        const char* Name;
        int AnswersAt;  // the ask that reads the record; 0: none does
        int Rounds;     // rounds of the clock passed after the End
        std::optional<Decimal> Profit;
        std::optional<Decimal> Realised;
        int Asks;       // of the broker's record, the End's own included
        bool GivenUp;
    };
    const std::vector<Case> cases{
        {"the second ask answers", 2, 1, D("12.50"), D("1.74"), 2, false},
        {"the fifth ask answers", 5, 4, D("12.50"), D("1.74"), 5, false},
        {"never answers", 0, Owed::Reads + 5, std::nullopt, std::nullopt, 1 + Owed::Reads, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ParkedRig rig;
        auto asks = std::make_shared<int>(0);
        SeedLostClose(
            rig, [answersAt = c.AnswersAt](int ask) { return ask == answersAt ? std::optional(RecordOfA()) : std::nullopt; },
            asks);

        EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);
        EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed");
        EXPECT_FALSE(rig.Leg("SI-1-set-1-A").Profit.has_value()) << "nothing invented at the End";
        EXPECT_FALSE(RealisedOf(rig).IsKnown());

        PassRounds(rig, c.Rounds);

        const auto a = rig.Leg("SI-1-set-1-A");
        EXPECT_EQ(a.Status, "Closed");
        EXPECT_EQ(a.Profit, c.Profit);
        EXPECT_EQ(RealisedOf(rig).Value(), c.Realised);
        EXPECT_EQ(*asks, c.Asks);
        EXPECT_EQ(rig.CloserLog->ByEventId(Owed::GivenUpEvent.Id).size(), c.GivenUp ? 1u : 0u);
        EXPECT_EQ(rig.CloserLog->ByEventId(Owed::ReadEvent.Id).size(), c.Profit ? 1u : 0u);
        if (c.Profit) {
            EXPECT_EQ(a.ClosePrice, D("2001.25"));
            EXPECT_EQ(a.Commission, D("-0.70"));
            EXPECT_EQ(a.Swap, D("-0.06"));
        }
        // Once read or given up, nothing more is asked.
        PassRounds(rig, 3);
        EXPECT_EQ(*asks, c.Asks);
    }
}

// A link that is down is not asked and the round does not count: the figures come once it is back.
TEST(InstanceLegCloserOwedFiguresTests, AnOwedLegOfALostAccountIsAskedForOnceTheLinkIsBack) {
    ParkedRig rig;
    auto asks = std::make_shared<int>(0);
    SeedLostClose(rig, [](int ask) { return ask >= 2 ? std::optional(RecordOfA()) : std::nullopt; }, asks);
    EXPECT_EQ(rig.Guard->End("SI-1"), GuardedEndOutcome::EndedAfterCloseAll);

    rig.A->SetState(Abs::PlatformConnectionState::Disconnected);
    PassRounds(rig, Owed::Reads + 2);
    EXPECT_EQ(*asks, 1);
    EXPECT_FALSE(rig.Leg("SI-1-set-1-A").Profit.has_value());

    rig.A->SetState(Abs::PlatformConnectionState::Connected);
    PassRounds(rig, 1);
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").Profit, D("12.50"));
    EXPECT_EQ(RealisedOf(rig).Value(), D("1.74"));
}

// A restart: the closed leg without figures is in the ledger only (an earlier run booked it); the
// closer's first round finds it and asks. A leg that owes nothing, and one of an open order, are
// not asked for.
TEST(InstanceLegCloserOwedFiguresTests, AClosedLegWithoutFiguresLeftByAnEarlierRunIsAskedForAfterARestart) {
    ParkedRig rig;
    rig.SeedInstance("SI-1", "Cancelled");
    rig.SeedSet("SI-1", "SI-1-set-1", 1, "Closed");
    auto a = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Closed", "7001");
    a.Profit.reset();
    a.ClosedAt = T0;
    rig.Orders->Upsert(a);
    auto b = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Closed", "8001");
    b.ClosePrice = D("2001.00");
    b.Profit = D("-10.00");
    rig.Orders->Upsert(b);
    rig.SeedInstance("SI-2", "Paused");
    rig.SeedSet("SI-2", "SI-2-set-1", 1, "Hedging");
    rig.SeedLeg("SI-2", "SI-2-set-1", "SI-2-set-1-A", "A", rig.IdA(), "Opened", "7002");
    std::vector<std::string> asked;
    rig.A->SetClosedOrderHandler([&asked](const Norv::Vorerev::Core::OrderId& ticket) {
        asked.push_back(ticket.ToString());
        return std::optional(RecordOfA());
    });
    rig.B->SetClosedOrderHandler([&asked](const Norv::Vorerev::Core::OrderId& ticket) {
        asked.push_back(ticket.ToString());
        return std::optional<Abs::CloseOrderResult>();
    });

    PassRounds(rig, 1);

    EXPECT_EQ(asked, (std::vector<std::string>{"7001"}));
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").Profit, D("12.50"));
    EXPECT_EQ(rig.Leg("SI-1-set-1-A").ClosePrice, D("2001.25"));
    EXPECT_EQ(RealisedOf(rig).Value(), D("1.74"));
    EXPECT_EQ(rig.Leg("SI-2-set-1-A").Status, "Opened");
}

} // namespace
