#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

namespace Abs = Platforms::Abstractions;
using Norv::Base::Instant;
using StateMachines::ExecutionSetFsm;
using StateMachines::OrderFsm;
using StateMachines::StrategyInstanceFsm;

namespace {

// Where a set in this status leaves the instance once nothing holds it any more.
std::optional<StrategyInstanceStatus> StatusForSet(ExecutionSetStatus status) noexcept {
    switch (status) {
    case ExecutionSetStatus::Pending:
    case ExecutionSetStatus::Opening: return StrategyInstanceStatus::Opening;
    case ExecutionSetStatus::Hedging: return StrategyInstanceStatus::Hedging;
    case ExecutionSetStatus::Closing:
    case ExecutionSetStatus::OpenCompensating: return StrategyInstanceStatus::Closing;
    case ExecutionSetStatus::Closed:
    case ExecutionSetStatus::ManualIntervention:
    case ExecutionSetStatus::Failed:
    case ExecutionSetStatus::Cancelled: return std::nullopt;
    }
    return std::nullopt;
}

// Every leg that may be open is read back: one with a ticket for a close the broker made
// meanwhile (a close given up included) or, submitted, for a fill whose event was lost with the
// connection; one without for a send whose outcome stayed unknown.
bool MayBeReadBack(const HedgingLeg& leg) noexcept {
    return leg.PlatformOrderId ? OpenLegRule::IsOpen(leg) : OpenLegRule::IsUnconfirmed(leg);
}

} // namespace

void HedgingStrategy::OnConnectionEvent(const StrategyConnectionEvent& connectionEvent, std::stop_token token) {
    HandleConnectionEvent(connectionEvent, std::move(token));
}

void HedgingStrategy::HandleConnectionEvent(const StrategyConnectionEvent& connectionEvent, std::stop_token token) {
    const std::string account = AccountOf(connectionEvent).ToString();
    const auto boundRole =
        Settings().Accounts ? HedgingComputations::RoleOf(*Settings().Accounts, account) : std::nullopt;
    // Read once up front: GCC's optimiser mistakes later reads of the optional for reads of an unset value.
    const bool isLegC = boundRole.has_value() && *boundRole == OrderRole::C;
    // An account bound to no leg is handled like a required one and written without a role.
    const std::optional<OrderRole> role = boundRole;

    if (const auto* lost = std::get_if<AccountDisconnectedEvent>(&connectionEvent)) {
        const std::optional<std::string> reason =
            lost->Reason.empty() ? std::nullopt : std::optional<std::string>(lost->Reason);
        if (isLegC) {
            AppendEvent(HedgingLedgerEvents::AccountDisconnected(account, OrderRole::C, reason, false, 0), token);
            return;
        }
        const auto away = m_holds.LoseAccount(account);
        const bool parked = ParkFor(HoldReason::AccountLost, token);
        AppendEvent(HedgingLedgerEvents::AccountDisconnected(account, role, reason, parked, away), token);
        return;
    }

    if (isLegC) {
        AppendEvent(HedgingLedgerEvents::AccountReconnected(account, OrderRole::C), token);
        return;
    }
    const auto stillAway = m_holds.RegainAccount(account);
    OweLateOrderReads(account);
    if (TryResume(token)) {
        AppendEvent(HedgingLedgerEvents::AccountReconnected(account, role), token);
        SweepBrokerOrders(account, true, token);
        ReadBackOwedAccounts(token);
        ReviewLateOrdersLeftOpen(token);  // before any quote may open a set beside it
        return;
    }
    AppendEvent(HedgingLedgerEvents::AccountReconnectedPartial(account, stillAway,
                                                               m_holds.Has(HoldReason::UserPause),
                                                               m_holds.Has(HoldReason::FailurePause)),
                token);
    SweepBrokerOrders(account, true, token);
    ReadBackOwedAccounts(token);
    ReviewLateOrdersLeftOpen(token);
    if (m_holds.Has(HoldReason::StopKeptBack)) {
        // A stop kept back for a leg whose close was given up while this account was away
        // waits on the broker's word alone: a close it made meanwhile, or one made now for a
        // close the link cut off, lets the stop go on.
        ReconcileLegsAfterReconnect(account, token);
    }
}

bool HedgingStrategy::ParkFor(HoldReason reason, std::stop_token token) {
    m_holds.Add(reason);
    const auto status = m_state.Load()->Status;
    if (status == StrategyInstanceStatus::Paused) {
        return false;
    }
    const auto trigger = ParkingTrigger(reason);
    if (!trigger || !StrategyInstanceFsm::CanApply(status, *trigger)) {
        return false;
    }
    m_holds.SaveResumeTrigger(ResumeTriggerForCurrent());
    m_closeGate.Reset();
    TransitionInstance(*trigger);
    PersistInstanceStatus(token);
    return true;
}

std::vector<std::string> HedgingStrategy::AccountsToReadBack() const {
    std::vector<std::string> accounts;
    const auto state = m_state.Load();
    if (!state->ActiveSet) {
        return accounts;
    }
    for (const auto* leg : {&state->ActiveSet->A, &state->ActiveSet->B}) {
        if (*leg && MayBeReadBack(**leg) &&
            std::find(accounts.begin(), accounts.end(), (*leg)->AccountId) == accounts.end()) {
            accounts.push_back((*leg)->AccountId);
        }
    }
    return accounts;
}

bool HedgingStrategy::TryResume(std::stop_token token) {
    if (m_state.Load()->Status != StrategyInstanceStatus::Paused || !m_holds.CanResume()) {
        return false;
    }
    // After an outage the broker may have closed or filled a leg meanwhile: nothing goes on
    // before both accounts have been read.
    std::vector<std::pair<std::string, std::vector<Abs::PlatformOrderSnapshot>>> reads;
    if (m_holds.Has(HoldReason::ReadsOwed)) {
        const auto now = TimeProvider()->GetUtcNow();
        if (!m_holds.ReadDue(now)) {
            return false;
        }
        bool failed = false;
        for (const auto& account : AccountsToReadBack()) {
            if (token.stop_requested()) {
                throw Norv::Base::OperationCanceledException();
            }
            try {
                reads.emplace_back(account, m_commands->QueryOpenOrders(Core::AccountId(account), token));
            } catch (const Norv::Base::OperationCanceledException&) {
                throw;
            } catch (const std::exception& error) {
                AppendEvent(HedgingLedgerEvents::ReconcileQueryFailed(account, std::string(error.what())), token);
                failed = true;
            } catch (...) {
                AppendEvent(HedgingLedgerEvents::ReconcileQueryFailed(account, std::nullopt), token);
                failed = true;
            }
        }
        if (failed) {
            m_holds.ReadFailed(now, &HedgingComputations::EmergencyCloseRetryBackoff);
            return false;
        }
        m_holds.Remove(HoldReason::ReadsOwed);
    }
    ResumeFromPause(*m_holds.TakeResumeTrigger(), token);
    for (const auto& [account, open] : reads) {
        ReconcileLegsAgainst(account, open, token);
    }
    // A broker's close of one leg came while parked: the survivor rule it skipped runs now.
    if (auto owed = m_holds.TakeOwedSurvivorRule()) RunOwedSurvivorRule(*owed, token);
    return true;
}

void HedgingStrategy::ResumeFromPause(InstanceTrigger savedTrigger, std::stop_token token) {
    const auto state = m_state.Load();
    // The set may have moved on while the instance was parked; it, not the status held at
    // parking, says where to go. A set opening or closing resumes into Opening or Closing by way
    // of the ordinary transitions, so its pending fills and closes find the status they expect.
    std::optional<StrategyInstanceStatus> target;
    if (m_deferredAdvanceAt) {
        target = StrategyInstanceStatus::Closing;
    } else if (state->ActiveSet) {
        target = StatusForSet(state->ActiveSet->Status);
    }
    if (!target) {
        target = savedTrigger == InstanceTrigger::ResumeToHedging && state->ActiveSet &&
                         !ExecutionSetFsm::IsTerminal(state->ActiveSet->Status)
                     ? StrategyInstanceStatus::Hedging
                     : StrategyInstanceStatus::WaitingEntry;
        // A set left to the user keeps the status it was escalated in.
        if (state->ActiveSet && state->ActiveSet->Status == ExecutionSetStatus::ManualIntervention) {
            target = savedTrigger == InstanceTrigger::ResumeToHedging ? StrategyInstanceStatus::Hedging
                                                                      : StrategyInstanceStatus::Closing;
        }
    }
    switch (*target) {
    case StrategyInstanceStatus::Opening:
        TransitionInstance(InstanceTrigger::ResumeToWaitingEntry);
        TransitionInstance(InstanceTrigger::EntryConditionsMet);
        break;
    case StrategyInstanceStatus::Hedging: TransitionInstance(InstanceTrigger::ResumeToHedging); break;
    case StrategyInstanceStatus::Closing:
        TransitionInstance(InstanceTrigger::ResumeToHedging);
        TransitionInstance(InstanceTrigger::ExecutionSetClosing);
        break;
    case StrategyInstanceStatus::WaitingEntry: TransitionInstance(InstanceTrigger::ResumeToWaitingEntry); break;
    // Never derived above (a cooldown parked resumes into waiting, as the saved trigger says): they
    // go to waiting too, listed so that a status the set's mapping gains later is decided here.
    case StrategyInstanceStatus::Cooldown:
    case StrategyInstanceStatus::Configuring:
    case StrategyInstanceStatus::Ready:
    case StrategyInstanceStatus::Initializing:
    case StrategyInstanceStatus::Paused:
    case StrategyInstanceStatus::Stopping:
    case StrategyInstanceStatus::Finished:
    case StrategyInstanceStatus::Failed:
    case StrategyInstanceStatus::Interrupted:
    case StrategyInstanceStatus::Cancelled: TransitionInstance(InstanceTrigger::ResumeToWaitingEntry); break;
    }
    PersistInstanceStatus(token);
    if (const auto at = std::exchange(m_deferredAdvanceAt, std::nullopt)) {
        AdvanceAfterClosed(*at, token);
    }
}

void HedgingStrategy::ApplySetDrivenTransition(InstanceTrigger trigger) {
    if (m_state.Load()->Status == StrategyInstanceStatus::Paused) {
        return;  // the resume derives the status from the set
    }
    TransitionInstance(trigger);
}

bool HedgingStrategy::ReconcileLegsAfterReconnect(const std::string& accountId, std::stop_token token) {
    const auto accounts = AccountsToReadBack();
    if (std::find(accounts.begin(), accounts.end(), accountId) == accounts.end()) {
        return true;  // no leg there may be open: nothing to read
    }
    std::vector<Abs::PlatformOrderSnapshot> open;
    try {
        open = m_commands->QueryOpenOrders(Core::AccountId(accountId), token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (const std::exception& error) {
        AppendEvent(HedgingLedgerEvents::ReconcileQueryFailed(accountId, std::string(error.what())), token);
        return false;
    } catch (...) {
        AppendEvent(HedgingLedgerEvents::ReconcileQueryFailed(accountId, std::nullopt), token);
        return false;
    }
    ReconcileLegsAgainst(accountId, open, token);
    return true;
}

void HedgingStrategy::ReconcileLegsAgainst(const std::string& accountId,
                                           const std::vector<Abs::PlatformOrderSnapshot>& open, std::stop_token token) {
    const auto state = m_state.Load();
    if (!state->ActiveSet) {
        return;
    }
    const std::string setId = state->ActiveSet->Id;
    const auto qualifies = [&](const std::optional<HedgingLeg>& leg) {
        return leg && leg->AccountId == accountId && MayBeReadBack(*leg);
    };
    std::vector<OrderRole> targets;
    if (qualifies(state->ActiveSet->A)) targets.push_back(OrderRole::A);
    if (qualifies(state->ActiveSet->B)) targets.push_back(OrderRole::B);
    // Legs still listed whose close the link cut off (unanswered, or given up): closed again.
    std::vector<OrderRole> closeAgain;

    for (const OrderRole role : targets) {
        const auto current = m_state.Load();
        if (!current->ActiveSet || current->ActiveSet->Id != setId) {
            return;
        }
        const auto leg = LookupLeg(setId, role);
        if (!leg) {
            continue;
        }
        if (!leg->PlatformOrderId) {
            // Settled by the same rule as at the send.
            if (OpenLegRule::IsUnconfirmed(*leg)) {
                SettleAndContinue(setId, role, token);
            }
            continue;
        }
        const auto listed = std::find_if(open.begin(), open.end(), [&](const Abs::PlatformOrderSnapshot& order) {
            return Core::SameTicket(order.OrderId.ToString(), leg->PlatformOrderId->ToString());
        });

        if (leg->Status == OrderStatus::Submitted) {
            // Only a listed order proves the fill; an unlisted one may still be on its way.
            if (listed == open.end()) {
                continue;
            }
            Abs::OrderEvent filled;
            filled.OrderId = *leg->PlatformOrderId;
            filled.Kind = Abs::OrderEventKind::Filled;
            filled.OccurredAt = listed->OpenedAt;
            filled.Symbol = Core::Symbol(leg->Symbol);
            filled.Side = leg->Side;
            filled.Volume = listed->Volume;
            filled.FilledVolume = listed->Volume;
            filled.Price = listed->OpenPrice;
            HandleFilled(role, filled, token);
            continue;
        }
        if (!OpenLegRule::IsOpen(*leg)) {
            continue;
        }
        if (listed != open.end()) {
            if (leg->Status == OrderStatus::Closing || leg->Status == OrderStatus::CloseFailed) {
                closeAgain.push_back(role);
            }
            continue;
        }
        const std::string ticket = leg->PlatformOrderId->ToString();
        AppendEvent(HedgingLedgerEvents::ReconcileBrokerClosedDetected(accountId, role, ticket), token,
                    HedgingComputations::InternalOrderId(setId, role));
        Abs::OrderEvent closed;
        closed.OrderId = *leg->PlatformOrderId;
        closed.Kind = Abs::OrderEventKind::Closed;
        closed.OccurredAt = TimeProvider()->GetUtcNow();
        closed.Symbol = Core::Symbol(leg->Symbol);
        closed.Side = leg->Side;
        closed.Volume = leg->FilledVolume.value_or(leg->RequestedVolume);
        closed.FilledVolume = closed.Volume;
        closed.Reason = Abs::OrderCloseReason::Broker;
        // Closed unseen: the broker's record of the order's closes (its parts together) brings the
        // figures no report brought, unless the broker lost it.
        if (const auto record = ReadClosedOrder(accountId, *leg->PlatformOrderId, token)) {
            closed.Volume = record->ClosedVolume ? record->ClosedVolume : closed.Volume;
            closed.Price = record->ClosePrice;
            closed.Profit = record->Profit;
            closed.Commission = record->Commission;
            closed.Swap = record->Swap;
        }
        HandleClosed(role, closed, token);
    }
    for (const OrderRole role : closeAgain) {
        const auto current = m_state.Load();
        if (!current->ActiveSet || current->ActiveSet->Id != setId) {
            return;
        }
        ReopenFailedClose(setId, role, token);
        IssueCloseWithRetry(setId, role, token, false);
    }
}

void HedgingStrategy::OweReadOf(const std::string& accountId, bool legs) {
    const auto add = [&](std::vector<std::string>& accounts) {
        if (std::find(accounts.begin(), accounts.end(), accountId) == accounts.end()) {
            accounts.push_back(accountId);
        }
    };
    add(m_readsOwed);
    if (legs) {
        add(m_legReadsOwed);
    }
}

void HedgingStrategy::OweLateOrderReads(const std::string& accountId) {
    const bool held = std::any_of(m_lateOrders.begin(), m_lateOrders.end(), [&](const NeverOpenedSend& late) {
        return late.Leg.AccountId == accountId && late.Leg.PlatformOrderId && OpenLegRule::IsOpen(late.Leg);
    });
    if (held) {
        OweReadOf(accountId, false);
    }
    m_readsDueAt.reset();  // a fresh return is read at once
    m_failedOwedReads = 0;
}

void HedgingStrategy::ReadBackOwedAccounts(std::stop_token token) {
    if (m_readsOwed.empty()) {
        return;
    }
    const auto now = TimeProvider()->GetUtcNow();
    if (m_readsDueAt && now < *m_readsDueAt) {
        return;
    }
    bool failed = false;
    // The accounts owed now: a close run by what a read finds owes its own for the next pass.
    const auto owed = std::exchange(m_readsOwed, {});
    for (const auto& account : owed) {
        std::vector<Abs::PlatformOrderSnapshot> open;
        try {
            open = m_commands->QueryOpenOrders(Core::AccountId(account), token);
        } catch (const Norv::Base::OperationCanceledException&) {
            OweReadOf(account, false);
            throw;
        } catch (const std::exception& error) {
            AppendEvent(HedgingLedgerEvents::ReconcileQueryFailed(account, std::string(error.what())), token);
            OweReadOf(account, false);
            failed = true;
            continue;
        } catch (...) {
            AppendEvent(HedgingLedgerEvents::ReconcileQueryFailed(account, std::nullopt), token);
            OweReadOf(account, false);
            failed = true;
            continue;
        }
        BookLateOrdersGoneFrom(account, open, token);
        if (const auto legs = std::find(m_legReadsOwed.begin(), m_legReadsOwed.end(), account);
            legs != m_legReadsOwed.end()) {
            m_legReadsOwed.erase(legs);
            // A leg whose close had no outcome: gone, it is booked with the broker's record; still
            // listed, its close goes on.
            ReconcileLegsAgainst(account, open, token);
        }
    }
    if (failed) {
        ++m_failedOwedReads;
        m_readsDueAt = now + HedgingComputations::EmergencyCloseRetryBackoff(m_failedOwedReads);
    } else {
        m_failedOwedReads = 0;
        m_readsDueAt.reset();
    }
}

void HedgingStrategy::BookLateOrdersGoneFrom(const std::string& accountId,
                                             const std::vector<Abs::PlatformOrderSnapshot>& open,
                                             std::stop_token token) {
    for (auto& late : m_lateOrders) {
        auto& leg = late.Leg;
        if (leg.AccountId != accountId || !leg.PlatformOrderId || !OpenLegRule::IsOpen(leg) ||
            !OrderFsm::CanApply(leg.Status, OrderTrigger::Closed)) {
            continue;
        }
        const std::string ticket = leg.PlatformOrderId->ToString();
        const bool listed = std::any_of(open.begin(), open.end(), [&](const Abs::PlatformOrderSnapshot& order) {
            return Core::SameTicket(order.OrderId.ToString(), ticket);
        });
        if (listed) {
            continue;  // still live: it stays with the user as it was
        }
        const std::string orderId = HedgingComputations::InternalOrderId(late.SetId, leg.Role);
        const LedgerEntry detected = HedgingLedgerEvents::ReconcileBrokerClosedDetected(accountId, leg.Role, ticket);
        m_ledger.AppendEvent(late.SetId, detected.Kind, Core::EnumToString(detected.Level), detected.PayloadJson, token,
                             orderId);
        Abs::OrderEvent closed;
        closed.OrderId = *leg.PlatformOrderId;
        closed.Kind = Abs::OrderEventKind::Closed;
        closed.OccurredAt = TimeProvider()->GetUtcNow();
        closed.Symbol = Core::Symbol(leg.Symbol);
        closed.Side = leg.Side;
        closed.Volume = leg.FilledVolume.value_or(leg.RequestedVolume);
        closed.FilledVolume = closed.Volume;
        closed.Reason = Abs::OrderCloseReason::Broker;
        if (const auto record = ReadClosedOrder(accountId, *leg.PlatformOrderId, token)) {
            closed.Volume = record->ClosedVolume ? record->ClosedVolume : closed.Volume;
            closed.Price = record->ClosePrice;
            closed.Profit = record->Profit;
            closed.Commission = record->Commission;
            closed.Swap = record->Swap;
        }
        leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::Closed);
        BookCloseFigures(leg, closed, false);
        leg.ClosedAt = closed.OccurredAt;
        if (late.OtherInstanceId.empty()) {
            PersistOrder(late.SetId, leg, token);
        } else {
            m_ledger.PersistOrderOf(late.OtherInstanceId, late.SetId, leg, token);
        }
        // A report of the same close that comes later only fills what the record left unread.
        auto& known = RememberOrder(accountId, ticket);
        if (known.Leg) {
            known.Leg = leg;
        }
        known.Ended = true;
    }
}

} // namespace Norv::Vorerev::Engine::Hedging
