#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/Gate.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEventPublisher.h"
#include "Norv/Vorerev/Engine/Hedging/ExecutionConfig.h"
#include "Norv/Vorerev/Engine/Host/IStrategyHost.h"
#include "Norv/Vorerev/Engine/Host/StrategyFactory.h"
#include "Norv/Vorerev/Engine/Resume/ReattachSeed.h"
#include "Norv/Vorerev/Engine/Runtime/StaticPlatformRegistry.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Norv::Vorerev::Engine {

// Runs at most one strategy instance. One host lock serialises start, re-attach, the short
// snapshots of the current instance and its release; stop, detach, pause, resume, the manual
// requests and every wait for an event loop run outside it. An instance leaves the host only
// through a release step, and only the release that still finds it current disposes it and
// announces it (Stopped or Detached), so racing stops publish one event.
//
// The host watches every instance's loop: a loop that ends without a terminal status and without
// a detach has failed; the host then logs it (Critical), marks the instance Failed in the ledger,
// releases it and publishes Stopped. A manual request waiting on an instance whose loop has ended
// or that was released is answered with InternalError "instance_ended".
//
// Log events: 1 HostStarted, 2 HostStopped, 3-5 the wiring's stream failures,
// 6 HostDisposeStopFailed, 8 HostReattached, 9 HostDetached, 10 HostStrategyLoopFailed (Critical),
// 11 HostLedgerUpdateFailed (Warning), 12 HostStopUnresolved (Warning).
class StrategyHost final : public IStrategyHost {
public:
    static constexpr std::string_view TypeCode = "multi_account_hedge_arbitrage";
    // There is no reason of its own for a failed loop; the screens show this one as a failure.
    static constexpr StopReason LoopFailedStopReason = StopReason::InitializationFailed;
    // End reason stored on the row of an instance whose loop failed.
    static constexpr std::string_view LoopFailedEndReason = "EventLoopFailed";

    static inline const Norv::Base::EventId HostStartedEvent{1, "HostStarted"};
    static inline const Norv::Base::EventId HostStoppedEvent{2, "HostStopped"};
    static inline const Norv::Base::EventId HostDisposeStopFailedEvent{6, "HostDisposeStopFailed"};
    static inline const Norv::Base::EventId HostReattachedEvent{8, "HostReattached"};
    static inline const Norv::Base::EventId HostDetachedEvent{9, "HostDetached"};
    static inline const Norv::Base::EventId HostStrategyLoopFailedEvent{10, "HostStrategyLoopFailed"};
    static inline const Norv::Base::EventId HostLedgerUpdateFailedEvent{11, "HostLedgerUpdateFailed"};
    static inline const Norv::Base::EventId HostStopUnresolvedEvent{12, "HostStopUnresolved"};

    // ArgumentNullException naming "instances", "events", "executionSets", "orders", "publisher",
    // "time", "loggerFactory", in that order, then "strategyFactory". keptWrites: where every
    // instance's refused ledger writes are kept until stored; none gives the host its own.
    StrategyHost(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                 std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                 std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
                 std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                 std::shared_ptr<IStrategyEventPublisher> publisher, std::shared_ptr<Norv::Base::ITimeProvider> time,
                 std::shared_ptr<Norv::Base::ILoggerFactory> loggerFactory,
                 StrategyFactory strategyFactory = DefaultStrategyFactory(),
                 std::shared_ptr<LedgerWriteKeeper> keptWrites = nullptr);
    ~StrategyHost() override;

    StrategyHost(const StrategyHost&) = delete;
    StrategyHost& operator=(const StrategyHost&) = delete;

    bool IsRunning() const override;
    std::optional<StrategyInstanceStatus> CurrentStatus() const override;
    std::shared_ptr<const ActiveInstanceInfo> CurrentInstanceInfo() const override;

    // Refuses a null account list ("request.Accounts"), a disposed host, a running instance
    // ("A strategy is already running.") and missing or unconnected accounts before any id is
    // taken. A failure once the row exists marks it Failed and publishes Stopped
    // (InitializationFailed) before it is passed on.
    std::string StartHedging(const StartHedgingRequest& request, std::stop_token token = {}) override;
    // Returns once the loop has ended, whatever its end: LeftToUser when a leg stays open.
    StopOutcome Stop(StopReason reason, std::stop_token token = {}) override;
    void Detach(std::stop_token token = {}) override;
    void Pause(std::stop_token token = {}) override;
    void Resume(std::stop_token token = {}) override;

    void ConfirmEntry(std::stop_token token = {}) override;
    ManualOpenResult ForceOpenManual(HedgingDirection direction, std::stop_token token = {}) override;
    ManualCloseResult ForceCloseManual(std::stop_token token = {}) override;
    Norv::Base::Decimal QueryFloatingPnl(std::stop_token token = {}) override;
    std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits(std::stop_token token = {}) override;

    // Only CleanFlat and CleanIntact instances; writes nothing to the ledger.
    void Reattach(const ReattachHedgingRequest& request, const ReconstructedRuntimeState& reconstructed,
                  std::stop_token token = {}) override;

    // Detaches a running instance (never stops it) and waits for the host's loop watchers.
    // Later calls do nothing.
    void Dispose() override;

    // Whether the run's execution budget is used up: Single after one set, FixedCount after
    // MaxExecutionSets (never without it), Infinite never.
    static bool RunAlreadyComplete(const ExecutionConfig& execution, std::int32_t completedExecutionSets) noexcept;

private:
    struct Instance;
    struct Watcher {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };

    std::shared_ptr<Instance> CurrentInstance() const;
    void SetCurrent(std::shared_ptr<Instance> instance);
    // Clears the slot when it still holds the instance; the caller holds the host lock.
    bool ClearIfCurrent(const std::shared_ptr<Instance>& instance);

    void ThrowIfDisposed() const;
    Norv::Base::GateLease AcquireLock(std::stop_token token) const;
    std::shared_ptr<Instance> SnapshotActive(std::stop_token token) const;

    StaticPlatformRegistry::AccountMap MakeAccountMap(const PlatformAccountList& accounts) const;
    static void ValidateAccountsConnected(const HedgingConfig& config, const StaticPlatformRegistry::AccountMap& accounts);
    std::string GenerateHumanReadableId(Norv::Base::Instant now, std::stop_token token);
    std::shared_ptr<IHostedInstance> Build(const std::string& instanceId, const HedgingConfig& config,
                                           StaticPlatformRegistry::AccountMap accounts);
    // The reason of a stop the stored instance was under when the program ended; none when it was not stopping.
    std::optional<StopReason> StopUnderWay(const std::string& instanceId, std::stop_token token);
    ReattachSeed BuildReattachSeed(const std::string& instanceId, const HedgingConfig& config,
                                   const ReconstructedRuntimeState& reconstructed, std::stop_token token);

    // Makes room for a new instance: refuses while the current one runs, releases one whose loop
    // has ended.
    void MakeRoomLocked();
    // A current instance whose loop has ended is released before another takes its place.
    void ReleaseEndedLocked(const std::shared_ptr<Instance>& instance);
    // Starts the loop of a freshly current instance and the watch over it; on failure the
    // instance is released again and disposed before the failure is passed on.
    void StartCurrent(const std::shared_ptr<Instance>& instance, std::stop_token token);
    void MarkStartFailed(const std::string& instanceId);

    void WatchLoop(const std::shared_ptr<Instance>& instance);
    void RunWatcher(const std::shared_ptr<Instance>& instance);
    void JoinWatchers();

    void DetachInstance(const std::shared_ptr<Instance>& instance, std::stop_token token);
    // The release steps; each does nothing unless the instance was still current. lockHeld: the
    // caller already holds the host lock.
    void CompleteStop(const std::shared_ptr<Instance>& instance, StopReason reason, bool lockHeld);
    void CompleteDetach(const std::shared_ptr<Instance>& instance, bool lockHeld);
    std::exception_ptr CompleteLoopFailed(const std::shared_ptr<Instance>& instance, bool lockHeld);
    // The loop ended because a stop could not close every leg: released like a detach, the row
    // left as the strategy stored it.
    void CompleteUnresolvedStop(const std::shared_ptr<Instance>& instance);
    // Disposes the instance; the failure of its loop, if any, is returned.
    static std::exception_ptr DisposeInstance(Instance& instance) noexcept;
    void MarkFailed(const std::string& instanceId, std::string_view endReason);
    // True unless the ledger shows every order of the instance settled (closed or never opened).
    bool MayHoldOpenOrders(const std::string& instanceId) const noexcept;
    void PublishStopped(const std::string& instanceId, StopReason reason);

    mutable Norv::Base::Gate m_lock;
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    std::shared_ptr<State::Repositories::IExecutionSetsRepository> m_executionSets;
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    std::shared_ptr<IStrategyEventPublisher> m_publisher;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Norv::Base::ILoggerFactory> m_loggerFactory;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    StrategyFactory m_strategyFactory;
    std::shared_ptr<LedgerWriteKeeper> m_keptWrites;

    mutable std::mutex m_currentMutex;  // guards only the pointer, so status reads never wait for the host lock
    std::shared_ptr<Instance> m_current;

    std::atomic<int> m_disposed{0};
    std::atomic<bool> m_lockDisposed{false};

    std::mutex m_watchersMutex;
    std::vector<Watcher> m_watchers;
};

} // namespace Norv::Vorerev::Engine
