/*
 * Takes each order event a platform reports, finds the leg of the active set that owns it, writes
 * its ledger row and moves the leg, the set and the instance on. A fill or failure updates the leg
 * first; the ContinueAfter methods then read the state again and decide whether the set is open,
 * waits for its other leg, or must be undone. Events no leg claims go by the memory of known
 * orders: a late close is booked there, and a late fill may be matched to a send called never
 * opened. Failed opens and poor entries feed consecutive counts that can pause or stop the
 * strategy.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Engine/Deciders/EntryQualityDecider.h"
#include "Norv/Vorerev/Engine/Deciders/FailureProtectionEvaluator.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

namespace Abs = Platforms::Abstractions;
using StateMachines::ExecutionSetFsm;
using StateMachines::OrderFsm;
using StateMachines::StrategyInstanceFsm;
using Norv::Base::Decimal;
using Norv::Base::Instant;

namespace {

// Stopping counts as well as the ended states: once a stop has begun, a failed open is still
// written to its leg but starts no compensation and adds to no failure count.
bool IsStoppedOrEnded(StrategyInstanceStatus status) noexcept {
    return status == StrategyInstanceStatus::Stopping || status == StrategyInstanceStatus::Finished ||
           status == StrategyInstanceStatus::Failed || status == StrategyInstanceStatus::Cancelled;
}

// Carries a rejection over to the type ApplyFailureProtection takes, count and pause unchanged:
// RejectAndPause with count 3 and 60 seconds becomes Pause{3, 60}. Accept has no counterpart and
// ends in the throw, so the caller must rule it out first.
Deciders::FailureProtectionDecision ToFailureProtection(const Deciders::EntryQualityDecision& decision) {
    using Q = Deciders::EntryQualityDecision;
    using F = Deciders::FailureProtectionDecision;
    if (const auto* recorded = decision.TryGet<Q::RejectRecorded>()) {
        return F::Ignore{recorded->NewCount};
    }
    if (const auto* pause = decision.TryGet<Q::RejectAndPause>()) {
        return F::Pause{pause->NewCount, pause->PauseSeconds};
    }
    if (const auto* stop = decision.TryGet<Q::RejectAndStop>()) {
        return F::Stop{stop->NewCount};
    }
    throw Norv::Base::ArgumentOutOfRangeException("decision");
}

// Gives each once-only kind its own bit in KnownOrder::StoredKinds. An order with its fill and
// close stored holds 1 | 4 = 5. Kinds that may repeat give 0 and are never marked as stored.
unsigned OnceOnlyKindBit(Abs::OrderEventKind kind) noexcept {
    switch (kind) {
    case Abs::OrderEventKind::Filled: return 1U;
    case Abs::OrderEventKind::Cancelled: return 2U;
    case Abs::OrderEventKind::Closed: return 4U;
    default: return 0U;
    }
}

// Both parts matter: a leg with a ticket is matched by that ticket alone, and a leg that is no
// longer unconfirmed must not take a stranger's fill.
bool IsTicketlessUnconfirmed(const HedgingLeg& leg) noexcept {
    return !leg.PlatformOrderId && OpenLegRule::IsUnconfirmed(leg);
}

// A leg with a ticket owns the events of that ticket. A leg without one (its send's reply was
// lost) owns only a fill of its own order: same account, symbol, side and volume, after the send.
std::optional<OrderRole> MatchEventToLeg(const HedgingExecutionSet& set, const std::string& account,
                                         const Abs::OrderEvent& evt) {
    const std::string ticket = evt.OrderId.ToString();
    // Tickets are tried on both legs before anything weaker, so an event carrying B's ticket can't
    // be taken by a ticketless A that happens to fit.
    for (const auto& [role, leg] : {std::pair{OrderRole::A, &set.A}, std::pair{OrderRole::B, &set.B}}) {
        if (*leg && (*leg)->AccountId == account && (*leg)->PlatformOrderId &&
            Core::SameTicket((*leg)->PlatformOrderId->ToString(), ticket)) {
            return role;
        }
    }
    // Without symbol, side and a volume there is nothing to compare, so such a fill stays
    // unclaimed rather than being guessed onto a leg.
    if (evt.Kind != Abs::OrderEventKind::Filled || !evt.Symbol || !evt.Side || !(evt.FilledVolume || evt.Volume)) {
        return std::nullopt;
    }
    const Decimal volume = evt.FilledVolume ? *evt.FilledVolume : *evt.Volume;
    // All the conditions must hold, and the volume must be equal: a fill of 0.30 does not fit a
    // leg that asked for 0.50. If both legs fit, A gets it.
    for (const auto& [role, leg] : {std::pair{OrderRole::A, &set.A}, std::pair{OrderRole::B, &set.B}}) {
        if (*leg && (*leg)->AccountId == account && IsTicketlessUnconfirmed(**leg) &&
            evt.Symbol->ToString() == (*leg)->Symbol && *evt.Side == (*leg)->Side &&
            // Both on the program's clock: the event is stamped on receipt, so no broker allowance.
            volume == (*leg)->RequestedVolume && evt.OccurredAt >= (*leg)->CreatedAt) {
            return role;
        }
    }
    return std::nullopt;
}

} // namespace

// Finds the entry for this account and ticket, or adds an empty one. The returned reference points
// into m_knownOrders, so finish with it before another order is remembered.
HedgingStrategy::KnownOrder& HedgingStrategy::RememberOrder(const std::string& account, const std::string& ticket) {
    const auto found = std::find_if(m_knownOrders.begin(), m_knownOrders.end(), [&](const KnownOrder& order) {
        return order.Account == account && order.Ticket == ticket;
    });
    if (found != m_knownOrders.end()) {
        return *found;
    }
    // New entries go to the back, so the front is the one added longest ago. An order dropped here
    // loses its set, its leg and its stored kinds, and a later event on it starts from an empty
    // entry.
    if (m_knownOrders.size() >= KnownOrdersCapacity) {
        m_knownOrders.erase(m_knownOrders.begin());
    }
    return m_knownOrders.emplace_back(KnownOrder{account, ticket, std::nullopt, std::nullopt, 0U, false, std::nullopt});
}

// Ties a ticket to the internal order id of its set and role. If the ticket was seen before any
// leg claimed it, OrderId is still empty and the entry keeps its StoredKinds, so a row already
// written is not written again.
HedgingStrategy::KnownOrder& HedgingStrategy::RememberLegOrder(const std::string& account, const std::string& ticket,
                                                               const std::string& setId, OrderRole role) {
    auto& known = RememberOrder(account, ticket);
    auto orderId = HedgingComputations::InternalOrderId(setId, role);
    if (known.OrderId && *known.OrderId != orderId) {
        // A broker that lost its book hands a ticket out again: this is another order.
        known = KnownOrder{known.Account, known.Ticket, std::nullopt, std::nullopt, 0U, false, std::nullopt};
    }
    known.SetId = setId;
    known.OrderId = std::move(orderId);
    return known;
}

// True for an order whose fill was stored here and whose end was not: StoredKinds 1 passes, 5
// (filled and closed) does not. OrdersFittingLeg skips such orders for a leg without a ticket, so
// one order is not adopted for two sends.
bool HedgingStrategy::IsKnownOpenOrder(const std::string& account, const std::string& ticket) const {
    return std::any_of(m_knownOrders.begin(), m_knownOrders.end(), [&](const KnownOrder& order) {
        return order.Account == account && Core::SameTicket(order.Ticket, ticket) && !order.Ended &&
               (order.StoredKinds & OnceOnlyKindBit(Abs::OrderEventKind::Filled)) != 0 &&
               (order.StoredKinds & (OnceOnlyKindBit(Abs::OrderEventKind::Closed) |
                                     OnceOnlyKindBit(Abs::OrderEventKind::Cancelled))) == 0;
    });
}

// No registry, or no platform for the account, counts as down. SweepDueAccounts then keeps the
// account due instead of reading it.
bool HedgingStrategy::IsLinkUp(const std::string& accountId) const {
    const auto registry = m_commands->PlatformRegistry();
    const auto platform = registry ? registry->GetByAccount(Core::AccountId(accountId)) : nullptr;
    return platform && platform->State() == Abs::PlatformConnectionState::Connected;
}

// All ledger writes of one event are made inside Holding. Where a row must be stored before the
// next broker request, as in CloseLateOrder, the code calls CommitHeld itself.
void HedgingStrategy::OnOrderEvent(const OrderEventReceived& orderEvent, std::stop_token token) {
    m_ledger.Holding(token, [&] { HandleOrderEvent(orderEvent, token); });
}

void HedgingStrategy::HandleOrderEvent(const OrderEventReceived& orderEvent, std::stop_token token) {
    const auto& evt = orderEvent.Event;
    const std::string account = orderEvent.AccountId.ToString();
    // This snapshot only serves to find the role. The handlers fetch the state again and check the
    // leg's status before they change anything.
    const auto state = m_state.Load();
    std::optional<OrderRole> role;
    if (state->ActiveSet) {
        role = MatchEventToLeg(*state->ActiveSet, account, evt);
    }
    auto& known = role ? RememberLegOrder(account, evt.OrderId.ToString(), state->ActiveSet->Id, *role)
                       : RememberOrder(account, evt.OrderId.ToString());
    // A fill, a cancel and a close happen once to an order; a broker that reports one twice
    // (its answer to the request and its own notice of the change) gets one row. The report is
    // still handled: a later one may bring figures the first lacked.
    const unsigned once = OnceOnlyKindBit(evt.Kind);
    // On the first fill StoredKinds is 0, so the row is written and the bit set; on a repeat 1 & 1
    // is not zero and the row is skipped. Kinds with bit 0 get a row on each report.
    if (once == 0 || (known.StoredKinds & once) == 0) {
        // A close often comes after its set has ended; its row still names the set and order.
        const LedgerEntry entry = HedgingLedgerEvents::OrderEvent(
            evt.Kind, account, evt.OrderId.Value,
            evt.Kind == Abs::OrderEventKind::Rejected ? evt.Message : std::optional<std::string>());
        m_ledger.AppendEvent(known.SetId, entry.Kind, Core::EnumToString(entry.Level), entry.PayloadJson, token,
                             known.OrderId);
        known.StoredKinds |= once;
    }
    // The set may be gone by now, so the close is booked from the leg copy kept in the known order
    // instead of from the active set.
    if (!role && evt.Kind == Abs::OrderEventKind::Closed) {
        BookReportedClose(known, evt, token);
        return;
    }
    if (!role) {
        // An order no leg claims is never taken, unless it is the late execution of a send
        // called never opened: then it is booked on that send's leg and closed at once.
        if (evt.Kind == Abs::OrderEventKind::Filled && !known.OrderId && evt.Symbol && evt.Side &&
            (evt.FilledVolume || evt.Volume)) {
            const Decimal volume = evt.FilledVolume ? *evt.FilledVolume : *evt.Volume;
            // The event is stamped on receipt, on the program's own clock.
            const auto receivedAfter = [&](Norv::Base::Instant sentAt) { return evt.OccurredAt >= sentAt; };
            // Taking the send also removes it from the watch, so a second fill of the same size
            // can't be booked on the same send.
            if (auto send = TakeNeverOpenedFor(account, evt.Symbol->ToString(), *evt.Side, volume, receivedAfter)) {
                CloseLateOrder(std::move(*send), evt.OrderId, volume, evt.Price, evt.OccurredAt, token);
                ReviewLateOrdersLeftOpen(token);  // before any quote may open a set beside it
            }
        }
        return;
    }
    switch (evt.Kind) {
    case Abs::OrderEventKind::Filled: HandleFilled(*role, evt, token); break;
    case Abs::OrderEventKind::Closed: HandleClosed(*role, evt, token); break;
    case Abs::OrderEventKind::Rejected: HandleOpenFailed(*role, evt, token); break;
    default: break;  // a partial fill, a cancel or an expiry only gets its row
    }
}

// Books a close on a leg outside the active set. A leg still open is moved to closed first; one
// already closed can only gain figures. If neither changes anything, no write is made.
void HedgingStrategy::BookReportedClose(KnownOrder& known, const Abs::OrderEvent& evt, std::stop_token token) {
    if (!known.Leg || !known.SetId) {
        return;  // another's order, or one this run never stored
    }
    HedgingLeg leg = *known.Leg;
    // Read before the status moves below, because BookCloseFigures has to be told whether a close
    // was already on the leg when this report came.
    const bool booked = !OpenLegRule::IsOpen(leg);
    bool changed = false;
    if (!booked) {
        // Left open with the user (a late order whose close was refused): its broker closed it.
        if (!StateMachines::OrderFsm::CanApply(leg.Status, OrderTrigger::Closed)) {
            return;
        }
        leg.Status = StateMachines::OrderFsm::Apply(leg.Status, OrderTrigger::Closed);
        leg.ClosedAt = evt.OccurredAt;
        changed = true;
    }
    // The call stands left of the || on purpose: with changed first, a leg just moved to closed
    // would short-circuit it and lose its close figures.
    changed = BookCloseFigures(leg, evt, booked) || changed;
    if (!changed) {
        return;
    }
    const std::string setId = *known.SetId;
    // m_lateOrders keeps its own copy of the leg. Left as it was, that copy would still read as
    // open after the close.
    for (auto& late : m_lateOrders) {
        if (late.SetId == setId && late.Leg.Role == leg.Role) {
            late.Leg = leg;
        }
    }
    // Ended takes the order out of IsKnownOpenOrder, whatever its stored kinds say.
    known.Ended = !OpenLegRule::IsOpen(leg);
    known.Leg = leg;
    m_ledger.PersistOrder(setId, leg, std::move(token));
}

// Puts a fill on its leg, then lets ContinueAfterFilled judge the whole set. A leg whose status no
// longer takes a fill is left alone, so the set is not judged twice for it.
void HedgingStrategy::HandleFilled(OrderRole role, const Abs::OrderEvent& evt, std::stop_token token) {
    auto state = Current();
    if (!state.ActiveSet) {
        return;
    }
    const auto& current = role == OrderRole::A ? state.ActiveSet->A : state.ActiveSet->B;
    if (!current || !OrderFsm::CanApply(current->Status, OrderTrigger::Filled)) {
        return;
    }
    HedgingLeg leg = *current;
    leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::Filled);
    // Takes the best figure there is: the filled volume, else the event's volume, else what was
    // asked for. An event with neither, on a leg that requested 0.50, books 0.50.
    leg.FilledVolume = evt.FilledVolume ? evt.FilledVolume : evt.Volume ? evt.Volume : leg.RequestedVolume;
    leg.FilledPrice = evt.Price;
    leg.OpenedAt = evt.OccurredAt;
    if (!leg.PlatformOrderId) {
        leg.PlatformOrderId = evt.OrderId;  // adopted: its close needs the ticket
    }
    const std::string setId = state.ActiveSet->Id;
    // The leg must be in the shared state before the next step, since ContinueAfterFilled reads
    // Current() and would otherwise not see this fill.
    UpdateLeg(setId, leg);
    PersistOrder(setId, leg, token);
    ContinueAfterFilled(role, evt.OccurredAt, token);
}

// Also reached from SettleAndContinue when a listed order was adopted, so it relies on the state
// alone and not on an event. The checks run in order: winding down, partial open, both filled,
// entry quality, opened.
void HedgingStrategy::ContinueAfterFilled(OrderRole role, Instant at, std::stop_token token) {
    auto state = Current();
    if (!state.ActiveSet) {
        return;
    }
    const std::string setId = state.ActiveSet->Id;
    if (m_holds.Has(HoldReason::WindingDown)) {
        // A leg that fills while a stop winds the set down is closed at once; nothing else would
        // close it, and the stop would wait for it forever.
        IssueCloseWithRetry(setId, role, token, false);
        return;
    }
    // The other leg may have failed before this fill came; then this leg stands alone and is
    // closed instead of waiting for a partner.
    if (TryCompensatePartialOpen(*Current().ActiveSet, at, token)) {
        return;
    }
    state = Current();
    auto set = *state.ActiveSet;
    if (!HedgingComputations::BothLegsFilled(set)) {
        return;  // stays Opening until the other leg fills or fails
    }
    if (!ExecutionSetFsm::CanApply(set.Status, ExecutionSetTrigger::AllLegsOpened)) {
        return;  // a set left to the user stays with the user
    }

    const auto& entryRule = Settings().EntryRule;
    // A set opened by hand skips the quality check, as does a rule without the guard. With no
    // instrument set, a point size of 1 leaves the basis unscaled.
    if (!set.IsManualOpen && entryRule && entryRule->EntryQualityGuardEnabled) {
        const Decimal pointSize = Settings().Instrument ? Settings().Instrument->PointSize : Decimal(1);
        const Decimal actual = HedgingComputations::ActualEntryBasisPoints(set, pointSize);
        const auto decision = Deciders::EntryQualityDecider::Evaluate(
            actual, entryRule->MinEffectiveEdgePoints, entryRule->EntryQualityFailureProtection.value_or(FailureProtectionConfig{}),
            state.ConsecutiveEntryQualityFailures);
        if (!decision.Is<Deciders::EntryQualityDecision::Accept>()) {
            const auto protection = ToFailureProtection(decision);
            // The count is read through one generic lambda, so every alternative of
            // FailureProtectionDecision must have a NewCount member.
            const std::int32_t count = std::visit([](const auto& c) { return c.NewCount; }, protection.Get());
            set.Status = ExecutionSetFsm::Apply(set.Status, ExecutionSetTrigger::EntryQualityRejected);
            // Both legs are filled here, so both must be closed, and the set ends as cancelled
            // once flat instead of counting as a normal close.
            set.TargetCloseRoles = std::vector<OrderRole>{OrderRole::A, OrderRole::B};
            set.CancelSetWhenFlat = true;
            state.ActiveSet = set;
            state.ConsecutiveEntryQualityFailures = count;
            // Published before the closes are issued, so whoever reads the set during them finds
            // its target roles. The state is moved from here on; the lines below use set and
            // count.
            Replace(std::move(state));
            ApplySetDrivenTransition(InstanceTrigger::OpenCompensated);
            PersistInstanceStatus(token);
            PersistExecutionSet(set, false, at, token);
            AppendEvent(HedgingLedgerEvents::ExecutionSetEntryQualityFailed(set.Id, actual,
                                                                            entryRule->MinEffectiveEdgePoints, count),
                        token);
            IssueCloseWithRetry(set.Id, OrderRole::A, token, false);
            IssueCloseWithRetry(set.Id, OrderRole::B, token, false);
            ApplyFailureProtection(protection, StopReason::EntryQualityFailureStop, FailureProtectionSource::EntryQuality,
                                   at, token);
            return;
        }
    }

    set.Status = ExecutionSetFsm::Apply(set.Status, ExecutionSetTrigger::AllLegsOpened);
    state.ActiveSet = set;
    // A fully opened set ends both runs of failures, which is what makes the counts consecutive:
    // two failures, one success and one failure give 1, not 3.
    state.ConsecutiveOpenFailures = 0;
    state.ConsecutiveEntryQualityFailures = 0;
    Replace(std::move(state));
    ApplySetDrivenTransition(InstanceTrigger::OpenedAll);
    PersistInstanceStatus(token);
    PersistExecutionSet(set, false, at, token);
    AppendEvent(HedgingLedgerEvents::ExecutionSetOpened(set.Id), token);
}

// Handles one leg opened and the other failed: records it, marks the survivor for closing, closes
// it and applies the failure protection. Returns true if it took the set over, and the caller must
// then do nothing more with it.
bool HedgingStrategy::TryCompensatePartialOpen(const HedgingExecutionSet& set, Instant at, std::stop_token token) {
    auto state = Current();
    if (ExecutionSetFsm::IsTerminal(set.Status) || IsStoppedOrEnded(state.Status)) {
        return false;
    }
    // A leg not there yet counts as pending, not failed, so the survivor is not closed while its
    // partner may still open.
    const auto statusA = set.A ? set.A->Status : OrderStatus::Pending;
    const auto statusB = set.B ? set.B->Status : OrderStatus::Pending;
    OrderRole survivorRole;
    if (statusA == OrderStatus::Opened && statusB == OrderStatus::OpenFailed) {
        survivorRole = OrderRole::A;
    } else if (statusB == OrderStatus::Opened && statusA == OrderStatus::OpenFailed) {
        survivorRole = OrderRole::B;
    } else {
        return false;
    }
    const OrderRole failedRole = survivorRole == OrderRole::A ? OrderRole::B : OrderRole::A;
    const HedgingLeg& survivor = survivorRole == OrderRole::A ? *set.A : *set.B;
    const std::int32_t count = state.ConsecutiveOpenFailures + 1;
    AppendEvent(HedgingLedgerEvents::ExecutionSetPartialOpenFailed(
                    set.Id, failedRole, survivorRole,
                    survivor.PlatformOrderId ? survivor.PlatformOrderId->ToString() : std::string(), survivor.AccountId,
                    survivor.RequestedVolume, survivor.Side, count),
                token);
    // Only the set's status and the stored count depend on this check. The survivor's close
    // further down is issued either way, so it is not left open alone.
    if (state.ActiveSet && ExecutionSetFsm::CanApply(state.ActiveSet->Status, ExecutionSetTrigger::PartialOpenDetected)) {
        auto next = *state.ActiveSet;
        next.Status = ExecutionSetFsm::Apply(next.Status, ExecutionSetTrigger::PartialOpenDetected);
        next.TargetCloseRoles = std::vector<OrderRole>{survivorRole};
        next.CancelSetWhenFlat = true;
        state.ActiveSet = next;
        state.ConsecutiveOpenFailures = count;
        Replace(std::move(state));
        PersistExecutionSet(next, false, at, token);
    }
    ApplySetDrivenTransition(InstanceTrigger::OpenCompensated);
    PersistInstanceStatus(token);
    IssueCloseWithRetry(set.Id, survivorRole, token, true);
    // The evaluator is given the count before this failure. With two earlier failures, count is 3
    // in the event and the state, and 2 is passed here.
    const auto decision = Deciders::FailureProtectionEvaluator::Evaluate(
        Settings().EntryRule ? Settings().EntryRule->OpenFailureProtection.value_or(FailureProtectionConfig{})
                             : FailureProtectionConfig{},
        count - 1);
    ApplyFailureProtection(decision, StopReason::OpenFailureStop, FailureProtectionSource::OpenFailure, at, token);
    return true;
}

// Writes the failure to its leg in every case the leg's status allows, then goes on to the set
// only if the set and the instance are still live.
void HedgingStrategy::HandleOpenFailed(OrderRole role, const Abs::OrderEvent& evt, std::stop_token token) {
    auto state = Current();
    if (!state.ActiveSet) {
        return;
    }
    const auto& current = role == OrderRole::A ? state.ActiveSet->A : state.ActiveSet->B;
    if (!current || !OrderFsm::CanApply(current->Status, OrderTrigger::OpenFailed)) {
        return;
    }
    // Both are read before the leg is changed, so they describe the set and instance as the event
    // found them.
    const bool setTerminal = ExecutionSetFsm::IsTerminal(state.ActiveSet->Status);
    const bool stopped = IsStoppedOrEnded(state.Status);
    HedgingLeg leg = *current;
    leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::OpenFailed);
    // The broker's own words go on the order's row, not only into an event's payload.
    leg.FailureCode = Core::EnumToString(evt.Kind);
    leg.FailureMessage = evt.Message;
    const std::string setId = state.ActiveSet->Id;
    UpdateLeg(setId, leg);
    PersistOrder(setId, leg, token);
    if (setTerminal || stopped) {
        return;
    }
    ContinueAfterOpenFailed(evt.OccurredAt, token);
}

// Reached from a rejection and from a send settled as never opened. One failed leg beside one
// still pending changes nothing yet; the other leg's own fill or failure brings the set back here
// or to ContinueAfterFilled.
void HedgingStrategy::ContinueAfterOpenFailed(Instant at, std::stop_token token) {
    auto state = Current();
    if (!state.ActiveSet || ExecutionSetFsm::IsTerminal(state.ActiveSet->Status) || IsStoppedOrEnded(state.Status)) {
        return;
    }
    const auto set = *state.ActiveSet;
    const bool bothFailed = set.A && set.B && set.A->Status == OrderStatus::OpenFailed &&
                            set.B->Status == OrderStatus::OpenFailed;
    if (TryCompensatePartialOpen(set, at, token) || !bothFailed) {
        return;
    }
    state = Current();
    const std::int32_t count = state.ConsecutiveOpenFailures + 1;
    auto failed = *state.ActiveSet;
    failed.Status = ExecutionSetFsm::Apply(failed.Status, ExecutionSetTrigger::BothLegsOpenFailed);
    state.ActiveSet = failed;
    state.ConsecutiveOpenFailures = count;
    // The failed set is published and stored first, and only then taken out of the state, so its
    // end is on record before the place is free for another set.
    Replace(state);
    PersistExecutionSet(failed, false, at, token);
    AppendEvent(HedgingLedgerEvents::ExecutionSetFailed(failed.Id, count), token);
    state = Current();
    // Only the set is cleared. ConsecutiveOpenFailures stays in the state, so the next set that
    // fails counts on from it.
    state.ActiveSet.reset();
    Replace(std::move(state));
    ApplySetDrivenTransition(InstanceTrigger::BothOpenFailed);
    PersistInstanceStatus(token);
    const auto decision = Deciders::FailureProtectionEvaluator::Evaluate(
        Settings().EntryRule ? Settings().EntryRule->OpenFailureProtection.value_or(FailureProtectionConfig{})
                             : FailureProtectionConfig{},
        count - 1);
    ApplyFailureProtection(decision, StopReason::OpenFailureStop, FailureProtectionSource::OpenFailure, at,
                           token);
}

} // namespace Norv::Vorerev::Engine::Hedging
