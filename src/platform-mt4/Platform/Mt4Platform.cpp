/*
 * Keeps one MT4 account connected and publishes its state and events. The adapter's notifications
 * pass through NotificationForwarder into a queue, and a pump thread turns them into platform
 * events or, for a lost link, into a reconnect loop. A watchdog thread asks the adapter whether
 * the link is alive and has a disconnect announced if not. m_gate guards state and address,
 * m_forwardMutex the current queue and subscription, m_taskMutex the workers and stop sources; a
 * queue's own mutex is taken after m_forwardMutex. Dispose joins the workers before it completes
 * the hubs.
 */
#include "PlatformImpl.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4EndpointSelector.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <algorithm>
#include <utility>

namespace Norv::Vorerev::Platforms::Mt4 {

using Abstractions::PlatformConnectionState;
using Abstractions::PlatformEvent;
using Base::TimeSpan;
using Core::PlatformException;

namespace {

// Rethrowing is the only portable way to look inside an exception_ptr. Something not derived from
// std::exception yields an empty text.
std::string FailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

// Feeds the adapter's notifications into the platform's current pump.
class NotificationForwarder final : public Base::IObserver<Mt4Notification> {
public:
    // The adapter's stream holds this observer and the owner holds the adapter, so a strong
    // pointer here could keep both alive in a cycle. Locking keeps the owner alive for the length
    // of one call; once it is gone, notifications are dropped.
    explicit NotificationForwarder(std::weak_ptr<Mt4Platform::Impl> owner) : m_owner(std::move(owner)) {}
    void OnNext(const Mt4Notification& value) override {
        if (auto owner = m_owner.lock()) owner->Forward(value);
    }
    void OnError(std::exception_ptr error) override {
        if (auto owner = m_owner.lock()) owner->ForwardEnd(std::move(error));
    }
    void OnCompleted() override {
        if (auto owner = m_owner.lock()) owner->ForwardEnd(nullptr);
    }

private:
    std::weak_ptr<Mt4Platform::Impl> m_owner;
};

// Overwrites a password copy before its memory is released.
struct PasswordWiper {
    // A reference, so the optional must be declared before the wiper. Locals are destroyed in
    // reverse order, which means the wiper runs first, on a normal return and on an exception
    // alike.
    std::optional<std::string>& Password;
    ~PasswordWiper() {
        if (Password) {
            std::fill(Password->begin(), Password->end(), '\0');
        }
    }
};

} // namespace

// ---- record, helpers ----

std::string Mt4Platform::Mt4ConnectCandidate::ToString() const {
    return Core::RecordPrinter("Mt4ConnectCandidate").Add("Address", Address).Add("ElapsedMs", ElapsedMs).Finish();
}

// 37 becomes "37ms"; an address with no measured time becomes "n/a".
std::string Mt4Platform::FormatProbeLatency(std::optional<std::int64_t> elapsedMs) {
    return elapsedMs ? std::to_string(*elapsedMs) + "ms" : std::string("n/a");
}

// Clamps the attempt into the table, so a negative number gives the first delay and a large one
// the last. With N entries, attempt N still gives entry N-1.
TimeSpan Mt4Platform::ReconnectDelay(int attempt) noexcept {
    const auto index = static_cast<std::size_t>(std::clamp(attempt, 0, static_cast<int>(ReconnectBackoffSeconds.size()) - 1));
    return TimeSpan::FromSeconds(ReconnectBackoffSeconds[index]);
}

// ---- construction ----

Mt4Platform::Impl::Impl(std::shared_ptr<IMt4Api> adapter, std::shared_ptr<Credentials::ICredentialVault> vault,
                        Mt4PlatformOptions options, Mt4AccountOptions account,
                        std::shared_ptr<Base::ITimeProvider> clock, std::shared_ptr<Base::ILogger> logger,
                        std::shared_ptr<ITcpConnector> connector)
    : m_adapter(std::move(adapter)),
      m_vault(std::move(vault)),
      m_options(std::move(options)),
      m_account(std::move(account)),
      m_clock(std::move(clock)),
      m_logger(logger ? std::move(logger) : Base::NullLogger()),
      m_connector(connector ? std::move(connector) : SystemTcpConnector()),
      m_stateHub(m_logger),
      m_eventHub(m_logger),
      m_symbolsHub(m_logger),
      m_symbols(std::make_shared<const SymbolMap>()) {
    // Adapter, vault and clock have no fallback and are refused when null, unlike the logger and
    // connector above, which are replaced by defaults.
    if (!m_adapter) throw Base::ArgumentNullException("adapter");
    if (!m_vault) throw Base::ArgumentNullException("vault");
    if (!m_clock) throw Base::ArgumentNullException("clock");
}

Mt4Platform::Impl::~Impl() {
    // Dispose has joined every worker; only ones started from their own thread may be left.
    for (auto& worker : m_workers) {
        // Destroying a std::thread that is still joinable ends the process, hence the detach.
        if (worker.Thread.joinable()) worker.Thread.detach();
    }
    if (m_reconnectWorker.Thread.joinable()) m_reconnectWorker.Thread.detach();
}

// Must run after the shared_ptr to this object exists, because weak_from_this is empty during
// construction. That is why the constructor of Mt4Platform calls it and not the one of Impl.
void Mt4Platform::Impl::AttachNotifications() {
    std::lock_guard lock(m_forwardMutex);
    m_notificationSubscription =
        m_adapter->Notifications().Subscribe(std::make_shared<NotificationForwarder>(weak_from_this()));
}

// ---- state ----

PlatformConnectionState Mt4Platform::Impl::CurrentState() const {
    std::lock_guard lock(m_gate);
    return m_state;
}

std::optional<std::string> Mt4Platform::Impl::ConnectedAddress() const {
    // The address of a link that is being replaced is no longer the current one.
    std::lock_guard lock(m_gate);
    return m_state == State::Connected ? m_connectedAddress : std::nullopt;
}

std::optional<TimeSpan> Mt4Platform::Impl::LastNetworkRtt() const {
    std::lock_guard lock(m_gate);
    // The value is the probe time stored by ConnectCore when it chose the address, not a running
    // measurement. It is empty if the probe got no answer, even on a link that works.
    if (m_state != State::Connected || !m_rttMs) {
        return std::nullopt;
    }
    return TimeSpan::FromMilliseconds(*m_rttMs);
}

// Publishes only real changes, and only after m_gate is released, so a subscriber may call
// CurrentState or ConnectedAddress from its callback without deadlocking.
void Mt4Platform::Impl::SetState(State next) {
    {
        std::lock_guard lock(m_gate);
        if (m_state == next) {
            return;
        }
        m_state = next;
    }
    m_stateHub.Publish(next);
}

void Mt4Platform::Impl::ClearConnection() {
    std::lock_guard lock(m_gate);
    m_connectedAddress.reset();
    m_rttMs.reset();
}

void Mt4Platform::Impl::ThrowIfDisposed() const {
    if (m_disposed.load()) {
        throw Base::ObjectDisposedException(ObjectName);
    }
}

std::string Mt4Platform::Impl::NotConnectedText() const { return "MT4 account '" + Id() + "' is not connected."; }

void Mt4Platform::Impl::EnsureConnected() const {
    if (CurrentState() != State::Connected) {
        throw PlatformException(NotConnectedText());
    }
}

void Mt4Platform::Impl::ValidateAccountOptions() const {
    if (Base::IsBlank(m_account.AccountId.Value)) throw PlatformException("MT4 account id is required.");
    if (Base::IsBlank(m_account.Server)) throw PlatformException("MT4 server is required.");
    if (Base::IsBlank(m_account.Login)) throw PlatformException("MT4 login is required.");
}

// ---- connect ----

void Mt4Platform::Impl::Connect(std::stop_token token) {
    // The reconnect loop is stopped before the state is read, since it could otherwise change the
    // state during the check. Reconnecting is accepted like Disconnected: an explicit connect then
    // takes over from the loop. Connecting and Connected are refused.
    ThrowIfDisposed();
    StopReconnectLoop();
    const State state = CurrentState();
    if (state == State::Connecting || state == State::Connected) {
        throw Base::InvalidOperationException("MT4 account '" + Id() + "' is already " + Abstractions::ToString(state) +
                                              ".");
    }
    SetState(State::Connecting);
    m_logger->LogInformation(PlatformEvents::ConnectRequested,
                             "MT4 connect requested for account {AccountId} on {Server}/{Login}.", Id(),
                             m_account.Server, m_account.Login);
    // Tells the handler below whether there is a link to drop. It turns true only when ConnectCore
    // returns, as the steps after it can still throw.
    bool adapterConnected = false;
    try {
        ConnectCore(token);
        adapterConnected = true;
        // The pump runs before the symbols are loaded, so a link lost during the load is noticed.
        // It can start a reconnect loop even now, which is why the handler below stops that loop
        // as well. The watchdog may also start early, because it skips its check until the state
        // is Connected.
        StartNotificationPump();
        StartWatchdog();
        const int count = RefreshSymbolsAfterReconnect("connect", token);
        SetState(State::Connected);
        m_logger->LogInformation(PlatformEvents::ConnectCompleted,
                                 "MT4 connect completed for account {AccountId} on {Server}/{Login}; {SymbolCount} "
                                 "symbols are available.",
                                 Id(), m_account.Server, m_account.Login, count);
    } catch (...) {
        // Nothing may keep running on a connect that failed: a live library connection left
        // behind would go on delivering events nobody can stop.
        StopReconnectLoop();
        StopWatchdog();
        StopNotificationPump();
        if (adapterConnected) {
            try {
                // Passes an empty token, since the caller's may be the very reason for the failure
                // and would then cut the clean-up short. An error here is swallowed so that the
                // final throw still delivers the original one.
                m_adapter->Disconnect({});
            } catch (...) {
            }
        }
        ClearConnection();
        SetState(State::Disconnected);
        throw;
    }
}

void Mt4Platform::Impl::ConnectCore(std::stop_token token) {
    ValidateAccountOptions();
    // Read on each attempt, so a password changed in the vault is picked up by the next reconnect.
    // For account id "42" the key is "broker.42.password".
    std::optional<std::string> password = m_vault->Get("broker." + Id() + ".password", token);
    PasswordWiper wiper{password};
    if (!password) {
        throw PlatformException("Credential unavailable for account '" + Id() + "'.");
    }
    const auto candidates = ResolveConnectCandidates(token);
    if (candidates.empty()) {
        throw PlatformException("Unable to connect MT4 account '" + Id() +
                                "' because no broker endpoint candidates were available.");
    }
    const int count = static_cast<int>(candidates.size());
    std::exception_ptr last;
    for (int i = 0; i < count; ++i) {
        const auto& candidate = candidates[static_cast<std::size_t>(i)];
        try {
            // A cancellation ends the whole search at once. Any other failure is logged and kept
            // in last, and the next candidate is tried; if none is left, the last error travels as
            // the cause of the final exception.
            m_adapter->Connect(candidate.Address, m_account.Login, password, m_options.ConnectTimeout, token);
        } catch (const Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            last = std::current_exception();
            m_logger->LogWarning(PlatformEvents::AccessNodeConnectFailed, last,
                                 "MT4 access node connect failed for account {AccountId} on {Server}: {Address} "
                                 "(attempt {Attempt}/{CandidateCount}). Error={ErrorMessage}",
                                 Id(), m_account.Server, candidate.Address, i + 1, count, FailureText(last));
            continue;
        }
        {
            // Address and probe time are set under one lock, before the caller moves the state to
            // Connected, so a subscriber told of Connected can already read them.
            std::lock_guard lock(m_gate);
            m_connectedAddress = candidate.Address;
            m_rttMs = candidate.ElapsedMs;
        }
        m_logger->LogInformation(PlatformEvents::AccessNodeSelected,
                                 "MT4 access node connected for account {AccountId} on {Server}: {Address} "
                                 "(probe={ProbeLatency}, attempt {Attempt}/{CandidateCount}).",
                                 Id(), m_account.Server, candidate.Address, FormatProbeLatency(candidate.ElapsedMs),
                                 i + 1, count);
        return;
    }
    throw PlatformException("Unable to connect MT4 account '" + Id() +
                                "'. Please check the broker server, account credentials, and network connection, "
                                "then try again.",
                            last);
}

std::vector<Mt4Platform::Mt4ConnectCandidate> Mt4Platform::Impl::ResolveConnectCandidates(std::stop_token token) {
    std::vector<std::string> addresses;
    // Trims, drops blanks and keeps the first spelling of addresses that differ only in case. A
    // list of " a:443" and "A:443" plus the single address "b:443" gives a:443, b:443.
    const auto addAddress = [&addresses](std::string_view text) {
        if (Base::IsBlank(text)) return;
        const std::string trimmed(Base::Trim(text));
        const bool known = std::any_of(addresses.begin(), addresses.end(),
                                       [&](const std::string& entry) { return Base::EqualsIgnoreCase(entry, trimmed); });
        if (!known) addresses.push_back(trimmed);
    };
    for (const auto& address : m_account.ServerAddresses) addAddress(address);
    if (m_account.ServerAddress) addAddress(*m_account.ServerAddress);
    // The server name serves as an address only if neither setting gave one.
    if (addresses.empty()) addAddress(m_account.Server);

    const auto ranked =
        Mt4EndpointSelector::RankAddressesByTcpLatency(addresses, ProbeTimeout, *m_clock, token, m_connector);
    const bool anyAnswered =
        std::any_of(ranked.begin(), ranked.end(), [](const auto& result) { return result.ElapsedMs.has_value(); });
    // With a single address there is no order to lose, so silence from the probe is not worth a
    // warning. The 2000 logged below is a literal; changing ProbeTimeout does not change it.
    if (addresses.size() > 1 && !anyAnswered) {
        m_logger->LogWarning(PlatformEvents::AccessNodeProbeFallback,
                             "MT4 access node probe found no live node for account {AccountId} on {Server} from "
                             "{CandidateCount} candidates within {TimeoutMs}ms; trying listed addresses in original "
                             "order.",
                             Id(), m_account.Server, static_cast<int>(addresses.size()), 2000);
    }
    // Addresses without a probe time stay in the list, so ConnectCore still tries them. The ranked
    // order is kept and duplicates are dropped once more.
    std::vector<Mt4ConnectCandidate> candidates;
    for (const auto& result : ranked) {
        if (Base::IsBlank(result.Address)) continue;
        const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const Mt4ConnectCandidate& entry) {
            return Base::EqualsIgnoreCase(entry.Address, result.Address);
        });
        if (!known) candidates.push_back(Mt4ConnectCandidate{result.Address, result.ElapsedMs});
    }
    return candidates;
}

// ---- disconnect, dispose ----

void Mt4Platform::Impl::Disconnect(std::stop_token token) {
    if (CurrentState() == State::Disconnected) {
        return;
    }
    // The loop goes first and is joined, because a successful round of it would start a new pump
    // and watchdog after they had been stopped here. The other two are only told to stop and
    // finish on their own.
    StopReconnectLoop();
    StopWatchdog();
    StopNotificationPump();
    try {
        m_adapter->Disconnect(token);
    } catch (...) {
        // The adapter has let go of its clients already; with nothing left to watch the link,
        // reporting Connected would be a lie.
        ClearConnection();
        SetState(State::Disconnected);
        throw;
    }
    ClearConnection();
    SetState(State::Disconnected);
}

void Mt4Platform::Impl::Dispose() {
    // The exchange lets one caller through and makes later calls return. Setting the flag before
    // anything is stopped also keeps TriggerReconnect from starting another loop in the meantime.
    if (m_disposed.exchange(true)) {
        return;
    }
    StopReconnectLoop();
    StopWatchdog();
    StopNotificationPump();
    try {
        m_adapter->Dispose();
    } catch (...) {
        m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                             "MT4 adapter disposal failed for account '{AccountId}'.", Id());
    }
    {
        // ForwardEnd can replace the subscription from an adapter thread, so it is released under
        // the same mutex.
        std::lock_guard lock(m_forwardMutex);
        m_notificationSubscription.Dispose();
    }
    ClearConnection();
    SetState(State::Disconnected);
    // Comes before the hubs are completed, so that a worker still handling its last item does so
    // while they are open.
    JoinAll();
    m_stateHub.Complete();
    m_eventHub.Complete();
    m_symbolsHub.Complete();
}

// ---- workers ----

Worker Mt4Platform::Impl::Spawn(std::function<void()> body) {
    // Caller holds m_taskMutex.
    if (m_spawnClosed) {
        // Once JoinAll has closed spawning, the caller gets a Worker without a thread. Callers
        // test joinable before they store a stop source.
        return {};
    }
    Worker worker;
    worker.Done = std::make_shared<std::atomic<bool>>(false);
    // An exception leaving a thread function would end the process, so the body's errors stop
    // here. Done is set as the last step, which tells RetireLocked that a join will hardly wait.
    worker.Thread = std::thread([body = std::move(body), done = worker.Done] {
        Norv::Base::SetThreadSignalStack();
        try {
            body();
        } catch (...) {
        }
        done->store(true);
    });
    return worker;
}

void Mt4Platform::Impl::Join(Worker& worker) {
    if (!worker.Thread.joinable()) {
        return;
    }
    // A worker can get here on its own thread, for instance when a callback it runs stops the
    // platform. A thread cannot join itself, so it is detached.
    if (worker.Thread.get_id() == std::this_thread::get_id()) {
        worker.Thread.detach();
    } else {
        worker.Thread.join();
    }
}

// Caller holds m_taskMutex. Reaps finished workers, then stores the given one for JoinAll, so the
// list does not grow with each reconnect. Unfinished workers are left alone: one may be waiting
// for m_taskMutex itself, and joining it here would deadlock.
void Mt4Platform::Impl::RetireLocked(Worker worker) {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->Done && it->Done->load()) {
            Join(*it);
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    if (worker.Thread.joinable()) {
        m_workers.push_back(std::move(worker));
    }
}

void Mt4Platform::Impl::JoinAll() {
    std::vector<Worker> workers;
    {
        // Closing the door and taking the workers happen under one lock, so no thread can slip in
        // between. The joins come after the lock is released, because a reconnect loop takes
        // m_taskMutex on its way out.
        std::lock_guard lock(m_taskMutex);
        m_spawnClosed = true;
        workers = std::exchange(m_workers, {});
        workers.push_back(std::move(m_reconnectWorker));
        m_reconnectWorker = {};
    }
    for (auto& worker : workers) {
        Join(worker);
    }
}

// ---- notification pump ----

void Mt4Platform::Impl::Forward(const Mt4Notification& notification) {
    // Held until the item is queued, so StartNotificationPump cannot swap queues halfway and
    // strand the notification in the old one. With no current queue, before a connect or after a
    // stop, the notification is dropped.
    std::lock_guard lock(m_forwardMutex);
    const auto queue = m_currentQueue;
    if (!queue) {
        return;
    }
    {
        std::lock_guard queueLock(queue->Mutex);
        if (queue->Closed) return;
        queue->Items.push_back(notification);
    }
    queue->Signal.notify_all();
}

void Mt4Platform::Impl::ForwardEnd(std::exception_ptr error) {
    std::lock_guard lock(m_forwardMutex);
    if (!error) {
        m_notificationsEnded = true;  // the adapter is gone; later pumps end at once
    } else if (!m_disposed.load()) {
        // A failed stream fails the current pump (which reconnects); the pumps after it must
        // still hear from the adapter, so listen again.
        m_notificationSubscription =
            m_adapter->Notifications().Subscribe(std::make_shared<NotificationForwarder>(weak_from_this()));
    }
    // Items already queued are not lost: the pump empties the queue first and only then acts on
    // Completed and Error.
    if (const auto queue = m_currentQueue) {
        {
            std::lock_guard queueLock(queue->Mutex);
            queue->Completed = true;
            queue->Error = error;
        }
        queue->Signal.notify_all();
    }
}

void Mt4Platform::Impl::StartNotificationPump() {
    auto queue = std::make_shared<NotificationQueue>();
    {
        // The new queue takes over at once, with whatever the old pump has not read yet.
        std::lock_guard lock(m_forwardMutex);
        if (const auto old = m_currentQueue) {
            {
                // Closing the old queue and moving its items are one step under its lock. If three
                // items are unread, the old pump finds the queue closed and leaves, and the new
                // pump handles those three before anything newer.
                std::lock_guard oldLock(old->Mutex);
                old->Closed = true;
                queue->Items = std::exchange(old->Items, {});
            }
            old->Signal.notify_all();
        }
        queue->Completed = m_notificationsEnded;
        m_currentQueue = queue;
    }
    auto source = std::make_shared<std::stop_source>();
    std::lock_guard lock(m_taskMutex);
    if (auto old = std::exchange(m_pumpSource, nullptr)) {
        old->request_stop();
    }
    Worker worker = Spawn([this, queue, token = source->get_token()] { PumpNotifications(queue, token); });
    // No source is kept for a pump that was never started.
    if (worker.Thread.joinable()) {
        m_pumpSource = std::move(source);
    }
    RetireLocked(std::move(worker));
}

// Unread items are discarded here, unlike in the handover to a new pump. The thread is signalled
// but not joined; it stays in m_workers until it is reaped or JoinAll collects it.
void Mt4Platform::Impl::StopNotificationPump() {
    {
        std::lock_guard lock(m_forwardMutex);
        if (const auto old = std::exchange(m_currentQueue, nullptr)) {
            {
                std::lock_guard oldLock(old->Mutex);
                old->Closed = true;
                old->Items.clear();
            }
            old->Signal.notify_all();
        }
    }
    std::shared_ptr<std::stop_source> source;
    {
        std::lock_guard lock(m_taskMutex);
        source = std::exchange(m_pumpSource, nullptr);
    }
    if (source) {
        source->request_stop();
    }
}

void Mt4Platform::Impl::PumpNotifications(std::shared_ptr<NotificationQueue> queue, std::stop_token token) {
    try {
        while (true) {
            Mt4Notification notification;
            {
                std::unique_lock lock(queue->Mutex);
                // Returns false only if a stop was requested while there was nothing to do. Closed
                // is then tested before the items, so a replaced or stopped pump takes nothing
                // more, while a merely completed queue is drained to the end.
                const bool ready = queue->Signal.wait(
                    lock, token, [&] { return queue->Closed || !queue->Items.empty() || queue->Completed; });
                if (!ready || queue->Closed) {
                    return;
                }
                if (queue->Items.empty()) {
                    if (queue->Error) std::rethrow_exception(queue->Error);
                    return;  // the adapter completed its notifications
                }
                notification = std::move(queue->Items.front());
                queue->Items.pop_front();
            }
            // Runs without the queue lock, so slow subscribers do not block the adapter thread
            // that is adding items.
            HandleNotification(notification);
        }
    } catch (const Base::OperationCanceledException&) {
        // A cancellation that did not come from this pump's own token is a failure like any other
        // and leads to a reconnect, which starts a new pump in place of this one.
        if (token.stop_requested()) return;
        m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                             "MT4 notification pump failed for account '{AccountId}'.", Id());
        TriggerReconnect();
    } catch (...) {
        m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                             "MT4 notification pump failed for account '{AccountId}'.", Id());
        TriggerReconnect();
    }
}

void Mt4Platform::Impl::HandleNotification(const Mt4Notification& notification) {
    if (const auto* account = std::get_if<AccountUpdated>(&notification)) {
        auto info = account->Info;
        // The adapter's id is overwritten with the configured one, so the event and the info
        // inside it name the same account.
        info.AccountId = m_account.AccountId;
        m_eventHub.Publish(PlatformEvent::AccountUpdate{m_account.AccountId, account->OccurredAt, std::move(info)});
    } else if (const auto* order = std::get_if<OrderUpdated>(&notification)) {
        PublishOrderEvent(order->Event);
    } else if (std::holds_alternative<Disconnected>(notification)) {
        TriggerReconnect();
    }
}

void Mt4Platform::Impl::PublishOrderEvent(const Abstractions::OrderEvent& event) {
    m_eventHub.Publish(PlatformEvent::Order{m_account.AccountId, event.OccurredAt, event});
    // A close by liquidation produces two events, first the ordinary order event and then the
    // liquidation. Reason is optional and is tested before it is read.
    if (event.Kind == Abstractions::OrderEventKind::Closed && event.Reason &&
        *event.Reason == Abstractions::OrderCloseReason::Liquidation) {
        m_eventHub.Publish(PlatformEvent::Liquidation(m_account.AccountId, event));
    }
}

// ---- watchdog ----

void Mt4Platform::Impl::StartWatchdog() {
    auto source = std::make_shared<std::stop_source>();
    std::lock_guard lock(m_taskMutex);
    // An earlier watchdog is told to stop before the new one starts, so two do not keep watching
    // the same link.
    if (auto old = std::exchange(m_watchdogSource, nullptr)) {
        old->request_stop();
    }
    Worker worker = Spawn([this, token = source->get_token()] { WatchdogLoop(token); });
    if (worker.Thread.joinable()) {
        m_watchdogSource = std::move(source);
    }
    RetireLocked(std::move(worker));
}

void Mt4Platform::Impl::StopWatchdog() {
    std::shared_ptr<std::stop_source> source;
    {
        std::lock_guard lock(m_taskMutex);
        source = std::exchange(m_watchdogSource, nullptr);
    }
    if (source) {
        source->request_stop();
    }
}

void Mt4Platform::Impl::WatchdogLoop(std::stop_token token) {
    try {
        while (!m_disposed.load() && !token.stop_requested()) {
            // The wait comes before the check, so a new link has one full period to settle. The
            // flags are tested again afterwards because they may have changed during the wait.
            m_clock->Delay(WatchdogPeriod, token);
            if (m_disposed.load() || token.stop_requested()) {
                return;
            }
            // While connecting or reconnecting there is no settled link to judge, so the round is
            // skipped and the watchdog lives on.
            if (CurrentState() != State::Connected) {
                continue;
            }
            if (m_adapter->IsConnectionAlive(NoTickLimit, token)) {
                continue;
            }
            m_logger->LogWarning(PlatformEvents::WatchdogTrippedZombie,
                                 "MT4 watchdog: account {AccountId} on {Server} looks zombied (no tick within "
                                 "{TimeoutSeconds}s and/or QuoteClient.Connected==false); synthesizing disconnect to "
                                 "trigger reconnect.",
                                 Id(), m_account.Server, 45);
            // The reconnect is not started directly. The adapter is asked to announce the loss,
            // and a Disconnected notification takes the usual way through the pump to
            // TriggerReconnect. This watchdog then ends; a successful reconnect starts a new one.
            m_adapter->PublishSyntheticDisconnect(SyntheticDisconnectReason);
            return;
        }
    } catch (const Base::OperationCanceledException&) {
        if (token.stop_requested()) return;
        m_logger->LogWarning(PlatformEvents::WatchdogFaulted, std::current_exception(),
                             "MT4 watchdog loop faulted for account {AccountId}; the reconnect path is unaffected, "
                             "but a follow-up zombie may go undetected this session.",
                             Id());
    } catch (...) {
        m_logger->LogWarning(PlatformEvents::WatchdogFaulted, std::current_exception(),
                             "MT4 watchdog loop faulted for account {AccountId}; the reconnect path is unaffected, "
                             "but a follow-up zombie may go undetected this session.",
                             Id());
    }
}

// ---- reconnect ----

void Mt4Platform::Impl::TriggerReconnect() {
    // Disconnected means the link was given up on purpose or never came up, so a late loss notice
    // must not bring it back.
    if (CurrentState() == State::Disconnected || m_disposed.load()) {
        return;
    }
    // The atomic exchange decides between callers arriving together, such as the pump failing
    // while a loop is already at work: only the one that finds false starts a loop.
    if (m_reconnectRunning.exchange(true)) {
        return;  // one loop at a time
    }
    auto source = std::make_shared<std::stop_source>();
    std::lock_guard lock(m_taskMutex);
    if (auto old = std::exchange(m_reconnectSource, source)) {
        old->request_stop();
    }
    // The previous worker may have called endLoop and still be starting its watchdog, which needs
    // m_taskMutex. It is therefore retired and not joined here.
    RetireLocked(std::exchange(m_reconnectWorker, {}));
    m_reconnectWorker = Spawn([this, source] { ReconnectLoop(source); });
    // Spawning is closed during disposal. The source and the running flag are taken back, as no
    // loop will do it.
    if (!m_reconnectWorker.Thread.joinable()) {
        m_reconnectSource.reset();
        m_reconnectRunning.store(false);
    }
}

void Mt4Platform::Impl::ReconnectLoop(std::shared_ptr<std::stop_source> source) {
    const std::stop_token token = source->get_token();
    bool ended = false;
    // Runs once per loop, though it is called after a success and again at the end. Without the
    // guard, the second call could clear the running flag of a newer loop. The comparison with
    // source protects a newer loop's stop source in the same way.
    const auto endLoop = [&] {
        if (std::exchange(ended, true)) return;
        m_reconnectRunning.store(false);
        std::lock_guard lock(m_taskMutex);
        if (m_reconnectSource == source) {
            m_reconnectSource.reset();
        }
    };
    try {
        SetState(State::Reconnecting);
        int attempt = 0;
        while (!m_disposed.load() && !token.stop_requested()) {
            try {
                // Lets go of the dead link before each attempt. An error here counts as a failed
                // attempt, so ConnectCore is not reached in that round.
                m_adapter->Disconnect(token);
                ConnectCore(token);
                RefreshSymbolsAfterReconnect("reconnect", token);
                SetState(State::Connected);
                // Takes over whatever the old queue collected during the reconnect, so a loss
                // reported meanwhile is handled by the new pump.
                StartNotificationPump();
                // The loop is over before the fresh watchdog starts: a dead link it finds must
                // start a loop of its own, not meet this one still marked as running.
                endLoop();
                StartWatchdog();
                break;
            } catch (const Base::OperationCanceledException&) {
                // Only this loop's own token ends it. A cancellation from elsewhere is logged as a
                // failed attempt and followed by the usual delay.
                if (token.stop_requested()) break;
                m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                                     "MT4 reconnect failed for account '{AccountId}'.", Id());
            } catch (...) {
                m_logger->LogWarning(Base::EventId{}, std::current_exception(),
                                     "MT4 reconnect failed for account '{AccountId}'.", Id());
            }
            // The delay is read before the count goes up, so the first failure waits for the first
            // table entry. The count stops at the table size, where the clamp in ReconnectDelay
            // keeps giving the last entry, and attempts go on at that pace.
            const TimeSpan delay = ReconnectDelay(attempt);
            if (attempt < static_cast<int>(ReconnectBackoffSeconds.size())) {
                ++attempt;
            }
            m_clock->Delay(delay, token);
        }
    } catch (...) {
        // A cancelled delay ends the loop; nobody waits for its outcome.
    }
    endLoop();
}

void Mt4Platform::Impl::StopReconnectLoop() {
    std::shared_ptr<std::stop_source> source;
    Worker worker;
    {
        // Source and worker are taken under the lock but joined outside it, because endLoop needs
        // m_taskMutex to finish.
        std::lock_guard lock(m_taskMutex);
        source = std::exchange(m_reconnectSource, nullptr);
        worker = std::exchange(m_reconnectWorker, {});
    }
    if (source) {
        source->request_stop();
    }
    // Waits for the loop, so that afterwards it can no longer set a state or start a pump or
    // watchdog behind the caller's back. This can last as long as the adapter call in progress
    // takes to notice the token.
    Join(worker);
    m_reconnectRunning.store(false);
}

// ---- the public face ----

Mt4Platform::Mt4Platform(std::shared_ptr<IMt4Api> adapter, std::shared_ptr<Credentials::ICredentialVault> vault,
                         Mt4PlatformOptions options, Mt4AccountOptions account,
                         std::shared_ptr<Base::ITimeProvider> clock, std::shared_ptr<Base::ILogger> logger,
                         std::shared_ptr<ITcpConnector> connector)
    : m_impl(std::make_shared<Impl>(std::move(adapter), std::move(vault), std::move(options), std::move(account),
                                    std::move(clock), std::move(logger), std::move(connector))) {
    m_impl->AttachNotifications();
}

// The workers use a plain pointer to the implementation, so they have to be stopped and joined
// before it is released. Disposing earlier by hand is fine, as the second call returns at once.
Mt4Platform::~Mt4Platform() { Dispose(); }

Core::AccountId Mt4Platform::AccountId() const { return m_impl->Account().AccountId; }
PlatformConnectionState Mt4Platform::State() const { return m_impl->CurrentState(); }
std::optional<std::string> Mt4Platform::ConnectedAddress() const { return m_impl->ConnectedAddress(); }
std::optional<TimeSpan> Mt4Platform::LastNetworkRtt() const { return m_impl->LastNetworkRtt(); }
void Mt4Platform::Connect(std::stop_token token) { m_impl->Connect(std::move(token)); }
void Mt4Platform::Disconnect(std::stop_token token) { m_impl->Disconnect(std::move(token)); }
void Mt4Platform::Dispose() { m_impl->Dispose(); }
std::vector<Mt4Platform::Mt4ConnectCandidate> Mt4Platform::ResolveConnectCandidates(std::stop_token token) {
    return m_impl->ResolveConnectCandidates(std::move(token));
}

// Dispose completes these three streams, so subscribers learn of the platform's end from them.
Base::IObservable<PlatformConnectionState>& Mt4Platform::ConnectionStates() { return m_impl->StateHub(); }
Base::IObservable<PlatformEvent>& Mt4Platform::Events() { return m_impl->EventHub(); }
Base::IObservable<Abstractions::Unit>& Mt4Platform::SymbolsRefreshed() { return m_impl->SymbolsHub(); }

} // namespace Norv::Vorerev::Platforms::Mt4
