/*
 * Drives HoldReasons directly, with no strategy or broker behind it, to pin how the reasons held
 * against an instance decide what it may do. A resume needs both a saved trigger and no held
 * reason that keeps the instance parked; opening a set and the user's close are answered
 * separately from the same reasons. Some reasons carry data, such as the lost accounts or the
 * count of failed reads, and lifting the reason must drop that data too. The caller passes the
 * time in, so the back-off is checked to the millisecond without waiting.
 */
#include "Norv/Vorerev/Engine/Hedging/HoldReasons.h"

#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Hedging;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;

// Every reason: whether, held alone over a saved way back, it keeps a parked instance parked,
// whether a set may open meanwhile, and whether the user's close of an open leg is carried out.
TEST(HoldReasonsTests, EachReasonHeldAloneDecidesTheResumeAndTheOpenAsItsOwn) {
    struct Case {
        HoldReason Reason;
        bool Resumes;
        bool Opens;
        // False means RefusingUserClose must name this very reason; true means it returns nothing.
        bool UserCloses;
    };
    // The table is written by hand, so a new reason is covered only once it has a row. The columns
    // are independent: LedgerDamaged stops only the open, LedgerRefused stops all three, ReadsOwed
    // none.
    const std::vector<Case> cases{
        {HoldReason::AccountLost, false, true, false},    {HoldReason::UserPause, false, true, true},
        {HoldReason::FailurePause, false, true, true},    {HoldReason::LedgerRefused, false, false, false},
        {HoldReason::LedgerParked, false, true, false},   {HoldReason::LedgerDamaged, true, false, true},
        {HoldReason::StopKeptBack, false, true, true},    {HoldReason::StopLeftToUser, false, true, true},
        {HoldReason::UndeclaredMove, false, true, true},  {HoldReason::ReadsOwed, true, true, true},
        {HoldReason::WindingDown, false, true, false},    {HoldReason::DetachClosing, false, true, false},
        {HoldReason::LateOrderLeftOpen, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToString(c.Reason));
        HoldReasons holds;
        // Without a saved trigger CanResume is false whatever is held, so it is saved first to let
        // the reason alone decide.
        holds.SaveResumeTrigger(InstanceTrigger::ResumeToHedging);
        EXPECT_TRUE(holds.CanResume());
        holds.Add(c.Reason);
        EXPECT_TRUE(holds.Has(c.Reason));
        EXPECT_EQ(holds.CanResume(), c.Resumes);
        EXPECT_EQ(holds.MayOpenSet(), c.Opens);
        EXPECT_EQ(holds.RefusingUserClose(), c.UserCloses ? std::nullopt : std::optional(c.Reason));
        EXPECT_EQ(holds.KeepingParked(), c.Resumes ? std::nullopt : std::optional(c.Reason));
        holds.Remove(c.Reason);
        EXPECT_FALSE(holds.Has(c.Reason));
        EXPECT_TRUE(holds.CanResume());
        EXPECT_TRUE(holds.MayOpenSet());
        EXPECT_FALSE(holds.RefusingUserClose().has_value());
    }
}

TEST(HoldReasonsTests, WithoutASavedWayBackNothingResumes) {
    HoldReasons holds;
    EXPECT_FALSE(holds.CanResume());
    holds.SaveResumeTrigger(InstanceTrigger::ResumeToWaitingEntry);
    // Taking the trigger uses it up: no reason is held here, yet the next CanResume is false.
    EXPECT_EQ(holds.TakeResumeTrigger(), InstanceTrigger::ResumeToWaitingEntry);
    EXPECT_FALSE(holds.CanResume());
}

// The lost accounts are counted apart; the reason ends with the last one back, and the reads stay
// owed until the resume has made them.
TEST(HoldReasonsTests, TheAccountsHoldUntilTheLastIsBackAndTheReadsStayOwed) {
    HoldReasons holds;
    holds.SaveResumeTrigger(InstanceTrigger::ResumeToHedging);
    EXPECT_EQ(holds.LoseAccount("a"), 1);
    EXPECT_EQ(holds.LoseAccount("b"), 2);
    EXPECT_EQ(holds.LoseAccount("a"), 2) << "one account lost twice is one";
    // Account "a" was lost twice but comes back with one call, leaving only "b".
    EXPECT_EQ(holds.RegainAccount("a"), 1);
    EXPECT_TRUE(holds.Has(HoldReason::AccountLost));
    EXPECT_FALSE(holds.CanResume());
    EXPECT_EQ(holds.RegainAccount("b"), 0);
    EXPECT_FALSE(holds.Has(HoldReason::AccountLost));
    // The test never adds ReadsOwed itself; it is left behind by the loss and return of the
    // accounts, and does not block the resume.
    EXPECT_TRUE(holds.Has(HoldReason::ReadsOwed));
    EXPECT_TRUE(holds.CanResume());
}

// A failed read waits the close retry's back-off for its count before the next; lifting the
// reason forgets the count.
TEST(HoldReasonsTests, FailedReadsWaitTheirBackOffAndTheCountEndsWithTheReason) {
    const Instant t0 = Instant::FromUnixMilliseconds(1'000'000);
    HoldReasons holds;
    holds.Add(HoldReason::ReadsOwed);
    EXPECT_TRUE(holds.ReadDue(t0));
    const struct {
        int Failures;
        int WaitMs;
    } steps[] = {{1, 250}, {2, 500}, {8, 2000}};
    Instant at = t0;
    int failed = 0;
    for (const auto& step : steps) {
        // The count carries over between steps, so the last step adds six failures to reach eight.
        // Doubling from 250 ms would give 32000 ms there; the expected 2000 shows the wait stops
        // growing.
        while (failed < step.Failures) {
            failed = holds.ReadFailed(at, &HedgingComputations::EmergencyCloseRetryBackoff);
        }
        EXPECT_FALSE(holds.ReadDue(at + TimeSpan::FromMilliseconds(step.WaitMs - 1))) << step.Failures;
        EXPECT_TRUE(holds.ReadDue(at + TimeSpan::FromMilliseconds(step.WaitMs))) << step.Failures;
    }
    holds.Remove(HoldReason::ReadsOwed);
    EXPECT_EQ(holds.FailedReads(), 0);
    // This is still the instant of the last failure, when 2000 ms would be left to wait, so the
    // read is due only because the count is gone.
    EXPECT_TRUE(holds.ReadDue(at));
}

// What a reason carries goes with it.
TEST(HoldReasonsTests, AReasonsDataGoesWithIt) {
    HoldReasons holds;
    holds.KeepStopBack(StopReason::CloseFailureStop);
    // Reading the kept stop leaves it in place; taking it also lifts StopKeptBack.
    EXPECT_EQ(holds.KeptStop(), StopReason::CloseFailureStop);
    EXPECT_EQ(holds.TakeKeptStop(), StopReason::CloseFailureStop);
    EXPECT_FALSE(holds.Has(HoldReason::StopKeptBack));
    EXPECT_FALSE(holds.KeptStop());

    holds.StartWindDown(StopReason::UserStop);
    EXPECT_EQ(holds.WindDownReason(), StopReason::UserStop);
    holds.Remove(HoldReason::WindingDown);
    EXPECT_FALSE(holds.WindDownReason());

    holds.LoseAccount("a");
    // Lifting the reason directly must empty the set of lost accounts, though "a" was never
    // regained.
    holds.Remove(HoldReason::AccountLost);
    EXPECT_EQ(holds.LostCount(), 0);

    Norv::Vorerev::Platforms::Abstractions::OrderEvent closed;
    holds.OweSurvivorRule(OrderRole::B, closed);
    EXPECT_TRUE(holds.TakeOwedSurvivorRule());
    EXPECT_FALSE(holds.TakeOwedSurvivorRule()) << "owed once";
}

} // namespace
