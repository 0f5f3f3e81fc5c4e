#pragma once

// The local trading session over the real state database (in memory), the real vault (in a
// temporary folder), the real strategy host and FakePlatforms made by a test factory, with a
// recording audit log, a scripted account guard and a recording modal service.

#include "../../engine/HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Testing/FakeTranslator.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountGuard.h"
#include "Norv/Vorerev/App/Services/Accounts/IPlatformAccountFactory.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/App/Services/Logging/IAuditLog.h"
#include "Norv/Vorerev/App/Services/Session/GlobalSession.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Credentials/AesGcmDataProtector.h"
#include "Norv/Vorerev/Credentials/CredentialVault.h"
#include "Norv/Vorerev/Engine/Commands/StrategyEvents.h"
#include "Norv/Vorerev/Engine/Host/StrategyHost.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"

#include <condition_variable>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Norv::SessionTesting {

namespace App = Vorerev::App;
namespace Svc = Vorerev::App::Services;
namespace Abs = Vorerev::Platforms::Abstractions;
namespace Repos = Vorerev::State::Repositories;
namespace Engine = Vorerev::Engine;
namespace Dialogs = Vorerev::App::ViewModels::Dialogs;
using Base::Instant;
using Base::TimeSpan;
using Testing::FakePlatform;
using Testing::FakePlatformOperation;
using Vorerev::Core::AccountConfig;
using Vorerev::Core::AccountId;

// Both manual clocks of the rig start here, so an event stamped T0 came from a clock that nobody
// has advanced.
inline const Instant T0 = Instant::FromUtc(2026, 3, 2, 9);
// What the recording audit log stamps on events built by the default operation.
inline const Instant AuditStamp = Instant::FromUtc(2030, 1, 1);

// Waits, with a real-time bound, for something another thread does.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // The steady clock measures real time, so neither the manual clocks nor a change of the system
    // time can stretch or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // One last check after the deadline: the condition may have come true while this thread
        // was not scheduled, and that should not count as a failure.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        // Yields without sleeping, so the condition runs very often; it should be cheap and free
        // of side effects.
        std::this_thread::yield();
    }
    return true;
}

// Something shared by several fakes, so a test can see the order of their effects.
class Timeline {
public:
    // Steps line up in the order in which callers get the lock, which is what makes the effects of
    // different fakes comparable.
    void Add(std::string step) {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }
    // Returns a copy taken under the lock, so a test can walk through it while other threads still
    // add steps.
    std::vector<std::string> Steps() const {
        std::lock_guard lock(m_mutex);
        return m_steps;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

// Keeps the audit events in the order they arrive. Recording takes two separate locks, one in the
// timeline and one here, so with concurrent callers the two lists may differ in order.
class RecordingAuditLog final : public Svc::Logging::IAuditLog {
public:
    using IAuditLog::Record;
    // The timeline is optional; with null, events go into the list alone.
    explicit RecordingAuditLog(Timeline* timeline = nullptr) : m_timeline(timeline) {}

    void Record(Svc::Logging::AuditEvent entry) override {
        // Runs before the entry is moved away below, and before this object's lock is taken, so
        // the two locks are not held together. Action "strategy.stopped" with detail
        // "reason=UserStop" becomes the step "audit strategy.stopped reason=UserStop".
        if (m_timeline) m_timeline->Add("audit " + entry.Action + " " + entry.Detail);
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(entry));
    }
    std::vector<Svc::Logging::AuditEvent> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> Actions() const {
        std::vector<std::string> actions;
        // Works on the copy from Events, which does its own locking. Holding m_mutex around that
        // call would deadlock, since the mutex is not recursive.
        for (const auto& e : Events()) actions.push_back(e.Action);
        return actions;
    }
    // Forgets the events but leaves the steps already in the timeline. Tests call it after their
    // setup, so that later checks see just what follows.
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

protected:
    // A fixed instant that differs from T0, so a test can tell events stamped here from those that
    // the session stamped with its own clock.
    Instant Now() const override { return AuditStamp; }

private:
    // Not owned: the timeline must outlive this log.
    Timeline* m_timeline;
    mutable std::mutex m_mutex;
    std::vector<Svc::Logging::AuditEvent> m_events;
};

// Answers at once, as a user who clicks straight away; with HoldAnswers the blocking Show waits,
// as the real one does, until the test answers or the caller's token stops.
class RecordingModalAlerts final : public Dialogs::IModalAlertService {
public:
    QCoro::Task<Dialogs::ModalAlertResult> ShowAsync(Dialogs::ModalAlertRequest request, std::stop_token token) override {
        // There is no suspension point here, so while answers are held this blocks the thread that
        // runs the coroutine, just as Show does.
        co_return Show(request, token);
    }
    Dialogs::ModalAlertResult Show(const Dialogs::ModalAlertRequest& request, std::stop_token token) override {
        std::unique_lock lock(m_mutex);
        // Stored before any waiting, so a test can see the request while its answer is still held.
        m_requests.push_back(request);
        if (m_hold) {
            // The modal's position counted from one, fixed while the lock is held. If three modals
            // are up, AnswerAll sets m_answers to 3 and releases positions 1 to 3; a fourth raised
            // later waits until the count reaches 4.
            const std::size_t mine = m_requests.size();
            // The wait gives up the lock, so Requests and AnswerAll can run meanwhile. It returns
            // the condition's value, hence false means that the token stopped with no answer
            // given; if an answer is already there when the stop arrives, the answer wins.
            if (!m_answered.wait(lock, token, [&] { return m_answers >= mine; })) throw Base::OperationCanceledException();
        }
        return Dialogs::ModalAlertResult::Primary;
    }
    std::vector<Dialogs::ModalAlertRequest> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Affects calls to Show that come later and stays on for the life of the object.
    void HoldAnswers() {
        std::lock_guard lock(m_mutex);
        m_hold = true;
    }
    // Answers every modal raised so far.
    void AnswerAll() {
        {
            std::lock_guard lock(m_mutex);
            m_answers = m_requests.size();
        }
        // Signalled after the lock is released, so woken threads need not wait for it, and to all
        // waiters, since several modals can be up at once.
        m_answered.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    // The "any" variant is needed because the plain condition variable has no wait that takes a
    // stop token.
    std::condition_variable_any m_answered;
    std::vector<Dialogs::ModalAlertRequest> m_requests;
    bool m_hold = false;
    // How many modals, counted from the first one raised, have been answered while holding.
    std::size_t m_answers = 0;
};

// Gives the same decision for every account: the id is ignored. Both answers start as allowed, so
// a test that is not about the guard need not set them. The fields have no lock, so set them
// before another thread can ask.
class ScriptedAccountGuard final : public Svc::IAccountGuard {
public:
    Svc::AccountGuardDecision Remove = Svc::AccountGuardDecision::AllowedDecision();
    Svc::AccountGuardDecision Disconnect = Svc::AccountGuardDecision::AllowedDecision();

    Svc::AccountGuardDecision EvaluateRemove(const AccountId&, std::stop_token) override { return Remove; }
    Svc::AccountGuardDecision EvaluateDisconnect(const AccountId&, std::stop_token) override { return Disconnect; }
};

// Makes FakePlatforms (Disconnected, on the test clock) for records, and preview objects whose
// connect fails unless the typed password is the broker's.
class TestPlatformFactory final : public Svc::IPlatformAccountFactory {
public:
    explicit TestPlatformFactory(std::shared_ptr<Base::ManualTimeProvider> clock) : m_clock(std::move(clock)) {}

    // Runs on every object made for a record before it is handed out; may throw to refuse it.
    std::function<void(const Repos::BrokerAccountRecord&, FakePlatform&)> OnCreate;
    // Compared when a preview is made, so a change affects later previews alone. Create does not
    // look at it.
    std::string BrokerPassword = "right-password";

    std::shared_ptr<Abs::IPlatformApi> Create(const Repos::BrokerAccountRecord& record) override {
        auto platform = std::make_shared<FakePlatform>(AccountId(record.Id), Abs::PlatformConnectionState::Disconnected,
                                                       m_clock);
        // Runs outside the lock, so the callback may itself ask for Created. If it throws, the
        // object has not been listed yet and the caller gets the exception in place of a platform.
        if (OnCreate) OnCreate(record, *platform);
        std::lock_guard lock(m_mutex);
        m_created.push_back(platform);
        return platform;
    }

    std::shared_ptr<Abs::IPlatformApi> CreatePreview(const std::string& previewId, const AccountConfig& config,
                                                     std::string_view password) override {
        // An exact comparison, made first, so an unsupported platform throws before any preview
        // exists or is listed.
        if (config.Platform != "mt4") {
            throw Vorerev::Core::PlatformException("Unsupported platform '" + config.Platform + "'.");
        }
        auto platform =
            std::make_shared<FakePlatform>(AccountId(previewId), Abs::PlatformConnectionState::Disconnected, m_clock);
        if (password != BrokerPassword) {
            // A wrong password does not fail this call. The failure is queued in the fake and
            // comes out at its connect, so the caller first receives an object, as it would for a
            // right password.
            platform->EnqueueFailure(FakePlatformOperation::Connect,
                                     Vorerev::Core::PlatformException("Invalid account or password."));
        }
        Abs::BrokerAccountInfo info;
        info.AccountId = AccountId(previewId);
        info.Leverage = 100;
        platform->SetAccountInfo(info);
        // Fixed values for leverage and round trip give tests exact numbers to expect from a
        // preview.
        platform->SetNetworkRtt(TimeSpan::FromMilliseconds(42));
        std::lock_guard lock(m_mutex);
        // Listed whatever the password was, so a test can also inspect the preview whose connect
        // is going to fail.
        m_previews.push_back(platform);
        return platform;
    }

    std::vector<std::shared_ptr<FakePlatform>> Created() const {
        std::lock_guard lock(m_mutex);
        return m_created;
    }
    std::vector<std::shared_ptr<FakePlatform>> Previews() const {
        std::lock_guard lock(m_mutex);
        return m_previews;
    }

private:
    std::shared_ptr<Base::ManualTimeProvider> m_clock;
    mutable std::mutex m_mutex;
    // Shared ownership keeps the fakes alive for inspection after the session has dropped them.
    std::vector<std::shared_ptr<FakePlatform>> m_created;
    std::vector<std::shared_ptr<FakePlatform>> m_previews;
};

// The real repository, with failures that a test can arm.
class ArmableBrokerAccounts final : public Repos::IBrokerAccountsRepository {
public:
    explicit ArmableBrokerAccounts(std::shared_ptr<Repos::IBrokerAccountsRepository> inner) : m_inner(std::move(inner)) {}
    // Stays in force until the test resets it, unlike the hooks of AroundNextList, which are used
    // up by one call. It is atomic because a test may flip it while another thread deletes.
    std::atomic<bool> FailDelete{false};

    // The next List runs before on its own thread, then its query, then after; later calls
    // (those the two make included) are plain.
    void AroundNextList(std::function<void()> before, std::function<void()> after) {
        std::lock_guard lock(m_mutex);
        m_before = std::move(before);
        m_after = std::move(after);
    }

    void Insert(const Repos::BrokerAccountRecord& record, std::stop_token token) override { m_inner->Insert(record, token); }
    std::vector<Repos::BrokerAccountRecord> List(Repos::BrokerAccountFilter filter, std::stop_token token) override {
        std::function<void()> before;
        std::function<void()> after;
        {
            std::lock_guard lock(m_mutex);
            // Both hooks are taken and cleared in one locked step before either runs. A List made
            // from inside a hook therefore finds none and goes straight to the query instead of
            // recursing.
            before = std::exchange(m_before, nullptr);
            after = std::exchange(m_after, nullptr);
        }
        // Called without the lock, since a hook that calls List or AroundNextList would otherwise
        // deadlock on this mutex. If it throws, the query and the second hook are skipped, and
        // both are already used up.
        if (before) before();
        auto rows = m_inner->List(filter, token);
        // The rows are already read, so whatever this hook changes is missing from the result.
        // That lets a test hand the caller a list that has just gone stale.
        if (after) after();
        return rows;
    }
    void Delete(std::string_view id, std::stop_token token) override {
        // Thrown before the inner repository is reached, so the row is still stored afterwards.
        if (FailDelete) throw Base::IOException("disk I/O error");
        m_inner->Delete(id, token);
    }

private:
    std::shared_ptr<Repos::IBrokerAccountsRepository> m_inner;
    std::mutex m_mutex;
    std::function<void()> m_before;
    std::function<void()> m_after;
};

inline AccountConfig Form(std::string server, std::string login, std::string name = "Gold account") {
    AccountConfig config;
    config.Name = std::move(name);
    // The one platform name that TestPlatformFactory accepts for previews.
    config.Platform = "mt4";
    config.Server = std::move(server);
    config.Login = std::move(login);
    config.ServerAddress = "10.0.0.1:443";
    // The list holds a padded address, the same address without padding and an empty entry, so a
    // test can see what becomes of untidy input.
    config.ServerAddresses = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{" 10.0.0.2:443 ", "10.0.0.2:443", ""});
    return config;
}

// The members are public, so tests reach each part directly. Their declaration order matters: it
// sets the order of construction and, reversed, that of destruction.
class SessionRig {
public:
    // Members are initialized in the order of their declaration, not of this list: Clock must come
    // before Factory, and Steps before Audit, which keeps its address.
    SessionRig()
        : Clock(std::make_shared<Base::ManualTimeProvider>(T0)),
          HostClock(std::make_shared<Base::ManualTimeProvider>(T0)),
          Folder("norv-session"),
          Log(std::make_shared<Testing::CapturingLogger>("Norv.Vorerev.App.Services.GlobalSession")),
          Audit(std::make_shared<RecordingAuditLog>(&Steps)),
          Modal(std::make_shared<RecordingModalAlerts>()),
          Guard(std::make_shared<ScriptedAccountGuard>()),
          Translator(std::make_shared<Testing::FakeTranslator>()),
          Factory(std::make_shared<TestPlatformFactory>(Clock)),
          Events(std::make_shared<Engine::StrategyEvents>()) {
        Vorerev::State::StateDbEnvironment environment;
        environment.Clock = Clock;
        // The database lives in memory, so each rig starts empty and its rows vanish with it.
        Db = std::make_shared<Vorerev::State::StateDb>(Vorerev::State::StateOptions{}, std::string(":memory:"), nullptr,
                                                       std::move(environment));
        RealAccounts = std::make_shared<Repos::BrokerAccountsRepository>(Db);
        // Wraps the same repository. The session gets the wrapper and so meets the armed failures,
        // while the rig's own helpers read through RealAccounts and are not disturbed by them.
        BrokerAccounts = std::make_shared<ArmableBrokerAccounts>(RealAccounts);
        Templates = std::make_shared<Repos::StrategyTemplatesRepository>(Db);
        Instances = std::make_shared<Repos::StrategyInstancesRepository>(Db);
        Orders = std::make_shared<Repos::OrdersRepository>(Db);
        // The vault needs real files, so its database and its key both go into the rig's temporary
        // folder.
        Vault = std::make_shared<Vorerev::Credentials::CredentialVault>(
            (Folder / "vault.db").string(),
            std::make_shared<Vorerev::Credentials::AesGcmDataProtector>((Folder / "vault.key").string()), Clock,
            Base::NullLogger());
        // The host runs on HostClock but shares Events with the session, which is how the two are
        // linked besides direct calls.
        Host = std::make_shared<Engine::StrategyHost>(
            Instances, std::make_shared<Repos::StrategyEventsRepository>(Db),
            std::make_shared<Repos::ExecutionSetsRepository>(Db), Orders, Events, HostClock,
            std::make_shared<Base::LoggerFactory>());
        // These texts must be set for a test to compare the wording of a blocked removal or
        // disconnect.
        Translator->Set("AccountDeleteBlockedTitle", "Cannot remove this account");
        Translator->Set("AccountDeleteBlockedLiveBody",
                        "A live strategy instance is still bound to this account. End that instance first.");
        Translator->Set("AccountDeleteBlockedOpenOrdersBody",
                        "This account still has open orders in the ledger. Close them before removing the account.");
        Translator->Set("AccountDisconnectBlockedBody",
                        "A live strategy instance is bound to this account, so it cannot be disconnected from here. "
                        "Stop the strategy first.");
        Translator->Set("ModalAcknowledge", "OK");
        // Comes last because it passes on everything created above.
        Session = MakeSession();
    }
    ~SessionRig() {
        // The session goes first because it uses the host, the database and the vault; the host
        // follows while the database that its repositories write to is still open. A fixture may
        // have disposed the session already, so this can be its second Dispose.
        Session->Dispose();
        Host->Dispose();
        Db->Dispose();
        Vault->Dispose();
    }
    // A copy would share the audit log, which points at the timeline inside the first rig and
    // would dangle once that rig is gone.
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    // Builds a further session over the same stores, host and fakes, as after a restart. The
    // destructor disposes just the one in Session, so whoever makes another must dispose it.
    std::shared_ptr<Svc::GlobalSession> MakeSession() {
        return std::make_shared<Svc::GlobalSession>(BrokerAccounts, Templates, Vault, Factory, Host, Events,
                                                    std::make_shared<Svc::HedgingDefaultsProvider>(), Clock, Audit, Guard,
                                                    Modal, Translator, Log);
    }

    // A stored account row, as an earlier run left it.
    Repos::BrokerAccountRecord StoreRow(const std::string& id, bool enabled, Instant createdAt) {
        // The id shapes the other fields: "7" gives server "Broker-7" and login "1007". Nothing is
        // written to the vault, so the row has no password unless the test stores one.
        Repos::BrokerAccountRecord row;
        row.Id = id;
        row.DisplayName = id;
        row.CompanyName = "Broker Ltd";
        row.Platform = "mt4";
        row.Server = "Broker-" + id;
        row.Login = "100" + id;
        row.Enabled = enabled;
        row.CreatedAt = createdAt;
        row.UpdatedAt = createdAt;
        RealAccounts->Insert(row);
        return row;
    }

    std::optional<Repos::BrokerAccountRecord> Row(const std::string& id) {
        // Reads the table afresh on each call, past the armable wrapper, so it shows what is
        // stored and not what the session remembers.
        for (auto& row : RealAccounts->List(Repos::BrokerAccountFilter::All)) {
            if (row.Id == id) return row;
        }
        return std::nullopt;
    }
    std::size_t RowCount() { return RealAccounts->List(Repos::BrokerAccountFilter::All).size(); }
    // Uses the session's own key function, so tests do not repeat the key's format.
    std::optional<std::string> Password(const std::string& id) { return Vault->Get(Svc::GlobalSession::CredentialKey(id)); }

    std::shared_ptr<FakePlatform> Fake(const std::shared_ptr<Abs::IPlatformApi>& platform) {
        // Gives null if the object is not a FakePlatform.
        return std::dynamic_pointer_cast<FakePlatform>(platform);
    }
    std::shared_ptr<FakePlatform> AddConnected(const std::string& server, const std::string& login) {
        auto platform = Fake(Session->AddAccount(Form(server, login), "pw"));
        // The connection may complete on another thread, so this waits for it. A timeout marks the
        // test as failed but still returns the platform, which is then not connected.
        EXPECT_TRUE(Eventually([&] { return platform->State() == Abs::PlatformConnectionState::Connected; }));
        return platform;
    }

    // Sample hedging configuration on two of the session's accounts.
    Engine::StartHedgingRequest HedgingRequest(const std::vector<std::shared_ptr<Abs::IPlatformApi>>& accounts) {
        auto config = Engine::Testing::SampleConfig();
        // The first account becomes leg A and the second leg B; with fewer than two, at() throws.
        // Further accounts stay in the request but get no leg.
        config.Accounts->A->AccountInstanceId = accounts.at(0)->AccountId().ToString();
        config.Accounts->B->AccountInstanceId = accounts.at(1)->AccountId().ToString();
        Engine::StartHedgingRequest request;
        request.Config = config;
        request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(accounts);
        request.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        request.ConfigSnapshotJson = "{}";
        request.DisplayName = "Gold hedge";
        return request;
    }

    // Payloads of the instance's ledger events of this kind, in order.
    std::vector<std::string> LedgerPayloads(const std::string& instanceId, const std::string& kind) {
        std::vector<std::string> payloads;
        // Goes through the rig's own database object, because a separate connection to an
        // in-memory SQLite database would see another, empty one.
        Db->Execute([&](Sqlite::Connection& connection, std::stop_token) {
            auto statement = connection.Prepare(
                "SELECT payload_json FROM strategy_events WHERE strategy_instance_id = $id AND kind = $kind ORDER BY seq;");
            // Rows come back by sequence number, as times from a manual clock can be equal. A null
            // payload is returned as an empty string.
            statement.Bind("$id", instanceId);
            statement.Bind("$kind", kind);
            while (statement.Step()) payloads.push_back(statement.GetNullableString(0).value_or(""));
        });
        return payloads;
    }

    // Runs the host's loop ticks and ledger times, apart from the session's clock, so a test can
    // tick the strategy without moving the session's instants.
    template<class F>
    auto WhileTicking(F call) {
        // The call needs a thread of its own: it may wait for the host's loop, which moves on when
        // HostClock does, so running it here would leave nobody to advance the clock.
        auto pending = std::async(std::launch::async, std::move(call));
        // Each real millisecond without a result adds 250 ms of host time, so four rounds make one
        // host second. There is no upper limit, hence a call that never returns has to be stopped
        // by a deadline around the test.
        while (pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            HostClock->Advance(TimeSpan::FromMilliseconds(250));
        }
        // Returns the call's result, or rethrows its exception on the test's thread.
        return pending.get();
    }

    std::shared_ptr<Base::ManualTimeProvider> Clock;
    std::shared_ptr<Base::ManualTimeProvider> HostClock;
    // Declared before Vault, so it is destroyed after it and the vault's files are not removed
    // from under it.
    Testing::TempDir Folder;
    // Declared before Audit, which keeps a pointer to it.
    Timeline Steps;
    std::shared_ptr<Testing::CapturingLogger> Log;
    std::shared_ptr<RecordingAuditLog> Audit;
    std::shared_ptr<RecordingModalAlerts> Modal;
    std::shared_ptr<ScriptedAccountGuard> Guard;
    std::shared_ptr<Testing::FakeTranslator> Translator;
    std::shared_ptr<TestPlatformFactory> Factory;
    std::shared_ptr<Engine::StrategyEvents> Events;
    std::shared_ptr<Vorerev::State::StateDb> Db;
    std::shared_ptr<Repos::BrokerAccountsRepository> RealAccounts;
    std::shared_ptr<ArmableBrokerAccounts> BrokerAccounts;
    std::shared_ptr<Repos::StrategyTemplatesRepository> Templates;
    std::shared_ptr<Repos::StrategyInstancesRepository> Instances;
    std::shared_ptr<Repos::OrdersRepository> Orders;
    std::shared_ptr<Vorerev::Credentials::CredentialVault> Vault;
    std::shared_ptr<Engine::StrategyHost> Host;
    std::shared_ptr<Svc::GlobalSession> Session;
};

} // namespace Norv::SessionTesting
