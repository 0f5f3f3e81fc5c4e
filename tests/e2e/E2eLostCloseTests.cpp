// A close whose answer never came, on two trade servers: the server carried it out, but its reply
// and its notice were lost while the link said nothing. The program reads the account back as soon
// as it answers again and books the leg closed with the server's own figures; it never leaves the
// leg Closing with nobody asking. The trader's invariant over both books and the ledger holds at
// the end (TearDown).
#include "E2eBooks.h"

#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using Status = StrategyInstanceStatus;

constexpr std::chrono::seconds LostCloseLimit{240};

bool HasKind(const std::vector<std::string>& kinds, const std::string& kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

class E2eLostCloseTests : public ::testing::Test {
protected:
    void TearDown() override { EndCheckingTheBooks(m_rig); }

    void StartAndOpenTheFirstSet() {
        m_rig = std::make_unique<Rig>(RigOptions{TimeSpan::Zero(), true});
        auto& rig = *m_rig;
        rig.Flat();
        m_id = rig.StartInstance(E2eConfig());
        m_set = m_id + "-set-1";
        ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
        rig.Cross();
        ASSERT_TRUE(rig.WaitStatus(Status::Hedging)) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksHoldOne(); })) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return HasKind(rig.SetKinds(m_set), "execution_set.opened"); })) << rig.Trace();
    }

    std::unique_ptr<Rig> m_rig;
    std::string m_id, m_set;
};

// The user stops; A's server carries out A's close but loses its reply, and from then on A's link
// says nothing (it stays up). Every read of A meets that silence: the reads wait on the program's
// own clock, so the stop's close loop gives its tries up while A says nothing and leaves A to the
// user. Once A answers again the program reads A back by itself, finds the order gone and books it
// with the server's own figures; the stop then goes on. Driven step by step on the program's
// clock, within a bound the library's own waits (on real time) would overrun.
TEST_F(E2eLostCloseTests, ACloseSentJustBeforeItsLinkWentSilentIsReadBackOnceTheAccountAnswers) {
    RunWithDeadline(
        [&] {
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet());
            auto& rig = *m_rig;
            const auto ticketA = rig.Ticket(m_set + "-A");
            rig.BrokerA->Server->LoseReplies("close", 1);
            auto stopped = std::async(std::launch::async, [&] { rig.App->Host->Stop(Engine::StopReason::UserStop); });
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BrokerA->OpenOrders().empty(); })) << rig.Trace();
            rig.BrokerA->Server->SetSilent(true);
            // Silent for longer than the close's wait and a read's together.
            rig.Drive([] { return false; }, TimeSpan::FromMilliseconds(500), 60);
            rig.BrokerA->Server->SetSilent(false);
            const auto booked = [&] {
                const auto a = rig.Order(m_set + "-A");
                return a && a->Status == "Closed" && a->Profit.has_value();
            };
            ASSERT_TRUE(rig.Drive(booked, TimeSpan::FromMilliseconds(500), 120))
                << "A's close was never read back: " << rig.Order(m_set + "-A").value() << "\n" << rig.Trace();
            ASSERT_TRUE(rig.Drive([&] {
                return stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            })) << rig.Trace();
            stopped.get();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            const auto closed = rig.BrokerA->ClosedOrders();
            const auto record = std::find_if(closed.begin(), closed.end(), [&](const auto& order) {
                return std::to_string(order.at("ticket").template get<long long>()) == ticketA;
            });
            ASSERT_NE(record, closed.end());
            const auto a = rig.Order(m_set + "-A").value();
            EXPECT_EQ(a.Profit, D(record->at("profit").template get<std::string>())) << a;
            EXPECT_EQ(a.ClosePrice, D(record->at("closePrice").template get<std::string>())) << a;
        },
        LostCloseLimit);
}

} // namespace
