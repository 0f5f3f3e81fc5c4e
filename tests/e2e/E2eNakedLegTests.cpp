// A leg left without its hedge by a broker fault, on two trade servers: the program closes it by
// itself within a bound on its own clock once both links answer again. Each ends with the trader's
// invariant over both books and the ledger (TearDown).
#include "E2eBooks.h"

#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using Status = StrategyInstanceStatus;

constexpr std::chrono::seconds NakedLegLimit{240};

class E2eNakedLegTests : public ::testing::Test {
protected:
    void TearDown() override { EndCheckingTheBooks(m_rig); }

    std::unique_ptr<Rig> m_rig;
    std::string m_id, m_set;
};

// B's send is held at its server and B's link then says nothing, so the send's time-out meets a
// silent link when it looks for the order the send may have made. That look waits on the
// program's clock like every other read of the broker: once B answers again, B is called never
// opened and A, open alone at its broker, is closed by the program within the naked bound (60 s
// on the program's clock). Waited for on the library's real-time clock instead, the look held the
// open for as long as the test moved the clock meanwhile, and A stayed naked.
TEST_F(E2eNakedLegTests, ASendTimedOutIntoASilentLinkLeavesNoLegNakedOnceTheLinkAnswers) {
    m_rig = std::make_unique<Rig>(RigOptions{TimeSpan::Zero(), true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            rig.Flat();
            m_id = rig.StartInstance(E2eConfig());
            m_set = m_id + "-set-1";
            ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();

            // Held past the send's time-out, the settle's reads and the naked bound below.
            rig.BrokerB->Server->DelaySends(TimeSpan::FromSeconds(150), TimeSpan::Zero());
            rig.Cross();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BrokerB->HeldSends() == 1; })) << rig.Trace();
            rig.Flat();  // no second entry meanwhile
            rig.BrokerB->Server->SetSilent(true);
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BrokerA->OpenOrders().size() == 1; })) << rig.Trace();
            // Silent past the send's time-out (5 s) and into the look that follows it.
            rig.Drive([] { return false; }, TimeSpan::FromMilliseconds(500), 24);
            rig.BrokerB->Server->SetSilent(false);

            ASSERT_TRUE(rig.Drive([&] { return rig.BrokerA->OpenOrders().empty(); }, TimeSpan::FromMilliseconds(500),
                                  120))
                << "A stayed open without its hedge for 60 s with both links up: "
                << rig.Order(m_set + "-A").value() << "\n"
                << rig.Order(m_set + "-B").value() << "\n"
                << rig.Trace();
            const auto kinds = rig.SetKinds(m_set);
            EXPECT_NE(std::ranges::find(kinds, "order.settle.never_opened"), kinds.end()) << rig.Trace();

            // The held send is carried out late at B and closed by the program as a late order.
            const auto lateOrderClosed = [&] {
                return rig.BothBooksFlat() && rig.BrokerB->ClosedOrders().size() == 1 &&
                       rig.Order(m_set + "-B").value().Status == "Closed";
            };
            ASSERT_TRUE(rig.Drive(lateOrderClosed, TimeSpan::FromMilliseconds(500), 600))
                << rig.Trace();
        },
        NakedLegLimit);
}

// A's stop-loss is hit while B's login is black-holed: the survivor rule's stop change for B meets
// a link that answers nothing. Its read of B waits on the program's clock, so the change is given
// up within the read's time-out (15 s) and reported, and the instance goes on deciding; waited for
// on the library's real-time clock, it held the instance, with B unprotected, for as long as the
// test moved the clock meanwhile.
TEST_F(E2eNakedLegTests, ASurvivorsStopChangeIntoABlackHoleIsGivenUpOnTheProgramsClock) {
    m_rig = std::make_unique<Rig>(RigOptions{TimeSpan::Zero(), true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            ASSERT_TRUE(rig.StartAndOpenOneSet(m_id, E2eConfig())) << rig.Trace();
            m_set = m_id + "-set-1";
            Abs::ModifyOrderTpSlRequest stop;
            stop.OrderId = Norv::Vorerev::Core::OrderId(rig.Ticket(m_set + "-A"));
            stop.StopLoss = D("1999.50");
            stop.RequestedAt = rig.Clock->GetUtcNow();
            ASSERT_EQ(rig.App->A->Platform->ModifyOrderTpSl(stop, {}).Status, Abs::ModifyOrderTpSlStatus::Applied);

            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, true);
            rig.BrokerA->Quote(D("1999.40"), D("1999.50"));
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BrokerA->OpenOrders().empty(); })) << rig.Trace();
            const auto given = [&] {
                const auto kinds = rig.SetKinds(m_set);
                return std::ranges::find(kinds, "order.modify_tpsl_failed") != kinds.end();
            };
            // The read's time-out and room, well short of the naked bound.
            ASSERT_TRUE(rig.Drive(given, TimeSpan::FromMilliseconds(500), 60))
                << "the survivor rule still waits on B: " << rig.Order(m_set + "-B").value() << "\n" << rig.Trace();
            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, false);

            // Left as its rule leaves it: B open and hedging, until the user ends the instance.
            EXPECT_EQ(rig.App->Status(), Status::Hedging);
            EXPECT_EQ(rig.Order(m_set + "-B").value().Status, "Opened");
            auto stopped = std::async(std::launch::async, [&] { rig.App->Host->Stop(Engine::StopReason::UserStop); });
            ASSERT_TRUE(rig.Drive([&] {
                return stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready && rig.BothBooksFlat() &&
                       rig.Order(m_set + "-B").value().Status == "Closed";
            })) << rig.Trace();
            stopped.get();
        },
        NakedLegLimit);
}

} // namespace
