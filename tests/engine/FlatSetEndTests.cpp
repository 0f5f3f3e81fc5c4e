/*
 * Checks the end chosen for an execution set that has no open legs left, and that the state
 * machine can carry that end out. EndOfFlatSet picks the end from the status, the hedged flag and
 * the legs; MovesOf turns it into triggers, which are applied one by one through ExecutionSetFsm.
 * The status reached is then compared with the table. This ties the choice of an end to the
 * transition table, so a change to either that breaks the other fails here.
 */
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/FlatSetEnd.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::StateMachines;
using S = ExecutionSetStatus;
using E = FlatSetEnd;
using L = FlatSetLegs;

// Every set status, with both legs closed or one never opened, hedged or not: the end it takes
// and the status its moves reach through the set table.
TEST(FlatSetEndTest, EveryStatusLegsAndHedgeTakeOneDeclaredEnd) {
    struct Case {
        S Status;
        L Legs;
        bool Hedged;
        E End;
        std::optional<S> Reached;  // absent: no move
    };
    // For Hedging, Closing and ManualIntervention the set ends as Closed only if both legs were
    // closed and it was hedged; lacking either, it ends as Cancelled. For Pending, Opening and
    // OpenCompensating neither input changes the end. Cancel and Undo both reach Cancelled, so the
    // end itself is listed beside the status reached.
    const std::vector<Case> cases{
        {S::Pending, L::BothClosed, true, E::Cancel, S::Cancelled},
        {S::Pending, L::BothClosed, false, E::Cancel, S::Cancelled},
        {S::Pending, L::OneNeverOpened, true, E::Cancel, S::Cancelled},
        {S::Pending, L::OneNeverOpened, false, E::Cancel, S::Cancelled},
        {S::Opening, L::BothClosed, true, E::Cancel, S::Cancelled},
        {S::Opening, L::BothClosed, false, E::Cancel, S::Cancelled},
        {S::Opening, L::OneNeverOpened, true, E::Cancel, S::Cancelled},
        {S::Opening, L::OneNeverOpened, false, E::Cancel, S::Cancelled},
        {S::OpenCompensating, L::BothClosed, true, E::Undo, S::Cancelled},
        {S::OpenCompensating, L::BothClosed, false, E::Undo, S::Cancelled},
        {S::OpenCompensating, L::OneNeverOpened, true, E::Undo, S::Cancelled},
        {S::OpenCompensating, L::OneNeverOpened, false, E::Undo, S::Cancelled},
        {S::Hedging, L::BothClosed, true, E::CloseThroughClosing, S::Closed},
        {S::Hedging, L::BothClosed, false, E::Cancel, S::Cancelled},
        {S::Hedging, L::OneNeverOpened, true, E::Cancel, S::Cancelled},
        {S::Hedging, L::OneNeverOpened, false, E::Cancel, S::Cancelled},
        {S::Closing, L::BothClosed, true, E::Close, S::Closed},
        {S::Closing, L::BothClosed, false, E::Cancel, S::Cancelled},
        {S::Closing, L::OneNeverOpened, true, E::Cancel, S::Cancelled},
        {S::Closing, L::OneNeverOpened, false, E::Cancel, S::Cancelled},
        {S::ManualIntervention, L::BothClosed, true, E::Close, S::Closed},
        {S::ManualIntervention, L::BothClosed, false, E::Undo, S::Cancelled},
        {S::ManualIntervention, L::OneNeverOpened, true, E::Undo, S::Cancelled},
        {S::ManualIntervention, L::OneNeverOpened, false, E::Undo, S::Cancelled},
        {S::Closed, L::BothClosed, true, E::None, std::nullopt},
        {S::Closed, L::OneNeverOpened, false, E::None, std::nullopt},
        {S::Failed, L::BothClosed, true, E::None, std::nullopt},
        {S::Failed, L::OneNeverOpened, false, E::None, std::nullopt},
        {S::Cancelled, L::BothClosed, true, E::None, std::nullopt},
        {S::Cancelled, L::OneNeverOpened, false, E::None, std::nullopt},
    };
    // Collects the statuses that have a row, for the completeness check after the loop.
    std::set<S> covered;
    for (const auto& c : cases) {
        const std::string name = std::string(ToString(c.Status)) + (c.Legs == L::BothClosed ? " both closed" : " one never opened") +
                                 (c.Hedged ? " hedged" : " not hedged");
        SCOPED_TRACE(name);
        covered.insert(c.Status);
        const E end = EndOfFlatSet(c.Status, c.Hedged, c.Legs);
        EXPECT_EQ(end, c.End);
        // An absent Reached compares unequal to Closed, so for the statuses that take no move
        // IsClose must be false.
        EXPECT_EQ(IsClose(end), c.Reached == S::Closed);
        // Stays empty when the end has no moves, which is what the rows with E::None expect.
        std::optional<S> reached;
        for (const auto trigger : MovesOf(end)) {
            // The first move starts at the row's status, each later one at the status the previous
            // move reached.
            const S from = reached.value_or(c.Status);
            // Asserted before Apply, so a pair the table does not declare is reported by name and
            // never applied. A failure here leaves the whole test, and later rows do not run.
            ASSERT_TRUE(ExecutionSetFsm::CanApply(from, trigger)) << "undeclared: " << ToString(from) << " on "
                                                                  << ToString(trigger);
            reached = ExecutionSetFsm::Apply(from, trigger);
        }
        EXPECT_EQ(reached, c.Reached);
    }
    // Walks the declared status names, so a status added there without a row in the table fails
    // the test by name.
    for (const auto& entry : ExecutionSetStatusNames.Entries) {
        EXPECT_TRUE(covered.contains(entry.Value)) << entry.Name << " has no case";
    }
}

} // namespace
