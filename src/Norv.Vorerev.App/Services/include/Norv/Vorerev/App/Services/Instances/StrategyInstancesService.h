#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Base/EventId.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/BackgroundTasks.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Instances/PersistedAggregate.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapping.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetStatus.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"
#endif
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <QPointer>
#include <QThread>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services {

namespace Detail {
class InstanceAggregator;
}

// The strategy rows: built from the ledger and the engine, changed only on the UI thread
// through the posting queue, with one aggregator per live row (figures every 5 s, the basis
// from both legs' quotes) and a 250 ms debounced ledger refresh of the rows whose accounts
// change connection state. Nothing here writes to the ledger.
class StrategyInstancesService final : public IStrategyInstancesService, public Norv::Base::IDisposable {
    Q_OBJECT
public:
    // A stored set status as the engine names it: a set that ran its course (counted as filled),
    // or one left to the user. A text naming no status is neither.
    static bool IsFilledSet(std::string_view status) noexcept {
        return Engine::ExecutionSetStatusNames.TryParse(status) == Engine::ExecutionSetStatus::Closed;
    }
    static bool IsSetLeftToUser(std::string_view status) noexcept {
        return Engine::ExecutionSetStatusNames.TryParse(status) == Engine::ExecutionSetStatus::ManualIntervention;
    }
    static inline const Norv::Base::TimeSpan AggregateInterval = Norv::Base::TimeSpan::FromSeconds(5);
    // How often a row's live figures (basis, floating profit) have their age judged.
    static inline const Norv::Base::TimeSpan FigureBeat = Norv::Base::TimeSpan::FromSeconds(1);
    // How long a basis update waits for more quotes at least: the two legs' quotes of one market
    // move come within a millisecond, and the first alone would show a figure the second takes
    // back. It is then shown on the next step of the screen's beat, so at most twice a second and
    // in the frame the pulse and the run times draw anyway (without a GPU each frame repaints
    // the whole window).
    static inline const Norv::Base::TimeSpan BasisSettle = Norv::Base::TimeSpan::FromMilliseconds(100);
    static inline const Norv::Base::TimeSpan ConnectivityDebounce = Norv::Base::TimeSpan::FromMilliseconds(250);
    // A failed ledger read is tried again after this long; meanwhile the row shows its last read state.
    static inline const Norv::Base::TimeSpan LedgerRetryDelay = Norv::Base::TimeSpan::FromSeconds(5);
    static constexpr int RecentLimit = 10;

    static inline const Norv::Base::EventId StartedWithoutCurrentConfigEvent{1, "LogStartedWithoutCurrentConfig"};
    static inline const Norv::Base::EventId ConfigDeserializationFailedEvent{3, "LogConfigDeserializationFailed"};
    static inline const Norv::Base::EventId LifecycleHandlingFailedEvent{4, "LogLifecycleHandlingFailed"};
    static inline const Norv::Base::EventId AggregatorDisposeFailedEvent{5, "LogAggregatorDisposeFailed"};
    static inline const Norv::Base::EventId InitialAggregateRepoFailedEvent{6, "LogInitialAggregateRepoFailed"};
    static inline const Norv::Base::EventId TerminalAggregateRefreshFailedEvent{7, "LogTerminalAggregateRefreshFailed"};
    static inline const Norv::Base::EventId TerminalAggregateDrainFailedEvent{8, "LogTerminalAggregateDrainFailed"};
    static inline const Norv::Base::EventId LedgerRefreshFailedEvent{9, "LogLedgerRefreshFailed"};
    static inline const Norv::Base::EventId RuntimeManualInterventionEscalatedEvent{10, "LogRuntimeManualInterventionEscalated"};
    static inline const Norv::Base::EventId RuntimeManualInterventionEscalationFailedEvent{
        11, "LogRuntimeManualInterventionEscalationFailed"};
    static inline const Norv::Base::EventId AggregateRepoFailedEvent{100, "LogAggregateRepoFailed"};
    static inline const Norv::Base::EventId AggregateEngineFailedEvent{101, "LogAggregateEngineFailed"};

    // ArgumentNullException naming the first missing one of session, repo, executionSets,
    // orders, time, logger, modal, settings, uiPost. Without accountSnapshots the chips are not
    // live. Build it on the UI thread (its list model lives there).
    StrategyInstancesService(std::shared_ptr<IGlobalSession> session,
                             std::shared_ptr<State::Repositories::IStrategyInstancesRepository> repo,
                             std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
                             std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                             std::shared_ptr<Norv::Base::ITimeProvider> time, std::shared_ptr<Norv::Base::ILogger> logger,
                             std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
                             std::shared_ptr<const ITranslator> settings, std::shared_ptr<IUiPost> uiPost,
                             std::shared_ptr<IAccountAggregateService> accountSnapshots = nullptr,
                             std::shared_ptr<const Engine::LedgerWriteKeeper> keptWrites = nullptr);
    ~StrategyInstancesService() override;

    void EnsureInitialized(std::stop_token token = {}) override;
    RowListModel* Instances() override { return m_instances; }
    bool HasOpenLedgerExposure(std::string_view instanceId, std::stop_token token = {}) override;
    bool HasUnclosedManualInterventionLeg(std::string_view instanceId, std::stop_token token = {}) override;
    void RefreshFromLedger(std::string_view instanceId, std::stop_token token = {}) override;
    void Reset() override;
    // Once: stops every handler, then resets.
    void Dispose() override;

    // Display helpers of the rows.
    static QString FormatTimestamp(const Norv::Base::Instant& instant);
    static QString FormatRuntime(const std::optional<Norv::Base::Instant>& startedAt,
                                 const std::optional<Norv::Base::Instant>& endedAt, const Norv::Base::Instant& now);
    // The language key of an engine stop, by its reason.
    static const char* StopReasonKey(Engine::StopReason reason) noexcept;
    static QString StopReasonLabel(Engine::StopReason reason);
    static QString BuildBrokerLine(const std::vector<StrategyAccount*>& accounts);
    static Engine::StrategyInstanceStatus DeriveDetailedStatus(const State::Repositories::StrategyInstanceRecord& record);

    // What an instance's row shows, from what is known of it now. Legs that may be open come
    // first (the user's informed override of an ended instance excepted: those legs are the
    // user's); then, while the engine runs it (engineStatus given) in a status that is no end and
    // no set of it is left to the user, the engine's status; else its stored record. The one
    // choice between the engine's word and the ledger's; every path that maps a row from a read
    // asks it.
    static StrategyInstanceStateMapping StateOf(const State::Repositories::StrategyInstanceRecord& record,
                                                bool configReadable,
                                                std::optional<Engine::StrategyInstanceStatus> engineStatus,
                                                bool legsConnected, bool manualInterventionOpen, bool holdsOpenLegs);
    // Whether open legs count for a row: not those the user took over with an informed override.
    static bool OpenLegsCount(const State::Repositories::StrategyInstanceRecord& record, bool holdsOpenLegs);

    // What the pop-up for a set left to the user says, in the translator's language: the broker's
    // own words for a refused close first where the ledger holds them, then "un-hedged" only with
    // exactly one leg open, "still hedge each other" with more, and with the legs not read (or
    // none found open) a text that claims neither.
    static QString ManualInterventionText(std::optional<int> openLegs, const QString& brokerReason,
                                          const ITranslator& translator);

    // How a state mapping shows on a row: the one place a row takes its state, for every path
    // that moves it (and for whoever builds a row off the UI thread to ask what it offers).
    static void ApplyMapping(StrategyInstanceItem& row, Engine::StrategyInstanceStatus detailedStatus,
                             const StrategyInstanceStateMapping& mapping);

private:
    friend class Detail::InstanceAggregator;

    struct RenderFacts {
        bool IsAttached = false;
        bool IsContractRecoverable = false;
        bool LegsConnected = false;
    };

    // A persisted aggregate and which of its two reads answered.
    struct AggregateRead {
        PersistedAggregate Aggregate;
        bool SetsRead = true;
        bool OrdersRead = true;
    };

    // ---- Row building (any thread; the rows belong to the calling thread until moved).
    AggregateRead LoadPersistedAggregate(const std::string& instanceId, std::stop_token token,
                                         bool exposureUnknownIsOpen);
    // A row for every record: one whose configuration cannot be read is listed as such.
    StrategyInstanceItem* TryBuildItem(const State::Repositories::StrategyInstanceRecord& record, bool hasOpenExposure);
    StrategyInstanceItem* BuildUnreadableItem(const State::Repositories::StrategyInstanceRecord& record,
                                              bool hasOpenExposure);
    StrategyInstanceItem* TryBuildItemFromSession(const std::string& instanceId, const std::string& typeCode,
                                                  const Engine::HedgingConfig& config,
                                                  Engine::StrategyInstanceStatus status, const Norv::Base::Instant& startedAt);
    StrategyInstanceItem* BuildItem(const std::string& instanceId, const std::string& typeCode,
                                    const std::optional<std::string>& displayName, const Engine::HedgingConfig* config,
                                    const StrategyInstanceStateMapping& mapping, Engine::StrategyInstanceStatus detailedStatus,
                                    const std::optional<Norv::Base::Instant>& startedAt,
                                    const std::optional<Norv::Base::Instant>& endedAt);
    std::vector<StrategyAccount*> BuildAccounts(const Engine::HedgingConfig& config);
    StrategyAccount* BuildAccount(const std::string& accountId, int leg);
    static void ApplyAccountSnapshot(StrategyAccount& account, const AccountAggregate& snapshot);
    static void PostAccountSnapshot(const std::shared_ptr<IUiPost>& uiPost, const std::shared_ptr<std::atomic<bool>>& alive,
                                    const QPointer<StrategyAccount>& chip, const AccountAggregate& snapshot);
    RenderFacts ComputeRenderFacts(const State::Repositories::StrategyInstanceRecord& record,
                                   const std::optional<Engine::HedgingConfig>& config) const;
    bool IsConnected(const std::string& accountId) const;
    bool IsAttachedTo(const std::string& instanceId) const;
    std::optional<Engine::HedgingConfig> ReadConfig(const State::Repositories::StrategyInstanceRecord& record) const;
    void MoveToUiThread(QObject* object) const;

    // ---- Ledger questions that let a failed read through.
    bool QueryOpenLedgerExposure(const std::string& instanceId, std::stop_token token);
    // Whether the instance may hold open legs, from its stored orders and its kept writes.
    bool HoldsOpenLegs(const std::string& instanceId, const std::vector<State::Repositories::OrderRecord>& orders) const;
    bool QueryUnclosedManualInterventionLeg(const std::string& instanceId, std::stop_token token);
    // The public questions answer false on a failed read (logged); the refresh uses the queries.
    bool AnswerOrFalse(std::string_view instanceId, bool (StrategyInstancesService::*query)(const std::string&, std::stop_token),
                       std::stop_token token);

    // ---- UI thread.
    void OnLifecycleEvent(const Engine::StrategyLifecycleEvent& event);
    void OnAccountsChanged(const Platforms::Abstractions::AccountsChangedEvent& event);
    void HandleStarted(const Engine::StrategyLifecycleEvent::Started& started);
    void HandleStatusChanged(const Engine::StrategyLifecycleEvent::StatusChanged& changed);
    void HandleStopped(const Engine::StrategyLifecycleEvent::Stopped& stopped);
    void HandleDetached(const Engine::StrategyLifecycleEvent::Detached& detached);
    std::uint64_t EventCount(const std::string& instanceId) const;
    void CountEvent(const std::string& instanceId);
    void ApplyLedger(const std::string& instanceId, Engine::StrategyInstanceStatus detailedStatus,
                     const StrategyInstanceStateMapping& mapping, const Norv::Base::Instant& updatedAt,
                     const std::optional<Norv::Base::Instant>& endedAt, bool holdsOpenLegs);
    void ZeroLiveFigures(StrategyInstanceItem& row);
    // An end the engine told: shown at once for a row known flat; a row that may hold open legs
    // stays needing attention until the ledger shows them flat.
    void ShowEnd(StrategyInstanceItem& row, Engine::StrategyInstanceStatus detailedStatus,
                 const StrategyInstanceStateMapping& ended);
    // Which read failed and is tried again after LedgerRetryDelay.
    enum class LedgerRetry { Refresh, TerminalAggregate };
    void PostLedgerUnread(const std::string& instanceId, LedgerRetry retry);
    void EnsureAccountStateSubscription(const std::string& accountId);
    void ScheduleConnectivityRefreshForAccount(const std::string& accountId);
    void OnConnectivityDebounced();
    void StartAggregator(StrategyInstanceItem* row);
    void StopAggregator(const std::string& instanceId);
    StrategyInstanceItem* RowOf(const std::string& instanceId) const;
    static bool IsPlainlyEnded(const StrategyInstanceItem& row);
    static bool HasKnownEnd(const StrategyInstanceItem& row);
    static bool RowNamesAccount(const StrategyInstanceItem& row, const std::string& accountId);

    // ---- Background work.
    void ScheduleLedgerRefresh(const std::string& instanceId);
    // An engine event ended the row: when its ledger still holds open legs the row is mapped
    // again from the ledger (remapOpenExposure), which never shows them ended.
    void QueueTerminalAggregateRefresh(StrategyInstanceItem* row, bool remapOpenExposure = true);
    void RefreshTerminalAggregate(const std::string& instanceId, bool remapOpenExposure);
    // Raises the needs-attention modal of an instance once while one is in flight.
    void EscalateRuntimeManualIntervention(const std::string& instanceId);
    void RaiseRuntimeManualIntervention(const std::string& instanceId, std::stop_token token);
    QString ManualInterventionBody(const std::string& instanceId, std::stop_token token);

    bool IsDisposed() const { return m_disposed.load(); }

    std::shared_ptr<IGlobalSession> m_session;
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_repo;
    std::shared_ptr<State::Repositories::IExecutionSetsRepository> m_executionSets;
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<ViewModels::Dialogs::IModalAlertService> m_modal;
    std::shared_ptr<const ITranslator> m_settings;
    std::shared_ptr<IUiPost> m_uiPost;
    std::shared_ptr<IAccountAggregateService> m_accountSnapshots;
    // The host's kept ledger writes: while an instance has some, its open legs may be among them.
    std::shared_ptr<const Engine::LedgerWriteKeeper> m_keptWrites;
    QPointer<QThread> m_uiThread;

    RowListModel* m_instances;  // owned (child)
    // Instance id -> row. Filled by a load off the UI thread before its rows are published,
    // afterwards changed on the UI thread; guarded for the overlap of a reset and a reload.
    mutable std::mutex m_rowsMutex;
    std::map<std::string, StrategyInstanceItem*, std::less<>> m_rows;

    // UI thread only.
    std::map<std::string, std::shared_ptr<Detail::InstanceAggregator>, std::less<>> m_aggregators;
    std::map<std::string, Norv::Base::Instant, std::less<>> m_ledgerStamps;
    // Ends the engine told of rows that may hold open legs, shown once the ledger reads flat.
    struct PendingEnd {
        Engine::StrategyInstanceStatus DetailedStatus;
        StrategyInstanceStateMapping Ended;
    };
    std::map<std::string, PendingEnd, std::less<>> m_pendingEnds;
    // Lifecycle events handled per instance: a ledger read begun before one of them is older than
    // what the row shows, however its record is stamped. Counted on the UI thread, read by the
    // refreshes' workers.
    mutable std::mutex m_eventCountsMutex;
    std::map<std::string, std::uint64_t, std::less<>> m_eventCounts;
    std::set<std::string, std::less<>> m_pendingConnectivity;
    std::map<std::string, Norv::Base::Subscription, std::less<>> m_accountStateSubscriptions;

    std::mutex m_subscriptionsMutex;  // the watches, the two stream subscriptions and the timer
    std::vector<Norv::Base::Subscription> m_accountWatches;
    Norv::Base::Subscription m_lifecycleSubscription;
    Norv::Base::Subscription m_accountsChangedSubscription;
    std::unique_ptr<Norv::Base::ITimer> m_debounceTimer;
    std::map<std::string, std::unique_ptr<Norv::Base::ITimer>, std::less<>> m_ledgerRetries;

    std::mutex m_escalationsMutex;
    std::set<std::string, std::less<>> m_escalationsInFlight;

    // Ledger refreshes and terminal aggregate refreshes: a reset waits for them.
    std::shared_ptr<BackgroundTasks> m_refreshes;
    // Aggregator ticks and their escalations, each on a thread of its own: only the service's
    // end waits for them (an escalation may be waiting for the user to acknowledge a modal).
    std::shared_ptr<BackgroundTasks> m_ticks;

    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_disposed{false};
    // Lets posted work find out that the service is gone.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace Norv::Vorerev::App::Services
