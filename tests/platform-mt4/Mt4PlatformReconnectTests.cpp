/*
 * Exercises the background work behind a connected platform: a pump that turns adapter
 * notifications into platform events, a loop that reconnects after a drop, and a watchdog that
 * reports a dead link as a drop. A drop moves the platform to Reconnecting, and a successful
 * attempt starts a new pump and a new watchdog. Time comes from a fake clock, so a test first
 * waits until the expected background waits are registered and then advances it. Where
 * notifications are concerned, a later order event often serves as a marker that the earlier ones
 * have been handled.
 */
#include "Mt4PlatformFixture.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Vorerev/Core/PlatformException.h"

#include <future>

namespace {

using namespace Norv::Mt4PlatformTesting;
using Norv::Testing::RunWithDeadline;
using Norv::Vorerev::Core::OrderId;

// The event's own time is three seconds after Start, while the tests wrap it in a notification
// dated Start, so it is possible to tell which of the two the platform passes on.
Abs::OrderEvent Closed(const std::string& ticket, std::optional<Abs::OrderCloseReason> reason) {
    Abs::OrderEvent event;
    event.OrderId = OrderId(ticket);
    event.Kind = Abs::OrderEventKind::Closed;
    event.OccurredAt = Start + TimeSpan::FromSeconds(3);
    event.Reason = reason;
    return event;
}

// A plain fill with no side effects, which makes it a good marker: once it shows up, everything
// published before it has gone through the pump.
Abs::OrderEvent Filled(const std::string& ticket) {
    Abs::OrderEvent event;
    event.OrderId = OrderId(ticket);
    event.Kind = Abs::OrderEventKind::Filled;
    event.OccurredAt = Start;
    return event;
}

// Counts Order events only. A Liquidation event for the same ticket is of another kind and is not
// included, so a count of 1 means delivered exactly once.
std::size_t CountOrders(const std::vector<Abs::PlatformEvent>& events, const std::string& ticket) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const Abs::PlatformEvent& e) {
        const auto* order = e.As<Abs::PlatformEvent::Order>();
        return order && order->Event.OrderId == OrderId(ticket);
    }));
}

// Waits on the recorder instead of looking once, because the pump delivers on its own thread.
bool HasOrder(Recorder<Abs::PlatformEvent>& events, const std::string& ticket) {
    return events.WaitFor([&](const std::vector<Abs::PlatformEvent>& items) { return CountOrders(items, ticket) > 0; });
}

// Whatever account id the adapter puts into its figures, subscribers see the platform's id. A
// close by liquidation yields two events, first the order and then the liquidation, so that
// listeners to either kind are served.
TEST(Mt4PlatformPumpTest, RetagsAccountFiguresAndFollowsALiquidationWithItsOwnEvent) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        Abs::BrokerAccountInfo info;
        info.AccountId = Norv::Vorerev::Core::AccountId("adapter-made");
        rig.Adapter->Publish(Mt4::AccountUpdated{Start + TimeSpan::FromSeconds(1), info});
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Closed("7", Abs::OrderCloseReason::Liquidation)});
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Closed("8", Abs::OrderCloseReason::StopLoss)});
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Filled("9")});
        // Order 9 was published last, so its arrival means that the whole batch has been delivered
        // and can be counted.
        ASSERT_TRUE(HasOrder(rig.Events, "9"));

        const auto events = rig.Events.Items();
        // Five events come from four notifications: the account update, ticket 7 twice because of
        // its liquidation, then tickets 8 and 9.
        ASSERT_EQ(events.size(), 5u);
        const auto* account = events[0].As<Abs::PlatformEvent::AccountUpdate>();
        ASSERT_NE(account, nullptr);
        // The id appears both on the event and inside the figures, and the adapter's value has to
        // be replaced in both places.
        EXPECT_EQ(account->AccountId, Norv::Vorerev::Core::AccountId("a1"));
        EXPECT_EQ(account->Info.AccountId, Norv::Vorerev::Core::AccountId("a1"));
        EXPECT_EQ(account->OccurredAt, Start + TimeSpan::FromSeconds(1));

        const auto* order = events[1].As<Abs::PlatformEvent::Order>();
        ASSERT_NE(order, nullptr);
        // Taken from the order event itself, not from the notification around it, which is dated
        // Start.
        EXPECT_EQ(order->OccurredAt, Start + TimeSpan::FromSeconds(3));
        const auto* liquidation = events[2].As<Abs::PlatformEvent::Liquidation>();
        ASSERT_NE(liquidation, nullptr);
        EXPECT_EQ(liquidation->Event().OrderId, OrderId("7"));
        EXPECT_EQ(liquidation->AccountId(), Norv::Vorerev::Core::AccountId("a1"));
        EXPECT_TRUE(events[3].Is<Abs::PlatformEvent::Order>()) << "a stop-loss close brings no liquidation";
        EXPECT_TRUE(events[4].Is<Abs::PlatformEvent::Order>());
    });
}

// The first attempt follows the drop at once. The later ones wait 1 second three times, 2 seconds
// three times, 5 seconds three times and then 10 seconds each, with no limit on the number of
// attempts.
TEST(Mt4PlatformReconnectTest, BacksOffOneOneOneTwoTwoTwoFiveFiveFiveThenTenForever) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        rig.Adapter->Alive = false;  // a watchdog that looked would trip; while Reconnecting it must not look
        rig.Adapter->OnConnect = [](const ConnectCall&, std::stop_token) { throw std::runtime_error("down"); };
        rig.Adapter->Publish(Mt4::Disconnected{Start, "link lost"});
        ASSERT_TRUE(rig.Adapter->WaitConnects(2)) << "the first attempt comes without a delay";
        EXPECT_EQ(rig.Platform->ConnectedAddress(), std::nullopt) << "the old link is not the current one";
        EXPECT_EQ(rig.Platform->LastNetworkRtt(), std::nullopt);

        const std::vector<int> expected{1, 1, 1, 2, 2, 2, 5, 5, 5, 10, 10, 10, 10, 10};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("delay " + std::to_string(i));
            // Advancing before the loop has registered its wait would make that wait start from
            // the later time, and the attempt would not come when expected.
            ASSERT_TRUE(WaitForWaiters(*rig.Clock, 2));  // the loop and the old watchdog
            const auto attempts = rig.Adapter->Connects().size();
            // Stops one tick short to show that the delay is no shorter than stated; the single
            // tick afterwards shows that it is no longer either.
            rig.Clock->Advance(TimeSpan::FromSeconds(expected[i]) - TimeSpan::FromTicks(1));
            EXPECT_EQ(rig.Adapter->Connects().size(), attempts) << "attempted before the back-off ended";
            rig.Clock->Advance(TimeSpan::FromTicks(1));
            ASSERT_TRUE(rig.Adapter->WaitConnects(attempts + 1));
        }
        ASSERT_TRUE(WaitForWaiters(*rig.Clock, 2));  // the last failure is logged by now
        // Fourteen delayed attempts and the immediate one make fifteen failures, each logged once.
        EXPECT_EQ(rig.Logger->Containing("MT4 reconnect failed for account 'a1'.").size(), expected.size() + 1);
        // The delays add up to 74 seconds, so several 15-second watchdog periods have gone by, and
        // still the link was not checked while Reconnecting.
        EXPECT_TRUE(rig.Adapter->AliveChecks().empty());
        EXPECT_TRUE(rig.Logger->ByEventId(2007).empty());

        rig.Platform->Disconnect({});
        const auto attempts = rig.Adapter->Connects().size();
        // Far longer than the longest back-off of 10 seconds, so a loop that had survived the
        // disconnect would have tried again.
        rig.Clock->Advance(TimeSpan::FromSeconds(60));
        EXPECT_EQ(rig.Adapter->Connects().size(), attempts) << "Disconnect ends the loop during its wait";
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
        EXPECT_EQ(rig.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                          State::Disconnected}));
    });
}

// An error that ends the notification stream is handled like a reported drop: it is logged as a
// warning with its exception, and the platform reconnects and reads from a new pump.
TEST(Mt4PlatformPumpTest, AFailingNotificationStreamCountsAsADrop) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        rig.Adapter->Fail(std::make_exception_ptr(std::runtime_error("stream broke")));
        // The states are Connecting, Connected, Reconnecting and Connected again; the fourth marks
        // the completed reconnect.
        ASSERT_TRUE(rig.States.WaitCount(4));
        EXPECT_EQ(rig.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                          State::Connected}));
        const auto failures = rig.Logger->Containing("MT4 notification pump failed for account 'a1'.");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].Level, Norv::Base::LogLevel::Warning);
        EXPECT_NE(failures[0].Exception, nullptr);
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Filled("after")});
        EXPECT_TRUE(HasOrder(rig.Events, "after")) << "the next pump hears from the adapter again";
    });
}

// A second drop during a reconnect must not start a second loop, and a drop after an explicit
// disconnect must not start one at all.
TEST(Mt4PlatformReconnectTest, OneLoopAtATimeAndNoneWhileDisconnected) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        rig.Adapter->OnConnect = [](const ConnectCall&, std::stop_token) { throw std::runtime_error("down"); };
        rig.Adapter->Publish(Mt4::Disconnected{Start, "first"});
        rig.Adapter->Publish(Mt4::Disconnected{Start, "second"});
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Filled("1")});
        ASSERT_TRUE(HasOrder(rig.Events, "1"));  // both drops have been handled by now
        ASSERT_TRUE(WaitForWaiters(*rig.Clock, 2));
        EXPECT_EQ(rig.Clock->WaitersCount(), 2u) << "one back-off wait beside the watchdog";
        // The original connect and one immediate retry. A second loop would have made an immediate
        // attempt of its own.
        EXPECT_EQ(rig.Adapter->Connects().size(), 2u);
        const auto states = rig.States.Items();
        EXPECT_EQ(std::count(states.begin(), states.end(), State::Reconnecting), 1);

        rig.Platform->Disconnect({});
        rig.Adapter->Publish(Mt4::Disconnected{Start, "after disconnect"});
        EXPECT_EQ(rig.Platform->State(), State::Disconnected);
        EXPECT_EQ(rig.Adapter->Connects().size(), 2u);
    });
}

// Follows a reconnect to its end: the remains of the old link are dropped, the symbols are loaded
// again, and both pump and watchdog are replaced by working new ones.
TEST(Mt4PlatformReconnectTest, ASuccessfulReconnectRefreshesSymbolsAndStartsAFreshWatchdog) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        int refreshes = 0;
        // Subscribed after the first connect, so the one refresh counted below belongs to the
        // reconnect.
        auto refreshed = rig.Platform->SymbolsRefreshed().Subscribe([&](const Abs::Unit&) { ++refreshes; });
        ASSERT_TRUE(WaitForWaiters(*rig.Clock, 1));  // the first watchdog
        // Counts waits ever started, not those pending, so the old watchdog's wait is already
        // included. The immediate retry adds no back-off wait, so the next one to start is the new
        // watchdog's.
        const auto waitsBefore = rig.Clock->WaitsStarted();
        rig.Adapter->Publish(Mt4::Disconnected{Start, "link lost"});
        ASSERT_TRUE(rig.States.WaitCount(4));
        EXPECT_EQ(rig.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Reconnecting,
                                                          State::Connected}));
        EXPECT_EQ(rig.Adapter->Disconnects(), 1) << "what is left of the old link is dropped first";
        EXPECT_EQ(rig.Adapter->SymbolLoads(), 2);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(rig.Logger->Containing("via reconnect").size(), 1u);

        // The new pump carries events, and the new watchdog trips on a dead link.
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Filled("2")});
        ASSERT_TRUE(HasOrder(rig.Events, "2"));
        rig.Clock->WaitForWaitsStarted(waitsBefore + 1);  // the fresh watchdog waits
        rig.Adapter->Alive = false;
        // One full period wakes the new watchdog, which finds the link dead. That drop adds
        // Reconnecting and Connected to the four states seen so far, hence the wait for six.
        rig.Clock->Advance(Mt4::Mt4Platform::WatchdogPeriod);
        ASSERT_TRUE(rig.States.WaitCount(6));
        EXPECT_EQ(rig.Adapter->SyntheticReasons(), (std::vector<std::string>{"heartbeat timeout"}));
    });
}

// The watchdog looks every 15 seconds and asks whether the link has shown life within the last 45.
// A dead link is logged once and reported through the adapter as a synthetic drop, after which
// this watchdog ends.
TEST(Mt4PlatformWatchdogTest, ChecksEveryFifteenSecondsAndTripsOnceOnADeadLink) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        for (int period = 1; period <= 3; ++period) {
            ASSERT_TRUE(WaitForWaiters(*rig.Clock, 1));
            rig.Clock->Advance(TimeSpan::FromSeconds(15) - TimeSpan::FromTicks(1));
            // One tick before the period ends, only the checks of earlier periods may be there:
            // none in the first round, one in the second, two in the third.
            EXPECT_EQ(rig.Adapter->AliveChecks().size(), static_cast<std::size_t>(period - 1));
            // Read before the last tick, so that waiting for one more started wait below proves
            // that the check is done and the watchdog has gone back to waiting.
            const auto started = rig.Clock->WaitsStarted();
            rig.Clock->Advance(TimeSpan::FromTicks(1));
            rig.Clock->WaitForWaitsStarted(started + 1);
            EXPECT_EQ(rig.Adapter->AliveChecks(), std::vector<TimeSpan>(static_cast<std::size_t>(period),
                                                                        TimeSpan::FromSeconds(45)));
        }
        EXPECT_TRUE(rig.Logger->ByEventId(2007).empty());

        rig.Adapter->Alive = false;
        rig.Adapter->OnConnect = [](const ConnectCall&, std::stop_token) { throw std::runtime_error("down"); };
        ASSERT_TRUE(WaitForWaiters(*rig.Clock, 1));
        rig.Clock->Advance(TimeSpan::FromSeconds(15));
        ASSERT_TRUE(rig.WaitState(State::Reconnecting));
        EXPECT_TRUE(rig.Logger->HasEvent(
            2007, "MT4 watchdog: account a1 on Broker-Live looks zombied (no tick within 45s and/or "
                  "QuoteClient.Connected==false); synthesizing disconnect to trigger reconnect."));
        EXPECT_EQ(rig.Adapter->SyntheticReasons(), (std::vector<std::string>{"heartbeat timeout"}));

        // Tripped once, the watchdog is gone: only the back-off wait is left on the clock.
        ASSERT_TRUE(rig.Adapter->WaitConnects(2));
        ASSERT_TRUE(WaitForWaiters(*rig.Clock, 1));
        // Each step of 10 seconds outlasts the back-off then pending and brings one attempt.
        // Together they cover 40 seconds, over two watchdog periods, in which a watchdog still
        // alive would have checked again.
        for (int i = 0; i < 4; ++i) {
            const auto attempts = rig.Adapter->Connects().size();
            rig.Clock->Advance(TimeSpan::FromSeconds(10));
            ASSERT_TRUE(rig.Adapter->WaitConnects(attempts + 1));
            ASSERT_TRUE(WaitForWaiters(*rig.Clock, 1));
        }
        EXPECT_EQ(rig.Logger->ByEventId(2007).size(), 1u);
        // Three checks on the live link and the one that tripped.
        EXPECT_EQ(rig.Adapter->AliveChecks().size(), 4u);
    });
}

// An exception inside the check says nothing about the link, so the platform logs it and stays
// Connected instead of forcing a reconnect. The watchdog ends with that fault.
TEST(Mt4PlatformWatchdogTest, AFaultingCheckIsLoggedAndLeavesTheLinkConnected) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});
        rig.Adapter->AliveThrows = true;
        ASSERT_TRUE(WaitForWaiters(*rig.Clock, 1));
        rig.Clock->Advance(TimeSpan::FromSeconds(15));
        ASSERT_TRUE(rig.Adapter->WaitAliveChecks(1));
        EXPECT_EQ(rig.Platform->State(), State::Connected);
        rig.Platform->Dispose();  // joins the watchdog, so its log line is written by now
        const auto fault = rig.Logger->Single(2008);
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->Message, "MT4 watchdog loop faulted for account a1; the reconnect path is unaffected, but a "
                                  "follow-up zombie may go undetected this session.");
        EXPECT_NE(fault->Exception, nullptr);
        EXPECT_EQ(rig.Adapter->AliveChecks().size(), 1u);
        // No synthetic drop was sent; the final Disconnected state below comes from the disposal.
        EXPECT_TRUE(rig.Adapter->SyntheticReasons().empty());
        EXPECT_EQ(rig.States.Items(), (std::vector<State>{State::Connecting, State::Connected, State::Disconnected}));
    });
}

// Notifications must be neither lost nor doubled when a reconnect changes pumps while the old one
// is busy. B is in delivery, D is queued behind it and E comes later; each has to arrive exactly
// once.
TEST(Mt4PlatformPumpTest, ARestartHandsUnreadNotificationsToTheNewPump) {
    RunWithDeadline([] {
        FakeRig rig;
        rig.Platform->Connect({});

        // Hold the pump inside the delivery of order "B" so that "D" is still unread when the
        // reconnect replaces the pump.
        std::promise<void> releaseB;
        // The promise is declared after the rig and so is destroyed before it. If a check returns
        // early, the abandoned promise makes the future ready, and the held pump is let go before
        // the rig is torn down.
        auto released = releaseB.get_future().share();
        auto blocker = rig.Platform->Events().Subscribe([released](const Abs::PlatformEvent& e) {
            const auto* order = e.As<Abs::PlatformEvent::Order>();
            if (order && order->Event.OrderId == OrderId("B")) released.wait();
        });
        std::promise<void> releaseDisconnect;
        auto disconnectReleased = releaseDisconnect.get_future().share();
        // Dropping the old link is the first step of a reconnect. Holding it there keeps the old
        // pump in service for as long as the test needs to line up B and D.
        rig.Adapter->OnDisconnect = [disconnectReleased](std::stop_token) { disconnectReleased.wait(); };

        rig.Adapter->Publish(Mt4::Disconnected{Start, "link lost"});
        ASSERT_TRUE(rig.WaitState(State::Reconnecting));
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Filled("B")});
        ASSERT_TRUE(HasOrder(rig.Events, "B"));  // recorded before the blocker holds the pump
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Filled("D")});
        // Lets the reconnect go on while the old pump is still stuck in B, so the change of pumps
        // happens with D unread.
        releaseDisconnect.set_value();

        ASSERT_TRUE(rig.WaitState(State::Connected));
        // B has not been released yet, so the old pump cannot have delivered D; it must have come
        // through the new one. This also shows that the reconnect does not wait for the old pump
        // to finish.
        ASSERT_TRUE(HasOrder(rig.Events, "D")) << "the notification queued for the old pump was lost";
        releaseB.set_value();
        // Published after the old pump was let go. Exactly one copy of E shows that the two pumps
        // do not both read new notifications.
        rig.Adapter->Publish(Mt4::OrderUpdated{Start, Filled("E")});
        ASSERT_TRUE(HasOrder(rig.Events, "E"));
        // The disconnect hook is still installed but returns at once, because its future stays
        // ready after the release above.
        rig.Platform->Disconnect({});
        const auto events = rig.Events.Items();
        EXPECT_EQ(CountOrders(events, "B"), 1u);
        EXPECT_EQ(CountOrders(events, "D"), 1u);
        EXPECT_EQ(CountOrders(events, "E"), 1u);
    });
}

} // namespace
