// The end guard's check that a leg the broker no longer knows is really gone: each broker numbers
// its own orders, so only the leg's own account counts, and tickets compare as numbers.

#include "ParkedInstanceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::ParkedTesting;
using Svc::InstanceEndGuard;

TEST(InstanceEndGuardTicketTests, ALegIsGoneOnlyWhenItsOwnAccountNoLongerListsItsNumber) {
    struct Case {
        const char* Name;
        std::string StoredTicketB;             // leg B's ticket as the ledger holds it
        std::vector<std::string> ListedA, ListedB;  // the open orders each broker lists
        bool GoneB;
    };
    const std::vector<Case> cases{
        {"the same number open on the other account only", "100000", {"100000"}, {}, true},
        {"still open on its own account", "100000", {"100000"}, {"100000"}, false},
        {"stored with leading zeros and blanks, still open", " 0100000 ", {}, {"100000"}, false},
        {"stored with leading zeros, gone", "0100000", {"100000"}, {"99999"}, true},
        {"another number of its own account open", "100000", {}, {"1000000"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ParkedRig rig;
        rig.SeedInstance("SI-1", "Hedging");
        rig.SeedSet("SI-1", "SI-1-set-1", 1, "Hedging");
        // Both brokers handed out ticket 100000.
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Opened", "100000");
        rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Opened", c.StoredTicketB);
        std::vector<Abs::PlatformOrderSnapshot> a, b;
        for (const auto& ticket : c.ListedA) a.push_back(ParkedRig::OpenAt(ticket, Abs::OrderSide::Buy));
        for (const auto& ticket : c.ListedB) b.push_back(ParkedRig::OpenAt(ticket, Abs::OrderSide::Sell));
        rig.A->SetOpenOrders(a);
        rig.B->SetOpenOrders(b);
        // B's broker finds no order to close; A's closes its own.
        rig.B->SetCloseHandler([](const Abs::CloseOrderRequest&) { return Abs::CloseOrderResult::OrderNotFound(T0); });

        EXPECT_EQ(Svc::InstanceLegCloser::IsTicketOpenAtBroker(*rig.B, c.StoredTicketB, {}), !c.GoneB);
        EXPECT_EQ(EndPassingPauses(rig, "SI-1"),
                  c.GoneB ? GuardedEndOutcome::EndedAfterCloseAll : GuardedEndOutcome::CloseAllIncomplete);
        EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed");
        // A leg its broker still lists stays open, its closes refused.
        EXPECT_EQ(rig.Leg("SI-1-set-1-B").Status, c.GoneB ? "Closed" : "CloseFailed");
    }
}

TEST(InstanceEndGuardTicketTests, TicketsCompareAsNumbersOnlyWhenBothAreWholeNumbers) {
    struct Case {
        const char* Stored;
        const char* Listed;
        bool Open;
    };
    const Case cases[] = {
        {"100000", "100000", true}, {"000100000", "100000", true}, {" 100000\t", "100000", true},
        {"0", "000", true},         {"100000", "10000", false},    {"100000", "1000000", false},
        {"A-100", "A-100", true},   {"A-100", "a-100", false},     {"A-0100", "A-100", false},
        {"", "100000", false},
    };
    ParkedRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Stored) + " / " + c.Listed);
        rig.A->SetOpenOrders({ParkedRig::OpenAt(c.Listed, Abs::OrderSide::Buy)});
        EXPECT_EQ(Svc::InstanceLegCloser::IsTicketOpenAtBroker(*rig.A, c.Stored, {}), c.Open);
    }
}

} // namespace
