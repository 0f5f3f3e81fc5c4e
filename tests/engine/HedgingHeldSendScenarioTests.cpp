#include "HedgingScenarioFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Vorerev::Core::Symbol;

// One leg's send is held at its broker while the other's answer comes back with its ticket.
class HeldSendScene : public HedgingScenarioFixture {
public:
    void TestBody() override {}

    void Play(OrderRole held) {
        const OrderRole answered = held == OrderRole::A ? OrderRole::B : OrderRole::A;
        const auto& heldAccount = held == OrderRole::A ? m_accountA : m_accountB;
        const auto& answeredAccount = held == OrderRole::A ? m_accountB : m_accountA;
        const std::string heldRow = "SI-1-set-1-" + ToString(held);
        const std::string answeredRow = "SI-1-set-1-" + ToString(answered);
        Start();
        auto door = m_broker.Platform(heldAccount)->Block(Norv::Testing::FakePlatformOperation::PlaceOrder);
        Settle([&] { m_broker.SetQuote(m_accountA, Symbol("XAUUSD"), D("1999.90"), D("2000.00")); });
        // B's quote opens the set; the loop then stays in the held send, so nothing waits for it.
        m_broker.SetQuote(m_accountB, Symbol("XAUUSD.m"), D("2000.50"), D("2000.60"));
        door->WaitUntilEntered(1);

        // The loop writes on its own thread; a bound on real time keeps a fault from hanging the run.
        const auto stored = [&] {
            const auto row = m_orders->GetById(answeredRow);
            return row && row->PlatformOrderId.has_value();
        };
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stored() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
        ASSERT_TRUE(stored()) << answeredRow << " has no ticket while the other send is out";
        const auto row = *m_orders->GetById(answeredRow);
        EXPECT_EQ(row.Status, "Submitted");
        EXPECT_TRUE(m_broker.FindOrder(answeredAccount, Norv::Vorerev::Core::OrderId(*row.PlatformOrderId)));
        const auto other = *m_orders->GetById(heldRow);
        EXPECT_EQ(other.Status, "Pending") << "its send has not returned";
        EXPECT_FALSE(other.PlatformOrderId.has_value());

        door->Release();
        Until([&] { return m_orders->GetById(heldRow)->PlatformOrderId.has_value(); });
        m_broker.FillPending();
        Until([&] { return Status() == StrategyInstanceStatus::Hedging; });
        EXPECT_EQ(m_orders->GetById(answeredRow)->PlatformOrderId, row.PlatformOrderId);
        EXPECT_EQ(m_events->OfKind("order.submit.submitted").size(), 2u) << "each answer is one row";
    }
};

// A crash while the other send is still out then leaves the ledger knowing the answered order.
TEST(HedgingHeldSendScenarioTests, ALegsTicketIsOnItsRowTheMomentItsAnswerArrives) {
    for (const OrderRole held : {OrderRole::A, OrderRole::B}) {
        SCOPED_TRACE("held send of " + ToString(held));
        HeldSendScene scene;
        scene.Play(held);
    }
}

} // namespace
