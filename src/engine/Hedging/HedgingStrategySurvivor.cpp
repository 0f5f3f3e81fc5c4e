/*
 * Applies the rule for the leg left open after its partner closes: the survivor is closed at once,
 * given new take-profit and stop-loss levels, or left alone. RunOwedSurvivorRule checks a pending
 * close event against the current state and passes it to HandleSurvivor, which needs a fill and a
 * quote before it asks the decider and acts on the answer. Both work from loaded state, and only
 * the immediate-close path replaces it.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"

#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/Deciders/SurvivorDecider.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

namespace Abs = Platforms::Abstractions;
using Norv::Base::Decimal;
using StateMachines::ExecutionSetFsm;

// The owed event may be outdated by now, so it counts only while instance and set are both
// Hedging, its own leg is no longer open and the other still is. If A is owed but B has closed
// too, nothing runs and no event is written.
void HedgingStrategy::RunOwedSurvivorRule(const std::pair<OrderRole, Abs::OrderEvent>& owed, std::stop_token token) {
    const auto state = m_state.Load();
    if (state->Status != StrategyInstanceStatus::Hedging || !state->ActiveSet ||
        state->ActiveSet->Status != ExecutionSetStatus::Hedging) {
        return;
    }
    const auto& closed = owed.first == OrderRole::A ? state->ActiveSet->A : state->ActiveSet->B;
    const auto& survivor = owed.first == OrderRole::A ? state->ActiveSet->B : state->ActiveSet->A;
    if (closed && !OpenLegRule::IsOpen(*closed) && survivor && OpenLegRule::IsOpen(*survivor)) {
        HandleSurvivor(owed.first, owed.second, token);
    }
}

void HedgingStrategy::HandleSurvivor(OrderRole closedRole, const Abs::OrderEvent& evt, std::stop_token token) {
    const auto state = m_state.Load();
    if (!state->ActiveSet) {
        return;
    }
    const OrderRole survivorRole = closedRole == OrderRole::A ? OrderRole::B : OrderRole::A;
    const std::string setId = state->ActiveSet->Id;
    const auto& survivor = survivorRole == OrderRole::A ? state->ActiveSet->A : state->ActiveSet->B;
    // The order id and fill price are dereferenced further down, so this check must stay ahead of
    // them.
    if (!survivor || !survivor->PlatformOrderId || !survivor->FilledPrice) {
        AppendEvent(HedgingLedgerEvents::SurvivorSkippedUnfilled(closedRole, survivorRole), token);
        return;
    }
    const auto& quote = survivorRole == OrderRole::A ? state->LastQuoteA : state->LastQuoteB;
    if (!quote) {
        // After a restart or a reconnect the survivor's quotes come a moment later: the rule
        // waits for the first, else the survivor would be left unhedged with nothing to act.
        AppendEvent(HedgingLedgerEvents::SurvivorSkippedNoQuote(survivorRole), token);
        // Keeps the closed leg's role, not the survivor's, with the whole event, since a rerun
        // needs its reason and time.
        m_survivorAwaitsQuote = std::make_pair(closedRole, evt);
        return;
    }

    OrderSnapshot snapshot;
    snapshot.Role = survivorRole;
    snapshot.Side = survivor->Side;
    // A partial fill counts at its real size: 0.4 filled of 1.0 requested gives 0.4.
    snapshot.VolumeLots = survivor->FilledVolume.value_or(survivor->RequestedVolume);
    snapshot.OpenPrice = *survivor->FilledPrice;
    // Uses the price the leg would close at: with bid 1.1000 and ask 1.1002, a Buy is valued at
    // 1.1000 and a Sell at 1.1002.
    snapshot.CurrentPrice = survivor->Side == Abs::OrderSide::Buy ? quote->Bid : quote->Ask;
    snapshot.Status = survivor->Status;
    snapshot.OpenedAt = HedgingComputations::LegOpenedAt(*survivor);
    // Without an instrument, one point equals one whole price unit.
    const Decimal pointSize = Settings().Instrument ? Settings().Instrument->PointSize : Decimal(1);
    const auto decision = Deciders::SurvivorDecider::Evaluate(Settings(), snapshot, pointSize);

    const std::optional<std::string> closedReason =
        evt.Reason ? std::optional<std::string>(Core::EnumToString(*evt.Reason)) : std::nullopt;
    AppendEvent(HedgingLedgerEvents::Survivor(&decision, closedRole, survivorRole, closedReason), token,
                HedgingComputations::InternalOrderId(setId, survivorRole));
    // Independent of the decision: a liquidation also attempts to schedule leg C, timed from the
    // close event.
    if (evt.Reason == Abs::OrderCloseReason::Liquidation && m_state.Load()->ActiveSet) {
        TryScheduleEventLegC(EventLegCTriggerEvent::AccountStopOut, *m_state.Load()->ActiveSet, evt.OccurredAt, token);
    }

    using S = Deciders::SurvivorDecision;
    if (decision.Is<S::CloseImmediate>()) {
        auto next = Current();
        if (!next.ActiveSet) {
            return;
        }
        // A set already Closing skips the transition and its ledger event, but the close below is
        // still issued.
        if (next.ActiveSet->Status != ExecutionSetStatus::Closing) {
            auto set = *next.ActiveSet;
            set.Status = ExecutionSetFsm::Apply(set.Status, ExecutionSetTrigger::BeginClosing);
            // The other leg is already closed, so the survivor is the sole target.
            set.TargetCloseRoles = std::vector<OrderRole>{survivorRole};
            next.ActiveSet = set;
            Replace(std::move(next));
            TransitionInstance(InstanceTrigger::ExecutionSetClosing);
            PersistInstanceStatus(token);
            PersistExecutionSet(set, false, m_wallClock->GetUtcNow(), token);
            const std::vector<OrderRole> roles{survivorRole};
            AppendEvent(HedgingLedgerEvents::ExecutionSetClosing(set.Id, roles, SetClosingTrigger::SurvivorImmediateClose),
                        token);
        }
        IssueCloseWithRetry(m_state.Load()->ActiveSet->Id, survivorRole, token, false);
        return;
    }
    if (const auto* modify = decision.TryGet<S::ModifyTpSl>()) {
        Abs::ModifyOrderTpSlRequest request;
        request.OrderId = *survivor->PlatformOrderId;
        request.TakeProfit = modify->TakeProfit;
        request.StopLoss = modify->StopLoss;
        request.RequestedAt = m_wallClock->GetUtcNow();
        m_ledger.CommitHeld(token);
        const auto result = m_commands->ModifyOrderTpSl(Core::AccountId(survivor->AccountId), request, token);
        // A rejected change is only recorded: there is no retry here, and the set's status is
        // untouched.
        if (result.Status != Abs::ModifyOrderTpSlStatus::Applied) {
            AppendEvent(HedgingLedgerEvents::OrderModifyTpSlFailed(survivorRole, result.Status, result.Message), token,
                        HedgingComputations::InternalOrderId(setId, survivorRole));
        }
    }
    // Manual: the survivor stays open and the set Hedging until its close arrives.
}

} // namespace Norv::Vorerev::Engine::Hedging
