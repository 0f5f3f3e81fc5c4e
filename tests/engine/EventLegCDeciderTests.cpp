/*
 * Checks which side, if any, EventLegCDecider opens a further leg on after an event, and at what
 * time. Small builders make a leg, a set and an enabled configuration, and a table passes them
 * through Evaluate, comparing the whole decision by value. A second table pins LegProfitPoints,
 * the figure by which the profitable and losing modes compare legs. The last test covers enabled
 * configurations that lack a setting, which must throw instead of yielding a Skip. Instants and
 * prices derive from fixed constants, so results do not depend on the real clock.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/EventLegCDecider.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Platforms::Abstractions::OrderSide;
using Testing::D;
using Testing::Events;

const Instant EventTime = Instant::FromUtc(2024, 1, 1, 10, 0, 0);
// The size of one point. Leg multiplies its move by it and the decider gets the same value, so a
// move of 20 is 1.2000 to 1.2020 and counts as 20 points again.
const Decimal Point = D("0.0001");

// A leg of 0.1 lot whose price moved by `move` points (positive: up).
OrderFillSnapshot Leg(OrderRole role, OrderSide side, int move, std::string_view lots = "0.1") {
    // The move is applied to the price whatever the side, so a positive move is a gain for a buy
    // and a loss for a sell.
    const Decimal open = D("1.2000");
    return {role, side, D(lots), open, open + Decimal(move) * Point, EventTime, std::nullopt, std::nullopt};
}

// Either leg may be absent, which stands for a set with nothing to follow on that side. Callers
// here pass a buy as A and a sell as B, to agree with the fixed ALongBShort direction.
ExecutionSetSnapshot Set(std::optional<OrderFillSnapshot> a, std::optional<OrderFillSnapshot> b) {
    return {"SI-240101-0001-set-1", HedgingDirection::ALongBShort, EventTime, std::move(a), std::move(b), std::nullopt};
}

// Enabled, with both trigger events and no delay unless told otherwise, so a table row spells out
// only what it is about. The fixed side stays absent by default, which the row for Fixed without a
// side relies on.
EventLegCConfig Config(EventLegCDirectionMode mode, std::optional<OrderSide> fixed = std::nullopt, int delay = 0,
                       std::vector<EventLegCTriggerEvent> events = {EventLegCTriggerEvent::ExecutionSetClosed,
                                                                    EventLegCTriggerEvent::AccountStopOut}) {
    return {true, EventLegCTriggerConfig{Events(std::move(events)), delay}, EventLegCDirectionConfig{mode, fixed},
            ModifyOrderTpSlPointsConfig{0, 0}};
}

using Mode = EventLegCDirectionMode;
using Skip = EventLegCDecision::Skip;
using OpenAt = EventLegCDecision::OpenAt;

TEST(EventLegCDeciderTest, EvaluateTable) {
    struct Case {
        std::string Name;
        EventLegCConfig Config;
        EventLegCTriggerEvent Event;
        ExecutionSetSnapshot Set;
        EventLegCDecision Expected;
    };
    // A buy that moved +20 (profit points 2) and a sell that moved against it by 20 (-2).
    const auto split = Set(Leg(OrderRole::A, OrderSide::Buy, 20), Leg(OrderRole::B, OrderSide::Sell, 20));
    // Equal profit points: both legs moved 10 in their favour.
    const auto equal = Set(Leg(OrderRole::A, OrderSide::Buy, 10), Leg(OrderRole::B, OrderSide::Sell, -10));
    // Both losing, B less so.
    const auto bothLosing = Set(Leg(OrderRole::A, OrderSide::Buy, -30), Leg(OrderRole::B, OrderSide::Sell, 5));
    // B's bigger volume outweighs A's bigger move.
    const auto weighted = Set(Leg(OrderRole::A, OrderSide::Buy, 20, "0.1"), Leg(OrderRole::B, OrderSide::Sell, -10, "0.3"));
    // This sell gained 0.1 * 50 = 5 points, yet the losing mode must follow it too: with one leg
    // present there is nothing to compare, and the sign of its points does not matter.
    const auto onlyB = Set(std::nullopt, Leg(OrderRole::B, OrderSide::Sell, -50));
    const auto noLegs = Set(std::nullopt, std::nullopt);
    // Keeps its other settings valid, so only the Enabled flag can cause the skip.
    EventLegCConfig disabled = Config(Mode::FollowProfitableOrder);
    disabled.Enabled = false;
    // Enabled has to be looked at before any other setting is read. Otherwise this configuration
    // would end in the exception that the last test expects of enabled ones.
    EventLegCConfig disabledWithoutSettings{false, std::nullopt, std::nullopt, std::nullopt};
    const auto closed = EventLegCTriggerEvent::ExecutionSetClosed;
    const auto stopOut = EventLegCTriggerEvent::AccountStopOut;

    // The expected sides follow from lots times points. In bothLosing A has 0.1 * -30 = -3 and B
    // 0.1 * -5 = -0.5, so B is the more profitable. In weighted A has 0.1 * 20 = 2 and B 0.3 * 10
    // = 3, so B wins despite the smaller move. On a tie profitable takes A and losing takes B, so
    // the two modes never pick the same leg of a full set. Fixed reports no followed role, as its
    // side comes from the configuration.
    const std::vector<Case> cases = {
        {"disabled, set closed", disabled, closed, split, Skip{EventLegCSkipReason::Disabled}},
        {"disabled, stop-out", disabled, stopOut, split, Skip{EventLegCSkipReason::Disabled}},
        {"disabled needs no other settings", disabledWithoutSettings, closed, split, Skip{EventLegCSkipReason::Disabled}},
        {"event not in the trigger list", Config(Mode::FollowProfitableOrder, std::nullopt, 0, {closed}), stopOut, split,
         Skip{EventLegCSkipReason::EventNotInTriggerList}},
        {"empty trigger list", Config(Mode::FollowProfitableOrder, std::nullopt, 0, {}), closed, split,
         Skip{EventLegCSkipReason::EventNotInTriggerList}},
        {"profitable follows the buy on A", Config(Mode::FollowProfitableOrder), closed, split,
         OpenAt{EventTime, OrderSide::Buy, Mode::FollowProfitableOrder, OrderRole::A}},
        {"losing follows the sell on B", Config(Mode::FollowLosingOrder), closed, split,
         OpenAt{EventTime, OrderSide::Sell, Mode::FollowLosingOrder, OrderRole::B}},
        {"equal points: profitable follows A", Config(Mode::FollowProfitableOrder), closed, equal,
         OpenAt{EventTime, OrderSide::Buy, Mode::FollowProfitableOrder, OrderRole::A}},
        {"equal points: losing follows B", Config(Mode::FollowLosingOrder), closed, equal,
         OpenAt{EventTime, OrderSide::Sell, Mode::FollowLosingOrder, OrderRole::B}},
        {"profitable picks the better of two losing legs", Config(Mode::FollowProfitableOrder), closed, bothLosing,
         OpenAt{EventTime, OrderSide::Sell, Mode::FollowProfitableOrder, OrderRole::B}},
        {"volume weighs the points", Config(Mode::FollowProfitableOrder), closed, weighted,
         OpenAt{EventTime, OrderSide::Sell, Mode::FollowProfitableOrder, OrderRole::B}},
        {"a single leg is followed by profitable", Config(Mode::FollowProfitableOrder), closed, onlyB,
         OpenAt{EventTime, OrderSide::Sell, Mode::FollowProfitableOrder, OrderRole::B}},
        {"a single leg is followed by losing", Config(Mode::FollowLosingOrder), closed, onlyB,
         OpenAt{EventTime, OrderSide::Sell, Mode::FollowLosingOrder, OrderRole::B}},
        {"no legs to follow", Config(Mode::FollowProfitableOrder), closed, noLegs, Skip{EventLegCSkipReason::NoFollowableLeg}},
        {"fixed without a side", Config(Mode::Fixed), closed, split, Skip{EventLegCSkipReason::NoFollowableLeg}},
        {"fixed sell, no followed role", Config(Mode::Fixed, OrderSide::Sell), closed, split,
         OpenAt{EventTime, OrderSide::Sell, Mode::Fixed, std::nullopt}},
        {"fixed needs no legs", Config(Mode::Fixed, OrderSide::Buy), stopOut, noLegs,
         OpenAt{EventTime, OrderSide::Buy, Mode::Fixed, std::nullopt}},
        {"delay of 5 s", Config(Mode::FollowProfitableOrder, std::nullopt, 5), closed, split,
         OpenAt{EventTime + TimeSpan::FromSeconds(5), OrderSide::Buy, Mode::FollowProfitableOrder, OrderRole::A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto decision = EventLegCDecider::Evaluate(c.Config, c.Event, c.Set, Point, EventTime);
        // Compares the alternative and its fields together, so a right side with a wrong time,
        // mode or role fails as well.
        EXPECT_EQ(decision, c.Expected) << decision;
    }
}

// Pins the sign and the weighting apart from the choice of a leg. A sell turns the sign of the
// move: 15 points down on 0.1 lot give 1.5. Volume multiplies without rounding: 1.25 * -7 = -8.75.
TEST(EventLegCDeciderTest, LegProfitPoints) {
    struct Case {
        OrderFillSnapshot Leg;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {Leg(OrderRole::A, OrderSide::Buy, 20), "2"},
        {Leg(OrderRole::B, OrderSide::Sell, 20), "-2"},
        {Leg(OrderRole::B, OrderSide::Sell, -15), "1.5"},
        {Leg(OrderRole::A, OrderSide::Buy, -7, "1.25"), "-8.75"},
        {Leg(OrderRole::A, OrderSide::Buy, 0), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Leg.ToString());
        // The expected text is parsed to a Decimal, so the comparison is by value and exact, with
        // no tolerance.
        EXPECT_EQ(EventLegCDecider::LegProfitPoints(c.Leg, Point), D(c.Expected));
    }
}

TEST(EventLegCDeciderTest, EnabledWithoutItsSettingsIsAProgrammingError) {
    EventLegCConfig noTrigger = Config(Mode::FollowProfitableOrder);
    noTrigger.Trigger.reset();
    EventLegCConfig nullEvents = Config(Mode::FollowProfitableOrder);
    // The trigger itself stays and just its event list is null. This differs from the empty list
    // in the table above, which is a valid setting and leads to EventNotInTriggerList.
    nullEvents.Trigger->Events = nullptr;
    EventLegCConfig noDirection = Config(Mode::FollowProfitableOrder);
    noDirection.Direction.reset();
    // Each configuration lacks exactly one thing, so one missing check cannot hide behind another.
    for (const auto* config : {&noTrigger, &nullEvents, &noDirection}) {
        try {
            // The event is in the default trigger list and leg A can be followed, so no ordinary
            // skip applies and the missing setting has to surface.
            EventLegCDecider::Evaluate(*config, EventLegCTriggerEvent::ExecutionSetClosed,
                                       Set(Leg(OrderRole::A, OrderSide::Buy, 1), std::nullopt), Point, EventTime);
            // Reached only when Evaluate returns. It records the failure without leaving the test,
            // so the remaining configurations are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const Norv::Base::InvalidOperationException& e) {
            // Only the end of the message is pinned; its beginning may differ with the setting
            // that is missing.
            EXPECT_TRUE(e.Message().ends_with("ConfigValidator should have rejected this.")) << e.Message();
        }
    }
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
