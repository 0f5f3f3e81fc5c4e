/*
 * Hand-written doubles for the services behind a session, which tests use to check the order of
 * start-up and teardown work. The doubles with calls worth ordering keep a reference to one
 * Journal and add a short text entry when called, so calls made through different services and
 * threads end up in a single list. The Journal must therefore outlive every double built on it. An
 * entry is written before the call takes effect, or after a held wait for loads and dialog
 * closings, and an entry armed through FailOn makes that same call throw. Session start, history
 * loads and dialogs can also be held open, so a test can act while they are in progress.
 */
#pragma once

// Recording stand-ins for everything the root model drives when it activates and ends a
// session. Each call is written to one shared journal (from whichever thread makes it), so a
// test reads the order of calls across services.

#include "InstanceTestSupport.h"
#include "ViewModelTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountAggregateService.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/App/ViewModels/IEquityRecorderControl.h"
#include "Norv/Vorerev/Auth/State/ITokenStore.h"
#include "Norv/Vorerev/Auth/Ws/IConnectionStateMachine.h"
#include "Norv/Vorerev/Auth/Ws/IDesktopWsClient.h"
#include "Norv/Vorerev/Platforms/Abstractions/IBrokerDirectory.h"
#include "Norv/Vorerev/State/IStateDataScope.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Testing::Lifecycle {

namespace Svc = Norv::Vorerev::App::Services;
using Norv::Vorerev::Auth::Identity::TokenSet;
using Norv::Vorerev::Auth::State::ConnectionState;

// Shared by the test thread and any worker that calls a double, so both lists are touched only
// under the mutex.
class Journal {
public:
    // A call named here fails (after being written) with InvalidOperationException.
    void FailOn(const std::string& call) {
        // The name is compared with the whole entry, arguments included: arming "scope.set ab"
        // fails the call for the key ab, while "scope.set" alone matches no call. Nothing disarms
        // a name, so every later call with that entry fails too.
        std::lock_guard lock(m_mutex);
        m_failing.push_back(call);
    }
    void Add(const std::string& call) {
        bool fail = false;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
            // The verdict is taken under the same lock as the write, but the throw comes after the
            // block, so the exception is built and leaves with the mutex free.
            fail = std::find(m_failing.begin(), m_failing.end(), call) != m_failing.end();
        }
        if (fail) {
            throw Norv::Base::InvalidOperationException(call + " failed");
        }
    }
    // Returns a copy, so a test can compare it while other threads go on adding entries.
    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Empties the record only. Names armed with FailOn stay armed, so a test can drop the start-up
    // entries and still have a teardown call fail.
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_failing;
};

class JournalTokenStore final : public Norv::Vorerev::Auth::State::ITokenStore {
public:
    explicit JournalTokenStore(Journal& journal) : m_journal(journal) {}
    std::optional<TokenSet> Stored;
    // Loading and saving leave no entry; of this store's calls only the clearing shows up in the
    // order a test reads.
    QCoro::Task<std::optional<TokenSet>> LoadAsync(std::stop_token) override {
        std::optional<TokenSet> copy = Stored;
        co_return copy;
    }
    QCoro::Task<void> SaveAsync(std::optional<TokenSet> tokens, std::stop_token) override {
        Stored = std::move(tokens);
        co_return;
    }
    QCoro::Task<void> ClearAsync(std::stop_token) override {
        // Written first, so when this entry is armed to fail the exception ends the coroutine here
        // and Stored keeps its tokens. The caller meets the exception when it awaits the task.
        m_journal.Add("tokens.clear");
        Stored.reset();
        co_return;
    }

private:
    Journal& m_journal;
};

// Raises StateChanged for every transition, as the live machine does when the state changes.
class JournalStateMachine final : public Norv::Vorerev::Auth::State::IConnectionStateMachine {
public:
    explicit JournalStateMachine(Journal& journal) : m_journal(journal) {}
    ConnectionState Current = ConnectionState::Disconnected;
    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs> Changed;

    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs>& StateChanged()
        override {
        return Changed;
    }
    QCoro::Task<void> TransitionToAsync(ConnectionState next, std::optional<std::string> reason,
                                        std::stop_token) override {
        m_journal.Add("state " + Norv::Vorerev::Core::EnumToString(next) + " " + reason.value_or("<none>"));
        Raise(next, reason);
        co_return;
    }
    // What the live session's own state changes look like once they reach the machine.
    void Raise(ConnectionState next, std::optional<std::string> reason) {
        // Current is updated before the event goes out, so a handler that reads it sees the new
        // state, while the event still carries the old one. Calling Raise directly writes no
        // entry, so the journal shows only the transitions asked for through TransitionToAsync.
        // Raising the state already held still sends an event, with both states equal.
        const auto previous = Current;
        Current = next;
        Changed.Raise({previous, next, std::move(reason)});
    }

private:
    Journal& m_journal;
};

class JournalWsClient final : public Norv::Vorerev::Auth::Ws::IDesktopWsClient {
public:
    explicit JournalWsClient(Journal& journal) : m_journal(journal) {}
    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs> Messages;
    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::Ws::WsConnectionStateChangedEventArgs> States;

    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs>& ServerMessageReceived()
        override {
        return Messages;
    }
    Norv::Vorerev::Auth::Ws::WsEvent<Norv::Vorerev::Auth::Ws::WsConnectionStateChangedEventArgs>& StateChanged()
        override {
        return States;
    }
    QCoro::Task<void> StartAsync(TokenSet, std::stop_token) override {
        m_journal.Add("ws.start");
        co_return;
    }
    QCoro::Task<void> StopAsync(std::stop_token) override {
        m_journal.Add("ws.stop");
        co_return;
    }
    QCoro::Task<Norv::Vorerev::Auth::Ws::Envelope> RequestJsonAsync(std::string, Norv::Vorerev::Auth::JsonValue,
                                                                    std::string, Norv::Base::TimeSpan,
                                                                    std::stop_token) override {
        // There is no co_await or co_return here, so this is a plain function: it throws at the
        // call itself, before any task exists to be awaited.
        throw Norv::Base::NotSupportedException("not scripted");
    }
    // Outgoing messages are dropped without an entry, so a test cannot learn from this double what
    // was sent.
    void Send(Norv::Vorerev::Auth::Ws::Envelope) override {}
    QCoro::Task<void> DisposeAsync() override { co_return; }

    // Plays the server: subscribers get a message with only its type filled in and the rest at its
    // defaults. It runs the handlers on the calling thread's behalf and leaves no journal entry of
    // its own.
    void Receive(const std::string& type) {
        Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs message;
        message.Envelope.Type = type;
        Messages.Raise(message);
    }

private:
    Journal& m_journal;
};

// The local trading session: Initialize can be held open by the test (Gate) to stand for a
// slow first load; it then ends when released or when its token stops.
class JournalSession final : public Svc::IGlobalSession, public Norv::Base::IDisposable {
public:
    explicit JournalSession(Journal& journal) : m_journal(journal) {}

    // Must be called before Initialize reaches its wait, since a call that finds m_hold false goes
    // straight through.
    void HoldInitialize() {
        std::lock_guard lock(m_gate);
        m_hold = true;
    }
    void ReleaseInitialize() {
        {
            std::lock_guard lock(m_gate);
            m_hold = false;
        }
        // Waiters are woken after the lock is dropped, so a woken thread can take m_gate at once.
        // The flag was changed under the lock, so a thread about to wait cannot miss it.
        m_released.notify_all();
    }
    // True only while Initialize is at its gate. It is still false while OnInitialize runs, so a
    // test that polls for true knows the hook has finished.
    bool IsInitializing() const {
        std::lock_guard lock(m_gate);
        return m_inInitialize;
    }

    std::vector<PlatformPtr> Accounts() const override { return {}; }
    std::vector<Norv::Vorerev::State::Repositories::BrokerAccountRecord> AccountRecords() const override { return {}; }
    // Runs inside Initialize after it is journalled; may throw.
    std::function<void()> OnInitialize;

    void Initialize(std::stop_token token) override {
        m_journal.Add("session.initialize");
        // The hook runs before m_gate is taken, so it may itself call HoldInitialize or
        // ReleaseInitialize without deadlocking. If it throws, the gate is never reached and
        // m_inInitialize stays false.
        if (OnInitialize) {
            OnInitialize();
        }
        std::unique_lock lock(m_gate);
        m_inInitialize = true;
        // Returns when the hold is lifted or when the token is stopped; the stop needs no notify
        // from the test. The lock is given up during the wait, which is what lets IsInitializing
        // and ReleaseInitialize run meanwhile.
        m_released.wait(lock, token, [this] { return !m_hold; });
        m_inInitialize = false;
        // Asked of the token rather than of the wait's result, so a stop wins even if the gate was
        // open: an Initialize that was never held but got a stopped token still ends as cancelled.
        if (token.stop_requested()) {
            throw Norv::Base::OperationCanceledException();
        }
    }
    // Never really waits. The call is journalled even when the token is already stopped, and only
    // then ends as cancelled.
    void WaitForAutoConnect(std::stop_token token) override {
        m_journal.Add("session.wait-auto-connect");
        Norv::Base::ThrowIfCancellationRequested(token);
    }
    void Reset(std::stop_token) override { m_journal.Add("session.reset"); }
    void Dispose() override {
        // Compares with the application object's thread, so a QCoreApplication must exist when
        // this runs. The flag is stored before the entry is added and is therefore set even when
        // "session.dispose" is armed to fail.
        DisposedOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        m_journal.Add("session.dispose");
    }
    // Atomic because disposal may run on a different thread from the test that reads the result.
    // It starts false, so false can also mean that Dispose has not run yet.
    std::atomic<bool> DisposedOnUiThread{false};
    PlatformPtr AddAccount(const Norv::Vorerev::Core::AccountConfig&, std::string_view, std::stop_token) override {
        return nullptr;
    }
    void RemoveAccount(const Norv::Vorerev::Core::AccountId&, std::stop_token) override {}
    bool RequestUiDisconnect(const Norv::Vorerev::Core::AccountId&, std::stop_token) override { return false; }
    Svc::AccountPreviewResult TryConnectPreview(const Norv::Vorerev::Core::AccountConfig&, std::string_view,
                                                std::stop_token) override {
        return {};
    }
    PlatformPtr GetAccountApi(const Norv::Vorerev::Core::AccountId&) const override { return nullptr; }
    std::string StartHedgingStrategy(const Norv::Vorerev::Engine::StartHedgingRequest&, std::stop_token) override {
        return {};
    }
    Norv::Vorerev::Engine::StopOutcome StopStrategy(Norv::Vorerev::Engine::StopReason, std::stop_token) override {
        return Norv::Vorerev::Engine::StopOutcome::Ended;
    }
    void DetachStrategy(std::stop_token) override {}
    Norv::Vorerev::Engine::ManualOpenResult ForceOpenManual(Norv::Vorerev::Engine::HedgingDirection,
                                                            std::stop_token) override {
        return Norv::Vorerev::Engine::ManualOpenResult::Ok();
    }
    Norv::Vorerev::Engine::ManualCloseResult ForceCloseManual(std::stop_token) override {
        return Norv::Vorerev::Engine::ManualCloseResult::Ok();
    }
    std::shared_ptr<const Norv::Vorerev::Engine::HedgingConfig> CurrentConfig() const override { return nullptr; }
    // The same host and event source come back on each call, so a subscription made through one
    // call is seen by events raised through another.
    std::shared_ptr<Norv::Vorerev::Engine::IStrategyHost> StrategyHost() const override { return m_host; }
    std::shared_ptr<Norv::Vorerev::Engine::IStrategyEvents> StrategyEvents() const override { return m_events; }
    std::shared_ptr<Svc::HedgingDefaultsProvider> HedgingDefaultsProvider() const override { return nullptr; }
    Norv::Base::IObservable<Norv::Vorerev::Platforms::Abstractions::AccountsChangedEvent>& AccountsChanged() override {
        return m_accountsChanged;
    }

private:
    Journal& m_journal;
    mutable std::mutex m_gate;
    // The _any variant is needed because its wait accepts a stop token, which the plain
    // condition_variable does not.
    std::condition_variable_any m_released;
    bool m_hold = false;
    bool m_inInitialize = false;
    std::shared_ptr<Norv::Testing::Instance::ScriptedHost> m_host = std::make_shared<Norv::Testing::Instance::ScriptedHost>();
    std::shared_ptr<Norv::Vorerev::Engine::StrategyEvents> m_events = std::make_shared<Norv::Vorerev::Engine::StrategyEvents>();
    Norv::Base::ObservableHub<Norv::Vorerev::Platforms::Abstractions::AccountsChangedEvent> m_accountsChanged;
};

class JournalInstances final : public Svc::IStrategyInstancesService {
public:
    explicit JournalInstances(Journal& journal) : m_journal(journal) {}
    void EnsureInitialized(std::stop_token) override { m_journal.Add("instances.initialize"); }
    // The pointer is to a member, so it stays the same and is valid for as long as this double
    // lives. Reset only writes its entry and leaves the rows alone.
    Norv::Vorerev::App::RowListModel* Instances() override { return &m_rows; }
    bool HasOpenLedgerExposure(std::string_view, std::stop_token) override { return false; }
    bool HasUnclosedManualInterventionLeg(std::string_view, std::stop_token) override { return false; }
    void RefreshFromLedger(std::string_view, std::stop_token) override {}
    void Reset() override { m_journal.Add("instances.reset"); }

private:
    Journal& m_journal;
    Norv::Vorerev::App::RowListModel m_rows{Svc::StrategyInstanceItem::staticMetaObject};
};

class JournalAggregates final : public Svc::IAccountAggregateService {
public:
    explicit JournalAggregates(Journal& journal) : m_journal(journal) {}
    // The callback is dropped and the subscription is empty, so no snapshot ever arrives; only
    // Reset leaves a trace.
    Norv::Base::Subscription Watch(const Norv::Vorerev::Core::AccountId&, SnapshotCallback) override { return {}; }
    void EnsureWatcher(const Norv::Vorerev::Core::AccountId&) override {}
    void Reset() override { m_journal.Add("snapshots.reset"); }

private:
    Journal& m_journal;
};

class JournalDataScope final : public Norv::Vorerev::State::IStateDataScope {
public:
    explicit JournalDataScope(Journal& journal) : m_journal(journal) {}
    std::string CurrentDirectory() const override { return m_key ? "/data/identities/" + *m_key : "/data"; }
    std::optional<std::string> IdentityKey() const override {
        std::lock_guard lock(m_mutex);
        return m_key;
    }
    void SetIdentity(std::string_view identityKey) override {
        // Journalled before the check, so a blank key still shows up as an attempt. The key "ab"
        // gives the entry "scope.set ab" and is stored; a key of two spaces gives an entry too but
        // then throws, and the previous key stays.
        m_journal.Add("scope.set " + std::string(identityKey));
        if (QString::fromStdString(std::string(identityKey)).trimmed().isEmpty()) {
            throw Norv::Base::ArgumentException("blank", "identityKey");
        }
        std::lock_guard lock(m_mutex);
        m_key = std::string(identityKey);
    }
    void ClearIdentity() override {
        // An armed failure throws here, before the key is dropped, so a failed clearing leaves the
        // old identity in force.
        m_journal.Add("scope.clear");
        std::lock_guard lock(m_mutex);
        m_key.reset();
    }

private:
    Journal& m_journal;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_key;
};

class JournalRecorder final : public Norv::Vorerev::App::ViewModels::IEquityRecorderControl {
public:
    explicit JournalRecorder(Journal& journal) : m_journal(journal) {}
    void Start(std::stop_token) override { m_journal.Add("equity.start"); }
    void Stop() override { m_journal.Add("equity.stop"); }
    void Dispose() override {
        // Like the session's flag, this is stored before the entry is added and needs a running
        // QCoreApplication.
        DisposedOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        m_journal.Add("equity.dispose");
    }
    std::atomic<bool> DisposedOnUiThread{false};

private:
    Journal& m_journal;
};

// The session-ended dialog: each request waits until the test closes it.
class HeldSessionEndedDialogs final : public Norv::Vorerev::App::ViewModels::Dialogs::ISessionEndedDialogService {
public:
    explicit HeldSessionEndedDialogs(Journal& journal) : m_journal(journal) {}
    std::vector<Norv::Vorerev::App::ViewModels::Dialogs::SessionEndedRequest> Requests;

    QCoro::Task<void> ShowAsync(Norv::Vorerev::App::ViewModels::Dialogs::SessionEndedRequest request) override {
        m_journal.Add("dialog.open " + request.Title.toStdString());
        Requests.push_back(request);
        m_open.push_back(std::make_unique<Norv::Testing::ViewModels::Pending<void>>());
        // The coroutine keeps a pointer to the object rather than a reference into the vector:
        // opening another dialog may move the vector's elements, but what each unique_ptr owns
        // stays where it is.
        auto* pending = m_open.back().get();
        // The empty stop token can never be stopped, so only the test's closing ends this wait.
        // "dialog.closed" therefore marks the moment the caller is let go on.
        co_await pending->Wait({});
        m_journal.Add("dialog.closed");
    }
    void Show(const Norv::Vorerev::App::ViewModels::Dialogs::SessionEndedRequest&) override {}
    // Looks at the newest request only. Entries are never removed from m_open, so a closed dialog
    // is told apart by no longer waiting, not by an empty list.
    bool IsOpen() const { return !m_open.empty() && m_open.back()->IsWaiting(); }
    // Needs at least one earlier ShowAsync, because back() on an empty vector is undefined.
    void CloseLast() { m_open.back()->Resolve(); }

private:
    Journal& m_journal;
    std::vector<std::unique_ptr<Norv::Testing::ViewModels::Pending<void>>> m_open;
};

// The history's reader: every load is journalled and can be held open until released.
class HeldReader final : public Svc::IExecutionLogReader {
public:
    explicit HeldReader(Journal& journal) : m_journal(journal) {}
    // heedsStop: a held load ends as cancelled once its token asks it to stop.
    void Hold(bool heedsStop = false) {
        std::lock_guard lock(m_gate);
        // Both flags change together under the lock, so a load starting on a worker sees a
        // matching pair. The manner of waiting is chosen when a load enters, and a later Hold does
        // not change it for a load already waiting.
        m_hold = true;
        m_heedsStop = heedsStop;
    }
    void Release() {
        {
            std::lock_guard lock(m_gate);
            m_hold = false;
        }
        m_released.notify_all();
    }
    // Counts loads when they enter, so a rise says that a load began, not that it ended; the
    // "history.load" entry tells the latter.
    int Loads() const {
        std::lock_guard lock(m_gate);
        return m_loads;
    }
    // A load that is not held raises and lowers this count without giving up the lock, so a reader
    // sees 1 only when a load is really held at the gate.
    int Waiting() const {
        std::lock_guard lock(m_gate);
        return m_waiting;
    }
    int Stopped() const {
        std::lock_guard lock(m_gate);
        return m_stopped;
    }
    Svc::ExecutionLogSnapshot Load(const Svc::ExecutionLogQuery&, std::stop_token token) override {
        std::unique_lock lock(m_gate);
        ++m_loads;
        ++m_waiting;
        if (m_heedsStop) {
            // The wait returns the predicate's value, so false means stopped while still held. A
            // load whose hold is lifted before it wakes finishes normally even if its token was
            // stopped as well. The cancelled path throws before the journal is reached and leaves
            // no "history.load" entry.
            if (!m_released.wait(lock, token, [this] { return !m_hold; })) {
                --m_waiting;
                ++m_stopped;
                throw Norv::Base::OperationCanceledException();
            }
        } else {
            // Deaf to its token: disposal must wait for a load that does not stop at once.
            m_released.wait(lock, [this] { return !m_hold; });
        }
        --m_waiting;
        // The counters are final and the gate is free before the entry is written, so an armed
        // "history.load" failure still leaves Waiting correct.
        lock.unlock();
        m_journal.Add("history.load");
        return {};
    }

private:
    Journal& m_journal;
    mutable std::mutex m_gate;
    std::condition_variable_any m_released;
    bool m_hold = false;
    bool m_heedsStop = false;
    int m_loads = 0;
    int m_waiting = 0;
    int m_stopped = 0;
};

// A search gives back a null reader, not a reader without results.
class EmptyBrokerDirectory final : public Norv::Vorerev::Platforms::Abstractions::IBrokerDirectory {
public:
    std::unique_ptr<Norv::Vorerev::Platforms::Abstractions::IAsyncReader<Norv::Vorerev::Platforms::Abstractions::BrokerInfo>>
    SearchBrokers(std::string, std::stop_token) override {
        return nullptr;
    }
};

} // namespace Norv::Testing::Lifecycle
