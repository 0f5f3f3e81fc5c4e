// A leg left without its hedge by a broker fault, on two trade servers: the program closes it by
// itself within a bound on its own clock once both links answer again. Each ends with the trader's
// invariant over both books and the ledger (TearDown).
#include "E2eBooks.h"

#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using Status = StrategyInstanceStatus;

constexpr std::chrono::seconds NakedLegLimit{240};

class E2eNakedLegTests : public ::testing::Test {
protected:
    void TearDown() override {
        if (!m_rig) return;
        if (m_rig->App) {
            if (const auto breach = BooksDiverge(*m_rig)) ADD_FAILURE() << *breach << "\n" << m_rig->Trace();
        }
        m_rig->ExpectBooksAgree();
        m_rig.reset();
    }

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

} // namespace
