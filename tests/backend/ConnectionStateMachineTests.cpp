/*
 * Checks how connection states change: a transition stores state and reason, writes a log line and
 * tells the subscribers, one transition at a time behind a gate. The fixture records the events
 * and the log, so each test can compare both with the final state. Several tests depend on the
 * gate being free again while handlers run and after one has thrown.
 */
#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Auth/Ws/ConnectionStateMachine.h"

#include <gtest/gtest.h>

#include <vector>

namespace Norv::Vorerev::Auth::State {
namespace {

using Auth::Testing::Await;
using Norv::Base::LogLevel;

class ConnectionStateMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_subscription = Machine.StateChanged().Subscribe(
            [this](const ConnectionStateChangedEventArgs& change) { Events.push_back(change); });
    }

    std::shared_ptr<Norv::Testing::CapturingLogger> Logger = std::make_shared<Norv::Testing::CapturingLogger>();
    // Built from Logger, so it has to be declared after it.
    ConnectionStateMachine Machine{Logger};
    std::vector<ConnectionStateChangedEventArgs> Events;

private:
    // Declared last and so destroyed first, while the Events vector that its handler writes to
    // still exists.
    Norv::Base::Subscription m_subscription;
};

TEST_F(ConnectionStateMachineTest, ChangesAreLoggedAndAnnouncedInOrder) {
    Await(Machine.TransitionToAsync(ConnectionState::Connecting, std::string("ws.start"), {}));
    Await(Machine.TransitionToAsync(ConnectionState::Online, std::string("ws.online"), {}));
    EXPECT_EQ(Logger->Messages(), (std::vector<std::string>{"Connection state Disconnected -> Connecting (reason=ws.start).",
                                                            "Connection state Connecting -> Online (reason=ws.online)."}));
    for (const auto& entry : Logger->Entries()) {
        EXPECT_EQ(entry.Level, LogLevel::Information);
        EXPECT_EQ(entry.EventId.Id, 0);
    }
    EXPECT_EQ(Events, (std::vector<ConnectionStateChangedEventArgs>{
                          {ConnectionState::Disconnected, ConnectionState::Connecting, std::string("ws.start")},
                          {ConnectionState::Connecting, ConnectionState::Online, std::string("ws.online")}}));
}

// A transition to the current state is neither logged nor announced, yet its reason is stored.
TEST_F(ConnectionStateMachineTest, TheSameStateOnlyReplacesTheReason) {
    // The first transition to Disconnected after construction is one of these.
    Await(Machine.TransitionToAsync(ConnectionState::Disconnected, std::string("boot"), {}));
    EXPECT_EQ(Machine.CurrentReason(), "boot");
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Logger->Count(), 0U);
    Await(Machine.TransitionToAsync(ConnectionState::Online, std::string("up"), {}));
    ASSERT_EQ(Events.size(), 1U);
    // The event carries the reason of its own transition, not the "boot" stored before.
    EXPECT_EQ(Events[0].Reason, "up");
}

TEST_F(ConnectionStateMachineTest, AnAbsentReasonLogsNoneButIsAnnouncedAbsent) {
    Await(Machine.TransitionToAsync(ConnectionState::Locked, std::nullopt, {}));
    EXPECT_TRUE(Logger->HasMessage(LogLevel::Information, "Connection state Disconnected -> Locked (reason=<none>)."));
    ASSERT_EQ(Events.size(), 1U);
    EXPECT_FALSE(Events[0].Reason);
}

TEST_F(ConnectionStateMachineTest, AHandlerMayAskForTheNextTransition) {
    auto chain = Machine.StateChanged().Subscribe([this](const ConnectionStateChangedEventArgs& change) {
        // The nested change reaches this handler too, and the condition keeps it from asking
        // again.
        if (change.Next == ConnectionState::Connecting) {
            // If the gate were still held while handlers run, this call would wait for the outer
            // one, which in turn waits for this handler.
            auto inner = Machine.TransitionToAsync(ConnectionState::Online, std::string("nested"), {});
            EXPECT_TRUE(inner.isReady()) << "the nested transition waited for the gate";
        }
    });
    auto outer = Machine.TransitionToAsync(ConnectionState::Connecting, std::string("outer"), {});
    EXPECT_TRUE(outer.isReady());
    Await(outer);
    // The nested change runs inside the outer one and comes later, so its state is the one that
    // stays.
    EXPECT_EQ(Machine.CurrentState(), ConnectionState::Online);
    EXPECT_EQ(Logger->Messages().size(), 2U);
}

// The token is stopped before the call, so the transition must fail before it touches state, log
// or subscribers.
TEST_F(ConnectionStateMachineTest, ACancelledTokenChangesNothing) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(Await(Machine.TransitionToAsync(ConnectionState::Online, std::string("x"), stop.get_token())),
                 Norv::Base::OperationCanceledException);
    EXPECT_EQ(Machine.CurrentState(), ConnectionState::Disconnected);
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Logger->Count(), 0U);
}

// The state is set before the handlers run, so a throwing handler does not undo it; the caller
// gets the exception and the new state.
TEST_F(ConnectionStateMachineTest, AThrowingHandlerReachesTheCallerAfterTheChange) {
    auto failing = Machine.StateChanged().Subscribe(
        [](const ConnectionStateChangedEventArgs&) { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(Await(Machine.TransitionToAsync(ConnectionState::Online, std::string("x"), {})), std::runtime_error);
    EXPECT_EQ(Machine.CurrentState(), ConnectionState::Online);
    // The gate was released: the next transition goes through.
    failing.Dispose();
    // With the gate still held, Await would give up after its limit of 60 s and throw.
    Await(Machine.TransitionToAsync(ConnectionState::Disconnected, std::string("y"), {}));
    EXPECT_EQ(Machine.CurrentState(), ConnectionState::Disconnected);
}

// A transition after disposal must still complete without an error; there is just nobody left to
// tell.
TEST_F(ConnectionStateMachineTest, DisposalDropsEverySubscriber) {
    Machine.Dispose();
    Await(Machine.TransitionToAsync(ConnectionState::Online, std::string("x"), {}));
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Machine.StateChanged().Count(), 0U);
}

} // namespace
} // namespace Norv::Vorerev::Auth::State
