#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/FlatSetEnd.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Engine/Deciders/CloseDecider.h"
#include "Norv/Vorerev/Engine/Hedging/CloseTries.h"
#include "Norv/Vorerev/Engine/Hedging/ClosedParts.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

namespace Abs = Platforms::Abstractions;
using StateMachines::ExecutionSetFsm;
using StateMachines::OrderFsm;
using StateMachines::StrategyInstanceFsm;
using Norv::Base::Decimal;
using Norv::Base::Instant;

// ---- Close evaluation ----

void HedgingStrategy::RefreshLiveProfitsFromQuote(Instant now) {
    const auto& closeRule = Settings().CloseRule;
    if (!closeRule || !closeRule->Automatic) {
        return;
    }
    const auto state = m_state.Load();
    if (!state->ActiveSet) {
        return;
    }
    const std::string setId = state->ActiveSet->Id;
    const auto registry = m_commands->PlatformRegistry();
    for (const OrderRole role : {OrderRole::A, OrderRole::B}) {
        auto leg = LookupLeg(setId, role);
        const auto& quote = role == OrderRole::A ? state->LastQuoteA : state->LastQuoteB;
        if (!leg || !leg->FilledPrice || !leg->FilledVolume || !quote) {
            continue;  // keeps its previous value
        }
        if (!OpenLegRule::IsOpen(*leg)) {
            // Closed, it is worth what its close realised: no mark is worked out for it, and the
            // last one it had goes, so nothing reads a market figure for a flat leg.
            if (leg->LiveProfit) {
                leg->LiveProfit.reset();
                UpdateLeg(setId, *leg);
            }
            continue;
        }
        const Decimal mark = leg->Side == Abs::OrderSide::Sell ? quote->Ask : quote->Bid;
        std::optional<Decimal> profit;
        const auto platform = registry ? registry->GetByAccount(Core::AccountId(leg->AccountId)) : nullptr;
        if (platform && platform->State() == Abs::PlatformConnectionState::Connected) {
            try {
                profit = platform->CalculateOrderProfit(Core::Symbol(leg->Symbol), leg->Side, *leg->FilledVolume,
                                                        *leg->FilledPrice, mark);
            } catch (...) {
                Logger()->LogWarning(Norv::Base::EventId{4, "LiveProfitRefreshFailed"}, std::current_exception(),
                                     "Live-profit refresh failed for instance '{InstanceId}' leg {Role}; the money "
                                     "close gate will skip until a fresh broker mark lands.",
                                     InstanceId(), ToString(role));
                profit.reset();
            }
        }
        leg->LiveProfit = profit;
        UpdateLeg(setId, *leg);
    }
    const auto refreshed = m_state.Load();
    const auto& set = *refreshed->ActiveSet;
    const auto conditions = closeRule->Automatic->Conditions.value_or(CloseConditionsConfig{});
    m_closeGate.Write(now, InstanceId(), set.Id, set.A ? OpenLegRule::Profit(*set.A) : std::nullopt,
                      set.B ? OpenLegRule::Profit(*set.B) : std::nullopt, conditions);
}

void HedgingStrategy::EvaluateClose(Instant at, std::stop_token token) {
    m_ledger.Holding(token, [&] { EvaluateHeldClose(at, token); });
}

void HedgingStrategy::EvaluateHeldClose(Instant at, std::stop_token token) {
    RefreshLiveProfitsFromQuote(at);
    auto state = Current();
    if (!state.ActiveSet) {
        return;
    }
    auto set = *state.ActiveSet;
    if (set.Status != ExecutionSetStatus::Hedging) {
        return;  // the close rule closes a hedged set; one already closing or left to the user is not its
    }
    const auto snapshot = BuildSnapshot(set, state.LastQuoteA, state.LastQuoteB);
    const auto decision = Deciders::CloseDecider::Evaluate(Settings(), snapshot, at);
    if (decision.Is<Deciders::CloseDecision::Skip>()) {
        return;
    }
    std::vector<OrderRole> roles{OrderRole::A, OrderRole::B};
    if (const auto* selected = decision.TryGet<Deciders::CloseDecision::CloseSelected>()) {
        roles = selected->Roles ? *selected->Roles : std::vector<OrderRole>{};
    }
    // A leg already closed counts with its figures but is not closed again.
    std::erase_if(roles, [&](OrderRole role) {
        const auto& leg = role == OrderRole::A ? set.A : set.B;
        return !leg || !OpenLegRule::IsOpen(*leg);
    });
    if (roles.empty()) {
        return;
    }
    if (!MoveSet(set, ExecutionSetTrigger::BeginClosing)) {
        return;
    }
    set.TargetCloseRoles = roles;
    state.ActiveSet = set;
    Replace(std::move(state));
    TransitionInstance(InstanceTrigger::ExecutionSetClosing);
    PersistInstanceStatus(token);
    PersistExecutionSet(set, false, at, token);
    AppendEvent(HedgingLedgerEvents::ExecutionSetClosing(set.Id, roles, SetClosingTrigger::CloseRule), token);
    for (const OrderRole role : roles) {
        IssueCloseWithRetry(set.Id, role, token, false);
    }
}

// ---- Closing with retry ----

void HedgingStrategy::IssueCloseWithRetry(const std::string& setId, OrderRole role, std::stop_token token,
                                          bool emergency) {
    auto leg = LookupLeg(setId, role);
    if (!leg || !OpenLegRule::IsClosable(*leg)) {
        return;  // nothing the broker confirmed open can be closed
    }
    if (OrderFsm::CanApply(leg->Status, OrderTrigger::BeginClose)) {
        leg->Status = OrderFsm::Apply(leg->Status, OrderTrigger::BeginClose);
        UpdateLeg(setId, *leg);
        PersistOrder(setId, *leg, token);
    }
    CloseTarget target;
    target.Read = [this, &setId, role] { return LookupLeg(setId, role); };
    target.Write = [this, &setId, &token](const HedgingLeg& written, bool store) {
        UpdateLeg(setId, written);
        if (store) {
            PersistOrder(setId, written, token);
        }
    };
    target.Append = [this, &setId, role, &token](const LedgerEntry& entry) {
        AppendEvent(entry, token, HedgingComputations::InternalOrderId(setId, role));
    };
    target.Closed = [this, role, &token](const Abs::OrderEvent& closed) { HandleClosed(role, closed, token); };
    target.GivenUp = [this, &setId, role, &token](const Abs::CloseOrderResult& last) {
        // The refusal the user is left with goes on the order's row, not only into the event.
        if (auto refused = LookupLeg(setId, role)) {
            refused->FailureCode = Core::EnumToString(last.Status);
            refused->FailureMessage = last.Message;
            UpdateLeg(setId, *refused);
        }
        EscalateExecutionSetToManualIntervention(setId, role, token);
    };
    target.Market = emergency;
    RunCloseLoop(target, token);
}

void HedgingStrategy::RunCloseLoop(const CloseTarget& target, std::stop_token token) {
    const auto& rule = Settings().CloseRule;
    const std::int32_t max = CloseTries::Max(rule ? rule->CloseFailureProtection : std::nullopt);
    Norv::Base::TimeSpan linkWaited = Norv::Base::TimeSpan::Zero();
    while (true) {
        auto leg = target.Read();
        if (!leg || !leg->PlatformOrderId) {
            return;
        }
        const std::int32_t attempt = leg->CloseAttempts + 1;
        leg->CloseAttempts = attempt;
        target.Write(*leg, false);

        Abs::CloseOrderRequest request;
        request.OrderId = *leg->PlatformOrderId;
        request.Volume = CloseTries::Volume(*leg);
        request.RequestedAt = m_wallClock->GetUtcNow();
        request.Market = target.Market;
        m_ledger.CommitHeld(token);  // what led to the close is stored before it is asked for
        auto result = m_commands->CloseOrder(Core::AccountId(leg->AccountId), request, token);
        const CloseAnswer answer = CloseTries::Meaning(result.Status);
        bool gone = false;
        if (answer == CloseAnswer::ReadBack) {
            const auto read = IsOrderGone(leg->AccountId, *leg->PlatformOrderId, token);
            gone = CloseTries::GoneByReadBack(read);
            if (!read) {
                // Not known whether it went: the account is read again as soon as it answers,
                // whatever becomes of the tries meanwhile.
                OweReadOf(leg->AccountId, true);
            }
        } else if (result.Status == Abs::CloseOrderStatus::Disconnected) {
            // Cut off by the link, not refused: once the account answers, the close goes on by
            // itself, also after the tries are given up.
            OweReadOf(leg->AccountId, true);
        }
        if (gone && result.Status != Abs::CloseOrderStatus::OrderNotFound) {
            // The close went through and only its answer was lost (or came too late): booked as
            // closed, its figures come with the broker's report of the close or its read.
            Logger()->LogWarning(Norv::Base::EventId{10, "CloseOutcomeRead"},
                                 "Close of leg {Role} of instance '{InstanceId}' answered no outcome; the order is "
                                 "no longer open at its broker, so it is booked closed.",
                                 ToString(leg->Role), InstanceId());
        }

        const bool whole = answer == CloseAnswer::Closed;
        const bool part = answer == CloseAnswer::Part;
        bool closed = whole || gone;
        if (gone) {
            // Closed without an answer that says how: its figures are read from the broker's
            // record of the order, so they are known unless the broker itself lost them.
            if (auto record = ReadClosedOrder(leg->AccountId, *leg->PlatformOrderId, token)) {
                ClosedParts::BookRecord(*leg, ClosedParts::Of(*record, false));
            }
        }
        if (whole || part) {
            const ClosePart answered = ClosedParts::Of(result, whole);
            const bool missesParts = ClosedParts::MissesParts(*leg, answered);
            ClosedParts::Book(*leg, answered);
            if (missesParts) {
                if (auto record = ReadClosedOrder(leg->AccountId, *leg->PlatformOrderId, token)) {
                    ClosedParts::BookRecord(*leg, ClosedParts::Of(*record, false));
                }
            }
            // A part that leaves nothing open closes the order; otherwise the part is kept on the
            // order, which stays Closing for the rest.
            closed = closed || ClosedParts::Remaining(*leg) <= Decimal(0);
            if (!closed) {
                target.Write(*leg, true);
            }
        }
        if (!closed && !part && result.Status == Abs::CloseOrderStatus::Disconnected) {
            // Not sent: the link is down, the broker never saw it. A link that is seen down and
            // comes back within the bound costs no try; the close is sent again on it.
            switch (AwaitLink(leg->AccountId, target, linkWaited, token)) {
            case LinkWait::Back:
                leg->CloseAttempts = attempt - 1;
                target.Write(*leg, false);
                continue;
            case LinkWait::StopAsked: return;
            case LinkWait::NotBack: break;
            }
        }
        const CloseNext next = CloseTries::After(closed, part, attempt, max);
        if (next == CloseNext::Done) {
            Abs::OrderEvent event;
            event.OrderId = *leg->PlatformOrderId;
            event.Kind = Abs::OrderEventKind::Closed;
            event.OccurredAt = result.OccurredAt;
            event.Symbol = Core::Symbol(leg->Symbol);
            event.Side = leg->Side;
            event.Volume = leg->RequestedVolume;
            // What the figures cover: less than the whole when the rest was found gone without them.
            event.FilledVolume = leg->ClosedVolume;
            event.Price = leg->ClosePrice;
            event.Profit = leg->Profit;
            event.Commission = leg->Commission;
            event.Swap = leg->Swap;
            event.Reason = Abs::OrderCloseReason::Strategy;
            target.Closed(event);
            return;
        }

        target.Append(HedgingLedgerEvents::OrderCloseFailed(leg->Role, result.Status, attempt, max, result.Message));
        switch (next) {
        case CloseNext::GiveUp: target.GivenUp(result); return;
        case CloseNext::AgainAtOnce: continue;
        case CloseNext::AgainAfterPause:
        case CloseNext::Done: break;
        }
        // A stop or detach asked for meanwhile ends the retries: the stop's wind-down closes the
        // leg again (it is Closing, so it counts as open), a detach leaves it. Closes run by the
        // wind-down or the detach themselves keep retrying, as do those nothing else would redo.
        const auto backoff = CloseTries::PauseAfter(attempt);
        if (target.ThroughStop || m_holds.Has(HoldReason::WindingDown) || m_holds.Has(HoldReason::DetachClosing)) {
            TimeProvider()->Delay(backoff, token);
        } else if (WaitUnlessStopRequested(backoff, token)) {
            return;
        }
    }
}

HedgingStrategy::LinkWait HedgingStrategy::AwaitLink(const std::string& accountId, const CloseTarget& target,
                                                    Norv::Base::TimeSpan& waited, std::stop_token token) {
    const auto registry = m_commands->PlatformRegistry();
    const auto platform = registry ? registry->GetByAccount(Core::AccountId(accountId)) : nullptr;
    const auto connected = [&] {
        return !platform || platform->State() == Abs::PlatformConnectionState::Connected;
    };
    // A link that reads connected said Disconnected for a reason of its own: that is a try.
    if (connected()) return LinkWait::NotBack;
    const auto step = CloseTries::PauseAfter(1);
    while (waited < LinkWaitBound) {
        const auto from = TimeProvider()->GetUtcNow();
        if (target.ThroughStop || m_holds.Has(HoldReason::WindingDown) || m_holds.Has(HoldReason::DetachClosing)) {
            TimeProvider()->Delay(step, token);
        } else if (WaitUnlessStopRequested(step, token)) {
            return LinkWait::StopAsked;
        }
        waited = waited + (TimeProvider()->GetUtcNow() - from);
        if (connected()) return LinkWait::Back;
    }
    return LinkWait::NotBack;
}

std::optional<Abs::CloseOrderResult> HedgingStrategy::ReadClosedOrder(const std::string& accountId,
                                                                      const Core::OrderId& ticket,
                                                                      std::stop_token token) {
    try {
        return m_commands->QueryClosedOrder(Core::AccountId(accountId), ticket, token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        Logger()->LogWarning(Norv::Base::EventId{21, "ClosedOrderUnread"}, std::current_exception(),
                             "The broker's record of closed order {Ticket} on {AccountId} could not be read; its "
                             "figures come with the broker's report of the close, if any.",
                             ticket.ToString(), accountId);
        return std::nullopt;
    }
}

void HedgingStrategy::NoteOwedCloseFigures(const std::string& setId, const HedgingLeg& leg) {
    const bool owes = leg.Status == OrderStatus::Closed && OwedCloseFigures::Owes(leg);
    m_owedCloseFigures.Note(HedgingComputations::InternalOrderId(setId, leg.Role), leg.AccountId,
                            leg.PlatformOrderId ? leg.PlatformOrderId->ToString() : std::string(), owes);
}

void HedgingStrategy::RestoreOwedCloseFiguresFromLedger(std::stop_token token) {
    std::vector<State::Repositories::OrderRecord> rows;
    try {
        rows = m_orders->ListByInstance(InstanceId(), token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        return;  // asked for again only by the legs this run books
    }
    m_owedCloseFigures.Restore(std::move(rows));
}

void HedgingStrategy::ReadOwedCloseFigures(Norv::Base::Instant now, std::stop_token token) {
    OwedCloseFigures::Port port;
    port.CanRead = [this](const std::string& accountId) { return IsLinkUp(accountId); };
    port.Stored = [this](const std::string& orderId, std::stop_token inner) { return m_orders->GetById(orderId, inner); };
    port.ReadRecord = [this](const std::string& accountId, const std::string& ticket, std::stop_token inner) {
        return ReadClosedOrder(accountId, Core::OrderId(ticket), inner);
    };
    port.Store = [this](const State::Repositories::OrderRecord& row, std::stop_token inner) {
        m_ledger.StoreOrderRow(row, inner);
    };
    port.Now = [this] { return TimeProvider()->GetUtcNow(); };
    m_owedCloseFigures.ReadDue(now, port, *Logger(), token);
}

std::optional<bool> HedgingStrategy::IsOrderGone(const std::string& accountId, const Core::OrderId& ticket,
                                                 std::stop_token token) {
    std::vector<Abs::PlatformOrderSnapshot> open;
    try {
        open = m_commands->QueryOpenOrders(Core::AccountId(accountId), token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        Logger()->LogWarning(Norv::Base::EventId{11, "CloseOutcomeUnread"}, std::current_exception(),
                             "Open orders of {AccountId} could not be read after a close without outcome.", accountId);
        return std::nullopt;  // not known: the close is retried
    }
    return std::none_of(open.begin(), open.end(), [&](const Abs::PlatformOrderSnapshot& order) {
        return Core::SameTicket(order.OrderId.ToString(), ticket.ToString());
    });
}

void HedgingStrategy::EscalateExecutionSetToManualIntervention(const std::string& setId, OrderRole role,
                                                               std::stop_token token) {
    const auto read = LookupLeg(setId, role);
    if (!read) {
        return;
    }
    if (OrderFsm::CanApply(read->Status, OrderTrigger::CloseFailed)) {
        auto leg = *read;
        leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::CloseFailed);
        UpdateLeg(setId, leg);
        PersistOrder(setId, leg, token);
    }
    auto state = Current();
    if (state.ActiveSet && state.ActiveSet->Id == setId &&
        state.ActiveSet->Status != ExecutionSetStatus::ManualIntervention) {
        const auto from = state.ActiveSet->Status;
        const auto trigger = from == ExecutionSetStatus::OpenCompensating ? ExecutionSetTrigger::OpenCompensationFailed
                             : from == ExecutionSetStatus::Closing        ? ExecutionSetTrigger::CloseFailedTerminal
                                                                          : ExecutionSetTrigger::LeftToUser;
        auto set = *state.ActiveSet;
        if (MoveSet(set, trigger)) {
            state.ActiveSet = set;
            Replace(std::move(state));
            PersistExecutionSet(set, false, m_wallClock->GetUtcNow(), token);
        }
    }
    AppendEvent(HedgingLedgerEvents::ExecutionSetManualIntervention(setId, role), token);
    if (m_holds.Has(HoldReason::DetachClosing)) {
        return;
    }
    if (m_holds.Has(HoldReason::WindingDown)) {
        CompleteWinddown(m_wallClock->GetUtcNow(), false, token);
    }
    const auto& protection = Settings().CloseRule ? Settings().CloseRule->CloseFailureProtection : std::nullopt;
    const std::int32_t count = read->CloseAttempts;
    const auto action = protection ? protection->Action : FailureAction::Stop;
    using F = Deciders::FailureProtectionDecision;
    std::optional<F> decision;
    if (action == FailureAction::Ignore) {
        decision = F::Ignore{count};
    } else if (action == FailureAction::Pause) {
        if (!protection->PauseSeconds) {
            throw Norv::Base::InvalidOperationException(
                "Action == Pause requires PauseSeconds. ConfigValidator should have rejected this.");
        }
        decision = F::Pause{count, *protection->PauseSeconds};
    } else {
        decision = F::Stop{count};
    }
    ApplyFailureProtection(*decision, StopReason::CloseFailureStop, FailureProtectionSource::CloseFailure,
                           m_wallClock->GetUtcNow(), token);
}

// ---- Closed legs and completion ----

bool HedgingStrategy::BookCloseFigures(HedgingLeg& leg, const Abs::OrderEvent& evt, bool booked) {
    const Decimal whole = leg.FilledVolume.value_or(leg.RequestedVolume);
    // A report of the close of the rest after parts were booked: its figures add to theirs, or
    // the leg would show the last part's as the whole position's.
    if (ClosedParts::HasParts(leg) && evt.Volume && *evt.Volume == ClosedParts::Remaining(leg)) {
        ClosePart rest;
        rest.Rest = true;
        rest.Price = evt.Price;
        rest.Profit = evt.Profit;
        rest.Commission = evt.Commission;
        rest.Swap = evt.Swap;
        ClosedParts::Book(leg, rest);
        return true;
    }
    if (!booked && ClosedParts::HasParts(leg) && evt.Reason != Abs::OrderCloseReason::Strategy) {
        // After parts, a report that is not the rest's close (a reconcile that found the order
        // gone, with the broker's record of its closes or without) books as that record does: the
        // parts' figures are never shown as the whole order's.
        if (evt.Profit) {
            ClosePart record;
            record.Volume = evt.Volume;
            record.Price = evt.Price;
            record.Profit = evt.Profit;
            record.Commission = evt.Commission;
            record.Swap = evt.Swap;
            ClosedParts::BookRecord(leg, record);
        }
        return true;
    }
    if (booked) {
        // Booked before: a second report would overwrite summed figures with one part's. It only
        // fills what the first left unread (a report may come before the answer brings the price),
        // and only with a report of the whole order: one part's close would be taken for it.
        if (!ClosedParts::CoversWhole(leg, evt.Volume)) {
            return false;
        }
        bool filled = false;
        const auto fill = [&filled](std::optional<Decimal>& figure, const std::optional<Decimal>& reported) {
            if (!figure && reported) {
                figure = reported;
                filled = true;
            }
        };
        fill(leg.ClosePrice, evt.Price);
        fill(leg.Profit, evt.Profit);
        fill(leg.Commission, evt.Commission);
        fill(leg.Swap, evt.Swap);
        return filled;
    }
    leg.ClosePrice = evt.Price ? evt.Price : leg.ClosePrice;
    if (evt.Reason == Abs::OrderCloseReason::Strategy) {
        // The close loop's own booking of every part it knows, taken as it is: a figure it left
        // unknown (a part whose answer was lost) stays unknown, never an earlier part's sum. It
        // says how much its figures cover (less than the whole when the rest was found gone
        // without its figures).
        leg.Profit = evt.Profit;
        leg.Commission = evt.Commission;
        leg.Swap = evt.Swap;
        leg.ClosedVolume = evt.FilledVolume;
        return true;
    }
    leg.Profit = evt.Profit ? evt.Profit : leg.Profit;
    leg.Commission = evt.Commission ? evt.Commission : leg.Commission;
    leg.Swap = evt.Swap ? evt.Swap : leg.Swap;
    // A broker's report covers the whole position.
    leg.ClosedVolume = whole;
    return true;
}

void HedgingStrategy::HandleClosed(OrderRole role, const Abs::OrderEvent& evt, std::stop_token token) {
    auto state = Current();
    if (!state.ActiveSet) {
        return;
    }
    const auto& current = role == OrderRole::A ? state.ActiveSet->A : state.ActiveSet->B;
    if (!current) {
        return;
    }
    HedgingLeg leg = *current;
    if (leg.Status == OrderStatus::Closed) {
        // Booked already (by the close's own answer, or an earlier report of the same close): it
        // only takes the figures the first left unread, or the rest's after parts; it does not
        // run the survivor rule again.
        if (BookCloseFigures(leg, evt, true)) {
            UpdateLeg(state.ActiveSet->Id, leg);
            PersistOrder(state.ActiveSet->Id, leg, token);
        }
        return;
    }
    if (OrderFsm::CanApply(leg.Status, OrderTrigger::Closed)) {
        leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::Closed);
    }
    BookCloseFigures(leg, evt, false);
    leg.ClosedAt = evt.OccurredAt;
    const std::string setId = state.ActiveSet->Id;
    UpdateLeg(setId, leg);
    PersistOrder(setId, leg, token);

    state = Current();
    auto set = *state.ActiveSet;
    const bool completable = m_holds.Has(HoldReason::WindingDown) || !ExecutionSetFsm::IsTerminal(set.Status);
    // A set closed by its targets stays so while a lost account parks the instance.
    const bool closingTargets =
        state.Status == StrategyInstanceStatus::Closing ||
        (state.Status == StrategyInstanceStatus::Paused && set.Status != ExecutionSetStatus::Hedging);
    const bool allClosed = closingTargets && set.TargetCloseRoles ? HedgingComputations::AllTargetClosed(set)
                                                                  : HedgingComputations::BothLegsClosed(set);
    if (completable && allClosed) {
        FinishFlatSet(evt.OccurredAt, token);
        return;
    }
    const bool failedClose = (set.A && set.A->Status == OrderStatus::CloseFailed) ||
                             (set.B && set.B->Status == OrderStatus::CloseFailed);
    if (m_holds.Has(HoldReason::WindingDown) && failedClose && HedgingComputations::AllTargetClosed(set)) {
        // The stop closed what it could; the leg whose close was given up stays with the user.
        CompleteWinddown(evt.OccurredAt, false, token);
        return;
    }
    if (set.Status == ExecutionSetStatus::ManualIntervention) {
        // A set left to the user ends once its broker (or the user at the terminal) has closed
        // every leg; a stop kept back for it goes on then.
        CompleteResolvedSet(setId, evt.OccurredAt, token);
        GoOnWithKeptStop(token);
        return;
    }
    if (m_state.Load()->Status == StrategyInstanceStatus::Hedging) {
        HandleSurvivor(role, evt, token);
    } else if (m_state.Load()->Status == StrategyInstanceStatus::Paused && set.Status == ExecutionSetStatus::Hedging) {
        // Parked: the survivor rule runs once the instance goes on (TryResume).
        m_holds.OweSurvivorRule(role, evt);
    }
}

void HedgingStrategy::FinishFlatSet(Instant at, std::stop_token token) {
    auto state = Current();
    auto set = *state.ActiveSet;
    const auto end =
        StateMachines::EndOfFlatSet(set.Status, !set.CancelSetWhenFlat, HedgingComputations::FlatLegsOf(set));
    // A set already over keeps its status and goes the way it was set to end: a set the stop has
    // cancelled is counted as closed unless it was being undone.
    const bool closes =
        StateMachines::IsClose(end) || (end == StateMachines::FlatSetEnd::None && !set.CancelSetWhenFlat);
    if (closes) {
        if (end == StateMachines::FlatSetEnd::CloseThroughClosing) {
            // Both legs went flat at the broker while hedging: close the set the regular way
            // instead of leaving it Hedging with an instance that cannot advance. A parked
            // instance follows on the resume.
            if (!MoveSet(set, ExecutionSetTrigger::BeginClosing)) {
                return;
            }
            set.TargetCloseRoles = std::vector<OrderRole>{OrderRole::A, OrderRole::B};
            state.ActiveSet = set;
            Replace(state);
            if (state.Status == StrategyInstanceStatus::Hedging) {
                TransitionInstance(InstanceTrigger::ExecutionSetClosing);
                PersistInstanceStatus(token);
            }
            PersistExecutionSet(set, false, at, token);
            state = Current();
        }
        if (end != StateMachines::FlatSetEnd::None && !MoveSet(set, ExecutionSetTrigger::AllLegsClosed)) {
            return;
        }
        state.ActiveSet = set;
        state.CompletedExecutionSets += 1;
        Replace(std::move(state));
        PersistExecutionSet(set, false, at, token);
        AppendEvent(HedgingLedgerEvents::ExecutionSetClosed(set.Id), token);
        if (m_holds.Has(HoldReason::DetachClosing)) {
            return;
        }
        if (!m_holds.Has(HoldReason::WindingDown)) {
            TryScheduleEventLegC(EventLegCTriggerEvent::ExecutionSetClosed, set, at, token);
        }
        if (m_holds.Has(HoldReason::WindingDown)) {
            CompleteWinddown(at, true, token);
        } else {
            AdvanceAfterClosed(at, token);
        }
        return;
    }
    // An unwound partial open (left to the user or not) ends as its compensation succeeding; a set
    // closed for its entry quality or by a stop ends as the stop's cancel.
    for (const auto trigger : StateMachines::MovesOf(end)) {
        if (!MoveSet(set, trigger)) {
            return;
        }
    }
    const auto running = state.Status;
    if ((running == StrategyInstanceStatus::Hedging || running == StrategyInstanceStatus::Opening) &&
        StrategyInstanceFsm::CanApply(running, InstanceTrigger::ExecutionSetClosing)) {
        // The instance leaves with its set (one left to the user while hedging or opening, one
        // restored in a status that never hedged): through Closing back to waiting for an entry.
        TransitionInstance(InstanceTrigger::ExecutionSetClosing);
        PersistInstanceStatus(token);
        state = Current();
    }
    state.ActiveSet.reset();
    Replace(std::move(state));
    PersistExecutionSet(set, false, at, token);
    AppendEvent(HedgingLedgerEvents::ExecutionSetCancelled(set.Id), token);
    if (m_holds.Has(HoldReason::WindingDown) && !m_holds.Has(HoldReason::DetachClosing)) {
        // A stop that came while the set was being unwound ends the instance once it is flat.
        CompleteWinddown(at, true, token);
        return;
    }
    const auto status = m_state.Load()->Status;
    if (status == StrategyInstanceStatus::Closing &&
        StrategyInstanceFsm::CanApply(status, InstanceTrigger::ExecutionSetCancelled)) {
        TransitionInstance(InstanceTrigger::ExecutionSetCancelled);
        PersistInstanceStatus(token);
    }
}

void HedgingStrategy::AdvanceAfterClosed(Instant at, std::stop_token token) {
    if (m_state.Load()->Status == StrategyInstanceStatus::Paused) {
        m_deferredAdvanceAt = at;  // the resume goes through Closing and advances then
        return;
    }
    const auto& execution = Settings().Execution;
    const auto state = Current();
    const bool over =
        !execution || execution->Mode == ExecutionMode::Single ||
        (execution->Mode == ExecutionMode::FixedCount && execution->MaxExecutionSets &&
         state.CompletedExecutionSets >= *execution->MaxExecutionSets);
    if (over) {
        TransitionInstance(InstanceTrigger::NoMoreCycles);
        PersistInstanceStatus(token);
        AppendEvent(HedgingLedgerEvents::StrategyFinished(), token);
        return;
    }
    TransitionInstance(InstanceTrigger::HasMoreCycles);
    auto next = Current();
    next.CooldownUntil = at + Norv::Base::TimeSpan::FromSeconds(execution->IntervalSeconds);
    next.ActiveSet.reset();
    const bool quotes = next.LastQuoteA && next.LastQuoteB;
    Replace(std::move(next));
    PersistInstanceStatus(token);
    if (quotes) {
        EvaluateAndPublishEntryGuards(at, at);
    }
}

} // namespace Norv::Vorerev::Engine::Hedging
