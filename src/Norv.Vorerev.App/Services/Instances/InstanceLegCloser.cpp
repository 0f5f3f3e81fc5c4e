/*
 * Closes single legs at their broker, books the outcome in the ledger, and settles sends whose
 * outcome was left open. Both closing methods go through CloseAtBroker, which sends the request,
 * reads unclear answers back from the account's open orders and hands a leg found gone to
 * BookClosedLeg; from there the leg's set is booked once none of its legs is open. A leg found
 * closed while an engine runs its instance is left to that engine to book. Closed legs that still
 * lack figures are queued in OwedFigures, whose worker thread asks the broker for them on a timer.
 */
#include "Norv/Vorerev/App/Services/Instances/InstanceLegCloser.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Engine/Hedging/CloseTries.h"
#include "Norv/Vorerev/Engine/Hedging/ClosedParts.h"
#include "Norv/Vorerev/Engine/Hedging/SendFit.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLedgerEvents.h"
#include "Norv/Vorerev/Engine/Hedging/OwedCloseFigures.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Engine/Runtime/HeldEnd.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/FlatSetEnd.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App::Services {

using Engine::ExecutionSetStatus;
using Engine::ExecutionSetTrigger;
using Engine::OrderStatus;
using Engine::OrderTrigger;
using Engine::StateMachines::ExecutionSetFsm;
using Engine::StateMachines::OrderFsm;
using Norv::Base::OperationCanceledException;
using Norv::Base::Required;
using Platforms::Abstractions::CloseOrderResult;
using Platforms::Abstractions::CloseOrderStatus;
using State::Repositories::OrderRecord;

namespace {

// The status a leg moves to by the given triggers in turn, as far as the order table declares them.
OrderStatus MoveOrder(OrderStatus from, std::initializer_list<OrderTrigger> triggers) {
    OrderStatus status = from;
    for (const auto trigger : triggers) {
        // A trigger the table refuses is skipped and the next one is still tried, so a leg that
        // cannot take BeginClose may yet take Closed. BookSetIfFlat is stricter with sets and
        // gives up at the first refused move.
        if (OrderFsm::CanApply(status, trigger)) status = OrderFsm::Apply(status, trigger);
    }
    return status;
}

// Empty when the stored text names no known role; ReportFailure then writes no ledger event.
std::optional<Engine::OrderRole> RoleOf(const OrderRecord& leg) { return Core::TryParseEnum<Engine::OrderRole>(leg.Role); }

// The host has one current instance, and only that one counts as run by an engine. With no host or
// no current instance the answer is false, and the booking is done here.
bool RunByEngine(const IGlobalSession& session, std::string_view instanceId) {
    const auto host = session.StrategyHost();
    const auto info = host ? host->CurrentInstanceInfo() : nullptr;
    return info && info->InstanceId == instanceId;
}

} // namespace

// State shared by the closer, its timer callback and the worker thread. Callers touch just Noted
// and Due, each under its own briefly held lock, while Owed and Restored belong to the round that
// holds RoundLock.
struct InstanceLegCloser::OwedFigures {
    struct NotedLeg {
        std::string OrderId;
        std::string AccountId;
        std::string Ticket;
    };

    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> Instances;
    std::shared_ptr<State::Repositories::IOrdersRepository> Orders;
    std::shared_ptr<IGlobalSession> Session;
    std::shared_ptr<Norv::Base::ITimeProvider> Time;
    std::shared_ptr<Norv::Base::ILogger> Logger;
    // A source of its own rather than the jthread's, so the closer's destructor can ask for the
    // stop without waiting, and the same token reaches the wait, the ledger reads and the broker
    // reads.
    std::stop_source Stop;

    // Rounds run on a thread of their own: a broker's read never holds up the clock's other timers.
    std::mutex WakeLock;
    // The _any variant offers the wait that takes a stop token; a stop request then wakes the
    // worker without a call to Wake.
    std::condition_variable_any Woken;
    // Guarded by WakeLock. It is a flag and not a count: several ticks during one long round lead
    // to a single further round.
    bool Due = false;
    // Counts finished rounds, also those that Round broke off after a caught failure. Atomic
    // because OwedFiguresRounds reads it from other threads without a lock.
    std::atomic<std::size_t> RoundsRun{0};
    std::jthread Worker;

    // Joined before the members a round reads go.
    ~OwedFigures() {
        // Members declared below Worker, such as Noted and Owed, would by default be destroyed
        // before the thread is joined, while a round may still be using them. That is why the join
        // stands in the destructor's body.
        Stop.request_stop();
        if (Worker.joinable()) Worker.join();
    }

    // To be called once the shared members above are set, as the worker reads them without a lock.
    void Start() {
        Worker = std::jthread([this] {
            const auto token = Stop.get_token();
            while (!token.stop_requested()) {
                {
                    std::unique_lock lock(WakeLock);
                    // False means a stop was requested with nothing due, so the thread ends. A
                    // stop that comes when Due is already set still leads into Round, which then
                    // works with a stopped token.
                    if (!Woken.wait(lock, token, [this] { return Due; })) return;
                    // Cleared before the round and not after it, so a tick that arrives while the
                    // round runs is kept for the next one.
                    Due = false;
                }
                Round();
                RoundsRun.fetch_add(1);
            }
        });
    }

    // Run from the timer's callback. Setting Due under the lock keeps the change from falling
    // between the worker's check and its sleep, where the notification would be lost.
    void Wake() {
        {
            std::lock_guard lock(WakeLock);
            Due = true;
        }
        Woken.notify_one();
    }

    // Closes note here and never wait on a round's broker reads.
    std::mutex NotedLock;
    std::vector<NotedLeg> Noted;

    // Held by the round the worker runs.
    std::mutex RoundLock;
    Engine::OwedCloseFigures Owed;
    bool Restored = false;

    // Queues a leg that BookClosedLeg has just stored. Rows that OwesRow turns down are dropped;
    // the others wait in Noted until the next round moves them to Owed. The strings are copied, so
    // the caller's record may go.
    void Note(const OrderRecord& leg) {
        if (!Engine::OwedCloseFigures::OwesRow(leg)) return;
        std::lock_guard guard(NotedLock);
        Noted.push_back({leg.Id, leg.AccountId.ToString(), *leg.PlatformOrderId});
    }

    void Round() {
        std::lock_guard round(RoundLock);
        const auto token = Stop.get_token();
        try {
            // Restored is set only after the ledger was read, so a failed read is repeated in the
            // next round. It also comes before the swap: if it throws, the noted legs still lie in
            // Noted and are not lost.
            if (!Restored) {
                RestoreFromLedger(token);
                Restored = true;
            }
            std::vector<NotedLeg> noted;
            {
                // Swapped out so that NotedLock is held for a moment only; the broker reads below
                // run without it.
                std::lock_guard guard(NotedLock);
                noted.swap(Noted);
            }
            for (const auto& each : noted) Owed.Note(each.OrderId, each.AccountId, each.Ticket, true);
            Owed.ReadDue(Time->GetUtcNow(), MakePort(), *Logger, token);
        } catch (const OperationCanceledException&) {
            return;
        } catch (const std::exception& error) {
            // An exception that left the thread's function would end the whole process. Logged
            // here instead, it costs one round, and the next tick starts another.
            Logger->LogWarning(InstanceLegCloser::LegCloseFailedEvent,
                               "The owed figures of closed legs could not be asked for this round: {Error}", error.what());
        }
    }

    // The ledger's closed legs still owed, of the latest instances: asked for in earlier runs too,
    // but an ended instance has no run of its own that would ask again.
    void RestoreFromLedger(std::stop_token token) {
        // Rows of the listed instances are passed on unfiltered and in a single call, whatever
        // their status.
        std::vector<OrderRecord> rows;
        for (const auto& instance : Instances->ListRecent(static_cast<int>(Engine::OwedCloseFigures::Restored), token)) {
            for (auto& row : Orders->ListByInstance(instance.Id, token)) rows.push_back(std::move(row));
        }
        Owed.Restore(std::move(rows));
    }

    // The lambdas hold this, so a port must not outlive its OwedFigures; Round hands it to ReadDue
    // as a temporary. The account's platform is looked up at each call, so none is held from one
    // round to the next.
    Engine::OwedCloseFigures::Port MakePort() {
        Engine::OwedCloseFigures::Port port;
        port.CanRead = [this](const std::string& accountId) {
            const auto platform = Session->GetAccountApi(Core::AccountId(accountId));
            return platform && platform->State() == Platforms::Abstractions::PlatformConnectionState::Connected;
        };
        port.Stored = [this](const std::string& orderId, std::stop_token inner) -> std::optional<OrderRecord> {
            auto row = Orders->GetById(orderId, inner);
            // A running engine asks for its own legs' figures; a second writer would race it.
            if (row && RunByEngine(*Session, row->StrategyInstanceId)) return std::nullopt;
            return row;
        };
        port.ReadRecord = [this](const std::string& accountId, const std::string& ticket,
                                 std::stop_token inner) -> std::optional<CloseOrderResult> {
            const auto platform = Session->GetAccountApi(Core::AccountId(accountId));
            if (!platform) return std::nullopt;
            try {
                return platform->QueryClosedOrder(Core::OrderId(ticket), inner);
            } catch (const OperationCanceledException&) {
                // A stop has to end the whole round. A failed read concerns just this ticket, so
                // it is turned into an empty answer below, the same as for an account without a
                // platform.
                throw;
            } catch (const std::exception&) {
                Logger->LogWarning(InstanceLegCloser::LegCloseFailedEvent, std::current_exception(),
                                   "The broker's record of closed ticket {Ticket} on {AccountId} could not be read; "
                                   "asked for again later.",
                                   ticket, accountId);
                return std::nullopt;
            }
        };
        port.Store = [this](const OrderRecord& row, std::stop_token inner) { Orders->Upsert(row, inner); };
        port.Now = [this] { return Time->GetUtcNow(); };
        return port;
    }
};

InstanceLegCloser::InstanceLegCloser(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                                     std::shared_ptr<State::Repositories::IExecutionSetsRepository> sets,
                                     std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                                     std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                                     std::shared_ptr<IGlobalSession> session,
                                     std::shared_ptr<Norv::Base::ITimeProvider> time,
                                     std::shared_ptr<Norv::Base::ILogger> logger)
    : m_instances(Required(std::move(instances), "instances")),
      m_sets(Required(std::move(sets), "sets")),
      m_orders(Required(std::move(orders), "orders")),
      m_events(Required(std::move(events), "events")),
      m_session(Required(std::move(session), "session")),
      m_time(Required(std::move(time), "time")),
      m_logger(Required(std::move(logger), "logger")) {
    m_owed = std::make_shared<OwedFigures>();
    m_owed->Instances = m_instances;
    m_owed->Orders = m_orders;
    m_owed->Session = m_session;
    m_owed->Time = m_time;
    m_owed->Logger = m_logger;
    m_owed->Start();
    // The callback captures the shared pointer and not this, so a tick that runs while the closer
    // is being destroyed still finds a live object. It merely wakes the worker, which does the
    // slow reads.
    m_owedTimer = m_time->CreateTimer([owed = m_owed] { owed->Wake(); }, Engine::OwedCloseFigures::ReadEvery,
                                      Engine::OwedCloseFigures::ReadEvery);
}

InstanceLegCloser::~InstanceLegCloser() {
    // The stop comes first so that a round in progress can break off early. The join follows in
    // the destructor of OwedFigures, when the last shared pointer to it goes.
    m_owed->Stop.request_stop();
    if (m_owedTimer) m_owedTimer->Dispose();
}

std::size_t InstanceLegCloser::OwedFiguresRounds() const noexcept { return m_owed->RoundsRun.load(); }

bool InstanceLegCloser::IsRunByEngine(std::string_view instanceId) const { return RunByEngine(*m_session, instanceId); }

// A single try for a caller that deals with failure itself: unlike CloseWithRetry it writes no
// failure event and books no refusal. A failed read of the leg comes back as Threw with the
// error's text; cancellation is passed on as an exception.
LegCloseOutcome InstanceLegCloser::CloseOnce(std::string_view orderId, std::stop_token token) {
    LegCloseOutcome outcome;
    std::optional<OrderRecord> leg;
    try {
        leg = m_orders->GetById(orderId, token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception& error) {
        outcome.What = LegCloseOutcome::Kind::Threw;
        outcome.Message = error.what();
        return outcome;
    }
    // Without a row or a ticket there is nothing to ask a broker about, so the outcome goes back
    // with its initial values.
    if (!leg || !leg->PlatformOrderId || leg->PlatformOrderId->empty()) return outcome;
    // Lives for this call only. If the booking fails, the broker's answer is forgotten, and a
    // later call depends on the read back and on the broker's record of the order for the figures.
    std::optional<CloseOrderResult> closedEarlier;
    return CloseAtBroker(*leg, closedEarlier, token);
}

// Needs given.PlatformOrderId to be set. GoneAtBroker in the result means the position is gone
// and, unless an engine runs the instance, that the leg is booked closed. closedEarlier keeps a
// closing answer across tries. Example: try 1 is answered Closed but the write fails, so it ends
// as Threw; try 2 is told the ticket is not found, the read back shows it gone, and the leg is
// booked with the figures of try 1.
LegCloseOutcome InstanceLegCloser::CloseAtBroker(const OrderRecord& given, std::optional<CloseOrderResult>& closedEarlier,
                                                 std::stop_token token) {
    LegCloseOutcome outcome;
    OrderRecord leg = given;
    // Bound to given and not to leg, because leg is overwritten by the stored row below and the
    // ticket must stay the one that was asked for.
    const std::string& ticket = *given.PlatformOrderId;
    const auto platform = m_session->GetAccountApi(given.AccountId);
    if (!platform || platform->State() != Platforms::Abstractions::PlatformConnectionState::Connected) {
        // The broker is not asked at all here, yet CloseWithRetry counts this as a failed try like
        // the others.
        outcome.Status = CloseOrderStatus::Disconnected;
        outcome.Message = Platforms::Abstractions::ToString(CloseOrderStatus::Disconnected);
        return outcome;
    }
    outcome.What = LegCloseOutcome::Kind::Result;
    try {
        // The row as stored now: parts an earlier try (or an earlier call) closed are on it, and
        // asking for the whole again would be refused.
        if (auto stored = m_orders->GetById(given.Id, token)) leg = std::move(*stored);
        Platforms::Abstractions::CloseOrderRequest request;
        request.OrderId = Core::OrderId(ticket);
        request.Volume = Engine::CloseTries::Volume(leg);
        const CloseOrderResult closed = platform->CloseOrder(request, token);
        outcome.Status = closed.Status;
        outcome.Message = closed.Message.value_or(Platforms::Abstractions::ToString(closed.Status));
        // Message falls back to the status name so that logs have a text. BrokerWords stays empty
        // when the broker said nothing, and it is the one BookRefused stores.
        outcome.BrokerWords = closed.Message;
        // A running engine records its own legs' order events; a second writer would race it.
        const bool books = !IsRunByEngine(leg.StrategyInstanceId);
        switch (Engine::CloseTries::Meaning(closed.Status)) {
        case Engine::CloseAnswer::Closed:
            outcome.GoneAtBroker = true;
            closedEarlier = closed;
            break;
        case Engine::CloseAnswer::Part: {
            // The part is booked on a copy, so leg stays as it was stored. If the part completes
            // the close, BookClosedLeg adds the same answer to leg, and having it there already
            // would count it twice. Example: with 0.6 still open, an answer of 0.6 leaves 0 and is
            // handled as a full close; an answer of 0.2 leaves 0.4 and is stored as a part.
            OrderRecord parted = leg;
            Engine::ClosedParts::Book(parted, Engine::ClosedParts::Of(closed, false));
            if (Engine::ClosedParts::Remaining(parted) <= Norv::Base::Decimal(0)) {
                outcome.GoneAtBroker = true;
                closedEarlier = closed;
                closedEarlier->Status = CloseOrderStatus::Closed;
            } else {
                outcome.Part = true;
                if (books) {
                    // The next try starts from the stored row, so without this write it would ask
                    // for the closed part again.
                    parted.UpdatedAt = m_time->GetUtcNow();
                    m_orders->Upsert(parted, token);
                }
            }
            break;
        }
        case Engine::CloseAnswer::ReadBack: {
            // A close that timed out or lost its answer may have gone through; a broker that no
            // longer finds the ticket may be wrong. The account's open orders tell.
            std::optional<bool> gone;
            try {
                gone = !IsTicketOpenAtBroker(*platform, ticket, token);
            } catch (const OperationCanceledException&) {
                throw;
            } catch (const std::exception& error) {
                m_logger->LogWarning(LegCloseFailedEvent,
                                     "Open orders of {AccountId} could not be read after a close of ticket {Ticket} "
                                     "without outcome: {Error}",
                                     leg.AccountId.ToString(), ticket, error.what());
            }
            // gone is empty when the open orders could not be read. That goes on as a third case,
            // apart from open and gone.
            outcome.GoneAtBroker = Engine::CloseTries::GoneByReadBack(gone);
            break;
        }
        case Engine::CloseAnswer::Failed: break;
        }
        // A close whose booking failed is found gone by the next try: it books the figures the
        // broker gave the first time.
        if (outcome.GoneAtBroker && books) {
            if (closedEarlier) {
                // An answer that closed less than the row held open: a part was closed whose answer
                // was lost, and only the broker's record of the order holds its figures.
                std::optional<CloseOrderResult> record;
                // Example: the row holds 1.0 open and the answer speaks of 0.6 closed. The other
                // 0.4 went in a close whose answer never arrived, so the broker's record is read
                // as well.
                if (Engine::ClosedParts::MissesParts(leg, Engine::ClosedParts::Of(*closedEarlier, true))) {
                    record = ReadClosedOrder(*platform, leg, token);
                }
                BookClosedLeg(leg, &*closedEarlier, record ? &*record : nullptr);
            } else {
                // Closed without an answer that says how: the broker's record of the order brings
                // the figures, unless the broker itself lost them.
                const auto record = ReadClosedOrder(*platform, leg, token);
                // With no record either, the leg is still booked closed, only without new figures,
                // and is then offered to OwedFigures.
                BookClosedLeg(leg, nullptr, record ? &*record : nullptr);
            }
        }
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception& error) {
        // Not booked is not closed, whatever the broker did: the next try reads it back.
        outcome.What = LegCloseOutcome::Kind::Threw;
        // closedEarlier is deliberately left as it is: when the broker did close the leg, the next
        // try needs that answer for its booking.
        outcome.GoneAtBroker = false;
        outcome.Part = false;
        outcome.Message = error.what();
        outcome.BrokerWords = outcome.Message;
        m_logger->LogWarning(LegCloseFailedEvent, std::current_exception(),
                             "Close of ticket {Ticket} on {AccountId} failed for instance {InstanceId}.", ticket,
                             leg.AccountId.ToString(), leg.StrategyInstanceId);
    }
    return outcome;
}

// True only when the leg is gone at the broker. False means it has no ticket, or that the tries
// were given up and BookRefused has put the refusal on the ledger. The loop has no limit of its
// own: it ends when CloseTries::After says Done or GiveUp, or by an exception such as a
// cancellation.
bool InstanceLegCloser::CloseWithRetry(const OrderRecord& leg, std::stop_token token) {
    if (!leg.PlatformOrderId || leg.PlatformOrderId->empty()) return false;
    // Read once before the loop, so a change to the instance's configuration does not alter the
    // limit of a close already under way.
    const int max = CloseAttemptsOf(leg.StrategyInstanceId, token);
    std::optional<CloseOrderResult> closedEarlier;
    for (int attempt = 1;; ++attempt) {
        if (token.stop_requested()) throw OperationCanceledException();
        const LegCloseOutcome outcome = CloseAtBroker(leg, closedEarlier, token);
        const auto next = Engine::CloseTries::After(outcome.GoneAtBroker, outcome.Part, attempt, max);
        if (next == Engine::CloseNext::Done) return true;
        // Reached by each try that is not Done, so a close that took only a part is reported as
        // well.
        ReportFailure(leg, outcome, attempt, max, token);
        switch (next) {
        case Engine::CloseNext::GiveUp: BookRefused(leg, outcome, token); return false;
        // Goes on with the for loop and so skips the pause; the break below leaves only the switch
        // and runs into it.
        case Engine::CloseNext::AgainAtOnce: continue;
        case Engine::CloseNext::AgainAfterPause:
        case Engine::CloseNext::Done: break;
        }
        m_time->Delay(Engine::CloseTries::PauseAfter(attempt), token);
    }
}

// Finds out whether a send without a known ticket reached the broker, by looking for an open order
// that matches the leg. Only a single match is adopted and written to the ledger; with none or
// several the row stays untouched and What tells the caller which it was.
SendReadBack InstanceLegCloser::ReadBackSend(const OrderRecord& leg, std::stop_token token) {
    using Kind = SendReadBack::Kind;
    SendReadBack outcome;
    const auto side = Core::TryParseEnum<Platforms::Abstractions::OrderSide>(leg.Side);
    // Asked only for legs that have no ticket yet, a readable side and an open status, and that no
    // running engine looks after. Others get the initial outcome, as does an account that is not
    // connected.
    if ((leg.PlatformOrderId && !leg.PlatformOrderId->empty()) || !side || !Engine::IsOpenOrderStatus(leg.Status) ||
        IsRunByEngine(leg.StrategyInstanceId)) {
        return outcome;
    }
    const auto platform = m_session->GetAccountApi(leg.AccountId);
    if (!platform || platform->State() != Platforms::Abstractions::PlatformConnectionState::Connected) return outcome;
    std::vector<Platforms::Abstractions::PlatformOrderSnapshot> open;
    std::vector<OrderRecord> held;
    try {
        open = platform->QueryOpenOrders(token);
        held = m_orders->ListOpenByAccount(leg.AccountId, token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception& error) {
        m_logger->LogWarning(SendReadBackEvent, "The send of leg {OrderId} could not be read back on {AccountId}: {Error}",
                             leg.Id, leg.AccountId.ToString(), error.what());
        // A failed read must not look like NoneFits, which would say the broker has no such order;
        // the initial outcome leaves the question open.
        return outcome;
    }
    // Pointers into open, which must therefore stay unchanged until the match has been copied into
    // the row.
    std::vector<const Platforms::Abstractions::PlatformOrderSnapshot*> fitting;
    for (const auto& order : open) {
        // An order another leg of the ledger holds is that leg's, whatever it looks like.
        const bool claimed = std::any_of(held.begin(), held.end(), [&](const OrderRecord& other) {
            return other.Id != leg.Id && other.PlatformOrderId &&
                   Core::SameTicket(order.OrderId.ToString(), *other.PlatformOrderId);
        });
        if (!claimed && Engine::FitsSend(order, leg.Symbol.ToString(), *side, leg.RequestedVolume, leg.CreatedAt)) {
            fitting.push_back(&order);
        }
    }
    // Example: of three open orders one belongs to another leg and one has a different symbol, so
    // the third is adopted if it fits. Had two fitted, picking one could tie the leg to a foreign
    // position, so neither is taken.
    if (fitting.size() != 1) {
        outcome.What = fitting.empty() ? Kind::NoneFits : Kind::SeveralFit;
        m_logger->LogWarning(SendReadBackEvent,
                             "The send of leg {OrderId} on {AccountId} is not settled: {Count} open order(s) fit it.",
                             leg.Id, leg.AccountId.ToString(), static_cast<std::int32_t>(fitting.size()));
        return outcome;
    }
    const auto& order = *fitting.front();
    // Starts from the row as stored now, so changes made since the caller read it survive the
    // upsert. The caller's copy serves only when the ledger has no row.
    OrderRecord adopted = m_orders->GetById(leg.Id, token).value_or(leg);
    adopted.PlatformOrderId = order.OrderId.ToString();
    adopted.FilledVolume = order.Volume;
    adopted.FilledPrice = order.OpenPrice;
    adopted.OpenedAt = order.OpenedAt;
    // Listed at its broker, the order is open whatever the row said of the way there.
    const OrderStatus from = LegStatus::FromStored(adopted.Status);
    adopted.Status = Engine::ToString(OrderFsm::CanApply(from, OrderTrigger::Filled) ? OrderFsm::Apply(from, OrderTrigger::Filled)
                                                                                      : OrderStatus::Opened);
    adopted.UpdatedAt = m_time->GetUtcNow();
    m_orders->Upsert(adopted, token);
    m_logger->LogWarning(SendReadBackEvent, "The send of leg {OrderId} on {AccountId} was carried out as ticket {Ticket}.",
                         leg.Id, leg.AccountId.ToString(), *adopted.PlatformOrderId);
    outcome.What = Kind::Adopted;
    outcome.Leg = std::move(adopted);
    return outcome;
}

// Books a leg whose send came to nothing. The broker is not asked here, so the caller must have
// settled beforehand that no order exists. If the stored status no longer allows OpenFailed,
// nothing is written.
void InstanceLegCloser::BookNeverOpened(const OrderRecord& leg, std::stop_token token) {
    OrderRecord never = m_orders->GetById(leg.Id, token).value_or(leg);
    const OrderStatus from = LegStatus::FromStored(never.Status);
    if (!OrderFsm::CanApply(from, OrderTrigger::OpenFailed)) return;  // settled meanwhile
    never.Status = Engine::ToString(OrderFsm::Apply(from, OrderTrigger::OpenFailed));
    never.UpdatedAt = m_time->GetUtcNow();
    m_orders->Upsert(never, token);
    m_logger->LogWarning(SendReadBackEvent,
                         "The send of leg {OrderId} on {AccountId} was not carried out within its window; booked "
                         "never opened.",
                         leg.Id, leg.AccountId.ToString());
    // This may have been the last open leg of its set. Unlike in BookClosedLeg, a failure here
    // reaches the caller, at a time when the leg itself is already stored.
    BookSetIfFlat(never);
}

int InstanceLegCloser::CloseAttemptsOf(const std::string& instanceId, std::stop_token token) const {
    // The engine's own limit for this instance; without one a single try, as the engine does.
    try {
        const auto instance = m_instances->GetById(instanceId, token);
        if (!instance) return 1;
        const auto config = Engine::HedgingConfigJson::DeserializeConfig(instance->ConfigSnapshotJson);
        if (config && config->CloseRule) return Engine::CloseTries::Max(config->CloseRule->CloseFailureProtection);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception& error) {
        // A limit that cannot be read must not prevent the close, so the failure is logged and the
        // single try below applies, as it does for a configuration without a close rule.
        m_logger->LogWarning("The close limit of instance {InstanceId} could not be read: {Error}", instanceId,
                             error.what());
    }
    return 1;
}

// Logs the failed try and then adds it to the ledger as an event. The event needs a readable role;
// without one only the log line is left.
void InstanceLegCloser::ReportFailure(const OrderRecord& leg, const LegCloseOutcome& outcome, int attempt, int max,
                                      std::stop_token token) {
    m_logger->LogWarning(LegCloseFailedEvent,
                         "Close {Attempt} of {Max} of ticket {Ticket} on {AccountId} for instance {InstanceId} "
                         "failed ({Status}): {Message}",
                         attempt, max, *leg.PlatformOrderId, leg.AccountId.ToString(), leg.StrategyInstanceId,
                         Platforms::Abstractions::ToString(outcome.Status), outcome.Message);
    const auto role = RoleOf(leg);
    if (!role) return;
    const auto entry = Engine::HedgingLedgerEvents::OrderCloseFailed(*role, outcome.Status, attempt, max, outcome.Message);
    State::Repositories::StrategyEventAppend row;
    row.StrategyInstanceId = leg.StrategyInstanceId;
    row.ExecutionSetId = leg.ExecutionSetId;
    row.OrderId = leg.Id;
    row.OccurredAt = m_time->GetUtcNow();
    row.Kind = entry.Kind;
    row.Level = Engine::ToString(entry.Level);
    row.PayloadJson = entry.PayloadJson;
    try {
        m_events->Append(row, token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception& error) {
        // The event is a note for the user. Losing it must not break off the retries, so just
        // cancellation gets through.
        m_logger->LogWarning("The failed close of ticket {Ticket} could not be written: {Error}", *leg.PlatformOrderId,
                             error.what());
    }
}

// Last step after the tries are given up: first the order's row gets the refusal, then its set is
// moved by LeftToUser. A missing row ends it before anything is written, and a missing set, or one
// whose status does not allow the move, leaves the set as it is.
void InstanceLegCloser::BookRefused(const OrderRecord& leg, const LegCloseOutcome& outcome, std::stop_token token) {
    // The refusal the user is left with goes on the order's row, as the engine leaves it.
    auto current = m_orders->GetById(leg.Id, token);
    if (!current) return;
    OrderRecord refused = *current;
    const OrderStatus from = LegStatus::FromStored(refused.Status);
    // Where the table allows both moves the leg goes through closing and back out by CloseFailed.
    // A trigger that does not apply is skipped, and the failure code and message are written in
    // either case.
    refused.Status = Engine::ToString(MoveOrder(from, {OrderTrigger::BeginClose, OrderTrigger::CloseFailed}));
    refused.FailureCode = Platforms::Abstractions::ToString(outcome.Status);
    refused.FailureMessage = outcome.BrokerWords;
    refused.UpdatedAt = m_time->GetUtcNow();
    m_orders->Upsert(refused, token);
    const auto set = m_sets->GetById(leg.ExecutionSetId, token);
    if (!set) return;
    const auto status = Core::TryParseEnum<ExecutionSetStatus>(set->Status);
    if (!status || !ExecutionSetFsm::CanApply(*status, ExecutionSetTrigger::LeftToUser)) return;
    auto record = *set;
    record.Status = Engine::ToString(ExecutionSetFsm::Apply(*status, ExecutionSetTrigger::LeftToUser));
    record.UpdatedAt = refused.UpdatedAt;
    m_sets->Update(record, token);
}

// An empty answer stands for a failed read as well as for a broker without a record. Neither may
// stop the booking, since the position is already gone; only cancellation is thrown on.
std::optional<CloseOrderResult> InstanceLegCloser::ReadClosedOrder(Platforms::Abstractions::IPlatformApi& platform,
                                                                    const OrderRecord& leg, std::stop_token token) {
    try {
        return platform.QueryClosedOrder(Core::OrderId(*leg.PlatformOrderId), token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        m_logger->LogWarning(LegCloseFailedEvent, std::current_exception(),
                             "The broker's record of closed ticket {Ticket} on {AccountId} could not be read; the leg "
                             "is booked closed without its figures, and they are asked for again.",
                             *leg.PlatformOrderId, leg.AccountId.ToString());
        return std::nullopt;
    }
}

// Writes the leg as closed, queues it for missing figures, then tries to book its set and to give
// back a held end. Only a failure before or during the leg's own write reaches the caller; later
// ones are logged, because reporting the leg as not closed would then be wrong. result is the
// broker's closing answer and record its stored order; either or both may be null.
void InstanceLegCloser::BookClosedLeg(const OrderRecord& leg, const CloseOrderResult* result,
                                      const CloseOrderResult* record) {
    const auto now = m_time->GetUtcNow();
    OrderRecord closed = leg;
    const OrderStatus from = LegStatus::FromStored(leg.Status);
    const OrderStatus to = MoveOrder(from, {OrderTrigger::BeginClose, OrderTrigger::Closed});
    if (to != OrderStatus::Closed) {
        // The broker no longer holds the position, whatever the table says of the way there.
        m_logger->LogWarning("Leg {OrderId} closed at its broker from {Status}, which the order table does not lead to "
                             "Closed; booked Closed.",
                             leg.Id, leg.Status);
    }
    closed.Status = Engine::ToString(OrderStatus::Closed);
    closed.ClosedAt = now;
    closed.UpdatedAt = now;
    // The realised figures come from the broker; none are made up when it gave none. A close of
    // the rest after parts (closed before a restart, or before the user took over) adds to theirs.
    if (result) Engine::ClosedParts::Book(closed, Engine::ClosedParts::Of(*result, true));
    // Applied after the answer, on the same copy, so the broker's record works on a row that
    // already includes what the answer brought.
    if (record) Engine::ClosedParts::BookRecord(closed, Engine::ClosedParts::Of(*record, false));
    // The position is already gone at the broker: losing this write would make the leg look open,
    // so neither a stop nor one failed write keeps it from the ledger. The pause lets a busy or
    // briefly locked database recover between tries.
    for (int attempt = 1;; ++attempt) {
        try {
            m_orders->Upsert(closed, std::stop_token{});
            break;
        } catch (...) {
            // Catches everything so that each kind of failure gets its further tries. When the
            // last one fails too, the exception ends in CloseAtBroker, which reports the leg as
            // not gone and leaves it to the next try.
            if (attempt >= ClosedLegWriteAttempts) throw;
        }
        m_time->Delay(ClosedLegWritePause, std::stop_token{});
    }
    m_logger->LogInformation(LegBookedClosedEvent, "Leg {OrderId} of instance {InstanceId} booked closed.", leg.Id,
                             leg.StrategyInstanceId);
    // Only after the write, so a round never gets a leg whose closed row is not in the ledger yet.
    m_owed->Note(closed);
    try {
        BookSetIfFlat(closed);
    } catch (const std::exception& error) {
        // The leg is booked; the set follows at the next close or End of the instance.
        m_logger->LogWarning(SetBookedEvent, std::current_exception(),
                             "Set {SetId} of instance {InstanceId} could not be booked: {Error}", leg.ExecutionSetId,
                             leg.StrategyInstanceId, error.what());
    }
    try {
        Engine::HeldEnd::GiveBackIfFlat(*m_instances, *m_orders, leg.StrategyInstanceId, now, std::stop_token{});
    } catch (const std::exception&) {
        // It waits Paused with its end kept on its row; the user's End of it ends it.
        m_logger->LogWarning(SetBookedEvent, std::current_exception(),
                             "The end of instance {InstanceId} could not be given back.", leg.StrategyInstanceId);
    }
}

// Ends the leg's set once none of its legs is open, and does nothing before that. It runs with an
// empty stop token, so a stop cannot cut it off between the set's update and its event. Its
// callers store their leg first, because the legs are read from the ledger here.
void InstanceLegCloser::BookSetIfFlat(const OrderRecord& leg) {
    const std::stop_token none;
    const auto legs = m_orders->ListByExecutionSet(leg.ExecutionSetId, none);
    if (std::any_of(legs.begin(), legs.end(), [](const OrderRecord& each) { return Engine::IsOpenOrderStatus(each.Status); })) {
        return;
    }
    const auto set = m_sets->GetById(leg.ExecutionSetId, none);
    if (!set) return;
    const auto status = Core::TryParseEnum<ExecutionSetStatus>(set->Status);
    if (!status) return;
    // Gives the first leg of the role that is booked Closed. Legs that ended in another way, such
    // as never opened, do not count, so null means the role never had a closed position in this
    // set.
    const auto closedLeg = [&](std::string_view role) -> const OrderRecord* {
        for (const auto& each : legs) {
            if (each.Role == role && LegStatus::FromStored(each.Status) == OrderStatus::Closed) return &each;
        }
        return nullptr;
    };
    const OrderRecord* a = closedLeg("A");
    const OrderRecord* b = closedLeg("B");
    const bool bothClosed = a != nullptr && b != nullptr;

    // The engine's rule for a flat set. A set the ledger gives no entry basis never held both legs
    // together (a late order of an undone set): it was being undone, never a closed hedge.
    const auto end = Engine::StateMachines::EndOfFlatSet(
        *status, set->EntryBasisPoints.has_value(),
        bothClosed ? Engine::StateMachines::FlatSetLegs::BothClosed : Engine::StateMachines::FlatSetLegs::OneNeverOpened);
    if (end == Engine::StateMachines::FlatSetEnd::None) return;
    // Walks the whole chain of moves on a local value. It is emptied at the first move the table
    // refuses, and since nothing has been written by then, the set is either moved to its end or
    // left as it was.
    std::optional<ExecutionSetStatus> next = *status;
    for (const auto trigger : Engine::StateMachines::MovesOf(end)) {
        if (!ExecutionSetFsm::CanApply(*next, trigger)) {
            next.reset();
            break;
        }
        next = ExecutionSetFsm::Apply(*next, trigger);
    }
    if (!next) {
        m_logger->LogError(SetMoveUndeclaredEvent,
                           "Set {SetId} is flat but the set table declares no end from {Status}; kept as it is.",
                           set->Id, set->Status);
        return;
    }

    const auto now = m_time->GetUtcNow();
    auto record = *set;
    record.Status = Engine::ToString(*next);
    record.UpdatedAt = now;
    std::optional<Norv::Base::Instant> closedAt;
    // The set closed when its last leg did: legs closed at 10:00:05 and 10:00:09 give 10:00:09.
    // Without any closing time, as when no leg ever opened, the present moment is used.
    for (const auto& each : legs) {
        if (each.ClosedAt && (!closedAt || *each.ClosedAt > *closedAt)) closedAt = each.ClosedAt;
    }
    record.ClosedAt = closedAt.value_or(now);
    // Needs both closing prices and the direction, and further down the instrument's point size
    // from the instance's configuration. If one is missing, ExitBasisPoints keeps what the set had
    // and the set is booked all the same.
    if (bothClosed && a->ClosePrice && b->ClosePrice && set->Direction) {
        // The close basis is the entry's measure over the close prices, as the engine writes it.
        const auto direction = Core::TryParseEnum<Engine::HedgingDirection>(*set->Direction);
        const auto instance = m_instances->GetById(leg.StrategyInstanceId, none);
        const auto config =
            instance ? Engine::HedgingConfigJson::DeserializeConfig(instance->ConfigSnapshotJson) : std::nullopt;
        if (direction && config && config->Instrument) {
            record.ExitBasisPoints = Engine::Deciders::BasisCalculator::EntryBasisPoints(
                *direction, *a->ClosePrice, *b->ClosePrice, config->Instrument->PointSize);
        }
    }
    // The set goes first and the event after it, so the ledger never tells of an end that the
    // set's row does not show. Whether it reads as closed or as cancelled follows from the kind of
    // end found above.
    m_sets->Update(record, none);
    const auto entry = Engine::StateMachines::IsClose(end) ? Engine::HedgingLedgerEvents::ExecutionSetClosed(set->Id)
                                                           : Engine::HedgingLedgerEvents::ExecutionSetCancelled(set->Id);
    State::Repositories::StrategyEventAppend row;
    row.StrategyInstanceId = leg.StrategyInstanceId;
    row.ExecutionSetId = set->Id;
    row.OccurredAt = now;
    row.Kind = entry.Kind;
    row.Level = Engine::ToString(entry.Level);
    row.PayloadJson = entry.PayloadJson;
    m_events->Append(row, none);
    m_logger->LogInformation(SetBookedEvent, "Set {SetId} of instance {InstanceId} booked {Status}.", set->Id,
                             leg.StrategyInstanceId, record.Status);
}

// A failed read is thrown to the caller instead of being answered with false, since false is taken
// to mean that the position is gone.
bool InstanceLegCloser::IsTicketOpenAtBroker(Platforms::Abstractions::IPlatformApi& platform, const std::string& ticket,
                                             std::stop_token token) {
    // The platform is the leg's own account's: another broker's order of the same number is no match.
    // Tickets compare as numbers, so a stored "0100000 " still finds the broker's 100000.
    for (const auto& order : platform.QueryOpenOrders(token)) {
        if (Core::SameTicket(order.OrderId.ToString(), ticket)) return true;
    }
    return false;
}

} // namespace Norv::Vorerev::App::Services
