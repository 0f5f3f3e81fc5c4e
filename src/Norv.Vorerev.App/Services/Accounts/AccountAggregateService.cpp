/*
 * Keeps one live snapshot per watched account and publishes each change to that account's
 * subscribers. Watch finds or creates the account's Watcher, which merges connection states,
 * platform events and polled account queries into a single stored snapshot. Platform callbacks and
 * timer ticks only change the snapshot or ask for a refresh; the query itself runs on the
 * watcher's own worker thread. The service's map owns the watchers until the account is removed,
 * Reset runs or the service is disposed. Callbacks, publishing and disposal run outside the
 * mutexes, so subscribers may call back in.
 */
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregateService.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Hubs/AppObservableHub.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <condition_variable>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App::Services {

namespace Abs = Platforms::Abstractions;
using Norv::Base::EventId;
using Norv::Base::TimeSpan;

namespace {

const EventId AccountQueryFailed{AccountAggregateService::AccountQueryFailedEvent, "AccountQueryFailed"};
const EventId HubPublishFailed{AccountAggregateService::HubPublishFailedEvent, "HubPublishFailed"};
const EventId ReplayDeliveryFailed{AccountAggregateService::ReplayDeliveryFailedEvent, "ReplayDeliveryFailed"};
const EventId WatcherDisposeFailed{AccountAggregateService::WatcherDisposeFailedEvent, "WatcherDisposeFailed"};

// Passed to CreateTimer for both time arguments; it also sets how soon a failed query is tried
// again.
constexpr TimeSpan PollPeriod = TimeSpan::FromSeconds(1);

// Used in the constructor's initialiser list, so a null dependency throws, naming the argument,
// before anything is subscribed.
template<class T>
std::shared_ptr<T> RequiredArg(std::shared_ptr<T> value, const char* name) {
    if (!value) {
        throw Norv::Base::ArgumentNullException(name);
    }
    return value;
}

} // namespace

// Follows one account. Its three mutexes guard separate things (snapshot, held resources, worker
// flags) and none is taken while another is held. Must be owned by a shared_ptr, because Start
// uses weak_from_this and shared_from_this.
class AccountAggregateService::Watcher final : public std::enable_shared_from_this<Watcher> {
public:
    Watcher(Core::AccountId id, std::shared_ptr<IGlobalSession> session, std::shared_ptr<Norv::Base::ITimeProvider> time,
            std::shared_ptr<Norv::Base::ILogger> logger)
        : m_id(std::move(id)), m_session(std::move(session)), m_time(std::move(time)), m_logger(std::move(logger)) {}

    const Core::AccountId& Id() const noexcept { return m_id; }
    AppObservableHub<AccountAggregate>& Hub() noexcept { return m_hub; }

    // Returns a copy taken under the lock; empty until the first Apply has stored something.
    std::optional<AccountAggregate> Last() const {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

    void Start() {
        // Only the first call gets past this, so there is never a second worker, timer or set of
        // subscriptions.
        if (m_started.exchange(true)) {
            return;
        }
        const auto api = m_session->GetAccountApi(m_id);
        if (!api) {
            // Without a platform object one empty, Disconnected snapshot is stored and published,
            // and no subscription, timer or worker is taken.
            Apply([&](AccountAggregate&) {});
            return;
        }
        const auto state = api->State();
        Apply([&](AccountAggregate& next) { next.Conn = state; });

        // The watcher owns the subscriptions and the timer, so a strong pointer in their callbacks
        // would form a cycle and keep it alive. Each callback locks the weak pointer and does
        // nothing once the watcher is gone.
        const std::weak_ptr<Watcher> weak = weak_from_this();
        std::vector<Norv::Base::Subscription> subscriptions;
        subscriptions.push_back(api->ConnectionStates().Subscribe(
            [weak](const Abs::PlatformConnectionState& changed) {
                if (auto self = weak.lock()) self->OnStateChanged(changed);
            },
            nullptr, nullptr));
        subscriptions.push_back(api->Events().Subscribe(
            [weak](const Abs::PlatformEvent& event) {
                if (auto self = weak.lock()) self->OnPlatformEvent(event);
            },
            nullptr, nullptr));
        auto timer = m_time->CreateTimer(
            [weak] {
                if (auto self = weak.lock()) self->OnTimerTick();
            },
            PollPeriod, PollPeriod);
        // The worker holds the watcher until Dispose tells it to end.
        std::thread([self = shared_from_this()] { Norv::Base::SetThreadSignalStack(); self->RunWorker(); }).detach();
        {
            // Stored under the lock because Dispose may be running ReleaseResources on another
            // thread at this moment.
            std::lock_guard lock(m_resourceMutex);
            m_subscriptions = std::move(subscriptions);
            m_timer = std::move(timer);
        }
        // Start stores and then reads the flag; Dispose sets the flag and then releases. Whichever
        // way the two interleave, at least one of them sees the resources, so none is left behind.
        if (m_disposed.load()) {
            // Disposed while starting: release what was just taken.
            ReleaseResources();
            return;
        }
        // An account that is already connected gets its first query now, without waiting for a
        // state change or the first tick.
        if (api->State() == Abs::PlatformConnectionState::Connected) {
            RequestRefresh(false);
        }
    }

    // Runs once. It does not wait for the worker: a query in progress finishes first, its result
    // is dropped, and the worker then lets go of the watcher.
    void Dispose() {
        if (m_disposed.exchange(true)) {
            return;
        }
        {
            // The flag is set outside this mutex, so the lock is needed for the notify: without it
            // the signal could fall between the worker's test of the flag and its wait, and the
            // worker would sleep on.
            std::lock_guard lock(m_workMutex);
            m_workChanged.notify_all();
        }
        ReleaseResources();
    }

private:
    // The starting point for the first Apply, called with m_mutex held; it reads only const
    // members.
    AccountAggregate Empty() const {
        return AccountAggregate{m_id, std::nullopt, Abs::PlatformConnectionState::Disconnected, std::nullopt,
                                m_time->GetUtcNow()};
    }

    // Derives the next snapshot from the newest stored one under the lock, then publishes
    // outside it; whoever publishes an outdated snapshot publishes the newest one after it.
    template<class Change>
    void Apply(Change change) {
        AccountAggregate snapshot;
        std::uint64_t version = 0;
        {
            std::lock_guard lock(m_mutex);
            snapshot = m_last ? *m_last : Empty();
            change(snapshot);
            snapshot.LastUpdateAt = m_time->GetUtcNow();
            m_last = snapshot;
            // Numbers this snapshot so the loop below can tell whether another thread stored a
            // newer one meanwhile. Example: A stores version 5 and is still publishing when B
            // stores 6; A then finds 6 instead of 5 and publishes snapshot 6 as well. Subscribers
            // may see a snapshot twice, but the last one published is the newest.
            version = ++m_version;
        }
        for (;;) {
            try {
                // No lock is held here: a subscriber that calls Last from its callback would
                // otherwise block on m_mutex for good.
                m_hub.Publish(snapshot);
            } catch (...) {
                // A failed publish is logged and not repeated; the stored snapshot stays valid for
                // Last and for later publishes.
                m_logger->LogWarning(HubPublishFailed, std::current_exception(),
                                     "AccountAggregateService: hub publish for account {AccountId} threw; downstream "
                                     "subscribers may have missed an update.",
                                     m_id.ToString());
            }
            std::lock_guard lock(m_mutex);
            if (m_version == version) {
                return;
            }
            snapshot = *m_last;
            version = m_version;
        }
    }

    void OnStateChanged(Abs::PlatformConnectionState state) {
        if (m_disposed.load()) {
            return;
        }
        // Changes Conn alone, so the account info last seen stays in the snapshot across a
        // disconnect.
        Apply([&](AccountAggregate& next) { next.Conn = state; });
        if (state == Abs::PlatformConnectionState::Connected) {
            RequestRefresh(false);
        }
    }

    void OnPlatformEvent(const Abs::PlatformEvent& event) {
        if (m_disposed.load()) {
            return;
        }
        // Null for every other kind of event, which is ignored here.
        const auto* update = event.As<Abs::PlatformEvent::AccountUpdate>();
        if (update == nullptr) {
            return;
        }
        Apply([&](AccountAggregate& next) { next.Info = update->Info; });
    }

    void OnTimerTick() {
        if (m_disposed.load()) {
            return;
        }
        RequestRefresh(true);
    }

    // A timer tick is skipped while a refresh is wanted or running, so a slow server skips
    // ticks instead of queueing queries; a refresh asked for by a connect is never dropped:
    // it runs when the running one ends.
    void RequestRefresh(bool fromTimer) {
        std::lock_guard lock(m_workMutex);
        // Example: a query starts at second 1 and ends at 4.5. The ticks at 2, 3 and 4 return
        // here, and the tick at 5 asks for the next query. Several connects during one query set
        // the same flag and so lead to one further query.
        if (fromTimer && m_refreshInFlight) {
            return;
        }
        m_refreshInFlight = true;
        m_refreshWanted = true;
        m_workChanged.notify_all();
    }

    // Runs on the detached thread until disposal. m_workMutex is held only while the flags are
    // read or changed, never during the query, logging or publishing, so RequestRefresh is not
    // held up by a slow server.
    void RunWorker() {
        std::unique_lock lock(m_workMutex);
        for (;;) {
            // The predicate is tested before waiting, so a request made before the worker got here
            // is not lost.
            m_workChanged.wait(lock, [&] { return m_refreshWanted || m_disposed.load(); });
            if (m_disposed.load()) {
                return;
            }
            // Cleared before the query, so that a connect arriving during it can set the flag
            // again and be noticed afterwards.
            m_refreshWanted = false;
            lock.unlock();
            std::optional<Abs::BrokerAccountInfo> info;
            std::exception_ptr failure;
            const bool queried = Query(info, failure);
            lock.lock();
            // Ticks may query again from here on: whoever sees this refresh's outcome can
            // count on the next tick.
            if (!m_refreshWanted) {
                // Stays set when another refresh was requested during the query, because the loop
                // is about to run that one and ticks must keep skipping.
                m_refreshInFlight = false;
            }
            lock.unlock();
            // Disposal may have come while the query ran; its outcome is then neither logged nor
            // published.
            if (queried && !m_disposed.load()) {
                if (failure) {
                    m_logger->LogDebug(AccountQueryFailed, failure,
                                       "AccountAggregateService: QueryAccountAsync failed for account {AccountId}; "
                                       "will retry on next poll tick.",
                                       m_id.ToString());
                } else if (info) {
                    // A query that returns no info changes nothing, so the previous info stays.
                    Apply([&](AccountAggregate& next) { next.Info = std::move(info); });
                }
            }
            lock.lock();
        }
    }

    // False when nothing was asked (disposed, no platform object, not Connected).
    bool Query(std::optional<Abs::BrokerAccountInfo>& info, std::exception_ptr& failure) {
        if (m_disposed.load()) {
            return false;
        }
        try {
            // Looked up anew for each query instead of keeping the object seen in Start.
            const auto api = m_session->GetAccountApi(m_id);
            if (!api || api->State() != Abs::PlatformConnectionState::Connected) {
                return false;
            }
            info = api->QueryAccount({});
        } catch (...) {
            // Kept for the worker to log, since an exception leaving the thread function would end
            // the process.
            failure = std::current_exception();
        }
        return true;
    }

    // Moves the resources out under the lock and disposes them after it, so their Dispose never
    // runs with m_resourceMutex held. Both Start and Dispose may call this; a later call finds no
    // timer to dispose.
    void ReleaseResources() {
        std::unique_ptr<Norv::Base::ITimer> timer;
        std::vector<Norv::Base::Subscription> subscriptions;
        {
            std::lock_guard lock(m_resourceMutex);
            timer = std::move(m_timer);
            subscriptions = std::move(m_subscriptions);
        }
        if (timer) {
            timer->Dispose();
        }
        for (auto& subscription : subscriptions) {
            subscription.Dispose();
        }
    }

    const Core::AccountId m_id;
    const std::shared_ptr<IGlobalSession> m_session;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
    AppObservableHub<AccountAggregate> m_hub;

    mutable std::mutex m_mutex;
    std::optional<AccountAggregate> m_last;
    // Goes up by one with each stored snapshot, under m_mutex.
    std::uint64_t m_version = 0;

    std::mutex m_resourceMutex;
    std::vector<Norv::Base::Subscription> m_subscriptions;
    std::unique_ptr<Norv::Base::ITimer> m_timer;

    std::mutex m_workMutex;
    std::condition_variable m_workChanged;
    bool m_refreshWanted = false;
    // True from a request until a query ends with no further one wanted, so m_refreshWanted is
    // never true while this is false.
    bool m_refreshInFlight = false;

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_disposed{false};
};

AccountAggregateService::AccountAggregateService(std::shared_ptr<IGlobalSession> session,
                                                 std::shared_ptr<Norv::Base::ITimeProvider> time,
                                                 std::shared_ptr<Norv::Base::ILogger> logger)
    : m_session(RequiredArg(std::move(session), "session")),
      m_time(RequiredArg(std::move(time), "time")),
      m_logger(RequiredArg(std::move(logger), "logger")) {
    // The callback holds a plain this pointer, which is why Dispose must end this subscription
    // before the service goes away.
    m_accountsChanged = m_session->AccountsChanged().Subscribe(
        [this](const Abs::AccountsChangedEvent& change) { OnAccountsChanged(change); }, nullptr, nullptr);
}

AccountAggregateService::~AccountAggregateService() {
    Dispose();
}

Norv::Base::Subscription AccountAggregateService::Watch(const Core::AccountId& accountId, SnapshotCallback onSnapshot) {
    if (!onSnapshot) {
        throw Norv::Base::ArgumentNullException("onSnapshot");
    }
    const auto watcher = EnsureWatcherCore(accountId);
    // Subscribes before reading the last snapshot, so an update between the two steps is not
    // missed; it may instead arrive twice, from the hub and from the replay.
    auto subscription = watcher->Hub().Subscribe(onSnapshot, nullptr, nullptr);
    if (const auto last = watcher->Last()) {
        try {
            // The replay runs on the caller's thread before Watch returns. If it throws, that is
            // logged and the caller still gets the subscription.
            onSnapshot(*last);
        } catch (...) {
            m_logger->LogWarning(ReplayDeliveryFailed, std::current_exception(),
                                 "AccountAggregateService: replay-on-subscribe delivery threw for account {AccountId}.",
                                 accountId.ToString());
        }
    }
    return subscription;
}

void AccountAggregateService::EnsureWatcher(const Core::AccountId& accountId) {
    EnsureWatcherCore(accountId);
}

std::shared_ptr<AccountAggregateService::Watcher> AccountAggregateService::EnsureWatcherCore(
    const Core::AccountId& accountId) {
    std::shared_ptr<Watcher> watcher;
    bool created = false;
    {
        std::lock_guard lock(m_mutex);
        auto& slot = m_watchers[accountId];
        if (!slot) {
            // Created under the lock, so concurrent callers for one account share a single
            // watcher.
            slot = std::make_shared<Watcher>(accountId, m_session, m_time, m_logger);
            created = true;
        }
        watcher = slot;
    }
    if (created) {
        // Started outside m_mutex, by the creating caller alone, because Start calls into the
        // session and publishes. Another caller may receive the watcher before its first snapshot
        // exists.
        watcher->Start();
    }
    return watcher;
}

void AccountAggregateService::OnAccountsChanged(const Abs::AccountsChangedEvent& change) {
    const auto* removed = change.As<Abs::AccountsChangedEvent::Removed>();
    if (removed == nullptr) {
        return;
    }
    std::shared_ptr<Watcher> watcher;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_watchers.find(removed->AccountId);
        if (it != m_watchers.end()) {
            // Taken out of the map under the lock and disposed after it. A later Watch for the
            // same account builds a new watcher.
            watcher = std::move(it->second);
            m_watchers.erase(it);
        }
    }
    if (watcher) {
        DisposeWatcher(*watcher);
    }
}

// Logs instead of throwing, so that one failing watcher does not keep Reset from disposing the
// rest.
void AccountAggregateService::DisposeWatcher(Watcher& watcher) {
    try {
        watcher.Dispose();
    } catch (...) {
        m_logger->LogWarning(WatcherDisposeFailed, std::current_exception(),
                             "AccountAggregateService: watcher dispose threw for account {AccountId}.",
                             watcher.Id().ToString());
    }
}

// Empties the map but leaves the service usable: the next Watch creates a fresh watcher.
// Subscriptions made earlier belong to the old watchers' hubs and do not move to the new ones.
void AccountAggregateService::Reset() {
    std::vector<std::shared_ptr<Watcher>> watchers;
    {
        std::lock_guard lock(m_mutex);
        watchers.reserve(m_watchers.size());
        for (auto& [id, watcher] : m_watchers) {
            watchers.push_back(std::move(watcher));
        }
        m_watchers.clear();
    }
    for (const auto& watcher : watchers) {
        DisposeWatcher(*watcher);
    }
}

void AccountAggregateService::Dispose() {
    if (m_disposed.exchange(true)) {
        return;
    }
    // Ended before Reset, so account changes are unsubscribed before the watchers are torn down.
    m_accountsChanged.Dispose();
    Reset();
}

std::size_t AccountAggregateService::WatcherCount() const {
    std::lock_guard lock(m_mutex);
    return m_watchers.size();
}

} // namespace Norv::Vorerev::App::Services
