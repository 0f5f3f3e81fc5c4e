/*
 * Checks the transition rules of three state machines, for strategy instances, execution sets and
 * orders, and the mapping of instance statuses to and from a lifecycle and run phase pair. Each
 * machine's transitions are written out a second time here as a table, and WalkEveryPair compares
 * that table with the machine over the whole grid of states and triggers, so a transition added to
 * or dropped from one side alone fails. Separate checks pin down which states count as terminal. A
 * change to a machine therefore needs the same change in its table, and a new enumerator needs
 * higher counts in the calls.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/InvalidStateTransitionException.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/LegacyStatusProjector.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::StateMachines;
using Norv::Vorerev::Core::InvalidStateTransitionException;

// Maps a state and a trigger to the resulting state. A key repeated in an initializer list is
// dropped silently and the first row wins, which is one reason to check a table's size before
// walking it.
template<class S, class T>
using Table = std::map<std::pair<S, T>, S>;

// Walks every (state, trigger) pair of the enumerations: a declared pair applies to its target,
// any other pair is refused by CanApply and by Apply with the exact message.
template<class Fsm, class S, class T>
void WalkEveryPair(const Table<S, T>& declared, int stateCount, int triggerCount) {
    // The casts take the enumerators to be numbered from 0 without gaps. One added beyond the
    // counts passed in would not be visited, so the counts have to grow with the enumerations.
    for (int s = 0; s < stateCount; ++s) {
        for (int t = 0; t < triggerCount; ++t) {
            const auto state = static_cast<S>(s);
            const auto trigger = static_cast<T>(t);
            SCOPED_TRACE(ToString(state) + " / " + ToString(trigger));
            const auto it = declared.find({state, trigger});
            // CanApply and Apply are both asked for each pair, so they cannot drift apart: what
            // one allows, the other must carry out.
            if (it != declared.end()) {
                EXPECT_TRUE(Fsm::CanApply(state, trigger));
                EXPECT_EQ(Fsm::Apply(state, trigger), it->second);
                continue;
            }
            EXPECT_FALSE(Fsm::CanApply(state, trigger));
            try {
                Fsm::Apply(state, trigger);
                // Records the failure without leaving the function, so a single run reports all
                // the pairs that are wrong.
                ADD_FAILURE() << "undeclared pair was applied";
            } catch (const InvalidStateTransitionException& e) {
                EXPECT_EQ(e.Message(), "No transition declared from state '" + ToString(state) + "' on trigger '" +
                                           ToString(trigger) + "'.");
                // The exception carries the typed state and trigger besides its text, so a handler
                // need not parse the message.
                EXPECT_EQ(e.template From<S>(), state);
                EXPECT_EQ(e.template Trigger<T>(), trigger);
            }
        }
    }
}

TEST(StrategyInstanceFsmTest, EveryDeclaredAndUndeclaredPair) {
    using S = StrategyInstanceStatus;
    using T = InstanceTrigger;
    // Not const, because the transitions shared by many states are added by the loops below.
    Table<S, T> declared{
        {{S::Configuring, T::Validated}, S::Ready},
        {{S::Configuring, T::Cancelled}, S::Cancelled},
        {{S::Configuring, T::InitializeFailed}, S::Failed},
        {{S::Ready, T::Start}, S::Initializing},
        {{S::Ready, T::Cancelled}, S::Cancelled},
        {{S::Ready, T::InitializeFailed}, S::Failed},
        {{S::Initializing, T::Initialized}, S::WaitingEntry},
        {{S::Initializing, T::InitializeFailed}, S::Failed},
        {{S::Initializing, T::Cancelled}, S::Cancelled},
        {{S::WaitingEntry, T::EntryConditionsMet}, S::Opening},
        {{S::WaitingEntry, T::AccountDisconnected}, S::Paused},
        {{S::WaitingEntry, T::FailureProtectionPause}, S::Paused},
        {{S::WaitingEntry, T::UserPause}, S::Paused},
        {{S::WaitingEntry, T::UserStop}, S::Stopping},
        {{S::WaitingEntry, T::FailureProtectionStop}, S::Stopping},
        {{S::WaitingEntry, T::NoMoreCycles}, S::Finished},
        {{S::Opening, T::OpenedAll}, S::Hedging},
        {{S::Opening, T::OpenCompensated}, S::Closing},
        {{S::Opening, T::BothOpenFailed}, S::WaitingEntry},
        {{S::Opening, T::AccountDisconnected}, S::Paused},
        {{S::Opening, T::UserStop}, S::Stopping},
        {{S::Opening, T::ExecutionSetClosing}, S::Closing},
        {{S::Hedging, T::ExecutionSetClosing}, S::Closing},
        {{S::Hedging, T::AccountDisconnected}, S::Paused},
        {{S::Hedging, T::FailureProtectionPause}, S::Paused},
        {{S::Hedging, T::UserPause}, S::Paused},
        {{S::Hedging, T::UserStop}, S::Stopping},
        {{S::Hedging, T::FailureProtectionStop}, S::Stopping},
        {{S::Closing, T::ExecutionSetCancelled}, S::WaitingEntry},
        {{S::Closing, T::HasMoreCycles}, S::Cooldown},
        {{S::Closing, T::NoMoreCycles}, S::Finished},
        {{S::Closing, T::AccountDisconnected}, S::Paused},
        {{S::Closing, T::FailureProtectionPause}, S::Paused},
        {{S::Closing, T::UserStop}, S::Stopping},
        {{S::Closing, T::FailureProtectionStop}, S::Stopping},
        {{S::Cooldown, T::CooldownEnded}, S::WaitingEntry},
        {{S::Cooldown, T::AccountDisconnected}, S::Paused},
        {{S::Cooldown, T::UserPause}, S::Paused},
        {{S::Cooldown, T::UserStop}, S::Stopping},
        {{S::Paused, T::ResumeToWaitingEntry}, S::WaitingEntry},
        {{S::Paused, T::ResumeToHedging}, S::Hedging},
        {{S::Paused, T::UserStop}, S::Stopping},
        {{S::Stopping, T::StoppingCompleted}, S::Finished},
        {{S::Stopping, T::StoppingFailed}, S::Failed},
        // A failure pause met while a stop closes the legs parks the instance with them.
        {{S::Stopping, T::FailureProtectionPause}, S::Paused},
    };
    // These two triggers park an instance that is past initialization. Configuring, Ready and
    // Initializing are left out, and so is Paused, where both must be refused.
    for (S s : {S::WaitingEntry, S::Opening, S::Hedging, S::Closing, S::Cooldown, S::Stopping}) {
        declared[{s, T::LedgerHold}] = S::Paused;
        declared[{s, T::LeftToUser}] = S::Paused;
    }
    // Every state that is not terminal can be interrupted, Paused and the early ones included. A
    // new state that is not terminal belongs in this list too.
    for (S s : {S::Configuring, S::Ready, S::Initializing, S::WaitingEntry, S::Opening, S::Hedging, S::Closing,
                S::Cooldown, S::Paused, S::Stopping}) {
        declared[{s, T::StartupReconcilerInterrupt}] = S::Interrupted;
    }
    // 45 rows written out, 6 x 2 from the first loop and 10 from the second make 67. A repeated
    // row, or a loop overwriting one, would give a smaller number.
    ASSERT_EQ(declared.size(), 67u);
    // 14 states by 27 triggers are 378 pairs, so 311 of them must be refused.
    WalkEveryPair<StrategyInstanceFsm>(declared, 14, 27);
}

TEST(StrategyInstanceFsmTest, TerminalSetAndNonTerminalList) {
    using S = StrategyInstanceStatus;
    const std::set<S> terminal{S::Finished, S::Failed, S::Cancelled, S::Interrupted};
    // Collected in the order of the enumeration and compared as a list, so NonTerminalStates must
    // keep that order as well as hold the right states.
    std::vector<S> nonTerminal;
    for (int s = 0; s < 14; ++s) {
        const auto state = static_cast<S>(s);
        EXPECT_EQ(StrategyInstanceFsm::IsTerminal(state), terminal.contains(state)) << ToString(state);
        if (!terminal.contains(state)) nonTerminal.push_back(state);
    }
    const auto listed = StrategyInstanceFsm::NonTerminalStates();
    EXPECT_EQ(std::vector<S>(listed.begin(), listed.end()), nonTerminal);
    // A value outside the enumeration is neither terminal nor accepted.
    EXPECT_FALSE(StrategyInstanceFsm::IsTerminal(static_cast<S>(99)));
    EXPECT_FALSE(StrategyInstanceFsm::CanApply(static_cast<S>(99), InstanceTrigger::Validated));
    // Here the state is valid and the trigger is not. It is refused with the same exception as an
    // undeclared pair.
    EXPECT_THROW(StrategyInstanceFsm::Apply(S::Configuring, static_cast<InstanceTrigger>(-1)),
                 InvalidStateTransitionException);
}

TEST(ExecutionSetFsmTest, EveryDeclaredAndUndeclaredPair) {
    using S = ExecutionSetStatus;
    using T = ExecutionSetTrigger;
    // UserStopActive is declared for Pending, Opening, Hedging and Closing but not for
    // OpenCompensating, so a stop cannot cancel a set while its compensation is running; that pair
    // must be refused.
    const Table<S, T> declared{
        {{S::Pending, T::BeginOpening}, S::Opening},
        {{S::Opening, T::AllLegsOpened}, S::Hedging},
        {{S::Opening, T::PartialOpenDetected}, S::OpenCompensating},
        {{S::Opening, T::BothLegsOpenFailed}, S::Failed},
        {{S::Opening, T::EntryQualityRejected}, S::Closing},
        {{S::Opening, T::SingleLegFailed}, S::ManualIntervention},
        {{S::OpenCompensating, T::OpenCompensationSucceeded}, S::Cancelled},
        {{S::OpenCompensating, T::OpenCompensationFailed}, S::ManualIntervention},
        {{S::Hedging, T::BeginClosing}, S::Closing},
        {{S::Closing, T::AllLegsClosed}, S::Closed},
        {{S::Closing, T::CloseFailedTerminal}, S::ManualIntervention},
        {{S::Pending, T::UserStopActive}, S::Cancelled},
        {{S::Opening, T::UserStopActive}, S::Cancelled},
        {{S::Hedging, T::UserStopActive}, S::Cancelled},
        {{S::Closing, T::UserStopActive}, S::Cancelled},
        // Left to the user from any running status, and ended once every leg is closed.
        {{S::Pending, T::LeftToUser}, S::ManualIntervention},
        {{S::Opening, T::LeftToUser}, S::ManualIntervention},
        {{S::OpenCompensating, T::LeftToUser}, S::ManualIntervention},
        {{S::Hedging, T::LeftToUser}, S::ManualIntervention},
        {{S::Closing, T::LeftToUser}, S::ManualIntervention},
        // A set a stop cancelled whose leg then cannot be settled may hold a live order.
        {{S::Cancelled, T::LeftToUser}, S::ManualIntervention},
        // So may one whose opens both failed, once a send called never opened is carried out late.
        {{S::Failed, T::LeftToUser}, S::ManualIntervention},
        {{S::ManualIntervention, T::AllLegsClosed}, S::Closed},
        {{S::ManualIntervention, T::OpenCompensationSucceeded}, S::Cancelled},
    };
    // 9 states by 13 triggers are 117 pairs; 24 are declared and the other 93 must be refused.
    WalkEveryPair<ExecutionSetFsm>(declared, 9, 13);

    // Terminal does not mean that there is no way out. Failed, Cancelled and ManualIntervention
    // each have a declared transition above; of the four, Closed alone has none. Code that sees
    // IsTerminal return true must not conclude that the status is final.
    const std::set<S> terminal{S::Closed, S::Failed, S::Cancelled, S::ManualIntervention};
    for (int s = 0; s < 9; ++s) {
        EXPECT_EQ(ExecutionSetFsm::IsTerminal(static_cast<S>(s)), terminal.contains(static_cast<S>(s)));
    }
}

TEST(ExecutionSetFsmTest, ClosedSetRefusesBeginClosingWithTheExactMessage) {
    try {
        // The expected text is spelled out here. The walk builds its text with ToString, so a
        // renamed state or trigger would change both sides there and pass.
        ExecutionSetFsm::Apply(ExecutionSetStatus::Closed, ExecutionSetTrigger::BeginClosing);
        FAIL();
    } catch (const Norv::Vorerev::Core::NorvException& e) {  // the machines throw the program's own kind
        EXPECT_STREQ(e.what(), "No transition declared from state 'Closed' on trigger 'BeginClosing'.");
    }
}

TEST(OrderFsmTest, EveryDeclaredAndUndeclaredPair) {
    using S = OrderStatus;
    using T = OrderTrigger;
    // SubmittedAck leads from Submitted back to Submitted: it is a declared transition that
    // changes nothing, so a repeated acknowledgement is accepted. In contrast, a failed
    // modification has to be acknowledged before the order counts as Opened again, though it can
    // be closed directly.
    Table<S, T> declared{
        {{S::Pending, T::Submit}, S::Submitted},
        {{S::Submitted, T::SubmittedAck}, S::Submitted},
        {{S::Submitted, T::Filled}, S::Opened},
        {{S::Submitted, T::PartiallyFilled}, S::PartiallyFilled},
        {{S::Submitted, T::OpenFailed}, S::OpenFailed},
        {{S::PartiallyFilled, T::Filled}, S::Opened},
        {{S::PartiallyFilled, T::Closed}, S::Closed},
        {{S::PartiallyFilled, T::BeginClose}, S::Closing},
        {{S::Submitted, T::Closed}, S::Closed},
        {{S::Opened, T::BeginClose}, S::Closing},
        {{S::Opened, T::Closed}, S::Closed},
        {{S::Opened, T::BeginModifyTpSl}, S::ModifyTpSlPending},
        {{S::ModifyTpSlPending, T::ModifyTpSlApplied}, S::Opened},
        {{S::ModifyTpSlPending, T::ModifyTpSlFailed}, S::ModifyTpSlFailed},
        {{S::ModifyTpSlFailed, T::AcknowledgeModifyFailure}, S::Opened},
        {{S::ModifyTpSlFailed, T::BeginClose}, S::Closing},
        {{S::Closing, T::Closed}, S::Closed},
        {{S::Closing, T::CloseFailed}, S::CloseFailed},
        // An unconfirmed send settled by the broker's open orders.
        {{S::Pending, T::Filled}, S::Opened},
        {{S::Unknown, T::Filled}, S::Opened},
        {{S::Pending, T::OpenFailed}, S::OpenFailed},
        {{S::Unknown, T::OpenFailed}, S::OpenFailed},
        // A send called never opened whose order its broker carried out later.
        {{S::OpenFailed, T::Filled}, S::Opened},
        // A close given up or whose outcome was lost, closed by its broker or taken up again.
        {{S::CloseFailed, T::Closed}, S::Closed},
        {{S::CloseFailed, T::BeginClose}, S::Closing},
        {{S::Unknown, T::Closed}, S::Closed},
    };
    // The platform may lose track of an order in any of these seven statuses. The four left out
    // are the terminal ones, among them Unknown itself, so a second such report is refused.
    for (S s : {S::Pending, S::Submitted, S::PartiallyFilled, S::Opened, S::ModifyTpSlPending, S::ModifyTpSlFailed,
                S::Closing}) {
        declared[{s, T::PlatformReportsUnknown}] = S::Unknown;
    }
    // 26 rows written out and 7 from the loop.
    ASSERT_EQ(declared.size(), 33u);
    // 11 states by 13 triggers are 143 pairs, so 110 of them must be refused.
    WalkEveryPair<OrderFsm>(declared, 11, 13);

    // Unknown ends the engine's own flow as a given-up close does; a broker read settles either.
    const std::set<S> terminal{S::Closed, S::OpenFailed, S::CloseFailed, S::Unknown};
    for (int s = 0; s < 11; ++s) {
        EXPECT_EQ(OrderFsm::IsTerminal(static_cast<S>(s)), terminal.contains(static_cast<S>(s)));
    }
}

TEST(LegacyStatusProjectorTest, ToLayeredAndBackForEveryStatus) {
    using S = StrategyInstanceStatus;
    // The way back is not exact. Ready and Initializing share Draft with Configuring and come back
    // as Configuring, and Stopping shares Live without a run phase with Paused and comes back as
    // Paused. Projected therefore holds what is expected after the round trip, which may differ
    // from Status.
    struct Case {
        S Status;
        std::string_view Lifecycle;
        std::optional<std::string_view> RunPhase;
        std::optional<S> Projected;  // none: an ended row is not projected back
    };
    const Case cases[] = {
        {S::Configuring, "Draft", std::nullopt, S::Configuring},
        {S::Ready, "Draft", std::nullopt, S::Configuring},
        {S::Initializing, "Draft", std::nullopt, S::Configuring},
        {S::WaitingEntry, "Live", "WaitingEntry", S::WaitingEntry},
        {S::Opening, "Live", "Opening", S::Opening},
        {S::Hedging, "Live", "Hedging", S::Hedging},
        {S::Closing, "Live", "Closing", S::Closing},
        {S::Cooldown, "Live", "Cooldown", S::Cooldown},
        {S::Paused, "Live", std::nullopt, S::Paused},
        {S::Stopping, "Live", std::nullopt, S::Paused},
        {S::Finished, "Ended", std::nullopt, std::nullopt},
        {S::Failed, "Ended", std::nullopt, std::nullopt},
        {S::Interrupted, "Ended", std::nullopt, std::nullopt},
        {S::Cancelled, "Ended", std::nullopt, std::nullopt},
    };
    // The table has a row for each of the 14 statuses. Since it is written by hand, a new status
    // needs a row of its own here.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToString(c.Status));
        const auto layered = LegacyStatusProjector::ToLayered(c.Status);
        EXPECT_EQ(layered.Lifecycle, c.Lifecycle);
        EXPECT_EQ(layered.RunPhase, c.RunPhase);
        if (c.Projected) {
            EXPECT_EQ(LegacyStatusProjector::Project(layered.Lifecycle, layered.RunPhase), *c.Projected);
        } else {
            // Four statuses collapse into Ended, so the pair cannot tell which one it was, and the
            // projection throws instead of choosing.
            EXPECT_THROW(LegacyStatusProjector::Project(layered.Lifecycle, layered.RunPhase),
                         Norv::Base::ArgumentOutOfRangeException);
        }
    }
}

TEST(LegacyStatusProjectorTest, RefusedRowsPassTheProjectionFailureThrough) {
    struct Case {
        std::string_view Lifecycle;
        std::optional<std::string_view> RunPhase;
        std::string_view Param;
        std::string_view Message;
    };
    // Each row fails for its own reason. Live without a run phase stands for Paused, yet the word
    // Paused is refused as a run phase. The last row shows that the lifecycle is compared with its
    // case: live is not Live.
    const Case cases[] = {
        {"Ended", std::nullopt, "lifecycleValue",
         "Ended is not forward-projected: the caller passes the preserved terminal status through."},
        {"Archived", std::nullopt, "lifecycleValue", "Not a CHECK-valid lifecycle value."},
        {"Live", "Paused", "runPhaseValue", "Not a valid Live run_phase value."},
        {"live", std::nullopt, "lifecycleValue", "Not a CHECK-valid lifecycle value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Lifecycle));
        try {
            LegacyStatusProjector::Project(c.Lifecycle, c.RunPhase);
            ADD_FAILURE();
        } catch (const Norv::Base::ArgumentOutOfRangeException& e) {
            // The parameter name tells which of the two values was refused: the third row has a
            // valid lifecycle and a bad run phase, and the others fail on the lifecycle.
            EXPECT_EQ(e.ParamName(), c.Param);
            // Looked for inside the message and not compared with the whole of it, so the
            // exception may add text of its own.
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
        }
    }
    // Draft ignores the run phase.
    EXPECT_EQ(LegacyStatusProjector::Project("Draft", "Hedging"), StrategyInstanceStatus::Configuring);
}

} // namespace
