/*
 * Keeps a hedging instance's runtime state, mirrors it to the ledger, and serves manual requests
 * and profit queries coming from other threads. State changes copy the current state, edit the
 * copy and put it back with Replace, while readers load one snapshot and work from that alone.
 * Status announcements wait while the ledger is holding rows and go out after the commit. A manual
 * open or close parks a request under a lock, and its caller then blocks until the request is
 * completed or cancelled. The snapshot builders and the floating profit query value open legs at
 * the price they would close at.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/OrderFsm.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceFsm.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"

#include <algorithm>
#include <stop_token>
#include <utility>

namespace Norv::Vorerev::Engine::Hedging {

using Norv::Base::Required;

namespace Abs = Platforms::Abstractions;
using StateMachines::ExecutionSetFsm;
using StateMachines::OrderFsm;
using StateMachines::StrategyInstanceFsm;
namespace Repos = State::Repositories;
using Norv::Base::Decimal;
using Norv::Base::Instant;

namespace {

// Guarantees a usable clock: a null argument is replaced by the system one, so m_wallClock can be
// dereferenced later without a check.
std::shared_ptr<Norv::Base::ITimeProvider> OrSystemClock(std::shared_ptr<Norv::Base::ITimeProvider> clock) {
    return clock ? std::move(clock) : std::make_shared<Norv::Base::SystemTimeProvider>();
}

// The instrument is optional in the settings, and a point size of 1 stands in when it is absent.
Decimal PointSizeOf(const HedgingStrategyConfig* config) {
    // An invalid configuration never opens a set, so its point size is never divided by.
    return config && config->Hedging.Instrument ? config->Hedging.Instrument->PointSize : Decimal(1);
}

} // namespace

// Members are initialised in the order the class declares them, whatever this list says. m_orders
// copies the orders pointer before the ledger's argument moves it away, and the ledger receives
// m_wallClock, so both must be declared ahead of m_ledger. The config is copied to the base for a
// similar reason, as it is read again afterwards.
HedgingStrategy::HedgingStrategy(std::shared_ptr<const HedgingStrategyConfig> config,
                                 std::shared_ptr<ICommandExecutor> commands,
                                 std::shared_ptr<Repos::IStrategyInstancesRepository> instances,
                                 std::shared_ptr<Repos::IStrategyEventsRepository> events,
                                 std::shared_ptr<Repos::IExecutionSetsRepository> executionSets,
                                 std::shared_ptr<Repos::IOrdersRepository> orders,
                                 std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                                 std::shared_ptr<Norv::Base::ILogger> logger,
                                 std::optional<Norv::Base::TimeSpan> timerInterval, GuardPublisher guardPublisher,
                                 std::shared_ptr<Norv::Base::ITimeProvider> wallClock,
                                 std::shared_ptr<LedgerWriteKeeper> keptWrites)
    : Strategy(config, std::move(timeProvider), logger, timerInterval),
      m_commands(Required(std::move(commands), "commands")),
      m_orders(orders),
      m_wallClock(OrSystemClock(std::move(wallClock))),
      m_ledger(config->InstanceId, PointSizeOf(config.get()), Required(std::move(instances), "instances"),
               Required(std::move(events), "events"), Required(std::move(executionSets), "executionSets"),
               Required(std::move(orders), "orders"), m_wallClock, std::move(keptWrites)),
      m_guardPublisher(std::move(guardPublisher)),
      m_state(HedgingRuntimeState::Initial(BasisHistoryWindow)),
      m_closeGate(Logger()) {
    // The exchange empties the held list before the first announcement, so a status added while
    // the loop runs lands in a fresh list and does not disturb the iteration. Statuses go out in
    // the order the transitions happened.
    m_ledger.SetAfterCommit([this] {
        for (const auto status : std::exchange(m_heldStatuses, {})) SetStatus(status);
    });
    // This callback and the one above capture this, so the ledger must not call them once the
    // strategy is gone.
    m_ledger.SetKeepRefused([this](std::exception_ptr failure) { return KeepRefusedLedgerWrite(std::move(failure)); });
    // Only the last callback does any work: when the status stream completes, the manual requests
    // are closed, so that callers do not wait on a loop that has ended.
    m_loopEndWatch = StatusChanges().Subscribe([](const StrategyInstanceStatus&) {}, {}, [this] { CloseManualRequests(); });
}

// Disposal runs in the destructor body because the members are still alive there, including the
// ledger whose callbacks point back to this object.
HedgingStrategy::~HedgingStrategy() {
    try {
        Dispose();
    } catch (...) {
        // The loop already logged its failure; a destructor must not throw.
    }
    CloseManualRequests();  // the disposal already did, unless it failed before completing the stream
}

// ---- Status, legs and ledger ----

void HedgingStrategy::TransitionInstance(InstanceTrigger trigger) {
    // The new status enters the runtime state before it is announced, so an observer that reads
    // the state on notification already finds it there.
    auto state = Current();
    state.Status = StrategyInstanceFsm::Apply(state.Status, trigger);
    const auto next = state.Status;
    Replace(std::move(state));
    // While the ledger is holding, only the announcement is delayed; the state itself has already
    // changed. Two transitions in one held step leave two entries, and both are announced after
    // the commit.
    if (m_ledger.IsHolding()) {
        m_heldStatuses.push_back(next);  // announced once the step's rows are stored
        return;
    }
    SetStatus(next);
}

// The set id is checked so that a caller holding the id of an earlier set gets nothing, not a leg
// of its successor. Roles other than A read leg B. The result is also empty when the set has no
// such leg yet.
std::optional<HedgingLeg> HedgingStrategy::LookupLeg(const std::string& setId, OrderRole role) const {
    const auto state = m_state.Load();
    if (!state->ActiveSet || state->ActiveSet->Id != setId) {
        return std::nullopt;
    }
    return role == OrderRole::A ? state->ActiveSet->A : state->ActiveSet->B;
}

// Changes memory only; storing the leg is the job of PersistOrder. An update for a set that is no
// longer the active one is dropped silently, so a late result cannot overwrite a leg of a newer
// set.
void HedgingStrategy::UpdateLeg(const std::string& setId, const HedgingLeg& leg) {
    auto state = Current();
    if (!state.ActiveSet || state.ActiveSet->Id != setId) {
        return;
    }
    (leg.Role == OrderRole::A ? state.ActiveSet->A : state.ActiveSet->B) = leg;
    Replace(std::move(state));
}

// Works on the set passed in, so a caller editing a copy must still put it back into the state. A
// move the state machine does not allow leaves the status untouched, returns false and raises a
// flag that ParkAfterUndeclaredMove acts on later.
bool HedgingStrategy::MoveSet(HedgingExecutionSet& set, ExecutionSetTrigger trigger) {
    if (ExecutionSetFsm::CanApply(set.Status, trigger)) {
        set.Status = ExecutionSetFsm::Apply(set.Status, trigger);
        return true;
    }
    Logger()->LogError(Norv::Base::EventId{19, "UndeclaredSetMove"},
                       "Set '{SetId}' of instance '{InstanceId}' cannot move from {Status} on {Trigger}; it keeps its "
                       "status and the instance is parked for the user.",
                       set.Id, InstanceId(), ToString(set.Status), ToString(trigger));
    m_undeclaredMove = true;
    return false;
}

// The flag is not cleared here, so the hold test is what keeps repeated calls from parking again
// while the hold stands.
void HedgingStrategy::ParkAfterUndeclaredMove(std::stop_token token) {
    if (!m_undeclaredMove || m_holds.Has(HoldReason::UndeclaredMove)) {
        return;
    }
    // Nothing lifts this pause by itself: the user decides (a force close, a stop).
    ParkFor(HoldReason::UndeclaredMove, token);
}

// The event is filed under whichever set is active at the moment of the call, or under none. An
// event about a set must therefore be appended while that set is still in ActiveSet.
void HedgingStrategy::AppendEvent(const LedgerEntry& entry, std::stop_token token, std::optional<std::string> orderId) {
    const auto state = m_state.Load();
    const std::optional<std::string> setId = state->ActiveSet ? std::optional<std::string>(state->ActiveSet->Id)
                                                              : std::nullopt;
    m_ledger.AppendEvent(setId, entry.Kind, Core::EnumToString(entry.Level), entry.PayloadJson, std::move(token),
                         std::move(orderId));
}

// Takes the status from the runtime state, so it must follow the transition it is meant to store.
// It works during a held step too, since the state changes ahead of the announcement.
void HedgingStrategy::PersistInstanceStatus(std::stop_token token) {
    m_ledger.PersistInstanceStatus(m_state.Load()->Status, std::move(token));
}

void HedgingStrategy::PersistExecutionSet(const HedgingExecutionSet& set, bool insert, Instant at,
                                          std::stop_token token) {
    m_ledger.PersistExecutionSet(set, insert, at, std::move(token));
}

// A leg that failed to open and has no ticket may have a late order recorded for the same set and
// role. In that case the late order's leg is written in its place and the method ends there, so
// the failure does not hide an order that exists. The first match wins.
void HedgingStrategy::PersistOrder(const std::string& setId, const HedgingLeg& leg, std::stop_token token) {
    if (leg.Status == OrderStatus::OpenFailed && !leg.PlatformOrderId) {
        for (const auto& late : m_lateOrders) {
            if (late.SetId == setId && late.Leg.Role == leg.Role) {
                m_ledger.PersistOrder(setId, late.Leg, std::move(token));
                return;
            }
        }
    }
    // Each write of a leg with a ticket refreshes the remembered order, and Ended follows from
    // whether the leg is still open. This happens before the ledger call, so the memory is current
    // even if that call throws.
    if (leg.PlatformOrderId) {
        auto& known = RememberLegOrder(leg.AccountId, leg.PlatformOrderId->ToString(), setId, leg.Role);
        known.Ended = !OpenLegRule::IsOpen(leg);
        known.Leg = leg;
    }
    NoteOwedCloseFigures(setId, leg);
    m_ledger.PersistOrder(setId, leg, std::move(token));
}

// Every status other than Hedging resumes to waiting for entry, so this must be asked before the
// status changes.
InstanceTrigger HedgingStrategy::ResumeTriggerForCurrent() const {
    return m_state.Load()->Status == StrategyInstanceStatus::Hedging ? InstanceTrigger::ResumeToHedging
                                                                     : InstanceTrigger::ResumeToWaitingEntry;
}

// ---- Pure helpers ----

std::optional<Decimal> HedgingStrategy::QuoteAtSide(const std::optional<Abs::QuoteTick>& quote, bool useBid) {
    // A missing quote gives no price instead of zero, which lets BuildLegSnapshot fall back to the
    // fill price.
    if (!quote) {
        return std::nullopt;
    }
    return useBid ? quote->Bid : quote->Ask;
}

// The names are string literals, so the returned view stays valid after the decision is gone.
std::string_view HedgingStrategy::DecisionKind(const Deciders::EntryDecision* decision) noexcept {
    if (decision == nullptr) {
        return "unknown";
    }
    if (decision->Is<Deciders::EntryDecision::Open>()) {
        return "open";
    }
    if (decision->Is<Deciders::EntryDecision::Skip>()) {
        return "skip";
    }
    return "unknown";
}

// A leg counts only once it has both a filled volume and a fill price; otherwise there is nothing
// to value and the snapshot is empty. Open and closed legs then take their current price from
// different sources.
std::optional<OrderFillSnapshot> HedgingStrategy::BuildLegSnapshot(const std::optional<HedgingLeg>& leg,
                                                                   const std::optional<Abs::QuoteTick>& quote) {
    if (!leg || !leg->FilledVolume || !leg->FilledPrice) {
        return std::nullopt;
    }
    OrderFillSnapshot snapshot;
    snapshot.Role = leg->Role;
    snapshot.Side = leg->Side;
    snapshot.VolumeLots = *leg->FilledVolume;
    snapshot.OpenPrice = *leg->FilledPrice;
    snapshot.OpenedAt = HedgingComputations::LegOpenedAt(*leg);
    snapshot.CurrentProfit = OpenLegRule::Profit(*leg);
    if (!OpenLegRule::IsOpen(*leg)) {
        // A closed leg counts with what its close realised; the market no longer moves it.
        snapshot.CurrentPrice = leg->ClosePrice.value_or(*leg->FilledPrice);
        return snapshot;
    }
    // The price the leg would close at: a seller buys back at the ask, a buyer sells at the bid.
    const auto closing = QuoteAtSide(quote, leg->Side == Abs::OrderSide::Buy);
    // A buy leg filled at 1.1000 with a quote of 1.1010 bid and 1.1012 ask gets 1.1010, and a sell
    // leg gets 1.1012. Without a quote both get 1.1000, which shows no price movement.
    snapshot.CurrentPrice = closing.value_or(*leg->FilledPrice);
    // The live profit is worked out at this quote's price, so it is as old as the quote.
    if (snapshot.CurrentProfit && quote) {
        snapshot.ProfitReadAt = quote->Time;
    }
    return snapshot;
}

// Each leg must be paired with the quote of its own account, as the two brokers can price the same
// instrument differently.
ExecutionSetSnapshot HedgingStrategy::BuildSnapshot(const HedgingExecutionSet& set,
                                                    const std::optional<Abs::QuoteTick>& quoteA,
                                                    const std::optional<Abs::QuoteTick>& quoteB) {
    ExecutionSetSnapshot snapshot;
    snapshot.ExecutionSetId = set.Id;
    snapshot.Direction = set.Direction;
    snapshot.OpenedAt = HedgingComputations::SetOpenedAt(set, set.CreatedAt);
    snapshot.A = BuildLegSnapshot(set.A, quoteA);
    snapshot.B = BuildLegSnapshot(set.B, quoteB);
    return snapshot;
}

// ---- Reached from other threads ----

ManualOpenResult HedgingStrategy::ForceOpenManual(HedgingDirection direction, std::stop_token token) {
    std::shared_ptr<Norv::Base::Completion<ManualOpenResult>> completion;
    {
        // The closed test, the pending test and the parking happen under one lock, so two callers
        // cannot both find the slot free. The lock is released before the wait, or whoever answers
        // could not reach the request.
        std::lock_guard lock(m_requestLock);
        if (m_manualRequestsClosed) {
            return ManualOpenResult::Rejected(ManualOrderRejectReason::InternalError, "instance_ended");
        }
        if (m_pendingForceOpen) {
            return ManualOpenResult::Rejected(ManualOrderRejectReason::InternalError, "force_open_already_pending");
        }
        completion = std::make_shared<Norv::Base::Completion<ManualOpenResult>>();
        m_pendingForceOpen = PendingForceOpen{direction, m_wallClock->GetUtcNow(), completion};
        ++m_manualRequestsParked;
    }
    // Giving up cancels the request itself, so the tick drops it without a word.
    std::stop_callback cancel(token, [completion] { completion->TrySetCanceled(); });
    // If the token was already stopped, the callback ran at once and the completion is already
    // cancelled here. The callback holds its own copy of the pointer, so the completion outlives
    // the pending slot. Do not call this on the thread that runs the tick, because it would block
    // the thread that has to answer.
    return completion->Wait(std::move(token));
}

// Closing has its own slot, so one open and one close request may be pending together, while a
// second close is refused until the first slot is freed.
ManualCloseResult HedgingStrategy::ForceCloseManual(std::stop_token token) {
    std::shared_ptr<Norv::Base::Completion<ManualCloseResult>> completion;
    {
        std::lock_guard lock(m_requestLock);
        if (m_manualRequestsClosed) {
            return ManualCloseResult::Rejected(ManualOrderRejectReason::InternalError, "instance_ended");
        }
        if (m_pendingForceClose) {
            return ManualCloseResult::Rejected(ManualOrderRejectReason::InternalError, "force_close_already_pending");
        }
        completion = std::make_shared<Norv::Base::Completion<ManualCloseResult>>();
        m_pendingForceClose = PendingForceClose{m_wallClock->GetUtcNow(), completion};
        ++m_manualRequestsParked;
    }
    // Giving up cancels the request itself, so the tick drops it without a word.
    std::stop_callback cancel(token, [completion] { completion->TrySetCanceled(); });
    return completion->Wait(std::move(token));
}

// Returns a pointer that is never null: without an active set, callers share one empty map. Both
// legs come from a single loaded state, so they belong to the same moment.
std::shared_ptr<const HedgingStrategy::LiveLegProfits> HedgingStrategy::GetCurrentLiveLegProfits() const {
    static const auto empty = std::make_shared<const LiveLegProfits>();
    const auto state = m_state.Load();
    if (!state->ActiveSet) {
        return empty;
    }
    auto profits = std::make_shared<LiveLegProfits>();
    for (const auto* leg : {&state->ActiveSet->A, &state->ActiveSet->B}) {
        // The first test asks whether the leg exists and must precede the dereferences. A leg
        // without a live profit or a ticket is left out, not reported as zero.
        if (*leg && OpenLegRule::IsOpen(**leg) && (*leg)->LiveProfit && (*leg)->PlatformOrderId) {
            // The ticket alone is no key: the other broker may have handed out the same one.
            (*profits)[Core::AccountTicket((*leg)->AccountId, (*leg)->PlatformOrderId->ToString())] = *(*leg)->LiveProfit;
        }
    }
    return profits;
}

// Values the stored open orders afresh from the latest quotes instead of adding up the legs' live
// profits. Orders that cannot be priced are skipped, so the total covers only those that could be,
// and zero may mean that none were.
Decimal HedgingStrategy::QueryFloatingPnl(std::stop_token token) {
    struct LegKey {
        std::string Account;
        std::string Symbol;
        std::optional<Abs::QuoteTick> Quote;
    };
    // Everything taken from the configuration and the runtime state is read here, once.
    std::vector<LegKey> legs;
    const auto state = m_state.Load();
    if (const auto& accounts = Settings().Accounts) {
        if (accounts->A) legs.push_back({accounts->A->AccountInstanceId, accounts->A->Symbol, state->LastQuoteA});
        if (accounts->B) legs.push_back({accounts->B->AccountInstanceId, accounts->B->Symbol, state->LastQuoteB});
        // Account C takes part only when it is enabled and names an account; without an entry
        // here, its orders find no quote below and are skipped.
        if (accounts->C && accounts->C->Enabled && accounts->C->AccountInstanceId) {
            legs.push_back({*accounts->C->AccountInstanceId, accounts->C->Symbol.value_or(std::string()),
                            state->LastQuoteC});
        }
    }
    const auto registry = m_commands->PlatformRegistry();

    const auto orders = m_orders->ListByInstance(InstanceId(), std::move(token));
    Decimal total(0);
    for (const auto& order : orders) {
        if (!OpenLegRule::IsOpen(order) || !order.FilledVolume ||
            !order.FilledPrice) {
            continue;
        }
        const std::string account = order.AccountId.ToString();
        const std::string symbol = order.Symbol.ToString();
        // Account and symbol must both match exactly, since the same symbol may be quoted
        // differently by each broker.
        const auto leg = std::find_if(legs.begin(), legs.end(), [&](const LegKey& key) {
            return key.Account == account && key.Symbol == symbol;
        });
        if (leg == legs.end() || !leg->Quote || !registry) {
            continue;
        }
        const auto platform = registry->GetByAccount(order.AccountId);
        if (!platform) {
            continue;
        }
        const auto symbols = platform->Symbols();
        if (!symbols) {
            continue;
        }
        const auto info = symbols->find(symbol);
        if (info == symbols->end()) {
            continue;
        }
        std::optional<Abs::OrderSide> side;
        // The order row stores its side as text, so it is compared with the enum names regardless
        // of case. Text matching neither name leaves the side empty and the order is skipped.
        for (const auto candidate : {Abs::OrderSide::Buy, Abs::OrderSide::Sell}) {
            if (Norv::Base::EqualsIgnoreCase(Abs::ToString(candidate), order.Side)) {
                side = candidate;
            }
        }
        if (!side) {
            continue;
        }
        const bool buy = *side == Abs::OrderSide::Buy;
        const Decimal valuation = buy ? leg->Quote->Bid : leg->Quote->Ask;
        const Decimal direction(buy ? 1 : -1);
        // A buy of 0.5 lots at 2000 with a bid of 2003 and a contract size of 100 adds 3 * 1 * 0.5
        // * 100 = 150. A sell at the same price with an ask of 2004 adds 4 * -1 * 0.5 * 100 =
        // -200. Commission and swap are not part of the sum.
        total = total + (valuation - *order.FilledPrice) * direction * *order.FilledVolume * info->second.ContractSize;
    }
    return total;
}

} // namespace Norv::Vorerev::Engine::Hedging
