#pragma once

#include "Norv/Base/Completion.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/IObservable.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Commands/ICommandExecutor.h"
#include "Norv/Vorerev/Engine/Commands/ManualCloseResult.h"
#include "Norv/Vorerev/Engine/Commands/ManualOpenResult.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Deciders/EntryDecision.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardEvaluation.h"
#include "Norv/Vorerev/Engine/Deciders/EntryGuardSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/ExecutionSetSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/FailureProtectionDecision.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Deciders/OrderFillSnapshot.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingExecutionSet.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLeg.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLedgerEvents.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingRuntimeState.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingRuntimeStateSlot.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategyConfig.h"
#include "Norv/Vorerev/Engine/Hedging/HoldReasons.h"
#include "Norv/Vorerev/Engine/Hedging/LedgerEntry.h"
#include "Norv/Vorerev/Engine/Hedging/OwedCloseFigures.h"
#include "Norv/Vorerev/Engine/Resume/ReattachSeed.h"
#include "Norv/Vorerev/Engine/Runtime/CloseGateLog.h"
#include "Norv/Vorerev/Engine/Runtime/LiveLegProfits.h"
#include "Norv/Vorerev/Engine/Runtime/SideThread.h"
#include "Norv/Vorerev/Engine/Runtime/Strategy.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetTrigger.h"
#include "Norv/Vorerev/Engine/StateMachines/InstanceTrigger.h"
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderSubmitResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Engine::Hedging {

// One running hedging instance. Every hook and every operation below the public section runs on
// the instance's event loop, one at a time, so the runtime state needs no lock: it is an
// immutable value swapped whole. From other threads only the manual requests (parked under the
// request lock), the floating-profit query and the live-profit map reach in.
//
// Log events: 1 ConfigInvalid, 2 ManualForceOpenFailed, 3 ManualForceCloseFailed,
// 4 LiveProfitRefreshFailed, 5 CloseGateSnapshot, 9 OrderSendFailed, 10 CloseOutcomeRead,
// 11 CloseOutcomeUnread, 12 LedgerWriteRefused, 13 LedgerWriteStoredAgain, 14 LateOrderTaken,
// 15 LateWatchUnread, 16 EntryHeldForLateExecution, 17 EntryHeldForLedgerDamage,
// 18 UnrecordedBrokerOrder, 19 UndeclaredSetMove, 20 LedgerWritesUnstoredAtEnd.
class HedgingStrategy : public Strategy<HedgingStrategyConfig> {
public:
    using GuardPublisher = std::function<void(const Deciders::EntryGuardSnapshot&)>;
    // Told the set's id once a leg's answer is stored on its row ahead of the other leg's.
    using LegNotice = std::function<void(const std::string& setId)>;
    // Before the loop starts.
    void SetLegNotice(LegNotice notice) { m_legNotice = std::move(notice); }
    using LiveLegProfits = Engine::LiveLegProfits;

    static constexpr Norv::Base::TimeSpan BasisHistoryWindow = Norv::Base::TimeSpan::FromMilliseconds(500);
    // Entry evaluations that skip for the same reason are one "entry.skip" row, stored when the
    // reason changes, when any other row is written, or once the run holds this many evaluations
    // or spans this long (so a crash loses at most that run's count).
    static constexpr std::int64_t MaxSkipRunCount = 10000;
    static constexpr Norv::Base::TimeSpan SkipRunSpan = Norv::Base::TimeSpan::FromSeconds(10);
    // Orders remembered by account and ticket after their set ends (see m_knownOrders).
    static constexpr std::size_t KnownOrdersCapacity = 64;

    // ArgumentNullException naming "config", "timeProvider", "logger", then "commands",
    // "instances", "events", "executionSets", "orders". The wall clock stamps ledger rows and
    // broker requests that must carry real time; none means the system clock.
    HedgingStrategy(std::shared_ptr<const HedgingStrategyConfig> config, std::shared_ptr<ICommandExecutor> commands,
                    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                    std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                    std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
                    std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                    std::shared_ptr<Norv::Base::ITimeProvider> timeProvider, std::shared_ptr<Norv::Base::ILogger> logger,
                    std::optional<Norv::Base::TimeSpan> timerInterval = std::nullopt,
                    GuardPublisher guardPublisher = {}, std::shared_ptr<Norv::Base::ITimeProvider> wallClock = nullptr,
                    std::shared_ptr<LedgerWriteKeeper> keptWrites = nullptr);
    ~HedgingStrategy() override;

    // ---- Safe from any thread ----

    // The current runtime state; the value never changes once read.
    std::shared_ptr<const HedgingRuntimeState> RuntimeState() const noexcept { return m_state.Load(); }

    // Parks the request for the next timer tick and waits for its answer. A request already
    // parked is answered at once (InternalError, "force_open_already_pending"). Cancelling the
    // token ends the wait (OperationCanceledException); the parked request stays.
    ManualOpenResult ForceOpenManual(HedgingDirection direction, std::stop_token token = {});
    ManualCloseResult ForceCloseManual(std::stop_token token = {});
    // Force opens and closes parked so far: a caller on another thread can tell that its request
    // now sits in its slot (or was taken from it) without a clock.
    std::size_t ManualRequestsParked() const noexcept { return m_manualRequestsParked.load(); }

    // Account and ticket to live profit, for the active set's legs that have a ticket and a
    // profit; one shared empty map without an active set.
    std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits() const;

    // Floating profit of the stored open orders at the latest quotes (price units times contract
    // size, no currency conversion). Reads the runtime state once, then only the order store.
    Norv::Base::Decimal QueryFloatingPnl(std::stop_token token = {});

    // ---- Loop operations (public so tests can drive them hook by hook) ----

    void EvaluateEntry(Norv::Base::Instant quoteTime, Norv::Base::Instant now, std::stop_token token);
    // True when a set was created and both orders were sent.
    bool OpenExecutionSet(HedgingDirection direction, const Norv::Base::Decimal& candidateBasisPoints,
                          Norv::Base::Instant quoteTime, std::stop_token token, bool runPreflight, bool manualOpen);
    void HandleFilled(OrderRole role, const Platforms::Abstractions::OrderEvent& evt, std::stop_token token);
    void HandleClosed(OrderRole role, const Platforms::Abstractions::OrderEvent& evt, std::stop_token token);
    // Books a close's figures on its leg, from the close's own answer or its broker's report:
    // parts add up, a leg booked closed already only takes what it lacks. True when anything changed.
    static bool BookCloseFigures(HedgingLeg& leg, const Platforms::Abstractions::OrderEvent& evt, bool booked);
    void EvaluateClose(Norv::Base::Instant at, std::stop_token token);
    // Returns when the leg is closed, escalated, or there is nothing to close.
    void IssueCloseWithRetry(const std::string& setId, OrderRole role, std::stop_token token, bool emergency);
    // One order's close as the close loop sees it: where it reads and writes the order and what
    // it does once the order is closed or its attempts are used up.
    struct CloseTarget {
        std::function<std::optional<HedgingLeg>()> Read;
        // In memory, and into the ledger when store is true.
        std::function<void(const HedgingLeg& leg, bool store)> Write;
        std::function<void(const LedgerEntry& entry)> Append;
        // The whole order is closed: a Closed event with the summed figures of its parts.
        std::function<void(const Platforms::Abstractions::OrderEvent& closed)> Closed;
        // The last attempt failed with this answer.
        std::function<void(const Platforms::Abstractions::CloseOrderResult& last)> GivenUp;
        bool Market = false;
        // A stop asked for meanwhile does not end its retries (a late order nothing else closes).
        bool ThroughStop = false;
    };
    // The one close-with-retry loop: asks for what is still open of the order until it is closed
    // or gone, books every part on the order, reads the account back after an answer without an
    // outcome, and gives up after the configured attempts.
    void RunCloseLoop(const CloseTarget& target, std::stop_token token);
    void ApplyFailureProtection(const Deciders::FailureProtectionDecision& decision, StopReason stopReason,
                                FailureProtectionSource source, Norv::Base::Instant at, std::stop_token token);
    // A lost account of leg A or B parks the instance; its return resumes it when nothing else
    // holds it, having read the set's legs at their brokers first (TryResume).
    void HandleConnectionEvent(const StrategyConnectionEvent& connectionEvent, std::stop_token token);
    // Reads the account's open orders and books what they say of the active set's legs; a failed
    // read is written and nothing is booked. False when the read failed.
    bool ReconcileLegsAfterReconnect(const std::string& accountId, std::stop_token token);

    // Decider views and small pure helpers.
    static std::optional<Norv::Base::Decimal> QuoteAtSide(const std::optional<Platforms::Abstractions::QuoteTick>& quote,
                                                          bool useBid);
    static std::string_view DecisionKind(const Deciders::EntryDecision* decision) noexcept;
    static std::optional<OrderFillSnapshot> BuildLegSnapshot(const std::optional<HedgingLeg>& leg,
                                                             const std::optional<Platforms::Abstractions::QuoteTick>& quote);
    static ExecutionSetSnapshot BuildSnapshot(const HedgingExecutionSet& set,
                                              const std::optional<Platforms::Abstractions::QuoteTick>& quoteA,
                                              const std::optional<Platforms::Abstractions::QuoteTick>& quoteB);

protected:
    void OnInit(std::stop_token token) override;
    void OnQuote(const QuoteTickEvent& quote, std::stop_token token) override;
    void OnOrderEvent(const OrderEventReceived& orderEvent, std::stop_token token) override;
    void OnConnectionEvent(const StrategyConnectionEvent& connectionEvent, std::stop_token token) override;
    void OnTimerTick(Norv::Base::Instant now, std::stop_token token) override;
    void OnStopping(StopReason reason, std::stop_token token) override;
    void OnDetaching(std::stop_token token) override;
    void OnUserPause(std::stop_token token) override;
    void OnUserResume(std::stop_token token) override;

private:
    struct PendingForceOpen {
        HedgingDirection Direction{};
        Norv::Base::Instant RequestedAt;
        std::shared_ptr<Norv::Base::Completion<ManualOpenResult>> Completion;
    };
    struct PendingForceClose {
        Norv::Base::Instant RequestedAt;
        std::shared_ptr<Norv::Base::Completion<ManualCloseResult>> Completion;
    };

    const std::string& InstanceId() const noexcept { return Config().InstanceId; }
    const HedgingConfig& Settings() const noexcept { return Config().Hedging; }
    HedgingRuntimeState Current() const { return *m_state.Load(); }
    void Replace(HedgingRuntimeState next) { m_state.Store(std::move(next)); }

    // Status, legs and ledger.
    void TransitionInstance(InstanceTrigger trigger);
    std::optional<HedgingLeg> LookupLeg(const std::string& setId, OrderRole role) const;
    void UpdateLeg(const std::string& setId, const HedgingLeg& leg);
    // The one writer of a set's status: the move is taken from the set's table. An undeclared
    // move leaves the status as it is, is logged as the engine's own fault, and parks the
    // instance for the user on the next tick; false then, and the caller goes no further.
    bool MoveSet(HedgingExecutionSet& set, ExecutionSetTrigger trigger);
    void ParkAfterUndeclaredMove(std::stop_token token);
    bool m_undeclaredMove = false;
    void AppendEvent(const LedgerEntry& entry, std::stop_token token, std::optional<std::string> orderId = std::nullopt);
    void PersistInstanceStatus(std::stop_token token);
    void PersistExecutionSet(const HedgingExecutionSet& set, bool insert, Norv::Base::Instant at, std::stop_token token);
    void PersistOrder(const std::string& setId, const HedgingLeg& leg, std::stop_token token);

    // Entry.
    std::pair<Deciders::EntryDecision, Norv::Base::Decimal> EvaluateAndPublishEntryGuards(
        Norv::Base::Instant evaluationTime, Norv::Base::Instant now);
    void PublishMergedGuardSnapshot(const Deciders::EntryGuardSnapshot& snapshot);

    // Opening, closing and order events as steps whose ledger writes are held for one commit.
    bool OpenHeldExecutionSet(HedgingDirection direction, const Norv::Base::Decimal& candidateBasisPoints,
                              Norv::Base::Instant quoteTime, std::stop_token token, bool runPreflight, bool manualOpen);
    void HandleOrderEvent(const OrderEventReceived& orderEvent, std::stop_token token);
    void EvaluateHeldClose(Norv::Base::Instant at, std::stop_token token);

    // Opening.
    HedgingLeg BuildLeg(OrderRole role, HedgingDirection direction, Norv::Base::Instant createdAt,
                        const HedgingRuntimeState& state) const;
    // The answer of a send that came while the other leg's send is still out (its ticket, its
    // refusal with the broker's words, or an unknown outcome), on its order row and its
    // "order.submit.*" row, stored at once: a crash or a held other send never hides what the
    // broker said about this leg.
    void StoreAnswerOnArrival(const std::string& setId, const HedgingLeg& leg,
                              const Platforms::Abstractions::BrokerOrderSubmitResult& result, std::stop_token token);
    // The broker rejection a refused send stands for.
    static Platforms::Abstractions::OrderEvent RefusalOf(const HedgingLeg& leg,
                                                         const Platforms::Abstractions::BrokerOrderSubmitResult& result);
    // What a send's answer says of this send: a ticket that is already an earlier send's open
    // order leaves this send's outcome unknown.
    Platforms::Abstractions::BrokerOrderSubmitResult ThisSendsAnswer(
        const HedgingLeg& leg, const Platforms::Abstractions::BrokerOrderSubmitResult& result) const;
    void AppendSubmitEvent(const std::string& setId, OrderRole role,
                           const Platforms::Abstractions::BrokerOrderSubmitResult& result, std::stop_token token);
    // answerStored: the answer's order row and event row were stored on its arrival.
    void ProcessSubmitResult(const std::string& setId, const HedgingLeg& leg,
                             const Platforms::Abstractions::BrokerOrderSubmitResult& result, bool answerStored,
                             std::stop_token token);
    void EmitPreflightRejection(const std::string& setId, HedgingDirection direction, const HedgingLeg& legA,
                                const Platforms::Abstractions::BrokerOrderPreflightResult& resultA,
                                const HedgingLeg& legB,
                                const Platforms::Abstractions::BrokerOrderPreflightResult& resultB,
                                std::stop_token token);

    // Failed opens and partial opens; hooks of the open-failure handling.
    void HandleOpenFailed(OrderRole role, const Platforms::Abstractions::OrderEvent& evt, std::stop_token token);
    // What follows a leg's fill or failure once it is stored: compensation of a partial open,
    // the set's opening, or the failure of both legs.
    void ContinueAfterFilled(OrderRole role, Norv::Base::Instant at, std::stop_token token);
    void ContinueAfterOpenFailed(Norv::Base::Instant at, std::stop_token token);
    // Settles each leg of a just-sent set whose send answered Unknown, then carries the set on
    // by what was found; one that cannot be settled leaves the set to the user.
    void SettleUnknownOpenLegs(const std::string& setId, std::stop_token token);
    bool TryCompensatePartialOpen(const HedgingExecutionSet& set, Norv::Base::Instant at, std::stop_token token);

    // Closing and completion.
    void RefreshLiveProfitsFromQuote(Norv::Base::Instant now);
    void EscalateExecutionSetToManualIntervention(const std::string& setId, OrderRole role, std::stop_token token);
    void AdvanceAfterClosed(Norv::Base::Instant at, std::stop_token token);
    void HandleSurvivor(OrderRole closedRole, const Platforms::Abstractions::OrderEvent& evt, std::stop_token token);
    // The survivor rule a leg's close could not run then (parked, or no quote of the survivor
    // yet): it runs now if that leg is still closed and the other still open and hedging.
    void RunOwedSurvivorRule(const std::pair<OrderRole, Platforms::Abstractions::OrderEvent>& owed,
                             std::stop_token token);
    void CompleteWinddown(Norv::Base::Instant at, bool success, std::stop_token token);
    // A send called never opened may still be carried out by its broker: ended, the instance would
    // leave that order to nothing that watches it, so its stop waits for the window (on the tick).
    bool LateSendMayStillOpen() const;
    void AwaitLateSendsBeforeEnd(StopReason reason, bool success, std::stop_token token);
    // True once it has ended the stop.
    bool EndStopOnceNoLateSend(Norv::Base::Instant now, std::stop_token token);
    // A stop that cannot end the instance while a leg may be open parks it for the user instead.
    void ParkForStop(StopReason reason, std::stop_token token);
    // A stop kept back goes on once its set is no longer left to the user.
    void GoOnWithKeptStop(std::stop_token token);
    // Legs of every set of the instance that may still be open at their broker (a failed close
    // included): the active set's legs and every late order kept, whichever set it came from.
    std::int32_t CountOpenLegs() const;
    bool MayHoldOpenLeg() const;
    // The writer's policy for a write the store refused: kept in memory while some leg may have
    // reached its broker, so nothing it did is lost and the loop goes on managing it.
    bool KeepRefusedLedgerWrite(std::exception_ptr failure);
    // The active set's orders are all still waiting to go out: none was handed to its broker.
    // A leg's status alone does not tell, as an answer stored on arrival reaches memory later.
    bool NoOrderOfTheSetSent(const HedgingRuntimeState& state) const;
    // Writes of this instance are kept unstored (an earlier writer's, say): held as a refusal is.
    void HoldBehindKeptWrites();
    // A set's first commit refused with nothing sent: the set is undone and the instance held.
    // False when the failure is not the store's refusal, and it goes on.
    bool HoldForRefusedSetStart(const HedgingRuntimeState& before, std::int32_t counterBefore,
                                std::exception_ptr failure);
    // On every tick while the store refuses: parks the instance, offers the kept writes again
    // when their back-off is over, and lifts the hold once they are stored. True while it holds.
    bool HoldWhileLedgerRefuses(std::stop_token token);

    // Manual requests picked up by the timer tick, whatever holds the instance: each is carried
    // out or refused with the reason, so no caller waits on a hold.
    void AnswerManualRequests(Norv::Base::Instant now, std::stop_token token);
    // Why the user's close cannot be carried out now ("strategy_status=..." with the hold that
    // refuses it); none when it may go on.
    std::optional<std::string> ForceCloseRefusal() const;
    // Whether a late order of any set is still open (its close was given up).
    bool HoldsOpenLateOrder() const;
    // Late orders still open: one close each at market, asked by the user.
    std::vector<OrderRole> ForceCloseLateOrders(std::stop_token token);
    // A late order left open parks the instance for the user; its close (by the user or its
    // broker) lifts the hold. On the tick.
    void ReviewLateOrdersLeftOpen(std::stop_token token);
    void HandleForceOpen(const PendingForceOpen& request, Norv::Base::Instant now, std::stop_token token);
    void HandleForceClose(const PendingForceClose& request, Norv::Base::Instant now, std::stop_token token);
    // Writes the rejection row for a refusal, then answers the request if it is still open.
    void CompleteForceOpen(const PendingForceOpen& request, const ManualOpenResult& result, std::stop_token token);
    void CompleteForceClose(const ManualCloseResult& result, const PendingForceClose& request, std::stop_token token);
    // Records what the skipped gates would have said; a failure writes the short form instead.
    void EmitForceOpenInformedOverride(HedgingDirection direction, Norv::Base::Instant now, std::stop_token token);
    // A leg whose close was given up goes back to Closing with a fresh count of attempts.
    void ReopenFailedClose(const std::string& setId, OrderRole role, std::stop_token token);
    // A set left to the user completes once none of its legs is open or failed to close.
    void CompleteResolvedSet(const std::string& setId, Norv::Base::Instant at, std::stop_token token);

    // Legs whose send may have reached the broker while the ledger holds no position for them
    // (Pending, Unknown, Submitted without a ticket).
    enum class SettleOutcome { Settled, Waiting, Unresolved };
    static bool IsUnconfirmed(const HedgingLeg& leg) noexcept;
    // Reads the leg's account's open orders: one order matching the leg (by ticket, or by
    // symbol, side, volume and an opening after the send) is adopted as opened; none after the
    // bounded reads makes it OpenFailed (a Submitted one keeps waiting for its broker); reads
    // that all fail, or more than one match, leave it unresolved.
    SettleOutcome SettleUnconfirmedLeg(const std::string& setId, OrderRole role, std::stop_token token);
    // The one settle rule for a send whose outcome is unknown, at the send and after a reconnect:
    // settles the leg, then goes on as its outcome says (a fill, an open failure, an unresolved
    // leg left to the user). False when its set is no longer the active one or was left to the user.
    bool SettleAndContinue(const std::string& setId, OrderRole role, std::stop_token token);
    // The account's listed orders that may be this unconfirmed leg's own (never the other leg's).
    std::vector<const Platforms::Abstractions::PlatformOrderSnapshot*> OrdersFittingLeg(
        const std::string& setId, const HedgingLeg& leg, const std::vector<Platforms::Abstractions::PlatformOrderSnapshot>& open) const;
    // The leg takes the listed order as its own: ticket, volume, price and time.
    void AdoptListedOrder(const std::string& setId, HedgingLeg leg, const Platforms::Abstractions::PlatformOrderSnapshot& order,
                          int reads, std::stop_token token);
    // Settles the unconfirmed targets, then closes the open ones; an unresolved one leaves the
    // set to the user. False when a target stays unresolved.
    bool SettleAndCloseTargets(const std::string& setId, const std::vector<OrderRole>& roles, std::stop_token token);
    void LeaveUnsettledSetToUser(const std::string& setId, OrderRole role, std::stop_token token);
    // The broker's record of the closed order, its parts together; none when it has none or unread.
    std::optional<Platforms::Abstractions::CloseOrderResult> ReadClosedOrder(const std::string& accountId,
                                                                            const Core::OrderId& ticket,
                                                                            std::stop_token token);
    // Whether the account no longer lists the ticket among its open orders; none when unread.
    // How long a close loop waits, in all, for a link it saw down to come back before a close it
    // could not send counts as a failed try.
    static constexpr Norv::Base::TimeSpan LinkWaitBound = Norv::Base::TimeSpan::FromSeconds(30);
    enum class LinkWait { Back, NotBack, StopAsked };
    LinkWait AwaitLink(const std::string& accountId, const CloseTarget& target, Norv::Base::TimeSpan& waited,
                       std::stop_token token);
    std::optional<bool> IsOrderGone(const std::string& accountId, const Core::OrderId& ticket, std::stop_token token);
    // The completion of a set whose targets are flat: closed, cycle advanced or wind-down ended.
    void FinishFlatSet(Norv::Base::Instant at, std::stop_token token);
    // Holds the instance for the reason and parks it when its status has a way into Paused for
    // that reason (the way back is saved then). True when it parked now.
    bool ParkFor(HoldReason reason, std::stop_token token);
    // The one place a parked instance goes on. When nothing but owed reads holds it, the accounts
    // of the active set's legs are read first; a failed read keeps it held and is tried again
    // after the back-off (on the tick). Once resumed, what the reads found, and a survivor rule a
    // close while parked left owed, runs before anything else is decided. True when it resumed.
    bool TryResume(std::stop_token token);
    // The accounts of the active set's legs that may be open (or unconfirmed), each once.
    std::vector<std::string> AccountsToReadBack() const;
    // Books what the account's listed orders say of the active set's legs: a close its broker
    // made meanwhile, a fill whose event was lost, an unconfirmed send found; a leg still listed
    // whose close the link cut off is closed again.
    void ReconcileLegsAgainst(const std::string& accountId,
                              const std::vector<Platforms::Abstractions::PlatformOrderSnapshot>& open,
                              std::stop_token token);
    // The account is read back as soon as it answers: a close there had no outcome and its read
    // failed, or (after its return) it holds late orders left open.
    void OweReadOf(const std::string& accountId, bool legs);
    void OweLateOrderReads(const std::string& accountId);
    // Reads the owed accounts and books what they say of the active set's legs and the late
    // orders left open there; a failed read is tried again on the tick after the back-off.
    void ReadBackOwedAccounts(std::stop_token token);
    // A leg booked closed without the broker's figures (its answer lost, the record unread at the
    // time): its record is read again now and then until it gives them, so none is lost.
    void NoteOwedCloseFigures(const std::string& setId, const HedgingLeg& leg);
    void RestoreOwedCloseFiguresFromLedger(std::stop_token token);
    void ReadOwedCloseFigures(Norv::Base::Instant now, std::stop_token token);
    void BookLateOrdersGoneFrom(const std::string& accountId,
                                const std::vector<Platforms::Abstractions::PlatformOrderSnapshot>& open,
                                std::stop_token token);

    InstanceTrigger ResumeTriggerForCurrent() const;
    // Called by TryResume only, once its reads succeeded: leaves Paused into the status the active
    // set calls for (the saved trigger without one), then runs a cycle advance that arrived while
    // parked. Raises nothing for a set's progress.
    void ResumeFromPause(InstanceTrigger savedTrigger, std::stop_token token);
    // An instance transition a set's progress asks for. While Paused it is left to the resume.
    void ApplySetDrivenTransition(InstanceTrigger trigger);

    std::shared_ptr<ICommandExecutor> m_commands;
    // Asks B's broker while the loop asks A's.
    SideThread m_sideThread;
    // With m_sideThread, carries both legs' sends, so the loop stores each answer as it comes.
    SideThread m_sendThread;
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    std::shared_ptr<Norv::Base::ITimeProvider> m_wallClock;
    StrategyLedgerWriter m_ledger;
    // Status changes of a step whose ledger rows are still held, in order.
    std::vector<StrategyInstanceStatus> m_heldStatuses;
    GuardPublisher m_guardPublisher;
    LegNotice m_legNotice;
    HedgingRuntimeStateSlot m_state;
    CloseGateLog m_closeGate;

    // Loop-only state beside the runtime state.
    std::optional<Deciders::EntryGuardSnapshot> m_lastGuardSnapshot;
    // The skips the held "entry.skip" row stands for; gone once the writer has stored it.
    struct SkipRun {
        Deciders::EntrySkipReason Reason{};
        std::int64_t Count = 0;
        Norv::Base::Instant First;
        Norv::Base::Instant Last;
    };
    std::optional<SkipRun> m_skipRun;
    void StoreSkipRun(std::stop_token token);
    // An order this instance has heard of, by account and ticket: the set and order its rows name
    // (empty for another's order), and which of its once-only events (fill, cancel, close) have
    // their row. A broker's report of a close comes after the set has ended, and a broker may
    // report one change twice; the newest KnownOrdersCapacity orders are kept.
    struct KnownOrder {
        std::string Account;
        std::string Ticket;
        std::optional<std::string> SetId;
        std::optional<std::string> OrderId;
        unsigned StoredKinds = 0;
        // Booked closed or never opened, whether or not the broker's own notice came.
        bool Ended = false;
        // The leg as last stored, so a report of its close that comes after its set has ended
        // (or while the leg is no active set's) still books its figures on its row.
        std::optional<HedgingLeg> Leg;
    };
    // A broker's report of a close of an order no active leg claims, matched by account and
    // ticket: the remembered leg takes the figures it lacks, and a leg still open is closed.
    void BookReportedClose(KnownOrder& known, const Platforms::Abstractions::OrderEvent& evt, std::stop_token token);
    std::vector<KnownOrder> m_knownOrders;
    // Sends the settle called never opened, as their legs then stood, for the time a broker may
    // still carry one out: an order of theirs that turns up later is taken and closed at once.
    struct NeverOpenedSend {
        std::string SetId;
        HedgingLeg Leg;
        // The instance whose send it was, when another (an earlier instance on the account).
        std::string OtherInstanceId;
        // Its window is over but its account has not been read since: an order the broker opened
        // within the window is still the send's when that read comes late (a link that was down).
        bool WindowOver = false;
        // Its broker may still carry it out now.
        bool InWindow(Norv::Base::Instant now) const { return now - Leg.CreatedAt <= LateExecutionWindow; }
    };
    static constexpr Norv::Base::TimeSpan LateOrderWindow = LateExecutionWindow;
    static constexpr std::size_t NeverOpenedCapacity = 16;
    std::vector<NeverOpenedSend> m_neverOpened;
    // Late orders booked on a leg of the set still held: the set goes on without them (its leg
    // stays never opened for its own course), but the leg's row keeps what the broker did.
    std::vector<NeverOpenedSend> m_lateOrders;
    OwedCloseFigures m_owedCloseFigures;
    // Accounts still to be read back (OweReadOf), and when the next read is due.
    std::vector<std::string> m_readsOwed;
    std::vector<std::string> m_legReadsOwed;  // of those, the ones where a leg's close had no outcome
    std::optional<Norv::Base::Instant> m_readsDueAt;
    std::int32_t m_failedOwedReads = 0;
    // Keeps the late order as it stands now. A full list makes room by its oldest order that is no
    // longer open: one still open is live at its broker and is never forgotten.
    void KeepLateOrder(const NeverOpenedSend& late);
    // A late order left open on another instance's row is that instance's too: the user's End
    // there may close it. The stored row then says so, and this instance no longer waits for it.
    // True when one was closed so.
    bool ReadLateOrdersOfOtherInstances(std::stop_token token);
    void RememberNeverOpened(const std::string& setId, const HedgingLeg& leg, std::string otherInstanceId = {});
    // Watches again the sends the ledger holds as never opened within the window.
    void RestoreNeverOpenedFromLedger(std::stop_token token);
    // Takes up again the orders the ledger holds open with a ticket outside the active set (a
    // late order whose close was given up): they park the instance as they did before the restart.
    // Each is owed a read of its account, due at once where the account is connected: its broker
    // may have closed it while the program was down, and no return of the link would tell.
    void RestoreOrdersLeftOpenFromLedger(const std::optional<std::string>& activeSetId, std::stop_token token);
    // While a send on either account may still be carried out, no new set opens there.
    bool LateExecutionMayComeOn(const std::string& accountA, const std::string& accountB) const;
    // The remembered send this order of the account fits (symbol, side, volume, opened after the
    // send, within the window), taken out of the list; none when it fits none.
    std::optional<NeverOpenedSend> TakeNeverOpenedFor(const std::string& account, const std::string& symbol,
                                                      Platforms::Abstractions::OrderSide side,
                                                      const Norv::Base::Decimal& volume,
                                                      const std::function<bool(Norv::Base::Instant sentAt)>& followsSend);
    // Compares the account's open orders with the ledger: after a start and a return of an account
    // with a watched send (onlyIfWatched: none, no read), and at the end of a send's late window.
    // An order that fits a watched send is booked on it and closed; any other the ledger does not
    // hold as open is listed (UnrecordedBrokerOrders) and never closed. An unreadable account is
    // left to the next return.
    void SweepBrokerOrders(const std::string& account, bool onlyIfWatched, std::stop_token token);
    // Sweeps the accounts whose turn came (a start, a late window's end); on the tick.
    void SweepDueAccounts(std::stop_token token);
    // Marks the watched sends whose window is over; their accounts are due a sweep, whose read
    // drops them.
    void EndLateWindows(Norv::Base::Instant now);
    // The send, its window over, that an order opened within that window fits, taken out.
    std::optional<NeverOpenedSend> TakeWindowOverFor(const std::string& account,
                                                     const Platforms::Abstractions::PlatformOrderSnapshot& order);
    std::vector<std::string> m_sweepDue;
    // An account with a watched send is read now and then as well: a link that stays up but drops
    // what it pushes would otherwise hide the send's late execution until its window ends.
    static constexpr Norv::Base::TimeSpan WatchedSweepInterval = Norv::Base::TimeSpan::FromSeconds(15);
    // A watched account whose read failed is read again this soon, not a whole interval later.
    static constexpr Norv::Base::TimeSpan FailedSweepRetry = Norv::Base::TimeSpan::FromSeconds(2);
    std::map<std::string, Norv::Base::Instant> m_lastWatchedSweep;
    // Books the order on the leg that was called never opened and closes it at market at once.
    // A late order's close given up: its set, where no run holds it, is left to the user.
    void LeaveLateOrdersSetToUser(const std::string& setId, OrderRole role,
                                  const std::function<void(const LedgerEntry&)>& append, std::stop_token token);
    void CloseLateOrder(NeverOpenedSend send, const Core::OrderId& ticket, const Norv::Base::Decimal& volume,
                        std::optional<Norv::Base::Decimal> price, Norv::Base::Instant openedAt, std::stop_token token);
    KnownOrder& RememberOrder(const std::string& account, const std::string& ticket);
    // The ticket as this set's leg's order; a ticket known as another order's starts afresh.
    KnownOrder& RememberLegOrder(const std::string& account, const std::string& ticket, const std::string& setId,
                                 OrderRole role);
    // A ticket whose fill this strategy has already seen and whose close it has not: an open
    // order that is no new send's, whoever claims it.
    bool IsKnownOpenOrder(const std::string& account, const std::string& ticket) const;
    // The account's platform reads connected.
    bool IsLinkUp(const std::string& accountId) const;
    std::optional<Deciders::EntryGuardEvaluation> m_preflightGuard;
    std::int32_t m_setCounter = 0;
    // The last set whose orders were handed to their brokers.
    std::string m_sentSetId;
    // Why the instance waits, and what the end of each reason needs.
    HoldReasons m_holds;
    // A survivor rule skipped for want of the survivor's quote, run on its next quote.
    std::optional<std::pair<OrderRole, Platforms::Abstractions::OrderEvent>> m_survivorAwaitsQuote;
    // The user's stop was read: the host waits for the loop to end, so no stop may park it for good.
    bool m_userAwaitsStop = false;
    // The stop's end waits for late windows (AwaitLateSendsBeforeEnd), and whether its closes held.
    bool m_stopAwaitsLateSends = false;
    bool m_windDownSucceeded = true;
    bool m_ledgerRefusalPermanent = false;
    bool m_entryHeldForLate = false;  // logged once per hold
    bool m_entryHeldForDamage = false;  // logged once
    bool m_ledgerDamageShown = false;
    std::string m_ledgerRefusal;
    // The end of a set that closed while parked; the cycle advances on the resume.
    std::optional<Norv::Base::Instant> m_deferredAdvanceAt;

    // The only state written from other threads.
    std::mutex m_requestLock;
    std::optional<PendingForceOpen> m_pendingForceOpen;
    std::optional<PendingForceClose> m_pendingForceClose;
    std::atomic<std::size_t> m_manualRequestsParked{0};

    // ---- The loop's end for manual requests ----
    // Once the loop has ended nothing picks a parked request up: it is answered then, and later
    // ones are refused at once (InternalError, "instance_ended").
    void CloseManualRequests();
    bool m_manualRequestsClosed = false;  // under m_requestLock
    Norv::Base::Subscription m_loopEndWatch;
    // ---- Event leg C: one market order on the C account after a trigger event, sent when due
    // and then left alone. The pending list lives on the loop thread only and is never stored.
public:
    struct PendingEventLegC {
        Norv::Base::Instant OpenAt;  // not sent before this
        Platforms::Abstractions::OrderSide Side{};
        std::string SourceExecutionSetId;
        EventLegCDirectionMode SourceMode{};
        std::optional<OrderRole> FollowedRole;  // absent under the fixed direction
        EventLegCTriggerEvent TriggerEvent{};

        bool operator==(const PendingEventLegC&) const = default;
        std::string ToString() const;
    };

    // Asks the decider and either records the skip or appends an entry to the pending list.
    // Writes nothing while leg C or its account is switched off. Catches nothing.
    void TryScheduleEventLegC(EventLegCTriggerEvent trigger, const HedgingExecutionSet& sourceSet,
                              Norv::Base::Instant now, std::stop_token token);
    // Sends every entry due at now, in scheduling order.
    void ProcessPendingEventLegCs(Norv::Base::Instant now, std::stop_token token);
    // The set's legs valued at the latest quote of each leg (the fill price without one).
    ExecutionSetSnapshot BuildExecutionSetSnapshotForEventC(const HedgingExecutionSet& set) const;
    // Loop thread only.
    const std::vector<PendingEventLegC>& PendingEventLegCs() const noexcept { return m_pendingEventLegCs; }
    // True while scheduled leg-C orders remain: the loop keeps ticking past a terminal status.
    bool HasPostTerminalWork() const override;
    bool EndsUnresolved() const override { return m_holds.Has(HoldReason::StopLeftToUser); }
    bool UserPauseHolds() const override { return m_holds.Has(HoldReason::UserPause); }
    void OnDrained(std::stop_token token) override;
    // Waits, within the writer's bound, for writes the store refused; what is still unstored
    // then stays with the writer's own retries and is reported.
    void OnLoopEnding(std::stop_token token) override;

private:
    void SubmitEventLegC(const PendingEventLegC& pending, Norv::Base::Instant now, std::stop_token token);

    std::vector<PendingEventLegC> m_pendingEventLegCs;
    // ---- Reattach after a restart ----
public:
    // Makes the next initialisation restore this state instead of starting fresh. Only before
    // Start (InvalidOperationException once the loop runs); a later seed replaces an earlier one.
    void SetReattachSeed(ReattachSeed seed);

private:
    // Puts counters, set and status back as the ledger left them; talks to no broker.
    void ReattachInit(const ReattachSeed& seed, std::stop_token token);

    std::optional<ReattachSeed> m_reattachSeed;
};

} // namespace Norv::Vorerev::Engine::Hedging
