#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/State/Repositories/IEquityHistoryRepository.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace Norv::Vorerev::App::Services {

// Records the equity history of the session's accounts: every 10 seconds one sample per
// Connected account, a run of connection intervals per account (each ends where the next
// begins) and, once an hour, removal of everything older than 30 days.
//
// Connection and account changes are handled on one handler thread of the recorder, one at a
// time in the order they arrive, so an account never has two open intervals. Stop waits for
// both loops and for the handler in flight, then closes every open interval at one instant;
// nothing is written after it. A sample is written only with a known floating profit: when
// the open orders cannot be read the account gets no row in that pass.
//
// Start and Stop block their caller on the database: call them off the UI thread.
class EquitySnapshotRecorder final : public Norv::Base::IDisposable {
public:
    static constexpr int SampleFailedEvent = 9410;
    static constexpr int IntervalOpenFailedEvent = 9411;
    static constexpr int IntervalCloseFailedEvent = 9412;
    static constexpr int OrphanCloseFailedEvent = 9413;
    static constexpr int TrackerAddFailedEvent = 9414;
    static constexpr int TrackerRemoveFailedEvent = 9415;
    static constexpr int SamplingLoopCrashedEvent = 9416;
    static constexpr int PurgeFailedEvent = 9417;

    static constexpr Norv::Base::TimeSpan SamplePeriod = Norv::Base::TimeSpan::FromSeconds(10);
    static constexpr Norv::Base::TimeSpan PurgePeriod = Norv::Base::TimeSpan::FromHours(1);
    static constexpr Norv::Base::TimeSpan Retention = Norv::Base::TimeSpan::FromDays(30);

    // ArgumentNullException naming "session", "repo", "timeProvider", "logger", in that order.
    EquitySnapshotRecorder(std::shared_ptr<IGlobalSession> session,
                           std::shared_ptr<State::Repositories::IEquityHistoryRepository> repo,
                           std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                           std::shared_ptr<Norv::Base::ILogger> logger);
    ~EquitySnapshotRecorder() override;
    EquitySnapshotRecorder(const EquitySnapshotRecorder&) = delete;
    EquitySnapshotRecorder& operator=(const EquitySnapshotRecorder&) = delete;

    // Once per run: a tracker for every current account (repairing intervals an earlier run left
    // open), then the account subscription and both loops. The first failure of a tracker's
    // set-up propagates; the recorder then stays running with the trackers made so far.
    void Start(std::stop_token token = {});
    // Returns when both loops and the handler in flight have ended and every open interval has
    // been closed. Does nothing when not running.
    void Stop();
    // Once: Stop.
    void Dispose() override;

    // The sum of the profits the open orders report (orders without one add nothing); empty when
    // the orders cannot be read. A cancellation propagates.
    static std::optional<Norv::Base::Decimal> TryComputeFloatingPnl(Platforms::Abstractions::IPlatformApi& platform,
                                                                     std::stop_token token);

private:
    struct AccountTracker;
    class HandlerQueue;
    using PlatformPtr = std::shared_ptr<Platforms::Abstractions::IPlatformApi>;

    void EnsureTracker(const PlatformPtr& platform, bool recoverOrphans, std::stop_token token);
    void CloseOrphanInterval(const std::string& accountId, std::stop_token token);
    void OpenInterval(const std::string& accountId, State::Repositories::ConnectionIntervalState state);
    void RemoveTracker(const std::string& accountId);
    void HandleStateChange(const std::string& accountId, Platforms::Abstractions::PlatformConnectionState state);
    void HandleAccountAdded(const PlatformPtr& platform);
    void HandleAccountRemoved(const std::string& accountId);
    void SamplingLoop(std::stop_token token);
    void SampleOnce(std::stop_token token);
    void PurgeLoop(std::stop_token token);
    bool IsRunning() const;
    std::stop_token RunToken() const;

    static std::string NewIntervalId();

    std::shared_ptr<IGlobalSession> m_session;
    std::shared_ptr<State::Repositories::IEquityHistoryRepository> m_repo;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Norv::Base::ILogger> m_logger;

    mutable std::mutex m_tableMutex;
    std::map<std::string, std::shared_ptr<AccountTracker>> m_trackers;

    // Serialises Start and Stop against each other.
    std::mutex m_lifecycleMutex;
    mutable std::mutex m_runMutex;
    std::optional<std::stop_source> m_source;
    std::optional<std::stop_callback<std::function<void()>>> m_link;
    std::shared_ptr<HandlerQueue> m_handlers;
    std::thread m_samplingLoop;
    std::thread m_purgeLoop;
    Norv::Base::Subscription m_accountsSubscription;
    std::atomic<int> m_started{0};
    std::atomic<int> m_disposed{0};
};

} // namespace Norv::Vorerev::App::Services
