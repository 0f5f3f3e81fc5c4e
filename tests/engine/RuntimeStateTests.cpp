/*
 * The runtime state is tested as a plain value: how it starts, when it counts as holding an active
 * set, how copies compare and how it prints. The slot test then shares such values between
 * threads. A writer copies the loaded value, changes the copy and stores it whole, and a reader
 * keeps what it loaded, so neither needs to see the other's half-finished work.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingRuntimeState.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingRuntimeStateSlot.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategyConfig.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Norv::Vorerev::Engine;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;

// Everything but the status is fixed, so two sets built here with the same status are equal until
// a test changes a member.
HedgingExecutionSet SetWith(ExecutionSetStatus status) {
    HedgingExecutionSet set;
    set.Id = "SI-240501-0001-set-1";
    set.SequenceNo = 1;
    set.Status = status;
    set.Direction = HedgingDirection::ALongBShort;
    set.CandidateBasisPoints = Decimal::Parse("12.50");
    set.CreatedAt = Instant::FromUtc(2024, 5, 1, 10);
    return set;
}

TEST(HedgingRuntimeStateTest, InitialIsConfiguringWithNothingHeld) {
    const auto state = HedgingRuntimeState::Initial(TimeSpan::FromMilliseconds(500));
    EXPECT_EQ(state.Status, StrategyInstanceStatus::Configuring);
    EXPECT_EQ(state.CompletedExecutionSets, 0);
    EXPECT_EQ(state.ConsecutiveOpenFailures, 0);
    EXPECT_EQ(state.ConsecutiveEntryQualityFailures, 0);
    EXPECT_FALSE(state.CooldownUntil || state.FailurePauseUntil || state.LastQuoteA || state.LastQuoteB ||
                 state.LastQuoteC || state.ActiveSet || state.LastPreflightRejectionHash);
    EXPECT_FALSE(state.HasActiveSet());
    EXPECT_EQ(state.BasisHistory.Window(), TimeSpan::FromMilliseconds(500));
    EXPECT_TRUE(state.BasisHistory.Samples().empty());
}

// ManualIntervention counts as ended here, just like Closed, Failed and Cancelled, although
// someone may still have to act on it. OpenCompensating still counts as active.
TEST(HedgingRuntimeStateTest, HasActiveSetFollowsTheTerminalStatuses) {
    const std::pair<ExecutionSetStatus, bool> cases[] = {
        {ExecutionSetStatus::Pending, true},   {ExecutionSetStatus::Opening, true},
        {ExecutionSetStatus::Hedging, true},   {ExecutionSetStatus::Closing, true},
        {ExecutionSetStatus::OpenCompensating, true}, {ExecutionSetStatus::Closed, false},
        {ExecutionSetStatus::Failed, false},   {ExecutionSetStatus::Cancelled, false},
        {ExecutionSetStatus::ManualIntervention, false},
    };
    auto state = HedgingRuntimeState::Initial(TimeSpan::FromMilliseconds(500));
    for (const auto& [status, active] : cases) {
        state.ActiveSet = SetWith(status);
        EXPECT_EQ(state.HasActiveSet(), active) << ToString(status);
    }
}

TEST(HedgingRuntimeStateTest, CopiesCompareByValue) {
    const auto initial = HedgingRuntimeState::Initial(TimeSpan::FromMilliseconds(500));
    auto copy = initial;
    EXPECT_EQ(copy, initial);  // the copy shares the basis history
    copy.ConsecutiveOpenFailures = 1;
    EXPECT_NE(copy, initial);

    // Equality has to look inside the optional list of roles: the sets differ while just one has
    // it and are equal again once both hold A and B.
    auto a = SetWith(ExecutionSetStatus::Closing);
    auto b = a;
    b.TargetCloseRoles = std::vector<OrderRole>{OrderRole::A, OrderRole::B};
    EXPECT_NE(a, b);
    a.TargetCloseRoles = std::vector<OrderRole>{OrderRole::A, OrderRole::B};
    EXPECT_EQ(a, b);
    b.CandidateBasisPoints = Decimal::Parse("12.5");  // decimals compare by value
    EXPECT_EQ(a, b);
}

TEST(HedgingRuntimeStateTest, PrintsMembersInOrderWithHasActiveSetLast) {
    auto state = HedgingRuntimeState::Initial(TimeSpan::FromMilliseconds(500));
    state.ActiveSet = SetWith(ExecutionSetStatus::Hedging);
    const std::string text = state.ToString();
    // Searching backwards from position 0 can match just at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(text.rfind("HedgingRuntimeState { Status = Configuring, CompletedExecutionSets = 0, ", 0), 0u) << text;
    EXPECT_NE(text.find("ActiveSet = HedgingExecutionSet { Id = SI-240501-0001-set-1, SequenceNo = 1, Status = Hedging"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("LastQuoteC = , HasActiveSet = True }")) << text;

    HedgingStrategyConfig config;
    config.InstanceId = "SI-240501-0001";
    EXPECT_EQ(config.ToString().rfind("HedgingStrategyConfig { InstanceId = SI-240501-0001, Hedging = HedgingConfig {", 0),
              0u);
}

TEST(HedgingRuntimeStateSlotTest, ReadersKeepTheValueTheyTookWhileTheWriterReplacesIt) {
    HedgingRuntimeStateSlot slot(HedgingRuntimeState::Initial(TimeSpan::FromMilliseconds(500)));
    // The loaded value is held across the Store below and must still read 0 afterwards, while a
    // new Load gives 1.
    const auto before = slot.Load();
    auto next = *before;
    next.CompletedExecutionSets = 1;
    slot.Store(next);
    EXPECT_EQ(before->CompletedExecutionSets, 0);
    EXPECT_EQ(slot.Load()->CompletedExecutionSets, 1);
    // The reader below checks that both members agree, so it starts from a value where they do.
    next.ConsecutiveOpenFailures = 1;
    slot.Store(next);

    // One writer, one reader: every value the reader sees is a whole one written by the writer.
    std::jthread reader([&slot](std::stop_token stop) {
        // The thread is declared after the slot, so at the end of the test it is stopped and
        // joined before the slot is destroyed.
        while (!stop.stop_requested()) {
            const auto seen = slot.Load();
            ASSERT_EQ(seen->CompletedExecutionSets, seen->ConsecutiveOpenFailures);
        }
    });
    // Both members get the same number in each round, so a reader seeing 7 beside 6 would have
    // caught a mixed value. Loading, changing and storing are separate steps; with a second
    // writer, one update could overwrite another.
    for (int i = 0; i < 2000; ++i) {
        auto value = *slot.Load();
        value.CompletedExecutionSets = i;
        value.ConsecutiveOpenFailures = i;
        slot.Store(value);
    }
}

} // namespace
