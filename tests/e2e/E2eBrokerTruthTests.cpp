// What the program knows of a broker while the broker's link lies: a login that is answered and then
// hears nothing (a black hole), with a set open on both servers; and a close the broker fills only in
// part. Every scenario ends with the books check: what the servers hold open and what the ledger
// holds open are the same orders.
#include "E2eFixture.h"

#include "Norv/Testing/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using State = Abs::PlatformConnectionState;
using Status = StrategyInstanceStatus;

constexpr std::chrono::seconds ScenarioLimit{120};
const TimeSpan Window = Mt4::Mt4Platform::NoTickLimit;
const TimeSpan Step = TimeSpan::FromMilliseconds(500);
// A failed reconnect waits out its time-out on real time while the clock moves on at every step.
constexpr int ManySteps = 2000;

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The connection states one account went through, each marked with whether the test had let its
// login through again by then.
class StateLog {
public:
    explicit StateLog(Abs::IPlatformApi& platform)
        : m_subscription(platform.ConnectionStates().Subscribe([this](const State& state) {
              std::lock_guard lock(m_mutex);
              m_states.emplace_back(state, m_letThrough.load());
          })) {}
    void LetThrough() { m_letThrough = true; }
    // Whether the account came back Connected after it went down and before it was let through.
    bool ConnectedWhileHeld() const {
        std::lock_guard lock(m_mutex);
        bool down = false;
        for (const auto& [state, letThrough] : m_states) {
            if (letThrough) break;
            if (state == State::Reconnecting) down = true;
            if (down && state == State::Connected) return true;
        }
        return false;
    }
    bool WentDown() const {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_states.begin(), m_states.end(), [](const auto& entry) { return entry.first == State::Reconnecting; });
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<State, bool>> m_states;
    std::atomic<bool> m_letThrough{false};
    Norv::Base::Subscription m_subscription;
};

class E2eBrokerTruthTests : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_rig) {
            m_rig->ExpectBooksAgree();
            m_rig.reset();
        }
    }

    // The instance started on a flat market and its first set opened: A bought at 2000.00, B sold
    // at 2000.50, one ticket each on the servers.
    void OpenTheFirstSet(std::string& id, std::string& setId) {
        auto& rig = *m_rig;
        rig.Flat();
        id = rig.StartInstance(E2eConfig());
        ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
        setId = id + "-set-1";
        rig.Flat();
        rig.Cross();
        ASSERT_TRUE(rig.WaitStatus(Status::Hedging)) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksHoldOne(); })) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "execution_set.opened"); })) << rig.Trace();
    }

    // Reconnect attempts of the account that failed so far.
    std::size_t FailedReconnects(const char* account) {
        return m_rig->App->Log->Containing(std::string("MT4 reconnect failed for account '") + account + "'").size();
    }

    // The set closed by the rule at the profitable quote (A at 2001.00: +10, B at 2000.50: 0), and
    // each server booked what the ledger says: one order per leg ever sent, closed at the ledger's
    // price with the ledger's profit.
    void ExpectClosedAsTheServersBookedIt(const std::string& id, const std::string& setId) {
        auto& rig = *m_rig;
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "execution_set.closed"); })) << rig.Trace();
        EXPECT_EQ(rig.Set(setId).value().Status, "Closed");
        EXPECT_EQ(rig.App->Orders->ListByInstance(id).size(), 2u);
        struct Leg {
            const char* Role;
            SimBroker* Broker;
            const char* ClosePrice;
            const char* Profit;
        };
        for (const Leg& leg : {Leg{"A", rig.BrokerA.get(), "2001.00", "10"}, Leg{"B", rig.BrokerB.get(), "2000.50", "0"}}) {
            SCOPED_TRACE(leg.Role);
            const auto order = rig.Order(setId + "-" + leg.Role).value();
            EXPECT_EQ(order.Status, "Closed");
            EXPECT_EQ(order.FilledVolume, D("0.10"));
            EXPECT_EQ(order.ClosePrice, D(leg.ClosePrice));
            EXPECT_EQ(order.Profit, D(leg.Profit));
            auto& server = *leg.Broker->Server;
            EXPECT_EQ(server.Control({{"op", "status"}}).at("nextTicket").get<int>(), 100001)
                << "the server took one order for the leg, no more";
            EXPECT_EQ(order.PlatformOrderId, "100000");
            EXPECT_EQ(D(server.AccountSnapshot(leg.Broker->Login).at("balance").get<std::string>()) - D("100000.00"),
                      order.Profit.value_or(D("-1")))
                << "the ledger's profit is what the broker booked";
        }
    }

    // The library waits out a connect's requests on real time; a short time-out keeps each attempt
    // at a login that answers nothing brief.
    std::unique_ptr<Rig> m_rig = std::make_unique<Rig>(RigOptions{.ConnectTimeout = TimeSpan::FromSeconds(2)});
};

// B's login hears nothing for longer than its figures stay fresh, with a set open, while B's market
// turns against the set. With A's move, B's last figures would meet the close rule's profit (+10) and
// B's real ones do not (+4): the close rule must not read B's frozen profit once it is stale, the link
// goes down, and the reconnects made while the black hole lasts fail instead of bringing back a link
// that carries no price. Once B answers again, its quotes flow within one watchdog window.
TEST_F(E2eBrokerTruthTests, BBlackHoledWithASetOpenQuotesAgainWithinAWindowAndItsStaleProfitClosesNothing) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(OpenTheFirstSet(id, setId));
            StateLog statesB(*rig.App->B->Platform);
            // The watchdog checks every 15 s from B's connect at the start. B's last quote comes a
            // second after a check, so B's figures are stale for 14 s before the check that trips.
            ASSERT_EQ(rig.Clock->GetUtcNow(), Start) << "the watchdog's checks are counted from the start";
            ASSERT_TRUE(rig.Drive([&] { return rig.Clock->GetUtcNow() >= Start + TimeSpan::FromSeconds(16); }));
            rig.QuoteAndWait(*rig.BrokerB, &Program::B, D("2000.40"), D("2000.50"));  // 0 on the sold leg
            const Instant holed = rig.Clock->GetUtcNow();
            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, true);
            rig.BrokerB->Quote(D("2001.00"), D("2001.10"));  // -6 on the sold leg, never passed on

            ASSERT_TRUE(rig.Drive([&] { return rig.Clock->GetUtcNow() - holed > Window; })) << rig.Trace();
            EXPECT_EQ(rig.App->Status(), Status::Hedging) << rig.Trace();
            rig.QuoteAndWait(*rig.BrokerA, &Program::A, D("2001.00"), D("2001.10"));  // +10 on the bought leg
            ASSERT_TRUE(rig.Drive([&] { return statesB.WentDown(); })) << rig.Trace();
            EXPECT_FALSE(Contains(rig.SetKinds(setId), "execution_set.closing")) << "a stale profit closed the set";
            ASSERT_TRUE(rig.WaitStatus(Status::Paused)) << rig.Trace();

            // Two attempts made while the login hears nothing, and neither brings the link back.
            ASSERT_TRUE(rig.Drive([&] { return FailedReconnects(AccountB) >= 2; }, Step, ManySteps)) << rig.Trace();
            EXPECT_EQ(rig.App->Status(), Status::Paused);
            EXPECT_FALSE(Contains(rig.SetKinds(setId), "execution_set.closing"));
            EXPECT_TRUE(rig.BothBooksHoldOne());

            // Let through just after a failed attempt, so the next one waits for its back-off on the
            // clock rather than for a time-out on real time.
            statesB.LetThrough();
            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, false);
            const Instant letThrough = rig.Clock->GetUtcNow();
            EXPECT_FALSE(statesB.ConnectedWhileHeld()) << "Connected while the login heard nothing";
            ASSERT_TRUE(rig.Drive([&] { return rig.App->B->LastQuoteIs(D("2001.00"), D("2001.10")); })) << rig.Trace();
            EXPECT_LE(rig.Clock->GetUtcNow() - letThrough, Window) << "B's quotes flow again within one watchdog window";
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() == Status::Hedging; })) << rig.Trace();
            EXPECT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(setId), "account.reconnected"); }));

            // B's real figure keeps the set open; B's market back at 0 closes it by the rule.
            rig.Drive([] { return false; }, TimeSpan::FromMilliseconds(500), 8);
            EXPECT_EQ(rig.App->Status(), Status::Hedging) << rig.Trace();
            EXPECT_FALSE(Contains(rig.SetKinds(setId), "execution_set.closing")) << rig.Trace();
            rig.Profitable();
            ASSERT_TRUE(rig.DriveToStatus(Status::Finished)) << rig.Trace();
            ExpectClosedAsTheServersBookedIt(id, setId);
        },
        ScenarioLimit);
}

// A's login hears nothing for two watchdog windows with a set open: the instance parks while A is
// away and closes nothing on the profitable market meanwhile; A stays Reconnecting through every
// attempt; once A answers, the instance resumes with its legs as they were and the set closes by
// the rule, each order sent once.
TEST_F(E2eBrokerTruthTests, ABlackHoledForLongerThanTheWatchdogParksResumesAndSendsNothingTwice) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(OpenTheFirstSet(id, setId));
            StateLog statesA(*rig.App->A->Platform);
            const auto ticketA = rig.Ticket(setId + "-A");
            const auto ticketB = rig.Ticket(setId + "-B");

            const Instant holed = rig.Clock->GetUtcNow();
            rig.BrokerA->Server->SetBlackHole(rig.BrokerA->Login, true);
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() == Status::Paused; })) << rig.Trace();
            EXPECT_LE(rig.Clock->GetUtcNow() - holed, Window + Mt4::Mt4Platform::WatchdogPeriod);

            rig.Profitable();  // +10 once A's quote is through: nothing may close while parked
            ASSERT_TRUE(rig.Drive([&] {
                return rig.Clock->GetUtcNow() - holed >= Window + Window && FailedReconnects(AccountA) >= 2;
            }, Step, ManySteps)) << rig.Trace();
            EXPECT_EQ(rig.App->Status(), Status::Paused) << rig.Trace();
            EXPECT_NE(rig.App->A->Platform->State(), State::Connected);
            EXPECT_FALSE(Contains(rig.SetKinds(setId), "execution_set.closing")) << rig.Trace();
            EXPECT_TRUE(rig.BothBooksHoldOne());
            EXPECT_EQ(rig.Order(setId + "-A").value().Status, "Opened");
            EXPECT_EQ(rig.Order(setId + "-B").value().Status, "Opened");

            statesA.LetThrough();
            rig.BrokerA->Server->SetBlackHole(rig.BrokerA->Login, false);
            EXPECT_FALSE(statesA.ConnectedWhileHeld()) << "Connected while the login heard nothing";
            ASSERT_TRUE(rig.Drive([&] { return rig.App->Status() != Status::Paused; })) << rig.Trace();
            EXPECT_EQ(rig.App->A->Platform->State(), State::Connected);
            EXPECT_EQ(rig.Ticket(setId + "-A"), ticketA);
            EXPECT_EQ(rig.Ticket(setId + "-B"), ticketB);
            ASSERT_TRUE(rig.DriveToStatus(Status::Finished)) << rig.Trace();
            ExpectClosedAsTheServersBookedIt(id, setId);
            const auto kinds = rig.SetKinds(setId);
            EXPECT_TRUE(Contains(kinds, "account.disconnected"));
            EXPECT_TRUE(Contains(kinds, "account.reconnected"));
        },
        ScenarioLimit);
}

// The set's close is cut off by a link: the profitable market closes the set on fresh quotes, A's
// close goes through, B's broker refuses every close until the loop gives it up, and then B's login
// goes deaf and its link goes down. Once B answers again the program closes B by itself: both books
// end flat, B's leg is closed in the ledger at its server's figures, and nothing was sent twice. (A
// close decided after B went deaf is no scene any more: B's frozen quote no longer closes anything.)
TEST_F(E2eBrokerTruthTests, ACloseCutOffByALinkGoesOnOnceBIsBackAndBothBooksEndFlat) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(OpenTheFirstSet(id, setId));
            StateLog statesB(*rig.App->B->Platform);
            rig.QuoteAndWait(*rig.BrokerB, &Program::B, D("2000.40"), D("2000.50"));  // 0 on the sold leg, fresh
            rig.BrokerB->Server->RejectNext("close", "Trade context busy", 50);
            rig.QuoteAndWait(*rig.BrokerA, &Program::A, D("2001.00"), D("2001.10"));  // +10 on the bought leg

            ASSERT_TRUE(rig.Drive([&] { return rig.BrokerA->OpenOrders().empty(); }, Step, ManySteps)) << rig.Trace();
            ASSERT_TRUE(rig.Drive([&] { return rig.Order(setId + "-B").value().Status == "CloseFailed"; }, Step,
                                  ManySteps))
                << rig.Trace();
            rig.BrokerB->Server->ClearRejects();
            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, true);
            ASSERT_TRUE(rig.Drive([&] { return statesB.WentDown(); }, Step, ManySteps)) << rig.Trace();
            EXPECT_EQ(rig.BrokerB->OpenOrders().size(), 1u) << "B's closes were refused";
            EXPECT_EQ(rig.Order(setId + "-A").value().Status, "Closed");

            statesB.LetThrough();
            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, false);
            ASSERT_TRUE(rig.Drive([&] { return rig.BothBooksFlat(); }, Step, ManySteps))
                << "nothing closed B after its link came back\n" << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.Order(setId + "-B").value().Status == "Closed"; }))
                << rig.Order(setId + "-B").value();
            const auto b = rig.Order(setId + "-B").value();
            auto& server = *rig.BrokerB->Server;
            EXPECT_EQ(server.Control({{"op", "status"}}).at("nextTicket").get<int>(), 100001)
                << "the server took one order for the leg, no more";
            EXPECT_EQ(D(server.AccountSnapshot(rig.BrokerB->Login).at("balance").get<std::string>()) - D("100000.00"),
                      b.Profit.value_or(D("-999")))
                << "the ledger's profit of B is what B's broker booked";
            EXPECT_EQ(rig.Order(setId + "-A").value().Profit, D("10"));
            // The close given up had stopped the instance (its failure protection) and the stop was
            // kept back for B; with B flat the set is closed and the stop ends the instance.
            EXPECT_TRUE(rig.WaitUntil([&] { return rig.Set(setId).value().Status == "Closed"; })) << rig.Trace();
            EXPECT_TRUE(rig.WaitUntil([&] { return rig.App->Status() == Status::Failed; })) << rig.Trace();
        },
        ScenarioLimit);
}

// B fills half of the close the rule asks for: the ledger books B's close with the broker's own
// figures, the engine closes the rest, and B's balance moved by what the ledger says B made.
TEST_F(E2eBrokerTruthTests, APartlyFilledCloseIsBookedWithTheBrokersFiguresAndTheRestIsClosed) {
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            std::string id, setId;
            ASSERT_NO_FATAL_FAILURE(OpenTheFirstSet(id, setId));
            rig.BrokerA->Server->PartialCloses(D("0.5"), 1);
            rig.Profitable();
            ASSERT_TRUE(rig.DriveToStatus(Status::Finished)) << rig.Trace();
            ExpectClosedAsTheServersBookedIt(id, setId);
        },
        ScenarioLimit);
}

} // namespace
