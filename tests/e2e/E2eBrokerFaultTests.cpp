// A broker fault at the worst moment of a set, on two trade servers: a login black-holed while its
// send is out, a server restarted with a set open (its book kept or lost), a link dropped between
// the wind-down's two closes. Each ends with the trader's invariant over both books and the ledger
// (TearDown): the instance is flat, or parked and shown needing attention, and nothing is open at a
// server that the ledger does not hold open there.
#include "E2eBooks.h"
#include "E2eResumeGate.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <optional>

namespace {

using namespace Norv::E2eTesting;
using Norv::Testing::RunWithDeadline;
using State = Abs::PlatformConnectionState;
using Status = StrategyInstanceStatus;

constexpr std::chrono::seconds ScenarioLimit{240};

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

class E2eBrokerFaultTests : public ::testing::Test {
protected:
    void TearDown() override {
        if (!m_rig) return;
        if (m_rig->App) {
            if (const auto breach = BooksDiverge(*m_rig)) ADD_FAILURE() << *breach << "\n" << m_rig->Trace();
            if (HasFailure() && std::getenv("NORV_E2E_DUMP")) {
                for (const auto& e : m_rig->App->Log->Entries()) std::cerr << "  [" << e.Category << "] " << e.Message << "\n";
                for (const auto& row : m_rig->App->Events->ListByExecutionSet(m_set))
                    std::cerr << "  row " << row.Kind << " " << row.PayloadJson.value_or("") << "\n";
            }
        }
        m_rig->ExpectBooksAgree();
        m_rig.reset();
    }

    void Make(const RigOptions& options) { m_rig = std::make_unique<Rig>(options); }

    void StartWaitingForEntry() {
        auto& rig = *m_rig;
        rig.Flat();
        m_id = rig.StartInstance(E2eConfig());
        m_set = m_id + "-set-1";
        ASSERT_TRUE(rig.WaitStatus(Status::WaitingEntry)) << rig.Trace();
    }

    // B's send is held at its server for `delay`, long past its time-out and the settle's reads
    // at B: B is called never opened and A is closed again, with nothing carried out at B yet.
    void HoldBsSendUntilCalledNeverOpened(TimeSpan delay) {
        ASSERT_NO_FATAL_FAILURE(StartWaitingForEntry());
        auto& rig = *m_rig;
        rig.BrokerB->Server->DelaySends(delay, TimeSpan::Zero());
        rig.Flat();
        rig.Cross();
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BrokerB->HeldSends() == 1; })) << rig.Trace();
        rig.Flat();  // no second entry while B's send is held
        ASSERT_TRUE(rig.Drive([&] {
            return Contains(rig.SetKinds(m_set), "order.settle.never_opened") && rig.BrokerA->OpenOrders().empty();
        })) << rig.Trace();
        ASSERT_TRUE(rig.BrokerB->OpenOrders().empty()) << "carried out before the settle gave up";
    }

    void StartAndOpenTheFirstSet() {
        ASSERT_NO_FATAL_FAILURE(StartWaitingForEntry());
        auto& rig = *m_rig;
        rig.Flat();
        rig.Cross();
        ASSERT_TRUE(rig.WaitStatus(Status::Hedging)) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksHoldOne(); })) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(m_set), "execution_set.opened"); })) << rig.Trace();
    }

    void CloseByRule() {
        auto& rig = *m_rig;
        rig.Profitable();
        ASSERT_TRUE(rig.DriveToStatus(Status::Finished)) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
        ASSERT_TRUE(rig.WaitUntil([&] { return Contains(rig.SetKinds(m_set), "execution_set.closed"); })) << rig.Trace();
        EXPECT_EQ(rig.Order(m_set + "-A").value().Status, "Closed");
        EXPECT_EQ(rig.Order(m_set + "-B").value().Status, "Closed");
    }

    void ExpectStored(const std::string& status) {
        EXPECT_TRUE(m_rig->WaitUntil([&] { return m_rig->InstanceStatus(m_id) == status; }))
            << m_rig->InstanceStatus(m_id) << " stored, expected " << status << "\n" << m_rig->Trace();
    }

    bool Connected(const SimAccount& account) { return account.Platform->State() == State::Connected; }

    std::unique_ptr<Rig> m_rig;
    std::string m_id, m_set;
};

// The wind-down closes A, then B. B's link drops after A's close went out and before B's, and B
// stays away until the wind-down has given B's close up: A is closed, B's close met the account
// down every time, and the instance is left parked for the user with B needing attention, never
// ended. Once B is back the user closes B at the terminal, then ends the row, which books B closed.
TEST_F(E2eBrokerFaultTests, BDroppedBetweenTheWindDownsCloseOfAAndItsCloseOfBParksTheInstanceForTheUser) {
    Make(RigOptions{TimeSpan::Zero(), true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet());
            const auto ticketB = rig.Ticket(m_set + "-B");

            rig.BrokerA->Server->HoldCloses(TimeSpan::FromSeconds(2));
            auto stopped = std::async(std::launch::async, [&] { rig.App->Host->Stop(Engine::StopReason::UserStop); });
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BrokerA->HeldCloses() == 1; })) << rig.Trace();
            EXPECT_EQ(rig.BrokerB->OpenOrders().size(), 1u);
            rig.BrokerB->Server->Stop();
            ASSERT_TRUE(rig.WaitUntil([&] { return !Connected(*rig.App->B); })) << rig.Trace();

            ASSERT_TRUE(rig.Drive([&] {
                return stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            })) << rig.Trace();
            stopped.get();
            EXPECT_TRUE(rig.BrokerA->OpenOrders().empty());
            EXPECT_EQ(rig.Order(m_set + "-A").value().Status, "Closed");
            const auto b = rig.Order(m_set + "-B").value();
            EXPECT_EQ(b.Status, "CloseFailed") << b;
            EXPECT_FALSE(rig.App->Log->Containing("CloseOrder on hedge_leg_b for order " + ticketB + " \u2192 Disconnected")
                             .empty())
                << rig.Trace();
            EXPECT_TRUE(Contains(rig.SetKinds(m_set), "execution_set.manual_intervention")) << rig.Trace();
            const auto row = rig.App->Instances->GetById(m_id).value();
            EXPECT_NE(row.Lifecycle, "Ended") << row.Status;
            EXPECT_NE(row.Status, "Finished");
            EXPECT_NE(row.Status, "Failed");

            // B is back; the user closes B's order at the terminal.
            rig.BrokerB->Server->Start();
            ASSERT_TRUE(rig.Drive([&] { return Connected(*rig.App->B); })) << rig.Trace();
            Abs::CloseOrderRequest close;
            close.OrderId = Norv::Vorerev::Core::OrderId(ticketB);
            close.Market = true;
            close.RequestedAt = rig.Clock->GetUtcNow();
            EXPECT_EQ(rig.App->B->Platform->CloseOrder(close, {}).Status, Abs::CloseOrderStatus::Closed);
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            // The ledger cannot know of a close at the terminal until it reads B again: the row stays
            // open with its refusal, and the user's End on the parked row finds B gone and books it.
            EXPECT_EQ(rig.Order(m_set + "-B").value().Status, "CloseFailed");
            {
                EndGuard guard(*rig.App);
                EXPECT_EQ(guard.End(m_id), AppServices::GuardedEndOutcome::EndedAfterCloseAll) << rig.Trace();
            }
            EXPECT_EQ(rig.Order(m_set + "-B").value().Status, "Closed") << rig.Order(m_set + "-B").value();
            if (const auto breach = BooksDiverge(rig)) ADD_FAILURE() << *breach;
            m_rig.reset();
        },
        ScenarioLimit);
}

// B's server process restarts with a set open and keeps its book in its state file: the reconnect's
// reconcile finds B's leg where it was, nothing is booked closed, and the set trades to its close.
TEST_F(E2eBrokerFaultTests, ABrokerRestartedWithItsBookKeptLeavesTheOpenSetAsItWas) {
    Make(RigOptions{TimeSpan::Zero(), false, true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet());
            const auto ticketB = rig.Ticket(m_set + "-B");

            rig.BrokerB->Restart();
            ASSERT_EQ(rig.BrokerB->OpenOrders().size(), 1u) << "the state file kept B's book";
            ASSERT_TRUE(rig.Drive([&] {
                return Contains(rig.SetKinds(m_set), "account.reconnected") && Connected(*rig.App->B) &&
                       rig.App->Status() == Status::Hedging;
            })) << rig.Trace();
            EXPECT_FALSE(Contains(rig.SetKinds(m_set), "reconnect.reconcile.broker_closed_detected")) << rig.Trace();
            EXPECT_EQ(rig.Order(m_set + "-B").value().Status, "Opened");
            EXPECT_EQ(rig.Ticket(m_set + "-B"), ticketB);
            EXPECT_TRUE(rig.BothBooksHoldOne());

            ASSERT_NO_FATAL_FAILURE(CloseByRule());
            ExpectStored("Finished");
        },
        ScenarioLimit);
}

// B's send is carried out at its server 30 s after it came: long after the send's time-out and the
// settle's reads at B, which find nothing, so B is called never opened and A is closed again. When B's
// server then carries the send out, the program books the order on B's row and closes it at once:
// nothing stays open at B that the ledger does not know.
TEST_F(E2eBrokerFaultTests, ASendCarriedOutLongAfterItsTimeOutIsBookedAndClosedAtOnce) {
    Make(RigOptions{TimeSpan::Zero(), true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            ASSERT_NO_FATAL_FAILURE(HoldBsSendUntilCalledNeverOpened(TimeSpan::FromSeconds(30)));
            EXPECT_EQ(rig.Order(m_set + "-B").value().Status, "OpenFailed");

            ASSERT_TRUE(rig.Drive([&] { return Contains(rig.SetKinds(m_set), "order.settle.late_order_closed"); }))
                << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            const auto b = rig.Order(m_set + "-B").value();
            EXPECT_EQ(b.Status, "Closed") << b;
            EXPECT_TRUE(b.PlatformOrderId.has_value()) << b;
            EXPECT_TRUE(Contains(rig.SetKinds(m_set), "order.settle.late_order"));
            EXPECT_EQ(rig.App->Status(), Status::WaitingEntry);
        },
        ScenarioLimit);
}

// B's login goes into a black hole with the set hedged: B's link keeps its state until the watchdog
// gives it up 45 s later, but B's last quote, and the profit worked out at it, ages from the first
// second. A then moves to +10, which with B's frozen 0 meets the close rule's 10: the rule must
// not close on it. Ten seconds later nothing has been sent to either server; once B quotes again
// the rule closes both legs on fresh figures and both books end flat.
TEST_F(E2eBrokerFaultTests, AStaleLegNeverTriggersTheCloseRuleWhileItsLinkIsInABlackHole) {
    Make(RigOptions{TimeSpan::Zero(), true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            ASSERT_NO_FATAL_FAILURE(StartAndOpenTheFirstSet());
            // A bought at 2000.00 and B sold at 2000.50 are both worth 0 here: below the 10 asked.
            rig.QuoteAndWait(*rig.BrokerB, &Program::B, D("2000.40"), D("2000.50"));
            rig.QuoteAndWait(*rig.BrokerA, &Program::A, D("2000.00"), D("2000.10"));
            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, true);
            rig.QuoteAndWait(*rig.BrokerA, &Program::A, D("2001.00"), D("2001.10"));
            const auto closing = [&] { return Contains(rig.SetKinds(m_set), "execution_set.closing"); };
            EXPECT_FALSE(rig.Drive(closing, TimeSpan::FromMilliseconds(500), 20))
                << "closed on B's frozen profit\n" << rig.Trace();
            EXPECT_TRUE(Connected(*rig.App->B)) << "the watchdog gave B up early: the scene no longer shows the rule";
            EXPECT_TRUE(rig.BothBooksHoldOne()) << rig.Trace();
            EXPECT_EQ(rig.App->Status(), Status::Hedging);

            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, false);
            ASSERT_NO_FATAL_FAILURE(CloseByRule());
            ExpectStored("Finished");
        },
        ScenarioLimit);
}

// B's login is black-holed while B's send is held at its server: the send is carried out there, but
// neither its reply nor its fill gets back, and B's link answers nothing while the black hole lasts.
// The hole is lifted at three points of what the program does about it: as soon as B's order is
// made (the send's time-out search finds it), once B's leg is unknown (the settle's reads find it),
// and once the settle has given up and left the set to the user (the user's force-close finds and
// closes it). A is never compensated on a guess while B's book cannot be read.
enum class Lift { WhenExecuted, WhenUnknown, WhenLeftToUser };

struct BlackHoleCase {
    const char* Name;
    Lift When;
};

void PrintTo(const BlackHoleCase& item, std::ostream* out) { *out << item.Name; }

class E2eBlackHoleDuringASend : public E2eBrokerFaultTests, public ::testing::WithParamInterface<BlackHoleCase> {
protected:
    // The library's own request time-outs run on real time while the test moves the program's clock,
    // so this keeps the clock going for as long as those may take.
    bool DriveLong(const std::function<bool()>& condition) {
        return m_rig->Drive(condition, TimeSpan::FromMilliseconds(500), 3000);
    }
};

TEST_P(E2eBlackHoleDuringASend, LeavesNoOrderThatTheLedgerDoesNotHold) {
    const auto& param = GetParam();
    Make(RigOptions{TimeSpan::Zero(), true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            ASSERT_NO_FATAL_FAILURE(StartWaitingForEntry());

            rig.BrokerB->Server->DelaySends(TimeSpan::FromSeconds(2), TimeSpan::Zero());
            rig.Flat();
            rig.Cross();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BrokerB->HeldSends() == 1; })) << rig.Trace();
            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, true);
            rig.BrokerB->Server->DelaySends(TimeSpan::Zero(), TimeSpan::Zero());
            // The held send is carried out at B while nothing of B's gets back.
            ASSERT_TRUE(rig.Drive([&] { return rig.BrokerB->OpenOrders().size() == 1; })) << rig.Trace();
            const auto ticketB = rig.BrokerB->OpenOrders().begin()->first;
            const auto leftToUser = [&] { return rig.Set(m_set).value().Status == "ManualIntervention"; };
            if (param.When == Lift::WhenUnknown) {
                ASSERT_TRUE(DriveLong([&] { return Contains(rig.SetKinds(m_set), "order.submit.unknown"); }))
                    << rig.Trace();
            } else if (param.When == Lift::WhenLeftToUser) {
                ASSERT_TRUE(DriveLong(leftToUser)) << rig.Set(m_set).value().Status << "\n" << rig.Trace();
            }
            EXPECT_FALSE(Contains(rig.SetKinds(m_set), "execution_set.partial_open_failed"))
                << "A was compensated while B's book could not be read\n" << rig.Trace();
            EXPECT_EQ(rig.BrokerA->OpenOrders().size(), 1u);
            rig.BrokerB->Server->SetBlackHole(rig.BrokerB->Login, false);

            // B's order becomes B's leg, by the settle's reads or by the read once B is back.
            ASSERT_TRUE(DriveLong([&] { return rig.Order(m_set + "-B").value().PlatformOrderId.has_value(); }))
                << rig.Order(m_set + "-B").value() << "\n" << rig.Trace();
            const auto b = rig.Order(m_set + "-B").value();
            EXPECT_EQ(b.Status, "Opened") << b;
            EXPECT_EQ(b.PlatformOrderId.value_or(""), ticketB) << b;
            EXPECT_EQ(b.FilledPrice, D("2000.50")) << b;
            // Which read finds it (the settle's, the reconnect's, or the send's own late answer) is a
            // matter of timing; the leg above is the proof that one did.
            if (param.When == Lift::WhenLeftToUser || rig.Set(m_set).value().Status == "ManualIntervention") {
                // Left to the user with both legs held; the user's force-close closes both.
                ASSERT_TRUE(DriveLong([&] { return Connected(*rig.App->B); })) << rig.Trace();
                EXPECT_EQ(rig.Set(m_set).value().Status, "ManualIntervention");
                // The loop takes the request up on its next tick, which the clock drives.
                auto forced = std::async(std::launch::async, [&] { return rig.App->Host->ForceCloseManual(); });
                ASSERT_TRUE(DriveLong([&] {
                    return forced.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                })) << rig.Trace();
                const auto result = forced.get();
                EXPECT_TRUE(result.Submitted) << result.ToString();
                ASSERT_TRUE(DriveLong([&] {
                    return rig.BothBooksFlat() && rig.Order(m_set + "-A").value().Status == "Closed" &&
                           rig.Order(m_set + "-B").value().Status == "Closed";
                })) << rig.Order(m_set + "-B").value() << "\n" << rig.Trace();
                return;
            }
            ASSERT_TRUE(DriveLong([&] {
                return Contains(rig.SetKinds(m_set), "execution_set.opened") && rig.App->Status() == Status::Hedging;
            })) << rig.Trace();
            ASSERT_NO_FATAL_FAILURE(CloseByRule());
            ExpectStored("Finished");
        },
        ScenarioLimit);
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eBlackHoleDuringASend,
                         ::testing::Values(BlackHoleCase{"LiftedOnceBsOrderIsMade", Lift::WhenExecuted},
                                           BlackHoleCase{"LiftedOnceBsLegIsUnknown", Lift::WhenUnknown},
                                           BlackHoleCase{"LiftedOnceTheSetIsLeftToTheUser", Lift::WhenLeftToUser}),
                         [](const auto& item) { return std::string(item.param.Name); });

// B's send is held at its server past the settle's reads, so B is called never opened and A is
// closed again; then B's link fails, and the server carries the send out while nothing of B's gets
// back (its fill notice is lost). Once B's link is back, the program still takes the order by its
// send: booked on B's row and closed at once, never left open at B in no ledger row. On a link that
// stayed up through the fault, that comes within the storm's bound of the link delivering again (the
// order time-out and the settle's reads, 20 s): a read that met the fault waits out its time-out
// first, about 11 s here, longer than the storm's settle once allowed. A dropped link's way back goes
// through a new login, on real time.
enum class LinkFault { BlackHole, Silent, Dropped };

struct LateSendCase {
    const char* Name;
    LinkFault Fault;
    std::optional<TimeSpan> Bound;  // from the link's return to the order in B's row
};

void PrintTo(const LateSendCase& item, std::ostream* out) { *out << item.Name; }

class E2eLateSendBehindAFailedLink : public E2eBrokerFaultTests, public ::testing::WithParamInterface<LateSendCase> {
protected:
    void Fail(bool on) {
        auto& server = *m_rig->BrokerB->Server;
        switch (GetParam().Fault) {
        case LinkFault::BlackHole: server.SetBlackHole(m_rig->BrokerB->Login, on); return;
        case LinkFault::Silent: server.SetSilent(on); return;
        case LinkFault::Dropped:
            server.SetBlackHole(m_rig->BrokerB->Login, on);  // no way back while it lasts
            if (on) server.DropConnections(m_rig->BrokerB->Login);
            return;
        }
    }
};

TEST_P(E2eLateSendBehindAFailedLink, IsStillTakenByItsSendOnceTheLinkIsBack) {
    Norv::Vorerev::Engine::UnrecordedBrokerOrders::Forget();
    Make(RigOptions{TimeSpan::Zero(), true});
    RunWithDeadline(
        [&] {
            auto& rig = *m_rig;
            ASSERT_NO_FATAL_FAILURE(HoldBsSendUntilCalledNeverOpened(TimeSpan::FromSeconds(40)));

            Fail(true);
            ASSERT_TRUE(rig.Drive([&] { return rig.BrokerB->OpenOrders().size() == 1; }, TimeSpan::FromMilliseconds(500),
                                  400))
                << rig.Trace();
            const auto ticketB = rig.BrokerB->OpenOrders().begin()->first;
            Fail(false);
            const auto back = rig.Clock->GetUtcNow();

            // A read that met the failed link waits out the library's own time-out, on real time,
            // while the clock here runs on: by the first read that answers, the send's late window
            // is long over on the program's clock.
            ASSERT_TRUE(rig.Drive([&] { return Contains(rig.SetKinds(m_set), "order.settle.late_order"); },
                                  TimeSpan::FromMilliseconds(500), 3000))
                << rig.Order(m_set + "-B").value() << "\n" << rig.Trace();
            if (const auto bound = GetParam().Bound) {
                EXPECT_LE(rig.Clock->GetUtcNow() - back, *bound) << "the late order found only after the bound";
            }
            ASSERT_TRUE(rig.Drive([&] { return Contains(rig.SetKinds(m_set), "order.settle.late_order_closed"); },
                                  TimeSpan::FromMilliseconds(500), 3000))
                << rig.Order(m_set + "-B").value() << "\n" << rig.Trace();
            ASSERT_TRUE(rig.WaitUntil([&] { return rig.BothBooksFlat(); })) << rig.Trace();
            const auto b = rig.Order(m_set + "-B").value();
            EXPECT_EQ(b.Status, "Closed") << b;
            EXPECT_EQ(b.PlatformOrderId.value_or(""), ticketB) << b;
            EXPECT_TRUE(Norv::Vorerev::Engine::UnrecordedBrokerOrders::All().empty());
        },
        ScenarioLimit);
}

INSTANTIATE_TEST_SUITE_P(Cases, E2eLateSendBehindAFailedLink,
                         ::testing::Values(LateSendCase{"BlackHoled", LinkFault::BlackHole, TimeSpan::FromSeconds(20)},
                                           LateSendCase{"Silent", LinkFault::Silent, TimeSpan::FromSeconds(20)},
                                           LateSendCase{"Dropped", LinkFault::Dropped, std::nullopt}),
                         [](const auto& item) { return std::string(item.param.Name); });

} // namespace
