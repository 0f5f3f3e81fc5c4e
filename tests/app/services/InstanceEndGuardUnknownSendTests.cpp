// The End of a parked instance whose leg has no ticket: its send's outcome is unknown, so the
// order it may have opened is looked for at its broker by the send's rule before anything ends.

#include "ParkedInstanceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::ParkedTesting;
using Dialogs::ModalAlertKind;

// A set the engine left to the user: A filled as 7001, B's send unanswered (Unknown, no ticket)
// one second after A's, at T0 + 2 s.
void SeedUnknownSend(ParkedRig& rig) {
    rig.SeedInstance("SI-1", "Paused");
    rig.SeedSet("SI-1", "SI-1-set-1", 1, "ManualIntervention");
    rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Opened", "7001");
    auto b = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Unknown", std::nullopt);
    b.FilledVolume.reset();
    b.FilledPrice.reset();
    b.OpenedAt.reset();
    b.Profit.reset();
    rig.Orders->Upsert(b);
    rig.A->SetOpenOrders({ParkedRig::OpenAt("7001", Abs::OrderSide::Buy)});
}

// B's broker lists this order: sold 0.10 XAUUSD.m, opened at T0 + opened on the broker's clock.
Abs::PlatformOrderSnapshot Listed(const std::string& ticket, TimeSpan opened,
                                  std::optional<TimeSpan> brokerAhead = std::nullopt, const char* lots = "0.10") {
    auto order = ParkedRig::OpenAt(ticket, Abs::OrderSide::Sell);
    order.OpenedAt = T0 + opened;
    order.BrokerClockAhead = brokerAhead;
    order.Volume = D(lots);
    return order;
}

TEST(InstanceEndGuardUnknownSendTests, AnEndReadsATicketlessSendBackAndNeverEndsWithALegThatMayBeLive) {
    const auto s = [](int seconds) { return TimeSpan::FromSeconds(seconds); };
    struct Case {
        const char* Name;
        std::vector<Abs::PlatformOrderSnapshot> ListedB;
        std::function<void(ParkedRig&)> Arrange;  // none: nothing more
        // Expected:
        std::optional<std::string> TicketB;  // B's stored ticket afterwards
        std::string StatusB;
        std::vector<std::string> Closes;  // tickets asked to close, in order
    };
    const std::vector<Case> cases{
        {"carried out: the fitting order is adopted and closed", {Listed("8001", s(3))}, {}, "8001", "Closed",
         {"close 7001", "close 8001"}},
        {"a broker clock 40 s behind stamps the order before the send", {Listed("8001", s(-37), s(-40))}, {}, "8001",
         "Closed", {"close 7001", "close 8001"}},
        {"nothing fits: the send may still open", {}, {}, std::nullopt, "Unknown", {"close 7001"}},
        {"an order opened before the send is another's", {Listed("8001", s(-10))}, {}, std::nullopt, "Unknown",
         {"close 7001"}},
        {"an order of another volume does not fit", {Listed("8001", s(3), std::nullopt, "0.20")}, {}, std::nullopt,
         "Unknown", {"close 7001"}},
        {"two orders fit: which is the leg's is the user's to say", {Listed("8001", s(3)), Listed("8002", s(4))}, {},
         std::nullopt, "Unknown", {"close 7001"}},
        {"the only fitting order is another instance's leg",
         {Listed("8001", s(3))},
         [](ParkedRig& rig) {
             rig.SeedInstance("SI-2", "Paused");
             rig.SeedSet("SI-2", "SI-2-set-1", 1, "Hedging");
             rig.SeedLeg("SI-2", "SI-2-set-1", "SI-2-set-1-B", "B", rig.IdB(), "Opened", "8001");
         },
         std::nullopt, "Unknown", {"close 7001"}},
        {"B's account is not connected",
         {Listed("8001", s(3))},
         [](ParkedRig& rig) { rig.B->SetState(Abs::PlatformConnectionState::Disconnected); }, std::nullopt, "Unknown",
         {"close 7001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ParkedRig rig;
        SeedUnknownSend(rig);
        rig.B->SetOpenOrders(c.ListedB);
        if (c.Arrange) c.Arrange(rig);

        const auto outcome = EndPassingPauses(rig, "SI-1");

        std::vector<std::string> closes;
        for (const auto& step : rig.Trail()) {
            if (step.starts_with("close ")) closes.push_back(step);
        }
        EXPECT_EQ(closes, c.Closes);
        const auto b = rig.Leg("SI-1-set-1-B");
        EXPECT_EQ(b.PlatformOrderId, c.TicketB);
        EXPECT_EQ(b.Status, c.StatusB);
        EXPECT_EQ(rig.Leg("SI-1-set-1-A").Status, "Closed");
        if (c.StatusB == "Closed") {
            EXPECT_EQ(outcome, GuardedEndOutcome::EndedAfterCloseAll);
            EXPECT_EQ(rig.StoredStatus("SI-1"), "Cancelled");
            EXPECT_EQ(b.FilledVolume, D("0.10"));
            EXPECT_EQ(b.FilledPrice, D("2000.00"));
            EXPECT_EQ(b.Profit, D("10"));  // the broker's answer to B's close
            EXPECT_EQ(rig.Sets->GetById("SI-1-set-1")->Status, "Closed");
        } else {
            // Not ended: the row stays needing attention and the user is told why.
            EXPECT_EQ(outcome, GuardedEndOutcome::CloseAllIncomplete);
            EXPECT_EQ(rig.StoredStatus("SI-1"), "Paused");
            EXPECT_FALSE(rig.Instances->GetById("SI-1")->EndedAt);
            EXPECT_EQ(rig.Modal->Requests().back().Kind, ModalAlertKind::ResidualPositions);
            EXPECT_EQ(rig.Modal->Requests().back().Body, rig.Settings->Translate(QStringLiteral("EndSendUnsettledBody")));
            EXPECT_TRUE(rig.B->CloseRequests().empty());
        }
    }
}

} // namespace
