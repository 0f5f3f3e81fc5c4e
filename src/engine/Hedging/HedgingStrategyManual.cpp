/*
 * Carries out a user's forced open or forced close of a hedge set and answers the requester
 * through the request's Completion. Both handlers drop a cancelled request, check whether the
 * instance may act, write ledger rows, act and answer; an exception becomes a rejection. A close
 * also takes in late orders, which m_lateOrders keeps apart from the active set. State is read as
 * a snapshot, changed on a copy and put back with Replace, so code that follows a state-changing
 * call loads it again.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Base/ExceptionName.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Deciders/MarketProtector.h"
#include "Norv/Vorerev/Engine/Deciders/QuoteSnapshot.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"


#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using StateMachines::ExecutionSetFsm;
namespace Abs = Platforms::Abstractions;

namespace {

// The failure's type name without its namespace, and its message.
std::pair<std::string, std::string> Describe(const std::exception_ptr& failure) {
    return {Norv::Base::ExceptionName(failure), Norv::Base::ExceptionMessage(failure)};
}

// A leg with a ticket whose position may still be open, its close given up included.
bool IsClosable(const std::optional<HedgingLeg>& leg) { return leg && OpenLegRule::IsClosable(*leg); }

// An absent leg counts as not unconfirmed, just as it counts as not closable above, so callers can
// pass a set's legs without checking them first.
bool IsUnconfirmedLeg(const std::optional<HedgingLeg>& leg) { return leg && OpenLegRule::IsUnconfirmed(*leg); }

// Builds the machine-readable detail of a refusal. The hold part is added after a comma only when
// a hold is given, so a refusal for the status alone carries just the strategy_status pair.
std::string StatusDetail(StrategyInstanceStatus status, std::optional<HoldReason> hold) {
    std::string detail = "strategy_status=" + std::string(Core::EnumToString(status));
    if (hold) {
        detail += ", hold=" + std::string(ToString(*hold));
    }
    return detail;
}

// A template because open and close requests are separate types that share only the shape of their
// Completion.
template<class Request>
bool Dropped(const Request& request) {
    return request.Completion->State() == Norv::Base::CompletionState::Cancelled;
}

} // namespace

// ---- Force open ----

void HedgingStrategy::HandleForceOpen(const PendingForceOpen& request, Instant now, std::stop_token token) {
    if (Dropped(request)) {
        return;  // the requester gave up; nothing is written for it
    }
    // The refusals stand inside the try as well: if writing a rejection row throws, the catch
    // below still gives the requester an answer.
    try {
        const auto state = m_state.Load();
        // Refused at once while anything holds the instance; it never waits for the hold to end.
        const auto hold = m_holds.KeepingParked();
        if (state->Status != StrategyInstanceStatus::WaitingEntry || hold) {
            CompleteForceOpen(request,
                              ManualOpenResult::Rejected(ManualOrderRejectReason::StatusNotEligible,
                                                         StatusDetail(state->Status, hold)),
                              token);
            return;
        }
        // OpenExecutionSet checks for damage too, but it only returns false. Checking here lets
        // the user see the damage message instead of the general manual_open_not_submitted.
        if (const auto damage = m_ledger.LedgerDamage()) {
            CompleteForceOpen(request,
                              ManualOpenResult::Rejected(ManualOrderRejectReason::LedgerDamaged,
                                                         "ledger_damaged: " + damage->Message),
                              token);
            return;
        }
        // Checked before the request row is written, so a refusal for an active set leaves only
        // the rejection row and the requester learns which set is in the way.
        if (state->HasActiveSet()) {
            const std::string id = state->ActiveSet->Id.empty() ? "?" : state->ActiveSet->Id;
            CompleteForceOpen(request,
                              ManualOpenResult::Rejected(ManualOrderRejectReason::ExecutionSetActive, "active_set=" + id),
                              token);
            return;
        }
        // Written before the open is tried, so the ledger shows the user's request even when
        // nothing is submitted afterwards.
        AppendEvent(HedgingLedgerEvents::ManualForceOpenRequested(request.Direction), token);
        EmitForceOpenInformedOverride(request.Direction, now, token);

        // Without a quote from both accounts the candidate stays 0 and the open still goes ahead;
        // the set then records 0 as its candidate basis points.
        Decimal candidate(0);
        const auto quotes = m_state.Load();
        if (quotes->LastQuoteA && quotes->LastQuoteB) {
            candidate = Deciders::BasisCalculator::CandidateBasisPoints(
                request.Direction, quotes->LastQuoteA->Bid, quotes->LastQuoteA->Ask, quotes->LastQuoteB->Bid,
                quotes->LastQuoteB->Ask, Settings().Instrument->PointSize);
        }
        // The entry rules and the broker preflight are skipped; the set is marked so its fills
        // skip the entry-quality guard too.
        if (!OpenExecutionSet(request.Direction, candidate, now, token, false, true)) {
            // False means no order was sent. Besides the cases refused above, OpenExecutionSet
            // returns it for a hold that forbids new sets, for writes still unstored, while an
            // earlier send on these accounts may yet be carried out, and when the set's start was
            // refused and held.
            CompleteForceOpen(request,
                              ManualOpenResult::Rejected(ManualOrderRejectReason::InternalError,
                                                         "manual_open_not_submitted"),
                              token);
            return;
        }
        // The set's id is made inside OpenExecutionSet, so the state has to be loaded again to
        // learn it. Both brokers' answers have been handled by then, so the set need not be active
        // any more; a question mark then stands for the id.
        const auto opened = m_state.Load();
        const std::string setId = opened->ActiveSet && !opened->ActiveSet->Id.empty() ? opened->ActiveSet->Id : "?";
        AppendEvent(HedgingLedgerEvents::ManualForceOpenSubmitted(request.Direction, setId), token);
        // Ok means that the sends went out, not that the legs are filled: OpenHeldExecutionSet
        // returns true once both answers are handled, even if a broker refused its leg.
        CompleteForceOpen(request, ManualOpenResult::Ok(), token);
    } catch (...) {
        // Cancellation lands here too, so a stop in the middle of the open is answered as an
        // InternalError rejection and does not leave the handler as an exception.
        const auto failure = std::current_exception();
        const auto [type, message] = Describe(failure);
        try {
            AppendEvent(HedgingLedgerEvents::ManualForceOpenFailed(request.Direction, type, message), token);
        } catch (...) {
            // The answer below matters more than the ledger row.
        }
        request.Completion->TrySetResult(
            ManualOpenResult::Rejected(ManualOrderRejectReason::InternalError, type + ": " + message));
        Logger()->LogError(Norv::Base::EventId{2, "ManualForceOpenFailed"}, failure,
                           "Manual force-open failed inside the pump for instance '{InstanceId}' direction='{Direction}'.",
                           InstanceId(), std::string(Core::EnumToString(request.Direction)));
    }
}

// Writes the rejection row first and answers second. If the row cannot be written, the exception
// reaches HandleForceOpen with the request still unanswered, and its catch answers instead. A
// success gets no row here, as the handler has already written the submitted one.
void HedgingStrategy::CompleteForceOpen(const PendingForceOpen& request, const ManualOpenResult& result,
                                        std::stop_token token) {
    if (!result.Submitted) {
        AppendEvent(HedgingLedgerEvents::ManualForceOpenRejected(
                        request.Direction, result.RejectReason.value_or(ManualOrderRejectReason::InternalError),
                        result.Detail),
                    token);
    }
    request.Completion->TrySetResult(result);
}

// Records what the market protection said at the moment the user overrode it. The decision goes
// only into the ledger row and never stops the open; with a quote missing on either side, the row
// is written without a decision.
void HedgingStrategy::EmitForceOpenInformedOverride(HedgingDirection direction, Instant now, std::stop_token token) {
    try {
        std::optional<Deciders::MarketProtectionDecision> protection;
        const auto state = m_state.Load();
        if (state->LastQuoteA && state->LastQuoteB) {
            protection = Deciders::MarketProtector::Evaluate(
                Settings().MarketProtection.value_or(MarketProtectionConfig{}),
                QuoteSnapshot{*state->LastQuoteA, *state->LastQuoteB}, Settings().Instrument->PointSize,
                state->BasisHistory, now);
        }
        AppendEvent(HedgingLedgerEvents::ManualForceOpenInformedOverride(direction, protection), token);
    } catch (const Norv::Base::OperationCanceledException&) {
        // Cancellation is the one failure not swallowed here: it goes up to HandleForceOpen before
        // any order is sent.
        throw;
    } catch (...) {
        const auto [type, message] = Describe(std::current_exception());
        try {
            AppendEvent(HedgingLedgerEvents::ManualForceOpenInformedOverrideAuditError(direction, type), token);
        } catch (...) {
            // The audit is informative; the open goes on without it.
        }
    }
}

// ---- Force close ----

void HedgingStrategy::HandleForceClose(const PendingForceClose& request, Instant now, std::stop_token token) {
    if (Dropped(request)) {
        return;
    }
    try {
        // Asked before the set is looked at, so a stopping or finished instance, or a hold that
        // refuses the user's close, also keeps late orders from being closed.
        if (const auto refusal = ForceCloseRefusal()) {
            CompleteForceClose(ManualCloseResult::Rejected(ManualOrderRejectReason::StatusNotEligible, *refusal),
                               request, token);
            return;
        }
        const auto state = m_state.Load();
        // The set's status says how its legs are closed, from whatever running status the
        // instance is in (UserCloseOf); a late order left open is closed beside it, or alone.
        const auto how = state->ActiveSet ? std::optional(UserCloseOf(state->ActiveSet->Status)) : std::nullopt;
        // Without an active set, how is empty and both flags are false. A set that is already with
        // the user needs the extra completing step after its legs are closed.
        const bool stuck = how == UserSetClose::FromTheUser;
        const bool setEligible = how && *how != UserSetClose::LeftToItsOpen;
        std::vector<OrderRole> roles;
        // Legs are gathered in the order A, B. A leg is taken if it may be open or if its send was
        // never confirmed; with A closed and B open, roles holds B alone.
        if (setEligible) {
            if (IsClosable(state->ActiveSet->A) || IsUnconfirmedLeg(state->ActiveSet->A)) roles.push_back(OrderRole::A);
            if (IsClosable(state->ActiveSet->B) || IsUnconfirmedLeg(state->ActiveSet->B)) roles.push_back(OrderRole::B);
        }
        // The active set has no leg to close, or there is no set, but a late order is open: it is
        // closed alone and the request succeeds. This has to come before the refusals below, which
        // would turn the request down for its missing set or its status.
        if (roles.empty() && HoldsOpenLateOrder()) {
            // The search uses the same test as HoldsOpenLateOrder, so it is sure to find an entry.
            // It runs before the closing, because a late order closed there no longer passes the
            // test.
            const auto first = std::find_if(m_lateOrders.begin(), m_lateOrders.end(), [](const NeverOpenedSend& late) {
                return OpenLegRule::IsClosable(late.Leg);
            });
            // When several late orders are closed by one request, the submitted row names the set
            // of the first, while each order gets its own requested row under its own set.
            const std::string lateSetId = first->SetId;
            const auto late = ForceCloseLateOrders(token);
            AppendEvent(HedgingLedgerEvents::ManualForceCloseSubmitted(lateSetId, late), token);
            CompleteForceClose(ManualCloseResult::Ok(), request, token);
            ReviewLateOrdersLeftOpen(token);
            return;
        }
        // A hedging instance passes even without an eligible set, so that the checks below can
        // give the more exact reason. In other statuses an eligible set is what lets the close go
        // on.
        if (state->Status != StrategyInstanceStatus::Hedging && !setEligible) {
            CompleteForceClose(ManualCloseResult::Rejected(ManualOrderRejectReason::StatusNotEligible,
                                                           StatusDetail(state->Status, std::nullopt)),
                               request, token);
            return;
        }
        if (!state->ActiveSet) {
            CompleteForceClose(ManualCloseResult::Rejected(ManualOrderRejectReason::NoActiveExecutionSet, "no_active_set"),
                               request, token);
            return;
        }
        // A working copy: changes to it count for the instance only once Replace has put it back
        // as the active set.
        auto set = *state->ActiveSet;
        // Every leg that may be open is closed: a leg whose send is not confirmed is read back and
        // closed with the rest, and one whose close was given up is taken up again.
        if (roles.empty()) {
            CompleteForceClose(ManualCloseResult::Rejected(ManualOrderRejectReason::NoActiveExecutionSet,
                                                           "set=" + set.Id + " has no open legs"),
                               request, token);
            return;
        }
        if (how == UserSetClose::LeftToItsOpen) {
            // A set still opening is left to its own course (its fills and compensation).
            CompleteForceClose(ManualCloseResult::Rejected(ManualOrderRejectReason::StatusNotEligible,
                                                           "set_status=" + ToString(set.Status)),
                               request, token);
            return;
        }
        AppendEvent(HedgingLedgerEvents::ManualForceCloseRequested(set.Id, roles), token);

        // Only a set whose close starts here needs the move. One already with the user keeps its
        // status, and CompleteResolvedSet ends it later.
        if (how == UserSetClose::BeginClosing && !MoveSet(set, ExecutionSetTrigger::BeginClosing)) {
            CompleteForceClose(ManualCloseResult::Rejected(ManualOrderRejectReason::StatusNotEligible,
                                                           "set_status=" + ToString(set.Status)),
                               request, token);
            return;
        }
        // The target roles are stored with the set before any leg is closed, so the ledger already
        // tells which legs this close was meant for.
        set.TargetCloseRoles = roles;
        auto next = Current();
        next.ActiveSet = set;
        Replace(std::move(next));
        // Only a hedging instance is moved to closing here. From another running status the
        // instance stays as it is while the legs are closed.
        if (m_state.Load()->Status == StrategyInstanceStatus::Hedging) {
            TransitionInstance(InstanceTrigger::ExecutionSetClosing);
        }
        PersistInstanceStatus(token);
        PersistExecutionSet(set, false, now, token);
        AppendEvent(HedgingLedgerEvents::ExecutionSetClosing(set.Id, roles, SetClosingTrigger::ManualForceClose), token);

        // Must run before the closing: legs whose close had failed go back to Closing with their
        // attempts at zero.
        for (const OrderRole role : roles) {
            ReopenFailedClose(set.Id, role, token);
        }
        SettleAndCloseTargets(set.Id, roles, token);
        if (stuck) {
            CompleteResolvedSet(set.Id, now, token);
        }
        // Late orders do not belong to the active set's legs, so closing the set does not touch
        // them. Their roles are left out of the submitted row below, which lists the set's own.
        if (HoldsOpenLateOrder()) {
            ForceCloseLateOrders(token);
        }
        AppendEvent(HedgingLedgerEvents::ManualForceCloseSubmitted(set.Id, roles), token);
        // Ok says the close was carried through its attempts, not that the legs are flat; a leg
        // whose close was given up again does not change this answer.
        CompleteForceClose(ManualCloseResult::Ok(), request, token);
        ReviewLateOrdersLeftOpen(token);
        GoOnWithKeptStop(token);
    } catch (...) {
        const auto failure = std::current_exception();
        const auto [type, message] = Describe(failure);
        try {
            AppendEvent(HedgingLedgerEvents::ManualForceCloseFailed(type, message), token);
        } catch (...) {
            // The answer below matters more than the ledger row.
        }
        request.Completion->TrySetResult(
            ManualCloseResult::Rejected(ManualOrderRejectReason::InternalError, type + ": " + message));
        Logger()->LogError(Norv::Base::EventId{3, "ManualForceCloseFailed"}, failure,
                           "Manual force-close failed inside the pump for instance '{InstanceId}'.", InstanceId());
    }
}

// Same order as for the open: the rejection row first, then the answer, so that a failing row
// still leaves HandleForceClose's catch to answer.
void HedgingStrategy::CompleteForceClose(const ManualCloseResult& result, const PendingForceClose& request,
                                         std::stop_token token) {
    if (!result.Submitted) {
        AppendEvent(HedgingLedgerEvents::ManualForceCloseRejected(
                        result.RejectReason.value_or(ManualOrderRejectReason::InternalError), result.Detail),
                    token);
    }
    request.Completion->TrySetResult(result);
}

// Does nothing for a missing leg or one in another status, so the caller can pass every target
// role. The changed leg is a copy until UpdateLeg writes it back.
void HedgingStrategy::ReopenFailedClose(const std::string& setId, OrderRole role, std::stop_token token) {
    auto leg = LookupLeg(setId, role);
    if (!leg || leg->Status != OrderStatus::CloseFailed) {
        return;
    }
    // The user takes the failed close up again: a fresh round of attempts from Closing.
    leg->Status = StateMachines::OrderFsm::Apply(leg->Status, OrderTrigger::BeginClose);
    leg->CloseAttempts = 0;
    UpdateLeg(setId, *leg);
    PersistOrder(setId, *leg, token);
}

// Ends a set that was left to the user once none of its legs is open. A set that held both legs is
// closed and counted as completed; another is undone through FinishFlatSet. The id and status are
// checked first because the closing before this call may already have ended the set or moved it
// on.
void HedgingStrategy::CompleteResolvedSet(const std::string& setId, Instant at, std::stop_token token) {
    auto state = Current();
    if (!state.ActiveSet || state.ActiveSet->Id != setId ||
        state.ActiveSet->Status != ExecutionSetStatus::ManualIntervention) {
        return;
    }
    auto set = *state.ActiveSet;
    for (const auto* leg : {&set.A, &set.B}) {
        if (*leg && OpenLegRule::IsOpen(**leg)) {
            return;  // still stuck; it stays with the user
        }
    }
    // Both legs are flat at this point; how the set ends depends on its status, on whether it was
    // to be cancelled when flat, and on what its legs went through.
    const auto end =
        StateMachines::EndOfFlatSet(set.Status, !set.CancelSetWhenFlat, HedgingComputations::FlatLegsOf(set));
    if (!StateMachines::IsClose(end)) {
        // A set that never held both legs (an unwound partial open, a send left to the user that
        // never opened) is undone, as it would have been.
        FinishFlatSet(at, token);
        return;
    }
    // The moves are made in order on the local copy. If one is refused, the method returns before
    // Replace, and neither the active set nor the completed count is put back changed.
    for (const auto trigger : StateMachines::MovesOf(end)) {
        if (!MoveSet(set, trigger)) {
            return;
        }
    }
    state.ActiveSet = set;
    state.CompletedExecutionSets += 1;
    Replace(std::move(state));
    PersistExecutionSet(set, false, at, token);
    AppendEvent(HedgingLedgerEvents::ExecutionSetClosed(set.Id), token);
    const auto status = m_state.Load()->Status;
    if (status == StrategyInstanceStatus::Hedging || status == StrategyInstanceStatus::Opening) {
        // Left to the user while hedging or opening: the instance closes with its set.
        TransitionInstance(InstanceTrigger::ExecutionSetClosing);
        PersistInstanceStatus(token);
    }
    // The status is loaded again to see the transition made just above. An instance in another
    // status has its set closed but is not advanced.
    if (m_state.Load()->Status == StrategyInstanceStatus::Closing) {
        AdvanceAfterClosed(at, token);
    }
}

// ---- Whether the user's close may go on, and late orders left open ----

std::optional<std::string> HedgingStrategy::ForceCloseRefusal() const {
    // An empty result means that the close may go on. Stopping and terminal statuses refuse first,
    // whatever holds there are.
    const auto status = m_state.Load()->Status;
    if (status == StrategyInstanceStatus::Stopping || StateMachines::StrategyInstanceFsm::IsTerminal(status)) {
        return StatusDetail(status, std::nullopt);
    }
    // Asks only for holds that refuse a user's close, whereas the forced open asks for those that
    // keep the instance parked; the two questions are kept apart.
    if (const auto hold = m_holds.RefusingUserClose()) {
        return StatusDetail(status, hold);
    }
    return std::nullopt;
}

// Uses the same test as ForceCloseLateOrders, so a true result means that call has at least one
// order to work on. An order whose close was given up still counts.
bool HedgingStrategy::HoldsOpenLateOrder() const {
    return std::any_of(m_lateOrders.begin(), m_lateOrders.end(), [](const NeverOpenedSend& late) {
        return OpenLegRule::IsClosable(late.Leg);
    });
}

// Closes each late order that may still be open, one after the other, and returns one role per
// order. Roles can repeat: two late orders of role A give A, A.
std::vector<OrderRole> HedgingStrategy::ForceCloseLateOrders(std::stop_token token) {
    std::vector<OrderRole> roles;
    for (auto& late : m_lateOrders) {
        // A reference into m_lateOrders, also held by the callbacks below. The list must not grow,
        // shrink or be reordered while the close loop runs, or the reference would dangle.
        auto& leg = late.Leg;
        if (!OpenLegRule::IsClosable(leg)) {
            continue;
        }
        const std::string orderId = HedgingComputations::InternalOrderId(late.SetId, leg.Role);
        // Rows are filed under the late order's own set and order id, since that set need not be
        // the active one.
        const auto append = [&](const LedgerEntry& entry) {
            m_ledger.AppendEvent(late.SetId, entry.Kind, Core::EnumToString(entry.Level), entry.PayloadJson, token,
                                 orderId);
        };
        const auto persist = [&] {
            // A late order can belong to another instance; its row is then written under that
            // instance's id instead of this one's.
            if (late.OtherInstanceId.empty()) {
                PersistOrder(late.SetId, leg, token);
            } else {
                m_ledger.PersistOrderOf(late.OtherInstanceId, late.SetId, leg, token);
            }
        };
        const std::vector<OrderRole> role{leg.Role};
        append(HedgingLedgerEvents::ManualForceCloseRequested(late.SetId, role));
        roles.push_back(leg.Role);
        // A leg whose status does not accept BeginClose keeps it, and its close is still asked
        // for.
        if (StateMachines::OrderFsm::CanApply(leg.Status, OrderTrigger::BeginClose)) {
            leg.Status = StateMachines::OrderFsm::Apply(leg.Status, OrderTrigger::BeginClose);
        }
        persist();
        m_ledger.CommitHeld(token);  // the close is on the books before it is asked for

        // Each press runs the one close loop at market; given up, the order stays with the user.
        leg.CloseAttempts = 0;
        // The callbacks capture this iteration's variables by reference, so the target must not be
        // used after the iteration ends.
        CloseTarget target;
        target.Read = [&leg] { return std::optional<HedgingLeg>(leg); };
        // The leg in memory is updated on every write; the ledger row follows only when the loop
        // asks for it with store.
        target.Write = [&](const HedgingLeg& written, bool store) {
            leg = written;
            if (store) persist();
        };
        target.Append = append;
        target.Closed = [&](const Abs::OrderEvent& closed) {
            leg.Status = StateMachines::OrderFsm::Apply(leg.Status, OrderTrigger::Closed);
            BookCloseFigures(leg, closed, false);
            leg.ClosedAt = closed.OccurredAt;
            persist();
            // The ticket is read without a check, which relies on IsClosable having let through
            // only legs that have one.
            append(HedgingLedgerEvents::OrderEvent(Abs::OrderEventKind::Closed, leg.AccountId,
                                                   leg.PlatformOrderId->Value, std::nullopt));
            // Its set was left to the user for it alone: with every leg closed it is undone again.
            const auto state = Current();
            // If the late order's set is the active one, its stored status is not moved here; only
            // a set that is not active is moved directly in the ledger.
            if (!state.ActiveSet || state.ActiveSet->Id != late.SetId) {
                m_ledger.MoveStoredSet(late.SetId, ExecutionSetTrigger::OpenCompensationSucceeded, true, token);
            }
        };
        // The order keeps its place in m_lateOrders as CloseFailed, which still counts as
        // closable. ReviewLateOrdersLeftOpen therefore parks the instance, and a later forced
        // close tries this order again.
        target.GivenUp = [&](const Abs::CloseOrderResult& last) {
            leg.Status = StateMachines::OrderFsm::Apply(leg.Status, OrderTrigger::CloseFailed);
            leg.FailureCode = Core::EnumToString(last.Status);
            leg.FailureMessage = last.Message;
            persist();
            LeaveLateOrdersSetToUser(late.SetId, leg.Role, append, token);
        };
        target.Market = true;
        RunCloseLoop(target, token);
    }
    return roles;
}

// Brings the LateOrderLeftOpen hold in line with the late orders after a close: it is set while
// one may be open and lifted when none is.
void HedgingStrategy::ReviewLateOrdersLeftOpen(std::stop_token token) {
    if (HoldsOpenLateOrder()) {
        // Its close was given up: the instance must not look idle while it holds a live order.
        if (!m_holds.Has(HoldReason::LateOrderLeftOpen) && ParkFor(HoldReason::LateOrderLeftOpen, token)) {
            Logger()->LogWarning(Norv::Base::EventId{22, "LateOrderLeftOpen"},
                                 "Instance '{InstanceId}' holds a late order whose close was refused; it is parked "
                                 "and the order is left to the user.",
                                 InstanceId());
        }
        // Added even when ParkFor returned false, so the hold stands whether or not the instance
        // could be parked.
        m_holds.Add(HoldReason::LateOrderLeftOpen);
        return;
    }
    // Resuming is tried only when this hold was in place and has just been lifted; a close without
    // such a hold leaves a parked instance alone.
    if (m_holds.Take(HoldReason::LateOrderLeftOpen)) {
        TryResume(token);
    }
}

} // namespace Norv::Vorerev::Engine::Hedging
