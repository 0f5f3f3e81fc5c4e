#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/EnumNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Abs::CloseOrderResult;
using Abs::CloseOrderStatus;
using Abs::OrderEventKind;
using Norv::Base::Decimal;
using Norv::Base::TimeSpan;
namespace Core = Norv::Vorerev::Core;

// The user's pause and resume, stop and wind-down, and detach, driven hook by hook.
class HedgingControlTests : public HedgingStrategyFixture {
protected:
    // The broker lists both legs of the active set as open, so a reconnect finds nothing missing.
    void BrokerListsBothLegs() {
        for (const auto role : {OrderRole::A, OrderRole::B}) {
            const auto& leg = role == OrderRole::A ? Set().A : Set().B;
            Abs::PlatformOrderSnapshot order;
            order.OrderId = *leg->PlatformOrderId;
            order.Symbol = Core::Symbol(leg->Symbol);
            order.Side = leg->Side;
            order.Volume = leg->RequestedVolume;
            order.OpenPrice = *leg->FilledPrice;
            order.OpenedAt = m_clock->GetUtcNow();
            (role == OrderRole::A ? m_a : m_b)->SetOpenOrders({order});
        }
    }
    // Both legs closed at the broker: the set completes and the instance cools down.
    void ReachCooldown() {
        OpenAndFill();
        m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Closed, D("2000")), {});
        m_strategy->OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Closed, D("2000")), {});
        ASSERT_EQ(m_strategy->Status(), StrategyInstanceStatus::Cooldown);
    }
    // An entry whose fill quality is too poor: the set is unwound and the failure pause starts.
    void ReachFailurePause() {
        OpenAndFill("2000.00", "2000.05");
        ASSERT_EQ(m_strategy->Status(), StrategyInstanceStatus::Paused);
    }
    std::vector<std::string> KindsPayloads() {
        std::vector<std::string> rows;
        for (const auto& row : m_events->Rows()) rows.push_back(row.Kind + " " + row.PayloadJson.value_or(""));
        return rows;
    }
    std::string StoredStatus() { return m_instances->GetById(m_caseId)->Status; }
    // Six minutes on, with 15 of profit on leg A: the close rule holds at the next evaluation.
    void MakeTheCloseRuleHold() {
        m_a->SetProfitCalculator([](const Norv::Testing::ProfitQuery&) { return std::optional<Decimal>(D("15")); });
        m_b->SetProfitCalculator([](const Norv::Testing::ProfitQuery&) { return std::optional<Decimal>(D("0")); });
        m_clock->Advance(TimeSpan::FromMinutes(6));
        QuotesAgain();
    }
    // A fresh instance per table case, so set numbers and rows do not collide.
    HookedStrategy& StartCase() {
        m_caseId = "SI-" + std::to_string(++m_cases);
        return Started(m_caseId);
    }

    std::string m_caseId = "SI-1";
    int m_cases = 0;
};

// ---- Pause and resume ----

TEST_F(HedgingControlTests, PauseAndResumeFollowTheTableOfStatuses) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        StrategyInstanceStatus before;
        std::vector<std::string> pauseRows;
        StrategyInstanceStatus paused;
        std::vector<std::string> resumeRows;
        StrategyInstanceStatus resumed;
    };
    const std::vector<Case> cases{
        {"waiting for an entry", [] {}, StrategyInstanceStatus::WaitingEntry,
         {"user.paused {}"}, StrategyInstanceStatus::Paused, {"user.resumed {}"}, StrategyInstanceStatus::WaitingEntry},
        {"hedging", [this] { OpenAndFill(); }, StrategyInstanceStatus::Hedging,
         {"user.paused {}"}, StrategyInstanceStatus::Paused, {"user.resumed {}"}, StrategyInstanceStatus::Hedging},
        // The cooldown is not resumed into: the next entry may come at once.
        {"cooling down", [this] { ReachCooldown(); }, StrategyInstanceStatus::Cooldown,
         {"user.paused {}"}, StrategyInstanceStatus::Paused, {"user.resumed {}"}, StrategyInstanceStatus::WaitingEntry},
        {"opening", [this] { OpeningQuotes(); }, StrategyInstanceStatus::Opening,
         {R"(user.paused.deferred {"status":"Opening"})"}, StrategyInstanceStatus::Opening,
         {R"(user.resumed.deferred {"status":"Opening","stillDisconnected":0})"}, StrategyInstanceStatus::Opening},
        // Parked by a lost account: the user's resume leaves it to the account's return.
        {"parked",
         [this] {
             OpenAndFill();
             LoseLink(AccountA);
         },
         StrategyInstanceStatus::Paused, {R"(user.paused.deferred {"status":"Paused"})"}, StrategyInstanceStatus::Paused,
         {R"(user.resumed.deferred {"status":"Paused","stillDisconnected":1})"}, StrategyInstanceStatus::Paused},
        // A failure pause still running: its end resumes the instance, not the user.
        {"failure pause",
         [this] {
             m_config.EntryRule->EntryQualityFailureProtection = FailureProtectionConfig{1, FailureAction::Pause, 300};
             Started(m_caseId);
             ReachFailurePause();
         },
         StrategyInstanceStatus::Paused, {R"(user.paused.deferred {"status":"Paused"})"}, StrategyInstanceStatus::Paused,
         {R"(user.resumed.deferred {"status":"Paused","stillDisconnected":0})"}, StrategyInstanceStatus::Paused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_config = SampleConfig();
        StartCase();
        c.arrange();
        auto& strategy = *m_strategy;
        ASSERT_EQ(strategy.Status(), c.before);
        const auto storedBefore = StoredStatus();

        m_events->Clear();
        strategy.OnUserPause({});
        EXPECT_EQ(KindsPayloads(), c.pauseRows);
        EXPECT_EQ(strategy.Status(), c.paused);
        EXPECT_EQ(StoredStatus(), c.paused == c.before ? storedBefore : "Paused");
        // A second pause while the first holds writes nothing.
        strategy.OnUserPause({});
        EXPECT_EQ(m_events->Rows().size(), c.pauseRows.size());

        m_events->Clear();
        strategy.OnUserResume({});
        EXPECT_EQ(KindsPayloads(), c.resumeRows);
        EXPECT_EQ(strategy.Status(), c.resumed);
        if (c.resumed != c.paused) {
            EXPECT_EQ(StoredStatus(), std::string(Core::EnumToString(c.resumed)));
        }
        // A resume without a pause holding writes nothing.
        strategy.OnUserResume({});
        EXPECT_EQ(m_events->Rows().size(), c.resumeRows.size());
    }
}

TEST_F(HedgingControlTests, AUserPauseOutlastsTheReturnOfALostAccountAndTheEndOfAFailurePause) {
    // An account lost and regained under the user's pause: the instance stays paused until the
    // user resumes, and then needs no reconciliation (nothing was missed).
    auto& strategy = Started();
    OpenAndFill();
    BrokerListsBothLegs();
    LoseLink(AccountA);
    strategy.OnUserPause({});
    EXPECT_TRUE(strategy.UserPauseHolds());  // the loop holds the broker's events back
    m_events->Clear();
    RestoreLink(AccountA);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Paused);
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"account.reconnected.partial"}));
    strategy.OnUserResume({});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"account.reconnected.partial", "user.resumed"}));
    EXPECT_EQ(StoredStatus(), "Hedging");

    // The account's return after the user resumed is what resumes the instance.
    auto& again = Started("SI-2");
    OpenAndFill();
    BrokerListsBothLegs();
    LoseLink(AccountB);
    again.OnUserPause({});
    again.OnUserResume({});
    ASSERT_EQ(again.Status(), StrategyInstanceStatus::Paused);
    EXPECT_FALSE(again.UserPauseHolds());  // still parked, but the loop reads B's return
    m_events->Clear();
    RestoreLink(AccountB);
    EXPECT_EQ(again.Status(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(m_events->Kinds().back(), "account.reconnected");

    // A failure pause that ends under the user's pause leaves the instance paused.
    m_config.EntryRule->EntryQualityFailureProtection = FailureProtectionConfig{1, FailureAction::Pause, 300};
    auto& failing = Started("SI-3");
    ReachFailurePause();
    failing.OnUserPause({});
    m_clock->Advance(TimeSpan::FromSeconds(300));
    m_events->Clear();
    failing.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(failing.Status(), StrategyInstanceStatus::Paused);
    EXPECT_TRUE(m_events->Rows().empty());
    failing.OnUserResume({});
    EXPECT_EQ(failing.Status(), StrategyInstanceStatus::WaitingEntry);
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"user.resumed"}));

    // The other way round: the user resumed first, the end of the failure pause resumes.
    auto& waiting = Started("SI-4");
    ReachFailurePause();
    waiting.OnUserPause({});
    waiting.OnUserResume({});
    ASSERT_EQ(waiting.Status(), StrategyInstanceStatus::Paused);
    m_clock->Advance(TimeSpan::FromSeconds(300));
    m_events->Clear();
    waiting.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(waiting.Status(), StrategyInstanceStatus::WaitingEntry);
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"failure_protection.resumed"}));
}

TEST_F(HedgingControlTests, AUserPauseStopsTheCloseRuleAndTheManualCloseUntilTheResume) {
    auto& strategy = Started();
    OpenAndFill();
    strategy.OnUserPause({});
    MakeTheCloseRuleHold();
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_TRUE(m_a->CloseRequests().empty());
    EXPECT_EQ(Set().Status, ExecutionSetStatus::Hedging);

    strategy.OnUserResume({});
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    EXPECT_EQ(m_a->CloseRequests().size(), 1u);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
}

// ---- Stop and wind-down ----

TEST_F(HedgingControlTests, StopOutcomesByStatusReasonAndOpenLegs) {
    struct Case {
        std::string name;
        std::function<void()> arrange;  // from WaitingEntry; null: never started
        StopReason reason;
        StrategyInstanceStatus end;
        std::vector<std::string> rows;
        std::size_t closesA;
        std::size_t closesB;
    };
    const auto waiting = [] {};
    const auto hedging = [this] { OpenAndFill(); };
    const std::vector<Case> cases{
        {"before the start, the user", nullptr, StopReason::UserStop, StrategyInstanceStatus::Cancelled,
         {R"(strategy.cancelled {"reason":"UserStop"})"}, 0, 0},
        {"before the start, an invalid configuration", nullptr, StopReason::ConfigInvalid,
         StrategyInstanceStatus::Failed, {R"(strategy.failed {"reason":"ConfigInvalid"})"}, 0, 0},
        {"waiting, the user", waiting, StopReason::UserStop, StrategyInstanceStatus::Finished,
         {R"(strategy.stopped {"reason":"UserStop"})"}, 0, 0},
        {"waiting, failure protection", waiting, StopReason::OpenFailureStop, StrategyInstanceStatus::Failed,
         {R"(strategy.stopped {"reason":"OpenFailureStop"})"}, 0, 0},
        // The set already closed: nothing to wind down.
        {"cooling down, failure protection", [this] { ReachCooldown(); },
         StopReason::EntryQualityFailureStop, StrategyInstanceStatus::Failed,
         {R"(strategy.stopped {"reason":"EntryQualityFailureStop"})"}, 0, 0},
        {"hedging, the user", hedging, StopReason::UserStop, StrategyInstanceStatus::Finished,
         {R"(strategy.winddown_started {"reason":"UserStop","openLegs":2})",
          "execution_set.closed {set}", R"(strategy.stopped {"reason":"UserStop","winddownSuccess":true})"},
         1, 1},
        {"hedging, failure protection", hedging, StopReason::CloseFailureStop, StrategyInstanceStatus::Failed,
         {R"(strategy.winddown_started {"reason":"CloseFailureStop","openLegs":2})",
          "execution_set.closed {set}", R"(strategy.stopped {"reason":"CloseFailureStop","winddownSuccess":true})"},
         1, 1},
        // A stop the running status has no transition for still stops the instance.
        {"hedging, an invalid configuration", hedging, StopReason::ConfigInvalid, StrategyInstanceStatus::Failed,
         {R"(strategy.winddown_started {"reason":"ConfigInvalid","openLegs":2})",
          "execution_set.closed {set}", R"(strategy.stopped {"reason":"ConfigInvalid","winddownSuccess":true})"},
         1, 1},
        // B's link is down: A is closed, every close of B answers Disconnected and is retried
        // until given up; the instance is parked with B open, never ended.
        {"parked, failure protection",
         [this] {
             OpenAndFill();
             LoseLink(AccountB);
         },
         StopReason::OpenFailureStop, StrategyInstanceStatus::Paused,
         {R"(strategy.winddown_started {"reason":"OpenFailureStop","openLegs":2})",
          R"(order.close_failed {"role":"B","status":"Disconnected","attempts":1,"max":3,"message":""})",
          R"(order.close_failed {"role":"B","status":"Disconnected","attempts":2,"max":3,"message":""})",
          R"(order.close_failed {"role":"B","status":"Disconnected","attempts":3,"max":3,"message":""})",
          R"(execution_set.manual_intervention {"setId":"SET","failedRole":"B"})",
          R"(strategy.stop_parked {"reason":"OpenFailureStop","openLegs":1})",
          R"(failure_protection.stopping {"source":"close_failure","count":3,"reason":"CloseFailureStop"})"},
         1, 3},
        // Both orders sent, no fill yet: the set is cancelled and both orders are closed.
        {"opening, failure protection", [this] { OpeningQuotes(); }, StopReason::EntryQualityFailureStop,
         StrategyInstanceStatus::Failed,
         {R"(strategy.winddown_started {"reason":"EntryQualityFailureStop","openLegs":2})",
          "execution_set.closed {set}",
          R"(strategy.stopped {"reason":"EntryQualityFailureStop","winddownSuccess":true})"},
         1, 1},
        {"paused by the user, the user",
         [this] {
             OpenAndFill();
             m_strategy->OnUserPause({});
         },
         StopReason::UserStop, StrategyInstanceStatus::Finished,
         {R"(strategy.winddown_started {"reason":"UserStop","openLegs":2})",
          "execution_set.closed {set}", R"(strategy.stopped {"reason":"UserStop","winddownSuccess":true})"},
         1, 1},
        // Leg B was stopped out and left to the user: only A is wound down.
        {"one leg left, the user",
         [this] {
             m_config.SurvivorRule->Mode = SurvivorMode::Manual;
             Started(m_caseId);
             OpenAndFill();
             m_strategy->OnOrderEvent(
                 Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Closed, D("2000.60")), {});
         },
         StopReason::UserStop, StrategyInstanceStatus::Finished,
         {R"(strategy.winddown_started {"reason":"UserStop","openLegs":1})",
          "execution_set.closed {set}", R"(strategy.stopped {"reason":"UserStop","winddownSuccess":true})"},
         1, 0},
        // Every close attempt of A is refused: the wind-down ends unsuccessful, and with A still
        // open at its broker the instance is parked, not ended.
        {"hedging, the close keeps failing",
         [this] {
             OpenAndFill();
             m_a->SetCloseHandler([](const Abs::CloseOrderRequest&) {
                 CloseOrderResult result;
                 result.Status = CloseOrderStatus::Rejected;
                 result.Message = "off quotes";
                 return result;
             });
         },
         StopReason::UserStop, StrategyInstanceStatus::Paused,
         {R"(strategy.winddown_started {"reason":"UserStop","openLegs":2})",
          R"(order.close_failed {"role":"A","status":"Rejected","attempts":1,"max":3,"message":"off quotes"})",
          R"(order.close_failed {"role":"A","status":"Rejected","attempts":2,"max":3,"message":"off quotes"})",
          R"(order.close_failed {"role":"A","status":"Rejected","attempts":3,"max":3,"message":"off quotes"})",
          "execution_set.manual_intervention {set,failedRole}",
          // Parked as A's close is given up; B is closed after it.
          R"(strategy.stop_parked {"reason":"UserStop","openLegs":2})",
          R"(failure_protection.stopping {"source":"close_failure","count":3,"reason":"CloseFailureStop"})"},
         3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_config = SampleConfig();
        StartCase();
        if (c.arrange) {
            c.arrange();
        } else {
            Build(m_caseId);
        }
        auto& strategy = *m_strategy;
        const auto closesA = m_a->CloseRequests().size();
        const auto closesB = m_b->CloseRequests().size();
        m_events->Clear();
        RunThroughWaits([&] { strategy.OnStopping(c.reason, {}); });  // failed closes wait their back-off
        EXPECT_EQ(strategy.Status(), c.end);
        EXPECT_EQ(StoredStatus(), std::string(Core::EnumToString(c.end)));
        auto rows = c.rows;
        for (auto& row : rows) {
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"{set}", R"({"setId":"SET"})"},
                                           {"{set,failedRole}", R"({"setId":"SET","failedRole":"A"})"}}) {
                if (const auto at = row.find(from); at != std::string::npos) row.replace(at, from.size(), to);
            }
            if (const auto at = row.find("SET"); at != std::string::npos) row.replace(at, 3, m_caseId + "-set-1");
        }
        EXPECT_EQ(KindsPayloads(), rows);
        EXPECT_EQ(m_a->CloseRequests().size() - closesA, c.closesA);
        EXPECT_EQ(m_b->CloseRequests().size() - closesB, c.closesB);

        // Parked with a leg open, the user's stop ends the loop without an end status (the
        // restart parks the row); a failure-protection stop keeps the loop running, parked.
        EXPECT_EQ(strategy.EndsUnresolved(),
                  c.end == StrategyInstanceStatus::Paused && c.reason == StopReason::UserStop);
        if (c.end == StrategyInstanceStatus::Paused) {
            m_a->SetCloseHandler({});
            continue;
        }
        // Once ended, a further stop changes and writes nothing.
        m_events->Clear();
        strategy.OnStopping(StopReason::UserStop, {});
        EXPECT_EQ(strategy.Status(), c.end);
        EXPECT_TRUE(m_events->Rows().empty());
        m_a->SetCloseHandler({});
    }
}

TEST_F(HedgingControlTests, AWindDownMovesTheSetToItsCloseAndASecondStopWritesNothing) {
    // Hedging: the set goes to Closing with both legs as targets.
    auto& strategy = Started();
    OpenAndFill();
    strategy.OnStopping(StopReason::UserStop, {});
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(Set().TargetCloseRoles, (std::vector<OrderRole>{OrderRole::A, OrderRole::B}));
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Closed");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "Closed");

    // Opening with A filled and B's order sent without a ticket yet: the set is cancelled, both
    // legs are targets, A is closed, and the wind-down waits for B.
    auto& opening = Started("SI-2");
    m_b->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult{});
    OpeningQuotes();
    opening.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
    ASSERT_EQ(opening.Status(), StrategyInstanceStatus::Opening);
    const auto closesA = m_a->CloseRequests().size();
    m_events->Clear();
    opening.OnStopping(StopReason::UserStop, {});
    EXPECT_EQ(KindsPayloads(), (std::vector<std::string>{R"(strategy.winddown_started {"reason":"UserStop","openLegs":2})"}));
    EXPECT_EQ(m_sets->GetById("SI-2-set-1")->Status, "Cancelled");
    EXPECT_EQ(Set().TargetCloseRoles, (std::vector<OrderRole>{OrderRole::A, OrderRole::B}));
    EXPECT_EQ(m_a->CloseRequests().size() - closesA, 1u);
    EXPECT_EQ(m_orders->GetById("SI-2-set-1-A")->Status, "Closed");
    EXPECT_EQ(opening.Status(), StrategyInstanceStatus::Stopping);

    // A second stop while the wind-down waits writes and changes nothing.
    m_events->Clear();
    opening.OnStopping(StopReason::CloseFailureStop, {});
    EXPECT_TRUE(m_events->Rows().empty());
    EXPECT_EQ(opening.Status(), StrategyInstanceStatus::Stopping);
    EXPECT_EQ(m_instances->GetById("SI-2")->Status, "Stopping");

    // B's fill comes late; it is closed at once and the stop completes.
    m_events->Clear();
    const auto closesB = m_b->CloseRequests().size();
    auto late = Event(AccountB, "B-LATE", OrderEventKind::Filled, D("2000.50"));
    late.Event.Symbol = Core::Symbol("XAUUSD.m");  // B's own order: its symbol, side and volume
    late.Event.Side = Abs::OrderSide::Sell;
    late.Event.Volume = D("0.10");
    opening.OnOrderEvent(late, {});
    EXPECT_EQ(m_b->CloseRequests().size() - closesB, 1u);
    EXPECT_EQ(m_b->CloseRequests().back().OrderId, Core::OrderId("B-LATE"));
    EXPECT_EQ(m_orders->GetById("SI-2-set-1-B")->Status, "Closed");
    EXPECT_EQ(opening.Status(), StrategyInstanceStatus::Finished);
    EXPECT_EQ(KindsPayloads().back(), R"(strategy.stopped {"reason":"UserStop","winddownSuccess":true})");
}

// A failure-protection stop winds the set down and waits for B's send; the user's stop meanwhile is
// taken by the running wind-down. B's late fill cannot be closed, so the wind-down leaves B to the
// user: as the user waits for the loop, it ends there instead of parking for good.
TEST_F(HedgingControlTests, AUserStopDuringAFailureStopsWindDownEndsTheLoopWhenALegIsLeftOpen) {
    auto& opening = Started();
    m_b->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult{});
    OpeningQuotes();
    opening.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
    opening.OnStopping(StopReason::EntryQualityFailureStop, {});
    m_events->Clear();
    opening.OnStopping(StopReason::UserStop, {});
    EXPECT_TRUE(m_events->Rows().empty());
    EXPECT_EQ(opening.Status(), StrategyInstanceStatus::Stopping);
    EXPECT_FALSE(opening.EndsUnresolved());

    m_b->SetCloseHandler([](const Abs::CloseOrderRequest&) {
        CloseOrderResult result;
        result.Status = CloseOrderStatus::Rejected;
        result.Message = "off quotes";
        return result;
    });
    auto late = Event(AccountB, "B-LATE", OrderEventKind::Filled, D("2000.50"));
    late.Event.Symbol = Core::Symbol("XAUUSD.m");
    late.Event.Side = Abs::OrderSide::Sell;
    late.Event.Volume = D("0.10");
    RunThroughWaits([&] { opening.OnOrderEvent(late, {}); });
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-B")->Status, "CloseFailed");
    ASSERT_EQ(m_events->OfKind("strategy.stop_parked").size(), 1u);
    EXPECT_EQ(m_events->OfKind("strategy.stop_parked")[0].PayloadJson,
              R"({"reason":"EntryQualityFailureStop","openLegs":1})");
    EXPECT_TRUE(m_events->OfKind("strategy.stopped").empty());
    EXPECT_TRUE(opening.EndsUnresolved());
    m_b->SetCloseHandler({});
}

// ---- Detach ----

TEST_F(HedgingControlTests, DetachWritesOneOfThreeFormsAndLeavesTheStatus) {
    struct Case {
        std::string name;
        CloseMode mode;
        bool hedging;
        std::string payload;
    };
    const std::vector<Case> cases{
        {"automatic, hedging with both quotes", CloseMode::Automatic, true,
         R"({"closeMode":"Automatic","evaluatingClose":true})"},
        {"automatic, waiting", CloseMode::Automatic, false,
         R"({"closeMode":"Automatic","closed":false,"reason":"no_evaluable_set"})"},
        {"manual, hedging", CloseMode::Manual, true, R"({"closeMode":"Manual","closed":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_config = SampleConfig();
        m_config.CloseRule->Mode = c.mode;
        auto& strategy = StartCase();
        if (c.hedging) OpenAndFill();
        const auto before = strategy.Status();
        const auto stored = StoredStatus();
        m_events->Clear();
        strategy.OnDetaching({});
        ASSERT_FALSE(m_events->Rows().empty());
        EXPECT_EQ(m_events->Rows().front().Kind, "strategy.detached");
        EXPECT_EQ(*m_events->Rows().front().PayloadJson, c.payload);
        EXPECT_EQ(m_events->Rows().size(), 1u);  // the close rule does not hold yet
        EXPECT_EQ(strategy.Status(), before);
        EXPECT_EQ(StoredStatus(), stored);
        EXPECT_TRUE(m_a->CloseRequests().empty());
    }
}

TEST_F(HedgingControlTests, TheLastCloseEvaluationOfADetachClosesButStartsNoNewCycle) {
    auto& strategy = Started();
    OpenAndFill();
    MakeTheCloseRuleHold();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    m_events->Clear();
    strategy.OnDetaching({});
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"strategy.detached", "execution_set.closing",
                                                           "execution_set.closed"}));
    EXPECT_EQ(m_a->CloseRequests().size(), 1u);
    EXPECT_EQ(m_b->CloseRequests().size(), 1u);
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Closing);  // no cooldown, no next cycle
    EXPECT_EQ(State().CompletedExecutionSets, 1);
}

} // namespace
