#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountAggregateService.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Norv::Vorerev::App::Services {

// One watcher per bound account: it follows the platform object's state and account-update
// events, polls the account figures every second while Connected (on a worker thread of its
// own, so no platform or timer thread waits on a query) and publishes every new snapshot.
// Each change is derived from the newest stored snapshot under the watcher's lock, so a poll
// finishing during a state change cannot bring back an old connection state, and a publisher
// that finds a newer snapshot stored meanwhile publishes that one too, so every subscriber
// ends on the newest snapshot.
//
// A watcher for an account the session does not hold publishes one Disconnected snapshot and
// stays idle until it is removed (account removal, Reset). Watchers are dropped when the
// session announces a removal; an addition creates none.
class AccountAggregateService final : public IAccountAggregateService, public Norv::Base::IDisposable {
public:
    static constexpr int AccountQueryFailedEvent = 11;
    static constexpr int HubPublishFailedEvent = 12;
    static constexpr int ReplayDeliveryFailedEvent = 21;
    static constexpr int WatcherDisposeFailedEvent = 22;

    // ArgumentNullException naming "session", "time" or "logger".
    AccountAggregateService(std::shared_ptr<IGlobalSession> session, std::shared_ptr<Norv::Base::ITimeProvider> time,
                            std::shared_ptr<Norv::Base::ILogger> logger);
    ~AccountAggregateService() override;
    AccountAggregateService(const AccountAggregateService&) = delete;
    AccountAggregateService& operator=(const AccountAggregateService&) = delete;

    Norv::Base::Subscription Watch(const Core::AccountId& accountId, SnapshotCallback onSnapshot) override;
    void EnsureWatcher(const Core::AccountId& accountId) override;
    void Reset() override;
    // Once: ends the accounts-changed subscription, then resets.
    void Dispose() override;

    // Accounts that currently have a watcher (diagnostics and tests).
    std::size_t WatcherCount() const;

private:
    class Watcher;

    std::shared_ptr<Watcher> EnsureWatcherCore(const Core::AccountId& accountId);
    void OnAccountsChanged(const Platforms::Abstractions::AccountsChangedEvent& change);
    void DisposeWatcher(Watcher& watcher);

    std::shared_ptr<IGlobalSession> m_session;
    std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Norv::Base::ILogger> m_logger;

    mutable std::mutex m_mutex;
    std::unordered_map<Core::AccountId, std::shared_ptr<Watcher>> m_watchers;
    Norv::Base::Subscription m_accountsChanged;
    std::atomic<bool> m_disposed{false};
};

} // namespace Norv::Vorerev::App::Services
