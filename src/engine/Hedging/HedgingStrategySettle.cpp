#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Hedging/SendFit.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"

#include "JsonWriter.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerTime.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

namespace Abs = Platforms::Abstractions;
using StateMachines::ExecutionSetFsm;
using StateMachines::OrderFsm;

namespace {

// Reads of the account's open orders before an unconfirmed send is called never opened, and the
// waits before the second and third: a send can be carried out well after its time-out, and an
// order left unread there would be live with nothing managing it.
constexpr int SettleReads = 3;
constexpr Norv::Base::TimeSpan SettleReadGaps[SettleReads - 1] = {Norv::Base::TimeSpan::FromSeconds(5),
                                                                  Norv::Base::TimeSpan::FromSeconds(10)};

LedgerEntry SettleRow(std::string kind, LedgerEventLevel level, OrderRole role, const std::string& account,
                      const std::optional<std::string>& ticket, int reads, const std::optional<std::string>& error) {
    Detail::JsonWriter json;
    json.BeginObject();
    json.Key("role");
    json.String(ToString(role));
    json.Key("account");
    json.String(account);
    if (ticket) {
        json.Key("ticket");
        json.String(*ticket);
    }
    json.Key("reads");
    json.Integer(reads);
    if (error) {
        json.Key("error");
        json.String(*error);
    }
    json.EndObject();
    return LedgerEntry{std::move(kind), level, json.Take()};
}

} // namespace

bool HedgingStrategy::IsUnconfirmed(const HedgingLeg& leg) noexcept { return OpenLegRule::IsUnconfirmed(leg); }

HedgingStrategy::SettleOutcome HedgingStrategy::SettleUnconfirmedLeg(const std::string& setId, OrderRole role,
                                                                     std::stop_token token) {
    auto leg = LookupLeg(setId, role);
    if (!leg || !IsUnconfirmed(*leg)) {
        return SettleOutcome::Settled;
    }
    // The broker acknowledged a Submitted order: not listed yet only means its fill is on the way.
    const bool acknowledged = leg->Status == OrderStatus::Submitted;
    const int reads = acknowledged ? 1 : SettleReads;
    const std::string account = leg->AccountId;
    std::optional<std::string> failure;
    bool read = false;
    for (int attempt = 1; attempt <= reads; ++attempt) {
        if (attempt > 1) {
            TimeProvider()->Delay(SettleReadGaps[attempt - 2], token);
        }
        std::vector<Abs::PlatformOrderSnapshot> open;
        try {
            open = m_commands->QueryOpenOrders(Core::AccountId(account), token);
            read = true;
        } catch (const Norv::Base::OperationCanceledException&) {
            throw;
        } catch (const std::exception& error) {
            failure = error.what();
            continue;
        } catch (...) {
            failure = "unknown error";
            continue;
        }
        leg = LookupLeg(setId, role);
        if (!leg || !IsUnconfirmed(*leg)) {
            return SettleOutcome::Settled;
        }
        const auto matches = OrdersFittingLeg(setId, *leg, open);
        if (matches.size() > 1) {
            // Two orders fit one send: which one is the leg's is for the user to say.
            AppendEvent(SettleRow("order.settle.unresolved", LedgerEventLevel::Error, role, account, std::nullopt,
                                  attempt, std::string("ambiguous: " + std::to_string(matches.size()) + " orders match")),
                        token, HedgingComputations::InternalOrderId(setId, role));
            return SettleOutcome::Unresolved;
        }
        if (matches.size() == 1) {
            AdoptListedOrder(setId, *leg, *matches.front(), attempt, token);
            return SettleOutcome::Settled;
        }
    }
    if (!read) {
        AppendEvent(SettleRow("order.settle.unresolved", LedgerEventLevel::Error, role, account, std::nullopt, reads,
                              failure),
                    token, HedgingComputations::InternalOrderId(setId, role));
        return SettleOutcome::Unresolved;
    }
    if (acknowledged) {
        return SettleOutcome::Waiting;
    }
    leg->Status = OrderFsm::Apply(leg->Status, OrderTrigger::OpenFailed);
    UpdateLeg(setId, *leg);
    PersistOrder(setId, *leg, token);
    RememberNeverOpened(setId, *leg);
    AppendEvent(SettleRow("order.settle.never_opened", LedgerEventLevel::Warning, role, account, std::nullopt, reads,
                          std::nullopt),
                token, HedgingComputations::InternalOrderId(setId, role));
    return SettleOutcome::Settled;
}

bool HedgingStrategy::SettleAndContinue(const std::string& setId, OrderRole role, std::stop_token token) {
    const auto outcome = SettleUnconfirmedLeg(setId, role, token);
    const auto settled = LookupLeg(setId, role);
    if (outcome == SettleOutcome::Unresolved || !settled) {
        LeaveUnsettledSetToUser(setId, role, token);
        return false;
    }
    const auto at = m_wallClock->GetUtcNow();
    const auto before = m_state.Load();
    if (!before->ActiveSet || before->ActiveSet->Id != setId) {
        return false;
    }
    if (before->ActiveSet->Status == ExecutionSetStatus::ManualIntervention) {
        // Left to the user for this send: settled now, the set ends once nothing of it is open.
        CompleteResolvedSet(setId, at, token);
    } else if (settled->Status == OrderStatus::Opened) {
        ContinueAfterFilled(role, at, token);
    } else if (settled->Status == OrderStatus::OpenFailed) {
        ContinueAfterOpenFailed(at, token);
    }
    const auto state = m_state.Load();
    return state->ActiveSet && state->ActiveSet->Id == setId;
}

std::vector<const Abs::PlatformOrderSnapshot*> HedgingStrategy::OrdersFittingLeg(
    const std::string& setId, const HedgingLeg& leg, const std::vector<Abs::PlatformOrderSnapshot>& open) const {
    std::vector<const Abs::PlatformOrderSnapshot*> matches;
    const auto state = m_state.Load();
    if (!state->ActiveSet || state->ActiveSet->Id != setId) {
        return matches;
    }
    // The other leg's order is never taken for this one, wherever it trades.
    const auto& other = leg.Role == OrderRole::A ? state->ActiveSet->B : state->ActiveSet->A;
    const std::string& account = leg.AccountId;
    for (const auto& order : open) {
        const bool claimed = (other && other->PlatformOrderId && other->AccountId == account &&
                              Core::SameTicket(order.OrderId.ToString(), other->PlatformOrderId->ToString())) ||
                             (!leg.PlatformOrderId && IsKnownOpenOrder(account, order.OrderId.ToString()));
        if (claimed || order.Type != Abs::OrderType::Market) {
            continue;
        }
        const bool match = leg.PlatformOrderId
                               ? Core::SameTicket(order.OrderId.ToString(), leg.PlatformOrderId->ToString())
                               : FitsSend(order, leg.Symbol, leg.Side, leg.RequestedVolume, leg.CreatedAt);
        if (match) {
            matches.push_back(&order);
        }
    }
    return matches;
}

void HedgingStrategy::AdoptListedOrder(const std::string& setId, HedgingLeg leg, const Abs::PlatformOrderSnapshot& order,
                                       int reads, std::stop_token token) {
    leg.PlatformOrderId = order.OrderId;
    leg.FilledVolume = order.Volume;
    leg.FilledPrice = order.OpenPrice;
    leg.OpenedAt = order.OpenedAt;
    leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::Filled);
    UpdateLeg(setId, leg);
    PersistOrder(setId, leg, token);
    AppendEvent(SettleRow("order.settle.adopted", LedgerEventLevel::Warning, leg.Role, leg.AccountId,
                          order.OrderId.ToString(), reads, std::nullopt),
                token, HedgingComputations::InternalOrderId(setId, leg.Role));
}

bool HedgingStrategy::SettleAndCloseTargets(const std::string& setId, const std::vector<OrderRole>& roles,
                                            std::stop_token token) {
    // Unconfirmed sends first: an adopted order is closed with the rest, one never opened needs no close.
    std::optional<OrderRole> unresolved;
    for (const OrderRole role : roles) {
        const auto leg = LookupLeg(setId, role);
        if (leg && IsUnconfirmed(*leg) && SettleUnconfirmedLeg(setId, role, token) == SettleOutcome::Unresolved &&
            !unresolved) {
            unresolved = role;
        }
    }
    for (const OrderRole role : roles) {
        const auto leg = LookupLeg(setId, role);
        if (leg && !IsUnconfirmed(*leg) && leg->Status != OrderStatus::OpenFailed &&
            leg->Status != OrderStatus::Closed) {
            IssueCloseWithRetry(setId, role, token, false);
        }
    }
    const auto state = m_state.Load();
    if (!state->ActiveSet || state->ActiveSet->Id != setId) {
        return !unresolved;
    }
    if (unresolved) {
        LeaveUnsettledSetToUser(setId, *unresolved, token);
        return false;
    }
    // Every target never opened: no close came back to finish the set.
    if ((m_holds.Has(HoldReason::WindingDown) || !ExecutionSetFsm::IsTerminal(state->ActiveSet->Status)) &&
        HedgingComputations::AllTargetClosed(*state->ActiveSet)) {
        FinishFlatSet(m_wallClock->GetUtcNow(), token);
    }
    return true;
}

void HedgingStrategy::LeaveUnsettledSetToUser(const std::string& setId, OrderRole role, std::stop_token token) {
    auto state = Current();
    if (!state.ActiveSet || state.ActiveSet->Id != setId) {
        return;
    }
    // The order may be live: the set waits for the user, never for the flat end.
    auto set = *state.ActiveSet;
    if (set.Status != ExecutionSetStatus::ManualIntervention && MoveSet(set, ExecutionSetTrigger::LeftToUser)) {
        state.ActiveSet = set;
        Replace(std::move(state));
        PersistExecutionSet(set, false, m_wallClock->GetUtcNow(), token);
        AppendEvent(HedgingLedgerEvents::ExecutionSetManualIntervention(setId, role), token);
    }
    if (m_holds.Has(HoldReason::WindingDown)) {
        CompleteWinddown(m_wallClock->GetUtcNow(), false, token);
    }
}


void HedgingStrategy::RememberNeverOpened(const std::string& setId, const HedgingLeg& leg,
                                          std::string otherInstanceId) {
    if (m_neverOpened.size() >= NeverOpenedCapacity) {
        m_neverOpened.erase(m_neverOpened.begin());
    }
    m_neverOpened.push_back(NeverOpenedSend{setId, leg, std::move(otherInstanceId)});
}

std::optional<HedgingStrategy::NeverOpenedSend> HedgingStrategy::TakeNeverOpenedFor(
    const std::string& account, const std::string& symbol, Abs::OrderSide side, const Norv::Base::Decimal& volume,
    const std::function<bool(Norv::Base::Instant sentAt)>& followsSend) {
    EndLateWindows(m_wallClock->GetUtcNow());
    // The oldest send first: a broker carries out what it was sent in that order.
    for (auto it = m_neverOpened.begin(); it != m_neverOpened.end(); ++it) {
        const auto& leg = it->Leg;
        if (!it->WindowOver && leg.AccountId == account && leg.Symbol == symbol && leg.Side == side && leg.RequestedVolume == volume &&
            followsSend(leg.CreatedAt)) {
            auto send = std::move(*it);
            m_neverOpened.erase(it);
            return send;
        }
    }
    return std::nullopt;
}

void HedgingStrategy::EndLateWindows(Norv::Base::Instant now) {
    for (auto& send : m_neverOpened) {
        if (send.WindowOver || send.InWindow(now)) continue;
        // Its account is read once more: an order carried out within the window whose notice was
        // lost is the send's; one opened later is listed as not recorded.
        send.WindowOver = true;
        if (std::ranges::find(m_sweepDue, send.Leg.AccountId) == m_sweepDue.end()) m_sweepDue.push_back(send.Leg.AccountId);
    }
}

std::optional<HedgingStrategy::NeverOpenedSend> HedgingStrategy::TakeWindowOverFor(const std::string& account,
                                                                                const Abs::PlatformOrderSnapshot& order) {
    for (auto it = m_neverOpened.begin(); it != m_neverOpened.end(); ++it) {
        const auto& leg = it->Leg;
        const bool withinWindow = Abs::OnProgramClock(order.OpenedAt, order.BrokerClockAhead) <=
                                  leg.CreatedAt + LateOrderWindow + Abs::BrokerClockAllowance;
        if (it->WindowOver && leg.AccountId == account && withinWindow &&
            FitsSend(order, leg.Symbol, leg.Side, leg.RequestedVolume, leg.CreatedAt)) {
            auto send = std::move(*it);
            m_neverOpened.erase(it);
            return send;
        }
    }
    return std::nullopt;
}

void HedgingStrategy::SweepDueAccounts(std::stop_token token) {
    const auto now = m_wallClock->GetUtcNow();
    EndLateWindows(now);
    for (const auto& send : m_neverOpened) {
        const auto& account = send.Leg.AccountId;
        auto [seen, added] = m_lastWatchedSweep.try_emplace(account, now);
        if (!added && now - seen->second < WatchedSweepInterval) continue;
        seen->second = now;
        if (!added && std::ranges::find(m_sweepDue, account) == m_sweepDue.end()) m_sweepDue.push_back(account);
    }
    std::erase_if(m_lastWatchedSweep, [&](const auto& entry) {
        return std::none_of(m_neverOpened.begin(), m_neverOpened.end(),
                            [&](const NeverOpenedSend& send) { return send.Leg.AccountId == entry.first; });
    });
    for (const auto& account : std::exchange(m_sweepDue, {})) {
        // Read once its link is up: a start's or a reconnect's sweep of a link not back yet stays due.
        if (!IsLinkUp(account)) {
            if (std::ranges::find(m_sweepDue, account) == m_sweepDue.end()) m_sweepDue.push_back(account);
            continue;
        }
        SweepBrokerOrders(account, false, token);
    }
}

void HedgingStrategy::SweepBrokerOrders(const std::string& account, bool onlyIfWatched, std::stop_token token) {
    // An account with no watched send is swept by the host's own sweep (SweepBrokerAccount).
    const auto now = m_wallClock->GetUtcNow();
    if (onlyIfWatched && std::none_of(m_neverOpened.begin(), m_neverOpened.end(), [&](const NeverOpenedSend& send) {
            return send.Leg.AccountId == account && (send.WindowOver || send.InWindow(now));
        })) {
        return;
    }
    std::vector<Abs::PlatformOrderSnapshot> open;
    try {
        open = m_commands->QueryOpenOrders(Core::AccountId(account), token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        // A watched send's order may be open there already: read again soon.
        m_lastWatchedSweep[account] = now - WatchedSweepInterval + FailedSweepRetry;
        return;
    }
    std::vector<std::string> knownTickets;
    for (const auto& order : open) {
        const std::string ticket = order.OrderId.ToString();
        // An order any leg holds, or held, is that leg's.
        const bool known = std::any_of(m_knownOrders.begin(), m_knownOrders.end(), [&](const KnownOrder& k) {
            return k.Account == account && k.OrderId && Core::SameTicket(k.Ticket, ticket);
        });
        const auto state = m_state.Load();
        const auto holds = [&](const std::optional<HedgingLeg>& leg) {
            return leg && leg->AccountId == account && leg->PlatformOrderId &&
                   Core::SameTicket(leg->PlatformOrderId->ToString(), ticket);
        };
        const bool held = state->ActiveSet && (holds(state->ActiveSet->A) || holds(state->ActiveSet->B));
        if (known || held) {
            knownTickets.push_back(ticket);
            continue;
        }
        if (order.Type != Abs::OrderType::Market) continue;
        const auto openedAfter = [&](Norv::Base::Instant sentAt) {
            return Abs::MayFollowSend(order.OpenedAt, order.BrokerClockAhead, sentAt, order.BrokerClockLeastAhead);
        };
        auto send = TakeNeverOpenedFor(account, order.Symbol.ToString(), order.Side, order.Volume, openedAfter);
        if (!send) send = TakeWindowOverFor(account, order);
        if (send) {
            CloseLateOrder(std::move(*send), order.OrderId, order.Volume, order.OpenPrice, order.OpenedAt, token);
            knownTickets.push_back(ticket);
        }
    }
    // Read since their windows ended: whatever opens from now on is no send's.
    std::erase_if(m_neverOpened,
                  [&](const NeverOpenedSend& send) { return send.WindowOver && send.Leg.AccountId == account; });
    std::vector<State::Repositories::OrderRecord> ledgerOpen;
    try {
        ledgerOpen = m_orders->ListOpenByAccount(Core::AccountId(account), token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        return;  // without the ledger's rows nothing can be called unrecorded
    }
    auto unrecorded = FindUnrecordedOrders(Core::AccountId(account), open, ledgerOpen, knownTickets);
    const auto before = UnrecordedBrokerOrders::Of(Core::AccountId(account));
    for (const auto& order : unrecorded) {
        if (std::ranges::find(before, order) != before.end()) continue;
        Logger()->LogWarning(Norv::Base::EventId{18, "UnrecordedBrokerOrder"},
                             "Order {Ticket} ({Symbol} {Side} {Lots} lots) is open on {AccountId} but not recorded by "
                             "this program; it is shown and left as it is.",
                             order.Ticket.ToString(), order.Symbol.ToString(),
                             std::string(Abs::ToString(order.Side)), order.Lots.ToString(), account);
    }
    UnrecordedBrokerOrders::Replace(Core::AccountId(account), std::move(unrecorded));
}

void HedgingStrategy::KeepLateOrder(const NeverOpenedSend& late) {
    const auto same = [&](const NeverOpenedSend& kept) {
        return kept.SetId == late.SetId && kept.Leg.Role == late.Leg.Role;
    };
    if (const auto found = std::ranges::find_if(m_lateOrders, same); found != m_lateOrders.end()) {
        *found = late;
        return;
    }
    if (m_lateOrders.size() >= NeverOpenedCapacity) {
        const auto ended = std::ranges::find_if(m_lateOrders, [](const NeverOpenedSend& kept) {
            return !OpenLegRule::IsOpen(kept.Leg);
        });
        if (ended != m_lateOrders.end()) m_lateOrders.erase(ended);
    }
    m_lateOrders.push_back(late);
}

bool HedgingStrategy::ReadLateOrdersOfOtherInstances(std::stop_token token) {
    bool closed = false;
    for (auto& late : m_lateOrders) {
        if (late.OtherInstanceId.empty() || !OpenLegRule::IsOpen(late.Leg)) continue;
        std::optional<State::Repositories::OrderRecord> stored;
        try {
            stored = m_orders->GetById(HedgingComputations::InternalOrderId(late.SetId, late.Leg.Role), token);
        } catch (const Norv::Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            continue;  // unread, it is still open
        }
        // Only a close booked on the same ticket: a row not yet stored since it was taken still
        // says never opened.
        const auto& ticket = late.Leg.PlatformOrderId;
        if (!stored || OrderStatusNames.TryParse(stored->Status) != OrderStatus::Closed || !ticket ||
            !stored->PlatformOrderId || !Core::SameTicket(*stored->PlatformOrderId, ticket->ToString())) {
            continue;
        }
        late.Leg.Status = OrderStatus::Closed;
        late.Leg.ClosedAt = stored->ClosedAt;
        late.Leg.ClosePrice = stored->ClosePrice;
        late.Leg.Profit = stored->Profit;
        late.Leg.Commission = stored->Commission;
        late.Leg.Swap = stored->Swap;
        Logger()->LogInformation(Norv::Base::EventId{24, "LateOrderClosedElsewhere"},
                                 "Late order {Ticket} on {AccountId} was closed from instance '{OtherInstanceId}'.",
                                 ticket->ToString(), late.Leg.AccountId, late.OtherInstanceId);
        closed = true;
    }
    return closed;
}

void HedgingStrategy::CloseLateOrder(NeverOpenedSend send, const Core::OrderId& ticket,
                                     const Norv::Base::Decimal& volume, std::optional<Norv::Base::Decimal> price,
                                     Norv::Base::Instant openedAt, std::stop_token token) {
    auto& leg = send.Leg;
    const std::string orderId = HedgingComputations::InternalOrderId(send.SetId, leg.Role);
    // The rows name the send's set, also when another set is held by now.
    const auto append = [&](const LedgerEntry& entry) {
        m_ledger.AppendEvent(send.SetId, entry.Kind, Core::EnumToString(entry.Level), entry.PayloadJson, token,
                             orderId);
    };
    // Every write of the leg below goes through the record of the late order.
    const auto keep = [this, &send] { KeepLateOrder(send); };
    // The row stays the sending instance's, also when another instance on the account found it.
    const auto persist = [&] {
        if (send.OtherInstanceId.empty()) {
            PersistOrder(send.SetId, leg, token);
            return;
        }
        if (leg.PlatformOrderId) RememberLegOrder(leg.AccountId, leg.PlatformOrderId->ToString(), send.SetId, leg.Role);
        m_ledger.PersistOrderOf(send.OtherInstanceId, send.SetId, leg, token);
    };
    Logger()->LogError(Norv::Base::EventId{14, "LateOrderTaken"},
                       "Order {Ticket} on {AccountId} fits a send of instance '{InstanceId}' called never opened; "
                       "its broker carried it out late, and it is closed at once.",
                       ticket.ToString(), leg.AccountId, InstanceId());
    // The row that said never opened now says what the broker did: opened late, then closed.
    leg.PlatformOrderId = ticket;
    leg.FilledVolume = volume;
    leg.FilledPrice = price;
    leg.OpenedAt = openedAt;
    leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::Filled);
    RememberLegOrder(leg.AccountId, ticket.ToString(), send.SetId, leg.Role);
    keep();
    persist();
    append(SettleRow("order.settle.late_order", LedgerEventLevel::Error, leg.Role, leg.AccountId, ticket.ToString(),
                     0, std::nullopt));
    leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::BeginClose);
    keep();
    persist();
    m_ledger.CommitHeld(token);  // the order is on the books before its close is asked for

    // Closed through the one close loop, at market, its retries going on through a stop: nothing
    // else closes an order no set holds.
    leg.CloseAttempts = 0;
    CloseTarget target;
    target.Read = [&leg] { return std::optional<HedgingLeg>(leg); };
    target.Write = [&](const HedgingLeg& written, bool store) {
        leg = written;
        keep();
        if (store) persist();
    };
    target.Append = append;
    target.Closed = [&](const Abs::OrderEvent& closed) {
        leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::Closed);
        BookCloseFigures(leg, closed, false);
        leg.ClosedAt = closed.OccurredAt;
        keep();
        persist();
        append(SettleRow("order.settle.late_order_closed", LedgerEventLevel::Warning, leg.Role, leg.AccountId,
                         ticket.ToString(), leg.CloseAttempts, std::nullopt));
    };
    target.GivenUp = [&](const Abs::CloseOrderResult& last) {
        // Left open with the user: the row keeps the ticket, so the restart finds it too.
        leg.Status = OrderFsm::Apply(leg.Status, OrderTrigger::CloseFailed);
        leg.FailureCode = Core::EnumToString(last.Status);
        leg.FailureMessage = last.Message;
        keep();
        persist();
        LeaveLateOrdersSetToUser(send.SetId, leg.Role, append, token);
    };
    target.Market = true;
    target.ThroughStop = true;
    RunCloseLoop(target, token);
}

void HedgingStrategy::LeaveLateOrdersSetToUser(const std::string& setId, OrderRole role,
                                               const std::function<void(const LedgerEntry&)>& append,
                                               std::stop_token token) {
    // The set of a run that holds it moves with that run; one no run holds (undone, or another
    // instance's) says it holds a leg left to the user, as the set of a refused close does.
    const auto state = Current();
    if (state.ActiveSet && state.ActiveSet->Id == setId) return;
    m_ledger.MoveStoredSet(setId, ExecutionSetTrigger::LeftToUser, false, token);
    append(HedgingLedgerEvents::ExecutionSetManualIntervention(setId, role));
}

void HedgingStrategy::RestoreNeverOpenedFromLedger(std::stop_token token) {
    // The ledger holds every send called never opened: its row (OpenFailed, no ticket, made at the
    // send) and the row that called it so. Whatever ended the run that watched it (a restart, a
    // failed loop), it is watched again: within its window it may still be carried out, and past it
    // an order opened within it may be open already.
    const auto now = m_wallClock->GetUtcNow();
    std::vector<State::Repositories::OrderRecord> rows;
    try {
        rows = m_orders->ListByInstance(InstanceId(), token);
        // An earlier instance's send on one of this one's accounts may be carried out as well;
        // the watch outlives the instance that sent it.
        if (Settings().Accounts) {
            for (const auto& account : {Settings().Accounts->A->AccountInstanceId, Settings().Accounts->B->AccountInstanceId}) {
                for (auto& row : m_orders->ListUnticketedFailuresByAccount(Core::AccountId(account), token)) {
                    if (row.StrategyInstanceId != InstanceId()) rows.push_back(std::move(row));
                }
            }
        }
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        Logger()->LogWarning(Norv::Base::EventId{15, "LateWatchUnread"}, std::current_exception(),
                             "The sends of instance '{InstanceId}' called never opened could not be read; a late "
                             "execution of one is found only by its notice.",
                             InstanceId());
        return;
    }
    // The oldest first, so a full watch lets go of the oldest sends.
    std::ranges::stable_sort(rows, [](const auto& a, const auto& b) { return a.CreatedAt < b.CreatedAt; });
    for (const auto& row : rows) {
        if (Core::TryParseEnum<OrderStatus>(row.Status) != OrderStatus::OpenFailed || row.PlatformOrderId) continue;
        const auto role = Core::TryParseEnum<OrderRole>(row.Role);
        const auto side = Core::TryParseEnum<Abs::OrderSide>(row.Side);
        if (!role || !side) continue;
        const bool calledNeverOpened = std::ranges::any_of(
            m_ledger.StoredSetEvents(row.ExecutionSetId, token), [&](const State::Repositories::StrategyEventRecord& e) {
                return e.Kind == "order.settle.never_opened" && e.OrderId == row.Id;
            });
        const bool watched = std::ranges::any_of(m_neverOpened, [&](const NeverOpenedSend& send) {
            return send.SetId == row.ExecutionSetId && send.Leg.Role == *role;
        });
        if (!calledNeverOpened || watched) continue;
        HedgingLeg leg;
        leg.Role = *role;
        leg.AccountId = row.AccountId.ToString();
        leg.Symbol = row.Symbol.ToString();
        leg.Side = *side;
        leg.RequestedVolume = row.RequestedVolume;
        leg.RequestedPrice = row.RequestedPrice;
        leg.Status = OrderStatus::OpenFailed;
        leg.CreatedAt = row.CreatedAt;
        leg.CloseAttempts = 0;
        leg.FailureCode = row.FailureCode;
        leg.FailureMessage = row.FailureMessage;
        RememberNeverOpened(row.ExecutionSetId, leg,
                            row.StrategyInstanceId == InstanceId() ? std::string() : row.StrategyInstanceId);
        // Its window ended while no run watched it: its account is read once, and an order the broker
        // opened within the window is still the send's.
        m_neverOpened.back().WindowOver = now - row.CreatedAt > LateOrderWindow;
    }
    // After a start (a restart, a reattach) an account with a watched send is swept at once: its
    // order may be open already.
    for (const auto& send : m_neverOpened) {
        if (std::ranges::find(m_sweepDue, send.Leg.AccountId) == m_sweepDue.end()) m_sweepDue.push_back(send.Leg.AccountId);
    }
}

bool HedgingStrategy::LateExecutionMayComeOn(const std::string& accountA, const std::string& accountB) const {
    const auto now = m_wallClock->GetUtcNow();
    return std::ranges::any_of(m_neverOpened, [&](const NeverOpenedSend& send) {
        return (send.Leg.AccountId == accountA || send.Leg.AccountId == accountB) && send.InWindow(now);
    });
}

void HedgingStrategy::OnLoopEnding(std::stop_token token) {
    if (!m_ledger.HasUnstored() || m_ledger.WaitUntilStored(StrategyLedgerWriter::KeptWritesWaitOnEnd(), token)) {
        return;
    }
    const auto unstored = m_ledger.Unstored();
    if (!unstored) return;  // stored as the wait ended
    Logger()->LogError(Norv::Base::EventId{20, "LedgerWritesUnstoredAtEnd"},
                       "Instance '{InstanceId}' ends with {Count} ledger writes the store refused ({Cause}: {Message}); "
                       "they stay in memory and are offered again until the program ends.",
                       InstanceId(), static_cast<std::int64_t>(unstored->Count),
                       std::string(State::ToString(unstored->Refusal.Cause)), unstored->Refusal.Message);
}

} // namespace Norv::Vorerev::Engine::Hedging
