/*
 * Drives a hedging strategy to the close of a two-leg set and checks the delayed third order, leg
 * C, that follows on its own account. A closing set or a liquidated leg makes the strategy write a
 * scheduled or skipped row and, when scheduled, keep a pending entry with its due time and side. A
 * later timer tick at or past the due time sends the market order, drops the entry and writes an
 * opened or open_failed row. The first group of tests calls the strategy's hooks directly against
 * a fake clock and fake platforms, so configuration must be set before the strategy is built. The
 * last two tests run the real loop and check that a finished or stopped strategy stays alive until
 * its pending order is sent.
 */
#include "HedgingScenarioFixture.h"
#include "HedgingStrategyTestsFixture.h"

#include "Norv/Vorerev/Core/PlatformException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Abs::OrderEventKind;
using Abs::OrderSide;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Testing::FakePlatformOperation;
namespace Core = Norv::Vorerev::Core;
using Trigger = EventLegCTriggerEvent;
using Mode = EventLegCDirectionMode;

constexpr const char* AccountC = "account_c";

// Leg C on its own fake account behind the same command executor as A and B. The set opens A long
// at 2000.00 and B short at 2000.50 (point 0.01, 0.10 lots each); the survivor is left to the user,
// so a set closes when the broker has closed both legs.
class HedgingEventLegCTests : public HedgingStrategyFixture {
protected:
    // The base fixture's registry and executor are replaced here because orders for C need an
    // account map that contains it. This has to happen before a test builds its strategy. Both
    // trigger events are listed with a delay of 30 s, and tests that need something else overwrite
    // m_config first.
    HedgingEventLegCTests() {
        m_c->SetSymbols({SampleSymbolInfo("XAUUSD.c")});
        m_registry = std::make_shared<StaticPlatformRegistry>(StaticPlatformRegistry::AccountMap{
            {Core::AccountId(AccountA), m_a}, {Core::AccountId(AccountB), m_b}, {Core::AccountId(AccountC), m_c}});
        m_executor = std::make_shared<CommandExecutor>(m_registry, m_clock, m_executorLogger);
        m_config.SurvivorRule->Mode = SurvivorMode::Manual;
        m_config.Accounts->C->Enabled = true;
        m_config.EventLegC->Enabled = true;
        m_config.EventLegC->Trigger = EventLegCTriggerConfig{Events({Trigger::ExecutionSetClosed, Trigger::AccountStopOut}), 30};
    }

    // Feeds the close to the strategy as a broker event, with no command sent. The ticket is
    // looked up by role, so the set must still hold that order. At 1995 the long A would be 500
    // points down and the short B 550 up, yet the expected directions follow the last quotes, so
    // this price does not decide the side of C.
    void CloseAtBroker(OrderRole role, Abs::OrderCloseReason reason) {
        auto evt = Event(role == OrderRole::A ? AccountA : AccountB, TicketOf(role), OrderEventKind::Closed, D("1995"));
        evt.Event.Reason = reason;
        m_strategy->OnOrderEvent(evt, {});
    }
    // Both legs stopped out at the broker: the set closes and the cycle advances.
    void CloseSet() {
        // StopLoss as the reason matters: although AccountStopOut is listed in the fixture's
        // triggers, these closes raise no stop-out event, so a set closed this way gives one leg C
        // row, not two. Liquidation is the reason that raises it.
        CloseAtBroker(OrderRole::A, Abs::OrderCloseReason::StopLoss);
        CloseAtBroker(OrderRole::B, Abs::OrderCloseReason::StopLoss);
    }
    // Runs the timer hook at the instant, moving the clock there when it lies ahead.
    void TickAt(Instant at) {
        // The clock is never moved backwards. An instant already past is still handed to the tick
        // as it is, so a test can show that an entry is judged by the tick's own time.
        if (at > m_clock->GetUtcNow()) m_clock->SetUtcNow(at);
        m_strategy->OnTimerTick(at, {});
    }
    // Keeps the order of the rows but drops those of orders, sets and the strategy itself, so a
    // test can check leg C's history without listing everything around it.
    std::vector<std::string> LegCKinds() {
        std::vector<std::string> kinds;
        for (const auto& kind : m_events->Kinds()) {
            if (kind.starts_with("event_leg_c.")) kinds.push_back(kind);
        }
        return kinds;
    }
    std::vector<std::string> Payloads(std::string_view kind) {
        std::vector<std::string> payloads;
        // A row without a payload turns into visible text, so a comparison fails with a readable
        // difference instead of an exception from an empty optional.
        for (const auto& row : m_events->OfKind(kind)) payloads.push_back(row.PayloadJson.value_or("<none>"));
        return payloads;
    }
    // A closed set with no legs, for calling the scheduling step directly. As there is no filled
    // leg to follow, a test that wants an order out of it must use the Fixed direction with a
    // side. The sequence number is the same for each such set, so only the id tells them apart.
    static HedgingExecutionSet BareSet(const std::string& id) {
        HedgingExecutionSet set;
        set.Id = id;
        set.SequenceNo = 9;
        set.Status = ExecutionSetStatus::Closed;
        set.CreatedAt = T0();
        return set;
    }

    // The initializer runs after the base fixture is built, so m_clock exists, and before the
    // constructor body, which gives this platform its symbols and puts it in the registry.
    std::shared_ptr<Norv::Testing::FakePlatform> m_c = std::make_shared<Norv::Testing::FakePlatform>(
        Core::AccountId(AccountC), Abs::PlatformConnectionState::Connected, m_clock);
};

TEST_F(HedgingEventLegCTests, TheDirectionRuleChoosesTheSideAndTheScheduledRowSaysSo) {
    struct Case {
        const char* Name;
        EventLegCDirectionConfig Direction;
        // An empty quote leaves that leg at its opening mark.
        std::optional<std::pair<const char*, const char*>> QuoteA, QuoteB;  // bid, ask after the fills
        OrderSide Side;
        // Empty means that no leg is followed: the payload then holds an empty string and the
        // pending entry no role.
        const char* Role;
    };
    // At the opening quotes both legs are 10 points down: equal, so A ranks first.
    const std::vector<Case> cases{
        {"profitable, equal points", {Mode::FollowProfitableOrder, std::nullopt}, {}, {}, OrderSide::Buy, "A"},
        {"losing, equal points", {Mode::FollowLosingOrder, std::nullopt}, {}, {}, OrderSide::Sell, "B"},
        // B short marked at the ask 2000.20: +30 points x 0.10 = 3 against A's -1.
        {"profitable, B ahead", {Mode::FollowProfitableOrder, std::nullopt}, {}, {{"2000.10", "2000.20"}},
         OrderSide::Sell, "B"},
        {"losing, B ahead", {Mode::FollowLosingOrder, std::nullopt}, {}, {{"2000.10", "2000.20"}}, OrderSide::Buy, "A"},
        // A long marked at the bid 2000.30: +3.
        {"losing, A ahead", {Mode::FollowLosingOrder, std::nullopt}, {{"2000.30", "2000.40"}}, {}, OrderSide::Sell, "B"},
        {"fixed", {Mode::Fixed, OrderSide::Sell}, {}, {}, OrderSide::Sell, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        m_config.EventLegC->Direction = c.Direction;
        // The cases share one event store and one set of platforms, so each strategy gets its own
        // id, which also shows up in the set id checked below.
        const std::string id = "SI-D" + std::to_string(++n);
        auto& strategy = Started(id);
        OpenAndFill();
        ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
        if (c.QuoteA) strategy.OnQuote(Quote(AccountA, c.QuoteA->first, c.QuoteA->second), {});
        if (c.QuoteB) strategy.OnQuote(Quote(AccountB, c.QuoteB->first, c.QuoteB->second), {});
        // The odd 1250 ms gives the due time a fraction of a second. From a start at 09:00:00 the
        // close falls at 09:00:01.25, and 30 s more gives the 09:00:31.2500000 expected in the
        // first case.
        m_clock->Advance(TimeSpan::FromMilliseconds(1250));
        const Instant closedAt = m_clock->GetUtcNow();
        // Drops the rows of the opening, so what is left comes from the close alone.
        m_events->Clear();

        CloseSet();

        EXPECT_EQ(LegCKinds(), (std::vector<std::string>{"event_leg_c.scheduled"}));
        const auto rows = m_events->OfKind("event_leg_c.scheduled");
        ASSERT_EQ(rows.size(), 1u);
        // The clock runs on from case to case; the first case shows the text form itself.
        const std::string openAt = (closedAt + TimeSpan::FromSeconds(30)).ToRoundTrip();
        if (n == 1) {
            EXPECT_EQ(openAt, "2026-03-02T09:00:31.2500000+00:00");
        }
        EXPECT_EQ(rows[0].PayloadJson, std::string(R"({"trigger":"ExecutionSetClosed","openAt":")") + openAt +
                                           R"(","side":")" + ToString(c.Side) +
                                           R"(","sourceMode":")" + ToString(c.Direction.Mode) +
                                           R"(","followedRole":")" + c.Role + R"("})");
        EXPECT_EQ(rows[0].Level, "Information");
        EXPECT_EQ(rows[0].ExecutionSetId, id + "-set-1");  // the closed set is still held
        EXPECT_FALSE(rows[0].OrderId.has_value());
        // Scheduled after the closed row and before the cycle moves on.
        const auto kinds = m_events->Kinds();
        const auto closed = std::find(kinds.begin(), kinds.end(), "execution_set.closed");
        ASSERT_NE(closed, kinds.end());
        EXPECT_EQ(*(closed + 1), "event_leg_c.scheduled");

        ASSERT_EQ(strategy.PendingEventLegCs().size(), 1u);
        const std::optional<OrderRole> role =
            std::string(c.Role).empty() ? std::nullopt : std::optional(std::string(c.Role) == "A" ? OrderRole::A : OrderRole::B);
        // The entry already holds the side, the mode and the followed role, so the direction is
        // settled when the set closes and not when the order goes out.
        EXPECT_EQ(strategy.PendingEventLegCs()[0],
                  (Hedging::HedgingStrategy::PendingEventLegC{closedAt + TimeSpan::FromSeconds(30), c.Side, id + "-set-1",
                                                              c.Direction.Mode, role, Trigger::ExecutionSetClosed}));
        EXPECT_TRUE(m_c->PlaceOrderRequests().empty());  // nothing is sent by the close itself
    }
}

TEST_F(HedgingEventLegCTests, AnOrderIsSentOnTheFirstTickAtOrAfterItsTimeAndOnlyOnce) {
    struct Case {
        const char* Name;
        std::int32_t DelaySeconds;
    };
    // A delay of 0 still does not send from within the close: the entry waits for a tick like any
    // other.
    for (const Case c : {Case{"delay 30 s", 30}, Case{"delay 0", 0}}) {
        SCOPED_TRACE(c.Name);
        m_config.EventLegC->Trigger->DelaySeconds = c.DelaySeconds;
        const std::string id = std::string("SI-T") + std::to_string(c.DelaySeconds);
        auto& strategy = Started(id);
        OpenAndFill();
        const Instant closedAt = m_clock->GetUtcNow();
        CloseSet();
        const Instant due = closedAt + TimeSpan::FromSeconds(c.DelaySeconds);
        // Both cases send through the same fake account, so requests are counted relative to this
        // value.
        const auto sentBefore = m_c->PlaceOrderRequests().size();

        // One tick is the smallest step of the clock type, which pins the limit exactly. With
        // delay 0 this instant lies before the current clock, so the clock stays put and the tick
        // alone carries the earlier time.
        TickAt(due - TimeSpan::FromTicks(1));
        EXPECT_EQ(m_c->PlaceOrderRequests().size(), sentBefore);
        EXPECT_TRUE(strategy.HasPostTerminalWork());

        TickAt(due);
        const auto requests = m_c->PlaceOrderRequests();
        ASSERT_EQ(requests.size(), sentBefore + 1);
        const auto& request = requests.back();
        EXPECT_EQ(request.Symbol, Core::Symbol("XAUUSD.c"));
        // The quotes have not moved since the fills, so the legs tie and the profitable mode picks
        // A, the long one.
        EXPECT_EQ(request.Side, OrderSide::Buy);
        EXPECT_EQ(request.Volume, D("0.10"));
        EXPECT_EQ(request.Type, Abs::OrderType::Market);
        // A plain market order: C carries no price, no stop loss, no take profit and no options of
        // its own.
        EXPECT_FALSE(request.Price || request.StopLoss || request.TakeProfit || request.Options);
        EXPECT_EQ(request.RequestedAt, due);
        EXPECT_TRUE(strategy.PendingEventLegCs().empty());
        EXPECT_FALSE(strategy.HasPostTerminalWork());

        // A minute later the entry must be gone, not merely marked, or this tick would send it
        // again.
        TickAt(due + TimeSpan::FromSeconds(60));
        EXPECT_EQ(m_c->PlaceOrderRequests().size(), sentBefore + 1);
        EXPECT_EQ(LegCKinds(), (std::vector<std::string>{"event_leg_c.scheduled", "event_leg_c.opened"}));
        // The check above compares the complete leg C history, so rows of the first case would
        // break the second.
        m_events->Clear();
    }
}

TEST_F(HedgingEventLegCTests, ARunningFailurePauseHoldsEverythingButTheCOrders) {
    auto& strategy = Started();
    OpenAndFill();
    const Instant closedAt = m_clock->GetUtcNow();
    CloseSet();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);  // until closedAt + 60 s
    strategy.ApplyFailureProtection(Deciders::FailureProtectionDecision::Pause{1, 300}, StopReason::OpenFailureStop,
                                    FailureProtectionSource::OpenFailure, closedAt, {});
    m_events->Clear();

    // At 90 s the order's due time (30 s) and the end of the cooldown (60 s) have both passed
    // while the pause still runs. Had the cooldown ended as well, its own rows would appear next
    // to the opened row.
    TickAt(closedAt + TimeSpan::FromSeconds(90));

    // The cooldown would have ended by now; under the pause only the due C order goes out.
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"event_leg_c.opened"}));
    EXPECT_EQ(m_c->PlaceOrderRequests().size(), 1u);
}

TEST_F(HedgingEventLegCTests, DueEntriesGoOutInSchedulingOrderWhateverTheirTimes) {
    // The bare sets below have no legs, so a following mode would skip all three.
    m_config.EventLegC->Direction = EventLegCDirectionConfig{Mode::Fixed, OrderSide::Buy};
    auto& strategy = Started();
    const Instant t = m_clock->GetUtcNow();
    // Scheduled first but due later (a later event), then one due earlier, then a third.
    strategy.TryScheduleEventLegC(Trigger::ExecutionSetClosed, BareSet("SI-1-set-7"), t + TimeSpan::FromSeconds(10), {});
    // With the 30 s delay the due times are t+40 for set-7, t+30 for set-8 and t+35 for set-9.
    // Sorting by due time would send set-9 before set-7, so the expected order of those two proves
    // that scheduling order counts.
    strategy.TryScheduleEventLegC(Trigger::AccountStopOut, BareSet("SI-1-set-8"), t, {});
    strategy.TryScheduleEventLegC(Trigger::ExecutionSetClosed, BareSet("SI-1-set-9"), t + TimeSpan::FromSeconds(5), {});
    ASSERT_EQ(strategy.PendingEventLegCs().size(), 3u);

    TickAt(t + TimeSpan::FromSeconds(30));  // only set-8's is due
    TickAt(t + TimeSpan::FromSeconds(60));  // both others, in the order they were scheduled

    std::vector<std::string> sources;
    for (const auto& payload : Payloads("event_leg_c.opened")) {
        // The prefix has nine characters and the set number one digit, so ten characters cut out
        // the whole id.
        sources.push_back(payload.substr(payload.find("SI-1-set-"), 10));
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"SI-1-set-8", "SI-1-set-7", "SI-1-set-9"}));
    EXPECT_TRUE(strategy.PendingEventLegCs().empty());
}

TEST_F(HedgingEventLegCTests, TwoSetsClosingWithinTheDelayGiveTwoOrdersInThatOrder) {
    m_config.EventLegC->Trigger->DelaySeconds = 120;  // longer than the 60 s between sets
    auto& strategy = Started();
    OpenAndFill();
    CloseSet();
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
    // Ends the cooldown so that a second set can open. The first C order is due at 120 s and must
    // still be pending after this tick.
    TickAt(m_clock->GetUtcNow() + TimeSpan::FromSeconds(60));
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
    OpenAndFill();
    ASSERT_EQ(Set().Id, "SI-1-set-2");
    CloseSet();
    ASSERT_EQ(strategy.PendingEventLegCs().size(), 2u);
    EXPECT_TRUE(m_c->PlaceOrderRequests().empty());

    // Counted from the first close, the second set closes at 60 s, so this tick falls at 180 s.
    // The first entry was due at 120 s and the second is due exactly now, so one tick sends both.
    TickAt(m_clock->GetUtcNow() + TimeSpan::FromSeconds(120));

    const auto payloads = Payloads("event_leg_c.opened");
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_NE(payloads[0].find(R"("sourceSet":"SI-1-set-1")"), std::string::npos);
    EXPECT_NE(payloads[1].find(R"("sourceSet":"SI-1-set-2")"), std::string::npos);
}

TEST_F(HedgingEventLegCTests, ALiquidationSchedulesAfterTheSurvivorRowAndTheSetCloseSchedulesAgain) {
    struct Case {
        const char* Name;
        std::vector<Trigger> Events;
        // The complete list of rows, because the place of the leg C rows among the others is what
        // is checked: the stop-out is handled after the survivor decision, the set's close after
        // its closed row.
        std::vector<std::string> Kinds;  // after the liquidated leg's close
        std::vector<std::string> Payloads;
    };
    const std::vector<Case> cases{
        {"both triggers",
         {Trigger::ExecutionSetClosed, Trigger::AccountStopOut},
         {"order.closed", "survivor.manual", "event_leg_c.scheduled", "order.closed", "execution_set.closed",
          "event_leg_c.scheduled"},
         {R"({"trigger":"AccountStopOut","openAt":"2026-03-02T09:00:30.0000000+00:00","side":"Buy","sourceMode":"FollowProfitableOrder","followedRole":"A"})",
          R"({"trigger":"ExecutionSetClosed","openAt":"2026-03-02T09:00:30.0000000+00:00","side":"Buy","sourceMode":"FollowProfitableOrder","followedRole":"A"})"}},
        {"stop-out not listed",
         {Trigger::ExecutionSetClosed},
         {"order.closed", "survivor.manual", "event_leg_c.skipped", "order.closed", "execution_set.closed",
          "event_leg_c.scheduled"},
         {R"({"trigger":"AccountStopOut","reason":"EventNotInTriggerList"})",
          R"({"trigger":"ExecutionSetClosed","openAt":"2026-03-02T09:00:30.0000000+00:00","side":"Buy","sourceMode":"FollowProfitableOrder","followedRole":"A"})"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        m_config.EventLegC->Trigger->Events = Events(c.Events);
        // No case moves the clock, so each one closes at 09:00:00 and the fixed 09:00:30 in the
        // payloads holds for both.
        auto& strategy = Started("SI-L" + std::to_string(++n));
        OpenAndFill();
        m_events->Clear();

        // Losing B raises the stop-out event while the set is still open. The set closes only with
        // A below, which raises the second event. With both triggers listed, one set therefore
        // leads to two C orders.
        CloseAtBroker(OrderRole::B, Abs::OrderCloseReason::Liquidation);
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);  // the survivor stays with the user
        CloseAtBroker(OrderRole::A, Abs::OrderCloseReason::User);

        EXPECT_EQ(m_events->Kinds(), c.Kinds);
        std::vector<std::string> payloads;
        for (const auto& row : m_events->Rows()) {
            if (row.Kind.starts_with("event_leg_c.")) payloads.push_back(*row.PayloadJson);
        }
        EXPECT_EQ(payloads, c.Payloads);
    }
}

TEST_F(HedgingEventLegCTests, NothingIsWrittenWhileLegCIsOffAndSkipsAreRecorded) {
    using Configure = std::function<void(HedgingConfig&)>;
    struct Case {
        const char* Name;
        Configure Change;
        std::optional<std::string> Skipped;  // payload of the one row, none when nothing is written
    };
    // The cases follow the order of the checks. A disabled leg or an unusable account ends
    // silently, then the trigger list is consulted, then the direction. The bare set could not be
    // followed in the unlisted trigger case either, yet the reason recorded is the trigger, which
    // shows that it is tested first.
    const std::vector<Case> cases{
        {"leg C disabled", [](HedgingConfig& c) { c.EventLegC->Enabled = false; }, std::nullopt},
        {"C account disabled", [](HedgingConfig& c) { c.Accounts->C->Enabled = false; }, std::nullopt},
        {"C account without id", [](HedgingConfig& c) { c.Accounts->C->AccountInstanceId.reset(); }, std::nullopt},
        {"C account with empty id", [](HedgingConfig& c) { c.Accounts->C->AccountInstanceId = ""; }, std::nullopt},
        {"trigger not listed", [](HedgingConfig& c) { c.EventLegC->Trigger->Events = Events({Trigger::AccountStopOut}); },
         R"({"trigger":"ExecutionSetClosed","reason":"EventNotInTriggerList"})"},
        {"fixed without a side",
         [](HedgingConfig& c) { c.EventLegC->Direction = EventLegCDirectionConfig{Mode::Fixed, std::nullopt}; },
         R"({"trigger":"ExecutionSetClosed","reason":"NoFollowableLeg"})"},
        // The bare set has no filled leg to follow.
        {"no filled leg", [](HedgingConfig&) {}, R"({"trigger":"ExecutionSetClosed","reason":"NoFollowableLeg"})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts each case from a fresh configuration, since a change such as a removed account id
        // would otherwise carry over. This also discards what the fixture's constructor set, so
        // leg C and its account are enabled again before the case makes its one change.
        m_config = SampleConfig();
        m_config.Accounts->C->Enabled = true;
        m_config.EventLegC->Enabled = true;
        c.Change(m_config);
        // Straight into the scheduling step: some of these the start-up check would refuse.
        auto& strategy = Build("SI-G" + std::to_string(++n));
        m_events->Clear();

        strategy.TryScheduleEventLegC(Trigger::ExecutionSetClosed, BareSet("SI-G-set-9"), T0(), {});

        EXPECT_TRUE(strategy.PendingEventLegCs().empty());
        EXPECT_FALSE(strategy.HasPostTerminalWork());
        if (c.Skipped) {
            EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"event_leg_c.skipped"}));
            EXPECT_EQ(Payloads("event_leg_c.skipped"), (std::vector<std::string>{*c.Skipped}));
        } else {
            EXPECT_TRUE(m_events->Kinds().empty());
        }
    }
}

TEST_F(HedgingEventLegCTests, EveryOutcomeOfTheSendIsRecordedAndNothingIsRetried) {
    struct Case {
        const char* Name;
        // Prepares the fake account for the send. The instant is the time at which the order will
        // be due.
        std::function<void(Norv::Testing::FakePlatform&, Instant)> Script;
        const char* Level;
        std::string Payload;
    };
    const std::vector<Case> cases{
        {"submitted",
         [](Norv::Testing::FakePlatform& c, Instant at) {
             Abs::BrokerOrderSubmitResult result;
             result.OrderId = Core::OrderId(std::string("C-77"));
             // A result with an order id and no other status set is recorded as Submitted.
             result.OccurredAt = at;
             c.EnqueuePlaceOrderResult(result);
         },
         "Information", R"({"side":"Sell","sourceSet":"SI-1-set-9","brokerOrderId":"C-77","status":"Submitted"})"},
        {"rejected",
         [](Norv::Testing::FakePlatform& c, Instant at) {
             // The broker's text does not reach the row. A refused order and one with an unknown
             // outcome have the same level and an empty order id, and differ in the status alone.
             c.EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult::Rejected("not enough money", at));
         },
         "Warning", R"({"side":"Sell","sourceSet":"SI-1-set-9","brokerOrderId":"","status":"Rejected"})"},
        {"unknown",
         [](Norv::Testing::FakePlatform& c, Instant at) {
             c.EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult::Unknown("timed out", at));
         },
         "Warning", R"({"side":"Sell","sourceSet":"SI-1-set-9","brokerOrderId":"","status":"Unknown"})"},
        {"the platform throws",
         [](Norv::Testing::FakePlatform& c, Instant) {
             // The quotes in the message check that it is escaped in the JSON. An exception gives
             // a payload of another shape, with a reason and a message but no side or source set.
             c.EnqueueFailure(FakePlatformOperation::PlaceOrder, Core::PlatformException("link \"C\" down"));
         },
         "Error", R"({"reason":"PlatformException","message":"link \"C\" down"})"},
        {"the account is not connected: certainly not sent",
         [](Norv::Testing::FakePlatform& c, Instant) { c.SetState(Abs::PlatformConnectionState::Disconnected); },
         "Warning", R"({"side":"Sell","sourceSet":"SI-1-set-9","brokerOrderId":"","status":"Rejected"})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        m_config.EventLegC->Direction = EventLegCDirectionConfig{Mode::Fixed, OrderSide::Sell};
        auto& strategy = Started("SI-O" + std::to_string(++n));
        // The account is shared by the cases, so a connection dropped by one must not leak into
        // another. This has to come before the script, which may disconnect it on purpose.
        m_c->SetState(Abs::PlatformConnectionState::Connected);
        const Instant now = m_clock->GetUtcNow();
        const Instant at = now + TimeSpan::FromSeconds(30);
        c.Script(*m_c, at);
        const auto callsBefore = m_c->CallCount(FakePlatformOperation::PlaceOrder);
        strategy.TryScheduleEventLegC(Trigger::ExecutionSetClosed, BareSet("SI-1-set-9"), now, {});
        // Removes the scheduled row, so the outcome of the send must be the one row left.
        m_events->Clear();

        EXPECT_NO_THROW(TickAt(at));
        // The entry is given up whatever the outcome, so a second tick 5 s later must not call the
        // platform again, even after a rejection or an exception.
        EXPECT_NO_THROW(TickAt(at + TimeSpan::FromSeconds(5)));

        EXPECT_EQ(m_c->CallCount(FakePlatformOperation::PlaceOrder), callsBefore + 1);
        // Information stands for a submitted order. Warning and Error share the failure kind and
        // differ only in level and payload.
        const auto kind = std::string(c.Level) == "Information" ? "event_leg_c.opened" : "event_leg_c.open_failed";
        ASSERT_EQ(m_events->Kinds(), (std::vector<std::string>{kind}));
        const auto row = m_events->Rows()[0];
        EXPECT_EQ(row.Level, c.Level);
        EXPECT_EQ(row.PayloadJson, c.Payload);
        EXPECT_FALSE(strategy.HasPostTerminalWork());
    }
}

TEST_F(HedgingEventLegCTests, AnIncompleteCAccountPassesSchedulingAndFailsWhenTheOrderIsDue) {
    // Scheduling looks at whether the account is enabled and has an id, not at its volume, so the
    // gap is noticed when the order is put together.
    m_config.Accounts->C->VolumeLots.reset();
    m_config.EventLegC->Direction = EventLegCDirectionConfig{Mode::Fixed, OrderSide::Buy};
    auto& strategy = Build();  // the start-up check would refuse this account
    strategy.TryScheduleEventLegC(Trigger::ExecutionSetClosed, BareSet("SI-1-set-9"), T0(), {});
    ASSERT_EQ(LegCKinds(), (std::vector<std::string>{"event_leg_c.scheduled"}));

    TickAt(T0() + TimeSpan::FromSeconds(30));

    EXPECT_EQ(LegCKinds(), (std::vector<std::string>{"event_leg_c.scheduled", "event_leg_c.open_failed"}));
    const auto failed = m_events->OfKind("event_leg_c.open_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Level, "Warning");
    // The same reason text covers an account that lacks a needed value, as here, where nothing was
    // disabled after scheduling.
    EXPECT_EQ(failed[0].PayloadJson, R"({"reason":"config_disabled_between_schedule_and_fire"})");
    // The failure is found before the platform is called, and the entry is dropped rather than
    // kept for a later tick.
    EXPECT_EQ(m_c->CallCount(FakePlatformOperation::PlaceOrder), 0u);
    EXPECT_FALSE(strategy.HasPostTerminalWork());
}

TEST_F(HedgingEventLegCTests, ASetClosedByTheStopsWindDownSchedulesNothing) {
    auto& strategy = Started();
    OpenAndFill();
    m_events->Clear();

    strategy.OnStopping(StopReason::UserStop, {});

    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Finished);
    EXPECT_EQ(m_events->OfKind("execution_set.closed").size(), 1u);
    // Not even a skipped row is written, although the set did close and its trigger is listed: a
    // close made by the stop itself is left out of leg C altogether.
    EXPECT_TRUE(LegCKinds().empty());
    EXPECT_FALSE(strategy.HasPostTerminalWork());
}

// ---- On the real loop

class HedgingEventLegCScenarioTests : public HedgingScenarioFixture {
protected:
    // The account has to be added to the broker before StartWithC asks for its platform. Single
    // mode makes the strategy finish after its first set, which leaves the C order as work to do
    // after the end.
    HedgingEventLegCScenarioTests() {
        m_broker.AddAccount(m_accountC)->SetSymbols({SampleSymbolInfo("XAUUSD.c")});
        m_config.SurvivorRule->Mode = SurvivorMode::Manual;
        m_config.Execution = ExecutionConfig{ExecutionMode::Single, std::nullopt, 60};
        m_config.Accounts->C->Enabled = true;
        m_config.EventLegC->Enabled = true;
        m_config.EventLegC->Trigger = EventLegCTriggerConfig{Events({Trigger::ExecutionSetClosed}), 30};
    }

    void StartWithC() {
        StartWith({{m_accountA, m_broker.Platform(m_accountA)},
                   {m_accountB, m_broker.Platform(m_accountB)},
                   {m_accountC, m_broker.Platform(m_accountC)}});
    }

    const Core::AccountId m_accountC{AccountC};
};

TEST_F(HedgingEventLegCScenarioTests, AFinishedSingleRunKeepsTickingUntilItsCOrderIsSentThenEnds) {
    StartWithC();
    Settle([&] { m_broker.SetQuote(m_accountC, Core::Symbol("XAUUSD.c"), D("2000.00"), D("2000.20")); });
    OpenOneSet(1);
    // Remembers how many rows the opening wrote, so the comparison below starts with the close.
    const auto mark = m_events->Rows().size();
    // A is marked +10 at the bid 2001.00: the close rule closes the set, A is the profitable leg.
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] { return Status() == StrategyInstanceStatus::Finished; });
    const Instant finishedAt = m_clock->GetUtcNow();

    // The entry is scheduled before the strategy reports itself finished, so the loop can see that
    // work remains when it decides whether to end.
    EXPECT_EQ(KindsFrom(mark), (std::vector<std::string>{"execution_set.closing", "execution_set.closed",
                                                         "event_leg_c.scheduled", "strategy.finished"}));
    EXPECT_FALSE(m_loopEnded.stop_requested());
    EXPECT_TRUE(m_hedging->IsRunning());
    EXPECT_TRUE(m_broker.Platform(m_accountC)->PlaceOrderRequests().empty());

    // This wait has to span the 30 s delay, hence a larger bound than the one for the loop's end
    // below.
    Until([&] { return !m_events->OfKind("event_leg_c.opened").empty(); }, 200);
    const auto requests = m_broker.Platform(m_accountC)->PlaceOrderRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Side, OrderSide::Buy);
    // The delay counts from the close, while finishedAt is read once the wait has noticed the new
    // status, which may be slightly later. One second of slack allows for that.
    EXPECT_GE(*requests[0].RequestedAt, finishedAt + TimeSpan::FromSeconds(29));
    const auto opened = m_events->OfKind("event_leg_c.opened");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].PayloadJson->find(R"("sourceSet":"SI-1-set-1")"), std::string::npos);
    // Sending the order afterwards does not bring the stored instance back out of its final
    // status.
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Finished");

    // Nothing is left: the loop ends by itself on a following pass.
    Until([&] { return m_loopEnded.stop_requested(); }, 8);
    // The end of the loop writes no further row, in particular no second strategy.finished.
    EXPECT_EQ(m_events->Kinds().back(), "event_leg_c.opened");
}

TEST_F(HedgingEventLegCScenarioTests, AStopWithACOrderPendingStillSendsItBeforeTheLoopEnds) {
    // Infinite mode takes the strategy to Cooldown after the set instead of finishing it, so the
    // stop below meets a live strategy with a C order already pending.
    m_config.Execution = ExecutionConfig{ExecutionMode::Infinite, std::nullopt, 600};
    StartWithC();
    Settle([&] { m_broker.SetQuote(m_accountC, Core::Symbol("XAUUSD.c"), D("2000.00"), D("2000.20")); });
    OpenOneSet(1);
    KeepQuoting();
    Quotes("2001.00", "2001.10", "2000.40", "2000.50");
    Until([&] { return Status() == StrategyInstanceStatus::Cooldown; });
    ASSERT_EQ(m_events->OfKind("event_leg_c.scheduled").size(), 1u);

    // No set is open, so the stop has nothing to wind down and the strategy finishes within this
    // call. The set had closed before the stop, so its pending entry is kept, unlike for a set
    // that the stop itself closes.
    Settle([&] { m_hedging->Stop(StopReason::UserStop); });
    EXPECT_EQ(Status(), StrategyInstanceStatus::Finished);
    EXPECT_FALSE(m_loopEnded.stop_requested());

    // The end of the loop is awaited first and the order checked afterwards, so the test fails if
    // the loop ends without having sent it.
    Until([&] { return m_loopEnded.stop_requested(); }, 200);
    EXPECT_EQ(m_events->OfKind("event_leg_c.opened").size(), 1u);
    EXPECT_EQ(m_broker.Platform(m_accountC)->PlaceOrderRequests().size(), 1u);
    const auto kinds = m_events->Kinds();
    // A kind that is not found gives the end position, which would let a missing opened row pass
    // here. The count checked above rules that out.
    EXPECT_LT(std::find(kinds.begin(), kinds.end(), "strategy.stopped"),
              std::find(kinds.begin(), kinds.end(), "event_leg_c.opened"));
}

} // namespace
