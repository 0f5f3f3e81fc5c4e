// The set a screens' close leaves flat ends as the engine's flat-set rule says, over every set
// status, with both legs closed or one never opened, the set hedged or not.

#include "ParkedInstanceTestSupport.h"

#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/FlatSetEnd.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::ParkedTesting;
namespace Fsm = Norv::Vorerev::Engine::StateMachines;

// Leg A is the last open leg, so closing it leaves the set flat. The expected status is not listed
// by hand: EndOfFlatSet picks the end for the starting status, and its moves are played through
// ExecutionSetFsm. The closer's result is then compared with that status, the ledger rows, the
// close time and the exit basis. A status added to the names table is covered without a change
// here.
TEST(InstanceLegCloserFlatSetTests, TheLastCloseOfASetEndsItAsTheEnginesFlatSetRuleSays) {
    for (const auto& entry : Engine::ExecutionSetStatusNames.Entries) {
        for (const auto legs : {Fsm::FlatSetLegs::BothClosed, Fsm::FlatSetLegs::OneNeverOpened}) {
            for (const bool hedged : {true, false}) {
                const std::string name = std::string(entry.Name) +
                                         (legs == Fsm::FlatSetLegs::BothClosed ? ", both closed" : ", B never opened") +
                                         (hedged ? ", hedged" : ", never hedged");
                SCOPED_TRACE(name);
                ParkedRig rig;
                rig.SeedInstance("SI-1", "Paused");
                rig.SeedSet("SI-1", "SI-1-set-1", 1, std::string(entry.Name));
                auto set = rig.Sets->GetById("SI-1-set-1").value();
                // The entry basis is what distinguishes a hedged set from one never hedged, so
                // clearing it makes the second kind.
                if (!hedged) set.EntryBasisPoints.reset();
                // Cleared so that a close time found afterwards can only come from the close under
                // test.
                set.ClosedAt.reset();
                rig.Sets->Update(set);
                rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-A", "A", rig.IdA(), "Opened", "7001");
                if (legs == Fsm::FlatSetLegs::BothClosed) {
                    auto b = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "Closed", "8001");
                    b.ClosePrice = D("2001.00");
                    b.ClosedAt = T0;
                    rig.Orders->Upsert(b);
                } else {
                    // A leg that never opened has no ticket, fill or profit; the seeded figures
                    // are removed to match.
                    auto b = rig.SeedLeg("SI-1", "SI-1-set-1", "SI-1-set-1-B", "B", rig.IdB(), "OpenFailed", std::nullopt);
                    b.FilledVolume.reset();
                    b.FilledPrice.reset();
                    b.Profit.reset();
                    rig.Orders->Upsert(b);
                }
                rig.A->SetOpenOrders({ParkedRig::OpenAt("7001", Abs::OrderSide::Buy)});

                EXPECT_TRUE(rig.Closer->CloseOnce("SI-1-set-1-A").GoneAtBroker);

                const auto end = Fsm::EndOfFlatSet(entry.Value, hedged, legs);
                auto expected = entry.Value;
                // Each move starts from the status the previous one reached, so an end of several
                // moves is followed in order.
                for (const auto trigger : Fsm::MovesOf(end)) expected = Fsm::ExecutionSetFsm::Apply(expected, trigger);
                const auto stored = rig.Sets->GetById("SI-1-set-1").value();
                EXPECT_EQ(stored.Status, Engine::ToString(expected));
                const auto closedRows = rig.LedgerPayloads("SI-1", "execution_set.closed").size();
                const auto cancelledRows = rig.LedgerPayloads("SI-1", "execution_set.cancelled").size();
                EXPECT_EQ(closedRows, Fsm::IsClose(end) ? 1u : 0u);
                // The ends fall into three groups: None writes neither row, a close writes one
                // closed row, and each other end writes one cancelled row.
                EXPECT_EQ(cancelledRows, !Fsm::IsClose(end) && end != Fsm::FlatSetEnd::None ? 1u : 0u);
                EXPECT_EQ(stored.ClosedAt.has_value(), end != Fsm::FlatSetEnd::None);
                // Both close prices give the exit basis, as the engine writes it, whatever the end.
                EXPECT_EQ(stored.ExitBasisPoints.has_value(),
                          end != Fsm::FlatSetEnd::None && legs == Fsm::FlatSetLegs::BothClosed);
                // Checked for all combinations, those that leave the set as it was included.
                EXPECT_TRUE(rig.CloserLog->ByEventId(Svc::InstanceLegCloser::SetMoveUndeclaredEvent.Id).empty());
            }
        }
    }
}

} // namespace
