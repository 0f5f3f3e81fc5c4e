#include "HedgingScenarioFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Vorerev::Core::Symbol;

// How the broker answers the send that comes back while the other one is held.
enum class FirstAnswer { Ticket, Refused, Unknown, BothRefused };

// One leg's send is held at its broker while the other's answer comes back.
class HeldSendScene : public HedgingScenarioFixture {
public:
    void TestBody() override {}

    void Play(OrderRole held, FirstAnswer answer) {
        using Norv::Vorerev::Platforms::Abstractions::BrokerOrderSubmitResult;
        const OrderRole answered = held == OrderRole::A ? OrderRole::B : OrderRole::A;
        const auto& heldAccount = held == OrderRole::A ? m_accountA : m_accountB;
        const auto& answeredAccount = held == OrderRole::A ? m_accountB : m_accountA;
        const std::string heldRow = "SI-1-set-1-" + ToString(held);
        const std::string answeredRow = "SI-1-set-1-" + ToString(answered);
        Start();
        if (answer == FirstAnswer::BothRefused) {
            m_broker.Platform(heldAccount)
                ->EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Rejected("Not enough money", m_clock->GetUtcNow()));
        }
        if (answer == FirstAnswer::Refused || answer == FirstAnswer::BothRefused) {
            m_broker.Platform(answeredAccount)
                ->EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Rejected("Market is closed", m_clock->GetUtcNow()));
        } else if (answer == FirstAnswer::Unknown) {
            m_broker.Platform(answeredAccount)
                ->EnqueuePlaceOrderResult(BrokerOrderSubmitResult::Unknown("no reply in time", m_clock->GetUtcNow()));
        }
        auto door = m_broker.Platform(heldAccount)->Block(Norv::Testing::FakePlatformOperation::PlaceOrder);
        Settle([&] { m_broker.SetQuote(m_accountA, Symbol("XAUUSD"), D("1999.90"), D("2000.00")); });
        // B's quote opens the set; the loop then stays in the held send, so nothing waits for it.
        m_broker.SetQuote(m_accountB, Symbol("XAUUSD.m"), D("2000.50"), D("2000.60"));
        door->WaitUntilEntered(1);

        // The loop writes on its own thread; a bound on real time keeps a fault from hanging the run.
        const auto stored = [&] { return m_orders->GetById(answeredRow)->Status != "Pending"; };
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stored() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
        ASSERT_TRUE(stored()) << answeredRow << " does not hold its answer while the other send is out";
        const auto row = *m_orders->GetById(answeredRow);
        switch (answer) {
        case FirstAnswer::Ticket:
            EXPECT_EQ(row.Status, "Submitted");
            ASSERT_TRUE(row.PlatformOrderId.has_value());
            EXPECT_TRUE(m_broker.FindOrder(answeredAccount, Norv::Vorerev::Core::OrderId(*row.PlatformOrderId)));
            break;
        case FirstAnswer::Refused:
        case FirstAnswer::BothRefused:
            EXPECT_EQ(row.Status, "OpenFailed");
            EXPECT_FALSE(row.PlatformOrderId.has_value());
            EXPECT_EQ(row.FailureMessage, std::optional<std::string>("Market is closed"));
            break;
        case FirstAnswer::Unknown:
            EXPECT_EQ(row.Status, "Unknown");
            EXPECT_FALSE(row.PlatformOrderId.has_value());
            break;
        }
        // Its "order.submit.*" row is stored with it, not only with the set's decision.
        const char* const submitKind = answer == FirstAnswer::Ticket    ? "order.submit.submitted"
                                       : answer == FirstAnswer::Unknown ? "order.submit.unknown"
                                                                        : "order.submit.rejected";
        const auto answerRows = m_events->OfKind(submitKind);
        ASSERT_EQ(answerRows.size(), 1u) << submitKind << " is not in the ledger while the other send is out";
        EXPECT_EQ(answerRows[0].OrderId, std::optional<std::string>(answeredRow));
        // The screens are told, once, which set's leg to read again.
        const auto told = [&] { return !m_publisher->LegNotices().empty(); };
        while (!told() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
        EXPECT_EQ(m_publisher->LegNotices(), std::vector<std::string>{"SI-1-set-1"});
        const auto other = *m_orders->GetById(heldRow);
        EXPECT_EQ(other.Status, "Pending") << "its send has not returned";
        EXPECT_FALSE(other.PlatformOrderId.has_value());

        door->Release();
        if (answer == FirstAnswer::BothRefused) {
            // The refusal stored first must not make the set's decision before the other answer:
            // both rows end refused and the set failed, none left as sent.
            Until([&] { return m_sets->GetById("SI-1-set-1")->Status == "Failed"; });
            EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Failed");
            EXPECT_EQ(m_orders->GetById(heldRow)->Status, "OpenFailed");
            EXPECT_EQ(m_orders->GetById(answeredRow)->Status, "OpenFailed");
            EXPECT_EQ(m_events->OfKind("order.submit.rejected").size(), 2u) << "each answer is one row";
            return;
        }
        Until([&] { return m_orders->GetById(heldRow)->PlatformOrderId.has_value(); });
        if (answer == FirstAnswer::Ticket) {
            m_broker.FillPending();
            Until([&] { return Status() == StrategyInstanceStatus::Hedging; });
            EXPECT_EQ(m_orders->GetById(answeredRow)->PlatformOrderId, row.PlatformOrderId);
            EXPECT_EQ(m_events->OfKind("order.submit.submitted").size(), 2u) << "each answer is one row";
        } else if (answer == FirstAnswer::Refused) {
            // Both answers in, the refusal is decided as before: one event, the row as it was stored.
            EXPECT_EQ(m_orders->GetById(answeredRow)->Status, "OpenFailed");
            EXPECT_EQ(m_orders->GetById(answeredRow)->FailureMessage, row.FailureMessage);
            EXPECT_EQ(m_events->OfKind("order.submit.rejected").size(), 1u);
        } else {
            EXPECT_EQ(m_events->OfKind("order.submit.unknown").size(), 1u) << "each answer is one row";
        }
    }
};

// A crash while the other send is still out then leaves the ledger knowing what the broker said
// of the answered leg: its order, its refusal or that its outcome is unknown.
TEST(HedgingHeldSendScenarioTests, ALegsAnswerIsOnItsRowTheMomentItArrives) {
    const std::pair<FirstAnswer, const char*> answers[] = {
        {FirstAnswer::Ticket, "ticket"},
        {FirstAnswer::Refused, "refused"},
        {FirstAnswer::Unknown, "unknown"},
        {FirstAnswer::BothRefused, "both refused"}};
    for (const auto& [answer, name] : answers) {
        for (const OrderRole held : {OrderRole::A, OrderRole::B}) {
            SCOPED_TRACE(std::string(name) + " first, held send of " + ToString(held));
            HeldSendScene scene;
            scene.Play(held, answer);
        }
    }
}

} // namespace
