/*
 * Provides the test doubles for the MT4 platform and a rig that wires them together. The rig
 * builds a platform over a scripted adapter, vault, probe connector and manual clock, then
 * subscribes recorders to its states and events. Calls from the platform go into the fake adapter,
 * which records them under a mutex, wakes waiting tests and answers through a hook or a default.
 * Tests push notifications and quotes the other way with Publish, Fail and EmitQuote. Hooks should
 * be set before the calls that use them, and the rig disposes the platform before its recorders go
 * away.
 */
#pragma once

#include "SimFixture.h"

#include "Norv/Vorerev/Platforms/Mt4/IMt4Api.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Platform.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace Norv::Mt4PlatformTesting {

namespace Abs = Vorerev::Platforms::Abstractions;
namespace Mt4 = Vorerev::Platforms::Mt4;
using Base::Decimal;
using Base::Instant;
using Base::TimeSpan;
using Mt4Testing::Recorder;
using State = Abs::PlatformConnectionState;

// A fixed starting point for the manual clocks, so that timestamps in expected results are
// repeatable.
inline const Instant Start = Instant::FromUtc(2024, 1, 3, 10);

// Secrets in a map; counts the look-ups.
class MemoryVault final : public Vorerev::Credentials::ICredentialVault {
public:
    std::optional<std::string> Get(std::string_view key, std::stop_token token = {}) override {
        // The token is checked before counting, so a cancelled look-up does not show in Gets,
        // while a look-up of a missing key does.
        if (token.stop_requested()) throw Base::OperationCanceledException();
        std::lock_guard lock(m_mutex);
        ++m_gets;
        const auto it = m_values.find(std::string(key));
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }
    void Set(std::string_view key, std::string_view value, std::stop_token = {}) override {
        std::lock_guard lock(m_mutex);
        m_values[std::string(key)] = std::string(value);
    }
    void Delete(std::string_view key, std::stop_token = {}) override {
        std::lock_guard lock(m_mutex);
        m_values.erase(std::string(key));
    }
    bool IsInMemory() const noexcept override { return true; }
    int Gets() const {
        std::lock_guard lock(m_mutex);
        return m_gets;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
    int m_gets = 0;
};

// TCP probes answered from a list; nothing touches the network.
class ScriptedConnector final : public Mt4::ITcpConnector {
public:
    explicit ScriptedConnector(std::set<std::string> answering = {}) : m_answering(std::move(answering)) {}
    bool TryConnect(const std::string& host, std::int32_t port, std::stop_token) override {
        const std::string address = host + ":" + std::to_string(port);
        std::lock_guard lock(m_mutex);
        // Recorded before the answer is known, so Probed lists failed attempts too, in the order
        // in which they took the lock.
        m_probed.push_back(address);
        return m_answering.count(address) > 0;
    }
    std::vector<std::string> Probed() const {
        std::lock_guard lock(m_mutex);
        return m_probed;
    }

private:
    std::set<std::string> m_answering;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_probed;
};

// One Connect call as the fake saw it.
struct ConnectCall {
    // Holds the server argument of Connect, which is the address the platform chose for this
    // attempt.
    std::string Address;
    std::string Login;
    // Stays optional so that a test can tell a missing password from an empty one.
    std::optional<std::string> Password;
    TimeSpan Timeout;
};

// An adapter whose answers the test scripts. Hooks run on the calling thread; a hook that throws
// makes the call fail.
class FakeMt4Api final : public Mt4::IMt4Api {
public:
    explicit FakeMt4Api(std::shared_ptr<Base::ITimeProvider> clock) : m_clock(std::move(clock)) {}

    // An empty hook means the default answer of its method. The hooks are read without the mutex,
    // so assign them before another thread can make the matching call.
    std::function<void(const ConnectCall&, std::stop_token)> OnConnect;
    std::function<void(std::stop_token)> OnDisconnect;
    std::function<std::vector<Abs::PlatformSymbolInfo>(std::stop_token)> OnGetSymbols;
    std::function<Mt4::Mt4OrderPreflightResult(const Mt4::Mt4OrderSubmitRequest&)> OnPreflight;
    std::function<Mt4::Mt4OrderSubmitResult(const Mt4::Mt4OrderSubmitRequest&, TimeSpan)> OnSend;
    std::function<Abs::CloseOrderResult(const Abs::CloseOrderRequest&, TimeSpan)> OnClose;
    std::function<Abs::ModifyOrderTpSlResult(const Abs::ModifyOrderTpSlRequest&, TimeSpan)> OnModify;
    // Atomic because a test may switch the link state while another thread is checking it.
    std::atomic<bool> Alive{true};
    std::atomic<bool> AliveThrows{false};

    void Connect(std::string_view server, std::string_view login, const std::optional<std::string>& password,
                 TimeSpan timeout, std::stop_token token) override {
        ConnectCall call{std::string(server), std::string(login), password, timeout};
        // The call is recorded before the hook runs and the lock is free again by then. A hook may
        // therefore block, throw or read the recorders, and WaitConnects can return while the
        // connect is still in progress.
        Record([&] { m_connects.push_back(call); });
        if (OnConnect) OnConnect(call, token);
    }
    void Disconnect(std::stop_token token) override {
        Record([&] { ++m_disconnects; });
        if (OnDisconnect) OnDisconnect(token);
    }
    std::vector<Abs::PlatformSymbolInfo> GetSymbols(std::stop_token token) override {
        Record([&] { ++m_symbolLoads; });
        if (OnGetSymbols) return OnGetSymbols(token);
        return {Symbol("EURUSD"), Symbol("GBPUSD")};
    }
    Abs::BrokerAccountInfo QueryAccount(const Vorerev::Core::AccountId& id, std::stop_token) override {
        Abs::BrokerAccountInfo info;
        info.AccountId = id;
        Record([&] { m_accountQueries.push_back(id); });
        return info;
    }
    std::vector<Abs::PlatformOrderSnapshot> QueryOpenOrders(std::stop_token) override { return {}; }
    std::optional<Abs::CloseOrderResult> QueryClosedOrder(const Vorerev::Core::OrderId&, std::stop_token) override {
        return std::nullopt;
    }
    std::optional<Decimal> CalculateOrderProfit(std::string_view, const Decimal& open, const Decimal& close,
                                                const Decimal& volume, Abs::OrderSide side) override {
        // A buy gains when the price rises and a sell when it falls. A buy from 1.1000 to 1.1010
        // with volume 0.5 gives 0.0010 * 0.5 * 100000 = 50, and a sell gives -50. The symbol plays
        // no part.
        const Decimal move = side == Abs::OrderSide::Buy ? close - open : open - close;
        return move * volume * Decimal(100000);
    }
    Mt4::Mt4OrderPreflightResult PreflightOrder(const Mt4::Mt4OrderSubmitRequest& request, std::stop_token) override {
        // PreflightOrder and OrderSend write to the same list, so an order that passes through
        // both appears twice in Requests.
        Record([&] { m_requests.push_back(request); });
        if (OnPreflight) return OnPreflight(request);
        return Mt4::Mt4OrderPreflightResult{true, std::nullopt, request.RequestedAt, Decimal(10), Decimal(990)};
    }
    Mt4::Mt4OrderSubmitResult OrderSend(const Mt4::Mt4OrderSubmitRequest& request, TimeSpan timeout,
                                        std::stop_token) override {
        Record([&] {
            m_requests.push_back(request);
            // Sends, modifications and closes share one timeout list in call order; a preflight
            // adds nothing to it.
            m_timeouts.push_back(timeout);
        });
        if (OnSend) return OnSend(request, timeout);
        Mt4::Mt4OrderSubmitResult result;
        result.Submitted = true;
        // Each default send returns this same id. A test that needs to tell several orders apart
        // must set OnSend.
        result.BrokerOrderId = "4711";
        result.OccurredAt = request.RequestedAt;
        return result;
    }
    Abs::ModifyOrderTpSlResult ModifyOrderTpSl(const Abs::ModifyOrderTpSlRequest& request, TimeSpan timeout,
                                               std::stop_token) override {
        // Only the timeout is kept here. To inspect the request itself, a test has to use
        // OnModify.
        Record([&] { m_timeouts.push_back(timeout); });
        if (OnModify) return OnModify(request, timeout);
        return Abs::ModifyOrderTpSlResult{};
    }
    Abs::CloseOrderResult CloseOrder(const Abs::CloseOrderRequest& request, TimeSpan timeout,
                                     std::stop_token) override {
        Record([&] {
            m_closes.push_back(request);
            m_timeouts.push_back(timeout);
        });
        if (OnClose) return OnClose(request, timeout);
        return Abs::CloseOrderResult{};
    }
    Base::Subscription SubscribeQuotes(std::string_view symbol,
                                       std::function<void(const Mt4::Mt4QuoteFrame&)> handler) override {
        // There is one handler per symbol, so a second subscription for a symbol replaces the
        // first.
        Record([&] { m_quoteHandlers[std::string(symbol)] = std::move(handler); });
        // The name is copied because the string_view may no longer be valid when the subscription
        // ends. The callback also uses this object, which must outlive the subscription.
        return Base::Subscription([this, name = std::string(symbol)] {
            Record([&] { m_quoteHandlers.erase(name); });
        });
    }
    Base::IObservable<Mt4::Mt4Notification>& Notifications() override { return m_hub; }
    void Dispose() override {
        Record([&] { ++m_disposes; });
        // Completes the notification stream outside the mutex, so subscribers reacting to the end
        // can call back into the fake.
        m_hub.Complete();
    }
    bool IsConnectionAlive(TimeSpan silence, std::stop_token) override {
        // Recorded before the possible throw, so WaitAliveChecks also counts checks that fail.
        Record([&] { m_aliveChecks.push_back(silence); });
        if (AliveThrows.load()) throw std::runtime_error("link state unreadable");
        return Alive.load();
    }
    void PublishSyntheticDisconnect(std::string_view reason) override {
        Record([&] { m_syntheticReasons.emplace_back(reason); });
        // The event carries the clock's time and a prefixed reason: "silence" arrives as
        // "synthetic:silence", while SyntheticReasons keeps the bare text.
        m_hub.Publish(Mt4::Disconnected{m_clock->GetUtcNow(), "synthetic:" + std::string(reason)});
    }

    // Test side.
    void Publish(const Mt4::Mt4Notification& notification) { m_hub.Publish(notification); }
    void Fail(std::exception_ptr error) { m_hub.Error(std::move(error)); }
    void EmitQuote(const Mt4::Mt4QuoteFrame& frame) {
        // The handler is copied under the lock and called after its release, because it may
        // unsubscribe or read the recorders, which needs the same mutex. A quote for a symbol
        // without a handler is dropped.
        std::function<void(const Mt4::Mt4QuoteFrame&)> handler;
        Record([&] {
            const auto it = m_quoteHandlers.find(frame.Symbol);
            if (it != m_quoteHandlers.end()) handler = it->second;
        });
        if (handler) handler(frame);
    }
    static Abs::PlatformSymbolInfo Symbol(const std::string& name) {
        Abs::PlatformSymbolInfo info;
        info.Symbol = Vorerev::Core::Symbol(name);
        return info;
    }

    // These readers return copies taken under the lock, so a test can go through a result while
    // the platform keeps calling.
    std::vector<ConnectCall> Connects() const { return Read(m_connects); }
    int Disconnects() const { return Read(m_disconnects); }
    int Disposes() const { return Read(m_disposes); }
    int SymbolLoads() const { return Read(m_symbolLoads); }
    std::vector<Mt4::Mt4OrderSubmitRequest> Requests() const { return Read(m_requests); }
    std::vector<Abs::CloseOrderRequest> Closes() const { return Read(m_closes); }
    std::vector<TimeSpan> Timeouts() const { return Read(m_timeouts); }
    std::vector<TimeSpan> AliveChecks() const { return Read(m_aliveChecks); }
    std::vector<std::string> SyntheticReasons() const { return Read(m_syntheticReasons); }
    std::vector<Vorerev::Core::AccountId> AccountQueries() const { return Read(m_accountQueries); }
    std::size_t QuoteHandlers() const { return Read(m_quoteHandlers).size(); }

    bool WaitAliveChecks(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(m_mutex);
        // The count is a total since construction, so the wait ends at once if it was already
        // reached. False means that the limit ran out; the limit runs in real time and does not
        // depend on the manual clock.
        return m_changed.wait_for(lock, limit, [&] { return m_aliveChecks.size() >= count; });
    }
    // Waits (real time, bounded) until the adapter has seen `count` connects.
    bool WaitConnects(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_connects.size() >= count; });
    }

private:
    // Makes a change under the mutex, then wakes the waiters after releasing it. The change must
    // not call Record or Read itself, since the mutex is not recursive.
    template<class F>
    void Record(F&& change) {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    template<class T>
    T Read(const T& value) const {
        std::lock_guard lock(m_mutex);
        return value;
    }

    std::shared_ptr<Base::ITimeProvider> m_clock;
    // Used outside m_mutex, so that subscribers called during a publish can use the fake without
    // deadlocking. The mutex covers the recorded calls and quote handlers.
    Base::ObservableHub<Mt4::Mt4Notification> m_hub;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ConnectCall> m_connects;
    int m_disconnects = 0;
    int m_disposes = 0;
    int m_symbolLoads = 0;
    std::vector<Mt4::Mt4OrderSubmitRequest> m_requests;
    std::vector<Abs::CloseOrderRequest> m_closes;
    std::vector<TimeSpan> m_timeouts;
    std::vector<TimeSpan> m_aliveChecks;
    std::vector<std::string> m_syntheticReasons;
    std::vector<Vorerev::Core::AccountId> m_accountQueries;
    std::map<std::string, std::function<void(const Mt4::Mt4QuoteFrame&)>> m_quoteHandlers;
};

using Norv::Testing::WaitForWaiters;

// A platform over the fake adapter, an in-memory vault holding the password of account "a1",
// scripted probes and a manual clock. The states and events it publishes are recorded.
struct FakeRig {
    explicit FakeRig(Mt4::Mt4AccountOptions account = DefaultAccount(), std::set<std::string> answering = {},
                     Mt4::Mt4PlatformOptions options = {})
        : Clock(std::make_shared<Base::ManualTimeProvider>(Start)),
          Adapter(std::make_shared<FakeMt4Api>(Clock)),
          Vault(std::make_shared<MemoryVault>()),
          Logger(std::make_shared<Testing::CapturingLogger>("Mt4Platform")),
          Connector(std::make_shared<ScriptedConnector>(std::move(answering))),
          Options(options),
          Account(std::move(account)) {
        // Stored before the platform is built, under a key that contains the id from
        // DefaultAccount. A test that passes another account id must add its own entry to Vault.
        Vault->Set("broker.a1.password", "pw-a1");
        Platform = std::make_unique<Mt4::Mt4Platform>(Adapter, Vault, Options, Account, Clock, Logger, Connector);
        // Subscribed straight after construction and before the test can call the platform, so
        // that what its calls publish is recorded.
        StateSubscription = Platform->ConnectionStates().Subscribe([this](const State& s) { States.Add(s); });
        EventSubscription = Platform->Events().Subscribe([this](const Abs::PlatformEvent& e) { Events.Add(e); });
    }

    // The platform's threads may still be delivering to the recorders; stop them first.
    ~FakeRig() { Platform->Dispose(); }
    // The subscriptions hold a pointer to this rig, so a copy would leave them delivering to the
    // original. Deleting the copy operations also rules out moves.
    FakeRig(const FakeRig&) = delete;
    FakeRig& operator=(const FakeRig&) = delete;

    static Mt4::Mt4AccountOptions DefaultAccount() {
        Mt4::Mt4AccountOptions account;
        account.AccountId = Vorerev::Core::AccountId("a1");
        account.Server = "Broker-Live";
        account.ServerAddress = "10.0.0.2:443";
        account.Login = "1001";
        return account;
    }

    bool WaitState(State state) {
        // Searches the recorded states from the beginning, so a state seen earlier satisfies it
        // even if the platform has since left it. To wait for a repeated state, use WaitStates
        // with a count.
        return States.WaitFor([state](const std::vector<State>& items) {
            return std::find(items.begin(), items.end(), state) != items.end();
        });
    }
    // Waits until the n-th recorded state (1-based) exists and returns the list.
    bool WaitStates(std::size_t count) { return States.WaitCount(count); }

    std::shared_ptr<Base::ManualTimeProvider> Clock;
    std::shared_ptr<FakeMt4Api> Adapter;
    std::shared_ptr<MemoryVault> Vault;
    std::shared_ptr<Testing::CapturingLogger> Logger;
    std::shared_ptr<ScriptedConnector> Connector;
    Mt4::Mt4PlatformOptions Options;
    Mt4::Mt4AccountOptions Account;
    std::unique_ptr<Mt4::Mt4Platform> Platform;
    // The recorders are declared before the subscriptions and are therefore destroyed after them,
    // so a live subscription never points to a recorder that is gone.
    Recorder<State> States;
    Recorder<Abs::PlatformEvent> Events;
    Base::Subscription StateSubscription;
    Base::Subscription EventSubscription;
};

} // namespace Norv::Mt4PlatformTesting
