#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
using Norv::Testing::FakePlatformOperation;
using Abs::OrderEventKind;
namespace Core = Norv::Vorerev::Core;

// Accounts lost and regained on the hooks, one at a time; a lost account's fake is down meanwhile
// and answers every call as the real platform does until its link is back.
class HedgingFailureConnectionTests : public HedgingStrategyFixture {
protected:
    std::string Payload(std::string_view kind, std::size_t index = 0) {
        const auto rows = m_events->OfKind(kind);
        return rows.size() > index ? rows[index].PayloadJson.value_or("<none>") : "<missing>";
    }
    // The broker lists these legs of the active set as open, at their fill prices.
    void BrokerLists(std::initializer_list<OrderRole> roles) {
        std::vector<Abs::PlatformOrderSnapshot> a, b;
        for (const auto role : roles) {
            const auto& leg = role == OrderRole::A ? Set().A : Set().B;
            Abs::PlatformOrderSnapshot order;
            order.OrderId = *leg->PlatformOrderId;
            order.Symbol = Core::Symbol(leg->Symbol);
            order.Side = leg->Side;
            order.Volume = leg->RequestedVolume;
            order.OpenPrice = leg->FilledPrice.value_or(D("2000.25"));
            order.OpenedAt = m_clock->GetUtcNow();
            (role == OrderRole::A ? a : b).push_back(order);
        }
        m_a->SetOpenOrders(a);
        m_b->SetOpenOrders(b);
    }
};

TEST_F(HedgingFailureConnectionTests, LosingBothLegsParksOnceAndOnlyTheLastReturnResumes) {
    auto& strategy = Started();
    OpenAndFill();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    BrokerLists({OrderRole::A, OrderRole::B});
    m_events->Clear();

    LoseLink(AccountA);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Paused");
    EXPECT_EQ(Payload("account.disconnected"),
              R"({"account":"hedge_leg_a","role":"A","reason":"Reconnecting","severity":"high","required":true,"parked":true,"disconnected":1})");
    LoseLink(AccountB, "");
    EXPECT_EQ(Payload("account.disconnected", 1),
              R"({"account":"hedge_leg_b","role":"B","reason":"unknown","severity":"high","required":true,"parked":false,"disconnected":2})");

    RestoreLink(AccountA);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(Payload("account.reconnected.partial"),
              R"({"account":"hedge_leg_a","stillDisconnected":1,"userPaused":false,"failureProtectionPaused":false})");
    EXPECT_EQ(m_a->CallCount(FakePlatformOperation::QueryOpenOrders), 0u);

    RestoreLink(AccountB);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Hedging");
    EXPECT_EQ(Payload("account.reconnected"), R"({"account":"hedge_leg_b","role":"B","required":true})");
    // Both tickets still listed: one query per account and nothing booked.
    EXPECT_EQ(m_a->CallCount(FakePlatformOperation::QueryOpenOrders), 1u);
    EXPECT_EQ(m_b->CallCount(FakePlatformOperation::QueryOpenOrders), 1u);
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"account.disconnected", "account.disconnected",
                                                           "account.reconnected.partial", "account.reconnected"}));
}

TEST_F(HedgingFailureConnectionTests, TheEventLegAndStatusesWithoutAParkingTransitionOnlyRecord) {
    m_config.Accounts->C->Enabled = true;
    auto& strategy = Build();
    LoseLink("account_c");
    RestoreLink("account_c");
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"account.disconnected", "account.reconnected"}));
    EXPECT_EQ(Payload("account.disconnected"),
              R"({"account":"account_c","role":"C","reason":"Reconnecting","severity":"low","required":false,"parked":false})");
    EXPECT_EQ(Payload("account.reconnected"), R"({"account":"account_c","role":"C","required":false})");

    // Configuring has no parking transition: the loss is counted, the return is only partial.
    m_events->Clear();
    LoseLink(AccountA);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Configuring);
    EXPECT_THAT(Payload("account.disconnected"), ::testing::HasSubstr(R"("parked":false,"disconnected":1)"));
    RestoreLink(AccountA);
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"account.disconnected", "account.reconnected.partial"}));
}

TEST_F(HedgingFailureConnectionTests, AnAccountOnNoLegIsHandledAsRequiredAndWrittenWithRoleUnknown) {
    auto& strategy = Started();
    OpenAndFill();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    BrokerLists({OrderRole::A, OrderRole::B});
    m_events->Clear();

    LoseLink("spare_account");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(Payload("account.disconnected"),
              R"({"account":"spare_account","role":"Unknown","reason":"Reconnecting","severity":"high","required":true,"parked":true,"disconnected":1})");

    RestoreLink("spare_account");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(Payload("account.reconnected"), R"({"account":"spare_account","role":"Unknown","required":true})");
}

// Where a parked instance resumes, by what happened to its set meanwhile. Nothing that arrives
// while parked may end the loop.
TEST_F(HedgingFailureConnectionTests, AParkedInstanceResumesIntoTheStatusItsSetCallsFor) {
    struct Case {
        const char* Name;
        std::function<void()> Before;  // to the status lost in
        std::function<void()> Parked;  // broker events while parked
        StrategyInstanceStatus Resumed;
        std::optional<ExecutionSetStatus> SetAfter;  // none: no active set
        const char* LostAccount = AccountA;
    };
    const auto fill = [this](const char* account, OrderRole role, const char* price) {
        m_strategy->OnOrderEvent(Event(account, TicketOf(role), OrderEventKind::Filled, D(price)), {});
    };
    const auto event = [this](const char* account, OrderRole role, OrderEventKind kind,
                              std::optional<Norv::Base::Decimal> price = std::nullopt) {
        m_strategy->OnOrderEvent(Event(account, TicketOf(role), kind, price), {});
    };
    const auto opening = [this] { OpeningQuotes(); };
    const auto hedging = [this] { OpenAndFill(); };
    const auto nothing = [] {};
    const std::vector<Case> cases{
        {"waiting", nothing, nothing, StrategyInstanceStatus::WaitingEntry, std::nullopt},
        {"opening, nothing arrives", opening, nothing, StrategyInstanceStatus::Opening,
         ExecutionSetStatus::Opening},
        {"opening, both fills arrive", opening,
         [&] {
             fill(AccountA, OrderRole::A, "2000.00");
             fill(AccountB, OrderRole::B, "2000.50");
         },
         StrategyInstanceStatus::Hedging, ExecutionSetStatus::Hedging},
        {"opening, one fill arrives", opening,
         [&] { fill(AccountA, OrderRole::A, "2000.00"); }, StrategyInstanceStatus::Opening,
         ExecutionSetStatus::Opening},
        {"opening, both rejected", opening,
         [&] {
             event(AccountA, OrderRole::A, OrderEventKind::Rejected);
             event(AccountB, OrderRole::B, OrderEventKind::Rejected);
         },
         StrategyInstanceStatus::WaitingEntry, std::nullopt},
        // The survivor's account is up: it is closed at once, the set ends Cancelled while parked.
        {"opening, one filled and one rejected on the lost account", opening,
         [&] {
             fill(AccountA, OrderRole::A, "2000.00");
             event(AccountB, OrderRole::B, OrderEventKind::Rejected);
         },
         StrategyInstanceStatus::WaitingEntry, std::nullopt, AccountB},
        // The survivor's own account is the lost one: every close answers Disconnected, is retried
        // after its back-off and then given up; the set is never called flat while parked. The
        // link cut that close off: once it is back the survivor is still listed and is closed
        // again, and the unwound set ends Cancelled.
        {"opening, the survivor on the lost account", opening,
         [&] {
             fill(AccountA, OrderRole::A, "2000.00");
             event(AccountB, OrderRole::B, OrderEventKind::Rejected);
             EXPECT_EQ(Set().A->CloseAttempts, 3);
             EXPECT_EQ(Set().A->Status, OrderStatus::CloseFailed);
         },
         StrategyInstanceStatus::WaitingEntry, std::nullopt},
        {"hedging", hedging, nothing, StrategyInstanceStatus::Hedging,
         ExecutionSetStatus::Hedging},
        // Both legs flat at the broker while parked: the set closes, the cycle advances on resume.
        {"hedging, both legs closed by the broker", hedging,
         [&] {
             event(AccountA, OrderRole::A, OrderEventKind::Closed, D("1999"));
             event(AccountB, OrderRole::B, OrderEventKind::Closed, D("1999"));
         },
         StrategyInstanceStatus::Cooldown, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-P" + std::to_string(++n);
        auto& strategy = Started(id);
        c.Before();
        LoseLink(c.LostAccount);
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        // A close on a lost account waits its back-off between attempts: the clock is moved on
        // each time the handling waits, until it returns.
        RunThroughWaits([&] { EXPECT_NO_THROW(c.Parked()); });
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        // Hedging legs stay listed; submitted ones are not, so no fill is found on return. A leg
        // whose close was given up on the lost account is still open at its broker, and is listed.
        if (State().ActiveSet && Set().Status == ExecutionSetStatus::Hedging) BrokerLists({OrderRole::A, OrderRole::B});
        if (State().ActiveSet && Set().Status == ExecutionSetStatus::ManualIntervention) BrokerLists({OrderRole::A});
        RestoreLink(c.LostAccount);
        EXPECT_EQ(strategy.Status(), c.Resumed);
        EXPECT_EQ(m_instances->GetById(id)->Status, Core::EnumToString(c.Resumed));
        if (c.SetAfter) {
            ASSERT_TRUE(State().ActiveSet);
            EXPECT_EQ(Set().Status, *c.SetAfter);
        } else {
            EXPECT_FALSE(State().ActiveSet);
        }
        m_a->SetOpenOrders({});
        m_b->SetOpenOrders({});
    }
}

TEST_F(HedgingFailureConnectionTests, AFillAfterResumingIntoOpeningCompletesTheSet) {
    auto& strategy = Started();
    OpeningQuotes();
    LoseLink(AccountB);
    RestoreLink(AccountB);
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
    strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D("2000.50")), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(Set().Status, ExecutionSetStatus::Hedging);
}

TEST_F(HedgingFailureConnectionTests, ReconciliationBooksWhatTheBrokerClosedOrFilledMeanwhile) {
    struct Case {
        const char* Name;
        bool FillBeforeLoss;                 // else the set is still opening, both legs Submitted
        std::vector<OrderRole> Listed;       // legs the broker still lists
        bool QueryFails;
        std::vector<std::string> Kinds;      // rows written by the return of account B
        OrderStatus LegA, LegB;
    };
    const std::vector<Case> cases{
        {"both listed", true, {OrderRole::A, OrderRole::B}, false, {"account.reconnected"}, OrderStatus::Opened,
         OrderStatus::Opened},
        {"B gone", true, {OrderRole::A}, false,
         {"reconnect.reconcile.broker_closed_detected", "survivor.modify_tpsl", "account.reconnected"},
         OrderStatus::Opened, OrderStatus::Closed},
        // Nothing goes on over legs nobody has read: the instance stays parked.
        {"query fails", true, {}, true,
         {"reconnect.reconcile.query_failed", "reconnect.reconcile.query_failed", "account.reconnected.partial"},
         OrderStatus::Opened, OrderStatus::Opened},
        // Fills missed during the outage are found among the listed orders.
        {"fills missed", false, {OrderRole::A, OrderRole::B}, false, {"execution_set.opened", "account.reconnected"},
         OrderStatus::Opened, OrderStatus::Opened},
        {"not listed while submitted", false, {}, false, {"account.reconnected"}, OrderStatus::Submitted,
         OrderStatus::Submitted},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-R" + std::to_string(++n);
        auto& strategy = Started(id);
        if (c.FillBeforeLoss) {
            OpenAndFill();
        } else {
            OpeningQuotes();
        }
        LoseLink(AccountB);
        BrokerLists({});
        std::vector<OrderRole> listed = c.Listed;
        {
            std::vector<Abs::PlatformOrderSnapshot> a, b;
            for (const auto role : listed) {
                const auto& leg = role == OrderRole::A ? Set().A : Set().B;
                Abs::PlatformOrderSnapshot order;
                order.OrderId = *leg->PlatformOrderId;
                order.Side = leg->Side;
                order.Volume = leg->RequestedVolume;
                order.OpenPrice = role == OrderRole::A ? D("2000.00") : D("2000.50");
                order.OpenedAt = m_clock->GetUtcNow();
                (role == OrderRole::A ? a : b).push_back(order);
            }
            m_a->SetOpenOrders(a);
            m_b->SetOpenOrders(b);
        }
        if (c.QueryFails) {
            m_a->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Norv::Base::IOException("link down"));
            m_b->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Norv::Base::IOException("link down"));
        }
        m_events->Clear();
        const auto ticketB = TicketOf(OrderRole::B);
        // Both fakes number alike: A's listed order carries B's ticket, only the account tells them apart.
        if (c.FillBeforeLoss) {
            ASSERT_EQ(TicketOf(OrderRole::A), ticketB);
        }
        RestoreLink(AccountB);

        EXPECT_EQ(m_events->Kinds(), c.Kinds);
        EXPECT_EQ(Set().A->Status, c.LegA);
        EXPECT_EQ(Set().B->Status, c.LegB);
        if (c.LegB == OrderStatus::Closed) {
            const auto row = m_events->OfKind("reconnect.reconcile.broker_closed_detected").at(0);
            EXPECT_EQ(row.PayloadJson, R"({"account":"hedge_leg_b","role":"B","ticket":")" + ticketB +
                                           R"(","close_price_known":false,"profit_known":false})");
            EXPECT_EQ(row.OrderId, id + "-set-1-B");
            EXPECT_FALSE(Set().B->ClosePrice);
            EXPECT_FALSE(Set().B->Profit);
            EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "Closed");
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);  // A survives
        }
        if (c.QueryFails) {
            EXPECT_THAT(Payload("reconnect.reconcile.query_failed"), ::testing::HasSubstr("link down"));
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        }
        if (!c.FillBeforeLoss && c.LegA == OrderStatus::Opened) {
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
            EXPECT_EQ(Set().A->FilledPrice, D("2000.00"));
            EXPECT_EQ(Set().B->FilledPrice, D("2000.50"));
        }
    }
}

// A failure pause that finds the instance parked from Hedging must not lose the hedging set.
TEST_F(HedgingFailureConnectionTests, AFailurePauseWhileParkedResumesTheHedgingSetOnceItEnds) {
    auto& strategy = Started();
    OpenAndFill();
    LoseLink(AccountA);
    strategy.ApplyFailureProtection(Deciders::FailureProtectionDecision::Pause{1, 30}, StopReason::CloseFailureStop,
                                    FailureProtectionSource::CloseFailure, m_clock->GetUtcNow(), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(State().FailurePauseUntil, m_clock->GetUtcNow() + TimeSpan::FromSeconds(30));

    BrokerLists({OrderRole::A, OrderRole::B});
    RestoreLink(AccountA);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(Payload("account.reconnected.partial"),
              R"({"account":"hedge_leg_a","stillDisconnected":0,"userPaused":false,"failureProtectionPaused":true})");

    m_clock->Advance(TimeSpan::FromSeconds(29));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    m_clock->Advance(TimeSpan::FromSeconds(1));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(Set().Status, ExecutionSetStatus::Hedging);
    EXPECT_EQ(m_events->OfKind("failure_protection.resumed").size(), 1u);
}

TEST_F(HedgingFailureConnectionTests, AFailurePauseEndingWhileAnAccountIsStillLostKeepsTheInstanceParked) {
    auto& strategy = Started();
    OpenAndFill();
    LoseLink(AccountA);
    strategy.ApplyFailureProtection(Deciders::FailureProtectionDecision::Pause{1, 30}, StopReason::CloseFailureStop,
                                    FailureProtectionSource::CloseFailure, m_clock->GetUtcNow(), {});
    m_clock->Advance(TimeSpan::FromSeconds(30));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_TRUE(m_events->OfKind("failure_protection.resumed").empty());

    BrokerLists({OrderRole::A, OrderRole::B});
    RestoreLink(AccountA);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
}

// An account back while a user pause or a failure pause still holds writes only the partial row;
// whichever resume lifts the hold then checks both accounts before anything else runs, so a leg
// stopped out at its broker meanwhile is booked and the survivor rule runs.
TEST_F(HedgingFailureConnectionTests, TheResumeAfterAReturnInsideAPauseReconcilesBothAccounts) {
    struct Case {
        const char* Name;
        bool FailurePause;       // else the user's pause
        bool PauseBeforeLoss;
        bool BGone;              // B stopped out at its broker during the outage
    };
    const std::vector<Case> cases{
        {"user pause while parked, B gone", false, false, true},
        {"user pause, then the loss, B gone", false, true, true},
        {"failure pause while parked, B gone", true, false, true},
        {"user pause while parked, both listed", false, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-P" + std::to_string(++n);
        auto& strategy = Started(id);
        OpenAndFill();
        BrokerLists({OrderRole::A, OrderRole::B});
        const auto pause = [&] {
            if (c.FailurePause) {
                strategy.ApplyFailureProtection(Deciders::FailureProtectionDecision::Pause{1, 30},
                                                StopReason::CloseFailureStop, FailureProtectionSource::CloseFailure,
                                                m_clock->GetUtcNow(), {});
            } else {
                strategy.OnUserPause({});
            }
        };
        if (c.PauseBeforeLoss) pause();
        LoseLink(AccountB);
        if (!c.PauseBeforeLoss) pause();
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);

        BrokerLists(c.BGone ? std::initializer_list<OrderRole>{OrderRole::A}
                            : std::initializer_list<OrderRole>{OrderRole::A, OrderRole::B});
        const auto readsA = m_a->CallCount(FakePlatformOperation::QueryOpenOrders);
        const auto readsB = m_b->CallCount(FakePlatformOperation::QueryOpenOrders);
        m_events->Clear();
        RestoreLink(AccountB);
        EXPECT_EQ(m_events->Kinds(), std::vector<std::string>{"account.reconnected.partial"});
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        EXPECT_EQ(Set().B->Status, OrderStatus::Opened);

        m_events->Clear();
        if (c.FailurePause) {
            m_clock->Advance(TimeSpan::FromSeconds(30));
            strategy.OnTimerTick(m_clock->GetUtcNow(), {});
        } else {
            strategy.OnUserResume({});
        }
        const std::string resumed = c.FailurePause ? "failure_protection.resumed" : "user.resumed";
        const std::vector<std::string> kinds =
            c.BGone ? std::vector<std::string>{"reconnect.reconcile.broker_closed_detected", "survivor.modify_tpsl",
                                               resumed}
                    : std::vector<std::string>{resumed};
        EXPECT_EQ(m_events->Kinds(), kinds);
        EXPECT_EQ(m_a->CallCount(FakePlatformOperation::QueryOpenOrders) - readsA, 1u);
        EXPECT_EQ(m_b->CallCount(FakePlatformOperation::QueryOpenOrders) - readsB, 1u);
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        EXPECT_EQ(Set().A->Status, OrderStatus::Opened);
        EXPECT_EQ(Set().B->Status, c.BGone ? OrderStatus::Closed : OrderStatus::Opened);
        EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, c.BGone ? "Closed" : "Opened");

        // Reconciled once: a later pause and resume with no outage asks no broker.
        strategy.OnUserPause({});
        strategy.OnUserResume({});
        EXPECT_EQ(m_a->CallCount(FakePlatformOperation::QueryOpenOrders) - readsA, 1u);
        EXPECT_EQ(m_b->CallCount(FakePlatformOperation::QueryOpenOrders) - readsB, 1u);
    }
}

} // namespace

// B's account comes back while A's read fails: nothing goes on over legs nobody has read. The
// instance stays parked, reads again only once the back-off after each failure is over (250 ms,
// then 500 ms), and on the first good read books what B's broker did meanwhile before it trades on.
TEST_F(HedgingFailureConnectionTests, AReconnectWhoseReadFailsKeepsTheInstanceHeld) {
    auto& strategy = Started();
    OpenAndFill();
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});  // the start's own sweep is done with
    LoseLink(AccountB);
    BrokerLists({OrderRole::A});  // B stopped out at its broker during the outage
    m_a->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Norv::Base::IOException("link down"));
    m_a->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Norv::Base::IOException("link down"));
    m_events->Clear();

    RestoreLink(AccountB);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Paused");
    EXPECT_EQ(m_events->Kinds(),
              (std::vector<std::string>{"reconnect.reconcile.query_failed", "account.reconnected.partial"}));
    EXPECT_THAT(Payload("reconnect.reconcile.query_failed"), ::testing::HasSubstr(R"("account":"hedge_leg_a")"));
    EXPECT_EQ(Set().B->Status, OrderStatus::Opened);

    struct Step {
        int AdvanceMs;
        bool Reads;  // the tick reads the accounts again
        StrategyInstanceStatus After;
    };
    const std::vector<Step> steps{
        {249, false, StrategyInstanceStatus::Paused},
        {1, true, StrategyInstanceStatus::Paused},  // fails again: the next waits 500 ms
        {499, false, StrategyInstanceStatus::Paused},
        {1, true, StrategyInstanceStatus::Hedging},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.AdvanceMs);
        const auto reads = m_a->CallCount(FakePlatformOperation::QueryOpenOrders);
        m_events->Clear();
        m_clock->Advance(TimeSpan::FromMilliseconds(step.AdvanceMs));
        strategy.OnTimerTick(m_clock->GetUtcNow(), {});
        EXPECT_EQ(m_a->CallCount(FakePlatformOperation::QueryOpenOrders) - reads, step.Reads ? 1u : 0u);
        EXPECT_EQ(strategy.Status(), step.After);
    }
    // The good read found B gone: booked, and the survivor rule ran, before anything else.
    EXPECT_EQ(m_events->Kinds(),
              (std::vector<std::string>{"reconnect.reconcile.broker_closed_detected", "survivor.modify_tpsl"}));
    EXPECT_EQ(Set().B->Status, OrderStatus::Closed);
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Hedging");

    // Read once: a later pause and resume asks no broker.
    const auto reads = m_a->CallCount(FakePlatformOperation::QueryOpenOrders);
    strategy.OnUserPause({});
    strategy.OnUserResume({});
    EXPECT_EQ(m_a->CallCount(FakePlatformOperation::QueryOpenOrders), reads);
}

// A broker's close of leg B reported while the instance is parked cannot run the survivor rule
// then (nothing is decided while parked); it runs once, on the resume, whichever hold that lifts.
TEST_F(HedgingFailureConnectionTests, ABrokerCloseWhileParkedRunsTheSurvivorRuleOnResume) {
    enum class Park { UserPause, FailurePause, AccountALost };
    struct Case {
        const char* Name;
        Park By;
        std::vector<std::string> ResumeKinds;
    };
    const std::vector<Case> cases{
        {"user pause", Park::UserPause, {"survivor.modify_tpsl", "user.resumed"}},
        {"failure pause", Park::FailurePause, {"survivor.modify_tpsl", "failure_protection.resumed"}},
        {"A's account lost", Park::AccountALost, {"survivor.modify_tpsl", "account.reconnected"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = "SI-S" + std::to_string(++n);
        auto& strategy = Started(id);
        OpenAndFill();
        BrokerLists({OrderRole::A});
        switch (c.By) {
        case Park::UserPause: strategy.OnUserPause({}); break;
        case Park::FailurePause:
            strategy.ApplyFailureProtection(Deciders::FailureProtectionDecision::Pause{1, 30},
                                            StopReason::CloseFailureStop, FailureProtectionSource::CloseFailure,
                                            m_clock->GetUtcNow(), {});
            break;
        case Park::AccountALost: LoseLink(AccountA); break;
        }
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);

        m_events->Clear();
        strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Closed, D("2001.00")), {});
        EXPECT_EQ(Set().B->Status, OrderStatus::Closed);
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        EXPECT_TRUE(m_events->OfKind("survivor.modify_tpsl").empty()) << "decided while parked";

        m_events->Clear();
        switch (c.By) {
        case Park::UserPause: strategy.OnUserResume({}); break;
        case Park::FailurePause:
            m_clock->Advance(TimeSpan::FromSeconds(30));
            strategy.OnTimerTick(m_clock->GetUtcNow(), {});
            break;
        case Park::AccountALost: RestoreLink(AccountA); break;
        }
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        EXPECT_EQ(m_events->Kinds(), c.ResumeKinds);
        const auto rows = m_events->OfKind("survivor.modify_tpsl");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].OrderId, id + "-set-1-A");
        EXPECT_EQ(Set().A->Status, OrderStatus::Opened);

        // Owed once: a later pause and resume runs it no more.
        strategy.OnUserPause({});
        strategy.OnUserResume({});
        EXPECT_EQ(m_events->OfKind("survivor.modify_tpsl").size(), 1u);
        m_a->SetOpenOrders({});
        m_b->SetOpenOrders({});
    }
}

// B is closed by its stop-loss while A's link is gone (a black hole): no close of A is sent into
// the hole, and once A answers again the survivor rule closes A by itself, also when the first
// read after A's return fails and the instance waits out the read's back-off on the tick.
TEST_F(HedgingFailureConnectionTests, AStopLossOnBWhileAIsAwayClosesAOnceAAnswers) {
    for (const bool firstReadFails : {false, true}) {
        SCOPED_TRACE(firstReadFails ? "the first read after the return fails" : "the read succeeds");
        m_config.SurvivorRule->Mode = SurvivorMode::ImmediateClose;
        const std::string id = firstReadFails ? "SI-K2" : "SI-K1";
        auto& strategy = Started(id);
        OpenAndFill();
        const std::string ticketA = TicketOf(OrderRole::A);
        LoseLink(AccountA);
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
        auto stopLoss = Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Closed, D("2001.00"));
        stopLoss.Event.Reason = Abs::OrderCloseReason::StopLoss;
        stopLoss.Event.Profit = D("-5");
        strategy.OnOrderEvent(stopLoss, {});
        const auto closesA = m_a->CloseRequests().size();
        for (int i = 0; i < 4; ++i) {
            m_clock->Advance(TimeSpan::FromSeconds(15));
            strategy.OnTimerTick(m_clock->GetUtcNow(), {});
        }
        EXPECT_EQ(m_a->CloseRequests().size(), closesA) << "a close was sent while A was away";

        BrokerLists({OrderRole::A});
        if (firstReadFails) {
            m_a->EnqueueFailure(FakePlatformOperation::QueryOpenOrders, Norv::Base::IOException("timed out"));
        }
        RestoreLink(AccountA);
        if (firstReadFails) {
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
            EXPECT_EQ(m_a->CloseRequests().size(), closesA);
            for (int i = 0; i < 10 && strategy.Status() == StrategyInstanceStatus::Paused; ++i) {
                m_clock->Advance(TimeSpan::FromSeconds(1));
                strategy.OnTimerTick(m_clock->GetUtcNow(), {});
            }
        }
        ASSERT_EQ(m_a->CloseRequests().size(), closesA + 1);
        EXPECT_EQ(m_a->CloseRequests().back().OrderId.ToString(), ticketA);
        EXPECT_EQ(m_orders->GetById(id + "-set-1-A")->Status, "Closed");
        EXPECT_EQ(m_orders->GetById(id + "-set-1-B")->Status, "Closed");
        EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Closed");
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
        m_a->SetOpenOrders({});
    }
}

// Two holds on one instance: each is lifted only by its own end, and only the last end resumes it,
// whichever came first.
TEST_F(HedgingFailureConnectionTests, EachHoldIsLiftedByItsOwnEndAndOnlyTheLastResumes) {
    enum class Hold { AccountLost, UserPause, FailurePause };
    const auto name = [](Hold hold) {
        switch (hold) {
        case Hold::AccountLost: return "account lost";
        case Hold::UserPause: return "user pause";
        case Hold::FailurePause: return "failure pause";
        }
        return "?";
    };
    const std::vector<std::pair<Hold, Hold>> pairs{
        {Hold::AccountLost, Hold::UserPause},    {Hold::UserPause, Hold::AccountLost},
        {Hold::AccountLost, Hold::FailurePause}, {Hold::FailurePause, Hold::AccountLost},
        {Hold::UserPause, Hold::FailurePause},   {Hold::FailurePause, Hold::UserPause},
    };
    int n = 0;
    for (const auto& [first, second] : pairs) {
        for (const bool liftFirstFirst : {true, false}) {
            SCOPED_TRACE(std::string(name(first)) + " then " + name(second) +
                         (liftFirstFirst ? ", lifted in that order" : ", lifted the other way"));
            const std::string id = "SI-H" + std::to_string(++n);
            auto& strategy = Started(id);
            OpenAndFill();
            BrokerLists({OrderRole::A, OrderRole::B});
            const auto hold = [&](Hold which) {
                switch (which) {
                case Hold::AccountLost: LoseLink(AccountA); break;
                case Hold::UserPause: strategy.OnUserPause({}); break;
                case Hold::FailurePause:
                    strategy.ApplyFailureProtection(Deciders::FailureProtectionDecision::Pause{1, 30},
                                                    StopReason::CloseFailureStop,
                                                    FailureProtectionSource::CloseFailure, m_clock->GetUtcNow(), {});
                    break;
                }
            };
            const auto lift = [&](Hold which) {
                switch (which) {
                case Hold::AccountLost: RestoreLink(AccountA); break;
                case Hold::UserPause: strategy.OnUserResume({}); break;
                case Hold::FailurePause:
                    m_clock->Advance(TimeSpan::FromSeconds(30));
                    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
                    break;
                }
            };
            hold(first);
            hold(second);
            ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
            lift(liftFirstFirst ? first : second);
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
            EXPECT_EQ(m_instances->GetById(id)->Status, "Paused");
            lift(liftFirstFirst ? second : first);
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
            EXPECT_EQ(m_instances->GetById(id)->Status, "Hedging");
            EXPECT_EQ(Set().Status, ExecutionSetStatus::Hedging);
        }
    }
}
