// The storm's figure comparison and the servers' own record of their closes, on sets the tests
// drive one at a time: what the comparison reads must be what the server did, or the storm's
// verdict on the ledger's figures means nothing.
#include "E2eBooks.h"
#include "E2eResumeGate.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using Status = StrategyInstanceStatus;
using Json = VorerevAPI::MT4Server::Protocol::Json;

constexpr std::chrono::seconds Limit{90};

class E2eFiguresTests : public ::testing::Test {
protected:
    // One set opened on the crossing quotes and closed by the rule on the profitable ones.
    void OneSet(std::string& id, const Engine::HedgingConfig& config = E2eConfig()) {
        ASSERT_TRUE(m_rig->StartAndOpenOneSet(id, config)) << m_rig->Trace();
    }
    void CloseIt() {
        auto& rig = *m_rig;
        rig.Profitable();
        ASSERT_TRUE(rig.DriveToStatus(Status::Finished)) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
    }
    FigureCheck Compare(const std::string& id) { return CompareWithServers(*m_rig, id); }

    std::unique_ptr<Rig> m_rig = std::make_unique<Rig>(RigOptions{TimeSpan::Zero(), true, true});
};

// A's close fills half, the engine closes the rest: the server records two parts of one ticket,
// and the ledger's profit, commission and swap are their sums, its close price the last part's.
TEST_F(E2eFiguresTests, APartlyFilledCloseIsTwoPartsOnTheServerAndTheirSumInTheLedger) {
    RunWithDeadline(
        [&] {
            std::string id;
            ASSERT_NO_FATAL_FAILURE(OneSet(id));
            m_rig->BrokerA->Server->PartialCloses(D("0.5"), 1);
            ASSERT_NO_FATAL_FAILURE(CloseIt());
            const auto parts = m_rig->BrokerA->ClosedOrders();
            ASSERT_EQ(parts.size(), 2u);
            EXPECT_EQ(parts[0].at("ticket"), parts[1].at("ticket"));
            EXPECT_EQ(D(parts[0].at("lots").get<std::string>()) + D(parts[1].at("lots").get<std::string>()), D("0.10"));
            const auto check = Compare(id);
            EXPECT_EQ(check.Compared, 2);
            EXPECT_TRUE(check.Differing.empty()) << check.Differing.front();
            EXPECT_TRUE(check.Unknown.empty()) << check.ToString();
        },
        Limit);
}

// B's close fills half and the close of the rest is refused, so B is left to the user with its
// first part booked; the program then ends. After the restart the user's End closes the rest of B
// from the row: the row's figures are both parts' together, as the server's record has them.
TEST_F(E2eFiguresTests, APartialCloseBeforeARestartAddsUpWithTheRestClosedAfterIt) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            auto config = E2eConfig();
            config.CloseRule->CloseFailureProtection =
                Engine::FailureProtectionConfig{2, Engine::FailureAction::Ignore, std::nullopt};
            std::string id;
            ASSERT_NO_FATAL_FAILURE(OneSet(id, config));
            rig.BrokerB->Server->Control(
                Json{{"op", "partialClose"}, {"fraction", "0.5"}, {"count", 1}, {"thenRefuse", 1}});
            // B's first part closes at 2000.40, 10 points under its open, its rest after the restart
            // at 2000.20: the parts' profits differ.
            rig.BrokerA->Quote(D("2001.00"), D("2001.10"));
            rig.BrokerB->Quote(D("2000.30"), D("2000.40"));
            const std::string b = id + "-set-1-B";
            ASSERT_TRUE(rig.Drive([&] { return rig.Order(b) && rig.Order(b)->Status == "CloseFailed"; })) << rig.Trace();
            const auto left = rig.Order(b).value();
            EXPECT_EQ(left.ClosedVolume, D("0.05")) << left;
            ASSERT_EQ(rig.BrokerB->ClosedOrders().size(), 1u);
            EXPECT_EQ(left.Profit, D(rig.BrokerB->ClosedOrders()[0].at("profit").get<std::string>())) << left;

            rig.ShutDown();
            rig.BrokerB->Quote(D("2000.10"), D("2000.20"));
            rig.Boot();
            {
                EndGuard guard(*rig.App);
                EXPECT_EQ(guard.End(id), AppServices::GuardedEndOutcome::EndedAfterCloseAll);
            }
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            ASSERT_EQ(rig.BrokerB->ClosedOrders().size(), 2u);
            const auto parts = rig.BrokerB->ClosedOrders();
            ASSERT_NE(parts[0].at("profit"), parts[1].at("profit"));
            const auto closed = rig.Order(b).value();
            EXPECT_EQ(closed.Status, "Closed") << closed;
            EXPECT_EQ(closed.ClosedVolume, D("0.10")) << closed;
            EXPECT_EQ(closed.Profit, D(parts[0].at("profit").get<std::string>()) +
                                         D(parts[1].at("profit").get<std::string>())) << closed;
            const auto check = Compare(id);
            EXPECT_TRUE(check.Differing.empty()) << check.ToString();
            EXPECT_TRUE(check.Unknown.empty()) << check.ToString();
        },
        Limit);
}

// The close rule closes A, then B, the set's last leg; B's server carries B's close out, never
// answers it and cuts the link. Once B is back, the program finds B closed and books it with the
// figures the server realised, which no answer and no notice brought.
TEST_F(E2eFiguresTests, ALostAnswerCloseAsTheSetsLastLegGetsItsFigures) {
    RunWithDeadline(
        [&] {
            std::string id;
            ASSERT_NO_FATAL_FAILURE(OneSet(id));
            m_rig->BrokerB->Server->LoseReplies("close", 1, true);
            ASSERT_NO_FATAL_FAILURE(CloseIt());
            const auto b = m_rig->Order(id + "-set-1-B").value();
            EXPECT_EQ(b.Status, "Closed") << b;
            EXPECT_TRUE(b.Profit && b.ClosePrice) << b;
            const auto check = Compare(id);
            EXPECT_EQ(check.Compared, 2);
            EXPECT_TRUE(check.Differing.empty()) << check.ToString();
            EXPECT_TRUE(check.Unknown.empty()) << check.ToString();
        },
        Limit);
}

// A figure the ledger holds that is not the server's is told apart from one it does not hold.
TEST_F(E2eFiguresTests, AFigureChangedInTheLedgerDiffersAndAMissingOneIsUnknown) {
    RunWithDeadline(
        [&] {
            std::string id;
            ASSERT_NO_FATAL_FAILURE(OneSet(id));
            ASSERT_NO_FATAL_FAILURE(CloseIt());
            auto a = m_rig->Order(id + "-set-1-A").value();
            auto b = m_rig->Order(id + "-set-1-B").value();
            a.Profit = *a.Profit + D("0.01");
            b.Swap.reset();
            m_rig->App->Orders->Upsert(a);
            m_rig->App->Orders->Upsert(b);
            const auto check = Compare(id);
            ASSERT_EQ(check.Differing.size(), 1u);
            EXPECT_NE(check.Differing.front().find("profit"), std::string::npos) << check.Differing.front();
            EXPECT_EQ(check.Unknown, (std::map<std::string, int>{{"swap", 1}}));
        },
        Limit);
}

// A server whose clock runs behind stamps its open and close times that far behind the host's;
// the set trades as with a server on time, and the figures still agree.
TEST_F(E2eFiguresTests, AServerClockBehindStampsItsTimesBehindAndTheSetTradesAsUsual) {
    RunWithDeadline(
        [&] {
            m_rig->BrokerB->Server->SetClockOffset(TimeSpan::FromSeconds(-30));
            std::string id;
            ASSERT_NO_FATAL_FAILURE(OneSet(id));
            const auto open = m_rig->BrokerB->OpenOrders();
            ASSERT_EQ(open.size(), 1u);
            const auto openedAt = VorerevAPI::MT4Server::Protocol::ReadTime(open.begin()->second.at("openTime"));
            EXPECT_EQ(openedAt, m_rig->Clock->GetUtcNow() - TimeSpan::FromSeconds(30));
            ASSERT_NO_FATAL_FAILURE(CloseIt());
            const auto closed = m_rig->BrokerB->ClosedOrders();
            ASSERT_EQ(closed.size(), 1u);
            EXPECT_LE(VorerevAPI::MT4Server::Protocol::ReadTime(closed.front().at("closeTime")),
                      m_rig->Clock->GetUtcNow() - TimeSpan::FromSeconds(30));
            const auto check = Compare(id);
            EXPECT_TRUE(check.Differing.empty() && check.Unknown.empty()) << check.ToString();
            EXPECT_FALSE(BooksDiverge(*m_rig)) << *BooksDiverge(*m_rig);
        },
        Limit);
}

// The control channel's requests for the same: a clock offset up to a minute either way, and the
// record of closes by login.
TEST_F(E2eFiguresTests, TheControlChannelSetsAClockOffsetUpToAMinuteAndAnswersTheClosesByLogin) {
    auto& server = *m_rig->BrokerA->Server;
    for (const int seconds : {-60, 0, 60}) {
        EXPECT_NO_THROW(server.Control(Json{{"op", "clockOffset"}, {"seconds", seconds}})) << seconds;
    }
    for (const int seconds : {-61, 61, 3600}) {
        EXPECT_THROW(server.Control(Json{{"op", "clockOffset"}, {"seconds", seconds}}), Norv::Base::ArgumentException)
            << seconds;
    }
    EXPECT_THROW(server.SetClockOffset(TimeSpan::FromSeconds(-61)), Norv::Base::ArgumentException);
    const auto closed = server.Control(Json{{"op", "closed"}, {"login", m_rig->BrokerA->Login}});
    EXPECT_TRUE(closed.is_array() && closed.empty()) << closed.dump();
}

// The storm's part fill followed by refused closes, through the control channel: the close that
// fills in part is not refused, the next closes of the rest are, "Trade context busy", and the one
// after them closes the rest; the server's record holds the two parts.
TEST_F(E2eFiguresTests, AServerRefusesTheClosesOfTheRestAfterAPartFillWhenAskedTo) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            rig.Flat();
            auto& platform = *rig.App->A->Platform;
            Abs::OrderSubmitRequest buy;
            buy.Symbol = Norv::Vorerev::Core::Symbol(Symbol);
            buy.Side = Abs::OrderSide::Buy;
            buy.Volume = D("0.10");
            const auto sent = platform.PlaceOrder(buy, {});
            ASSERT_EQ(sent.Status, Abs::BrokerOrderSubmitStatus::Submitted) << sent;
            rig.BrokerA->Server->Control(Json{{"op", "partialClose"}, {"fraction", "0.5"}, {"count", 1}, {"thenRefuse", 2}});
            Abs::CloseOrderRequest close;
            close.OrderId = *sent.OrderId;
            const std::vector<Abs::CloseOrderStatus> expected{Abs::CloseOrderStatus::PartiallyClosed, Abs::CloseOrderStatus::Rejected,
                                                              Abs::CloseOrderStatus::Rejected, Abs::CloseOrderStatus::Closed};
            for (std::size_t i = 0; i < expected.size(); ++i) {
                SCOPED_TRACE(i);
                const auto closed = platform.CloseOrder(close, {});
                EXPECT_EQ(closed.Status, expected[i]) << closed;
                if (expected[i] == Abs::CloseOrderStatus::Rejected) {
                    EXPECT_NE(closed.Message.value_or("").find("Trade context busy"), std::string::npos) << closed;
                }
            }
            const auto parts = rig.BrokerA->ClosedOrders();
            ASSERT_EQ(parts.size(), 2u);
            EXPECT_EQ(D(parts[0].at("lots").get<std::string>()), D("0.05"));
            EXPECT_EQ(D(parts[1].at("lots").get<std::string>()), D("0.05"));
            EXPECT_THROW(rig.BrokerA->Server->PartialCloses(D("0.5"), 1, -1), Norv::Base::ArgumentException);
        },
        Limit);
}

} // namespace
