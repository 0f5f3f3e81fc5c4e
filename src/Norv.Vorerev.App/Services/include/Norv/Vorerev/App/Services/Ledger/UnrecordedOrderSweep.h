#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Norv::Vorerev::App::Services {

// Compares each bound account's open orders at its broker with the ledger whenever the account
// connects (the first connect after a start, so after a restart and after a restore, and every
// reconnect) and on demand, on a thread of its own; the engine's sweep of a running instance (a
// send's late window) fills the same list. An order the ledger does not hold is listed
// (Engine::UnrecordedBrokerOrders) and never closed. While some ledger writes are kept unstored
// the ledger is not the whole record, so an account's sweep waits until they are stored.
class UnrecordedOrderSweep final : public Norv::Base::IDisposable {
public:
    using Listener = std::function<void()>;
    // True while the ledger lacks writes the program made (kept, unstored), as the host's
    // LedgerWriteKeeper tells; empty: the ledger is never behind.
    using LedgerBehind = std::function<bool()>;
    // The instance the strategy host runs now, if any: a ticketless send of any other instance is
    // watched by nothing, so an order that fits it is booked on its row (SweepBrokerAccount).
    // Empty: no send's row is booked here.
    using RunningInstance = std::function<std::optional<std::string>()>;

    // A sweep held back for unstored writes is tried again this often, once they are stored.
    static inline const Norv::Base::TimeSpan RetryPeriod = Norv::Base::TimeSpan::FromSeconds(5);

    // ArgumentNullException naming the first missing one of "session", "orders", "clock".
    UnrecordedOrderSweep(std::shared_ptr<IGlobalSession> session,
                         std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                         std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<Norv::Base::ILogger> logger,
                         LedgerBehind ledgerBehind = {}, RunningInstance runningInstance = {},
                         std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances = {});
    ~UnrecordedOrderSweep() override;
    UnrecordedOrderSweep(const UnrecordedOrderSweep&) = delete;
    UnrecordedOrderSweep& operator=(const UnrecordedOrderSweep&) = delete;

    // Watches the session's accounts, those bound now and those added later; sweeps the ones
    // connected now. Once; Stop (or the destructor) ends it.
    void Start();
    void Stop();
    void Dispose() override { Stop(); }

    // Queues a sweep of every bound account (another ledger is in use: its list starts afresh).
    void SweepAll();
    void Sweep(const Core::AccountId& account);

    // Called on the sweep's thread after a sweep changed any account's list.
    void SetListener(Listener listener);
    // Waits until no sweep is queued or running; false when the limit passed first.
    bool WaitIdle(std::chrono::milliseconds limit);

    // What the last sweeps found, of these accounts, in their order.
    static std::vector<Engine::UnrecordedBrokerOrder> Of(const std::vector<Core::AccountId>& accounts);

private:
    // What the worker does next. The observers' and the timer's callbacks only ever add to the
    // inbox, which they hold weakly: a callback still running when the sweep goes finds nothing.
    struct Job {
        enum class Kind { Sweep, Added, Removed, Retry };
        Kind What = Kind::Sweep;
        std::string Account;
        IGlobalSession::PlatformPtr Platform;
    };
    struct Inbox {
        std::mutex Mutex;  // guards the members below
        std::condition_variable Changed;
        std::deque<Job> Jobs;
        bool Running = false;
        bool Closed = false;

        void Add(Job job);
    };

    void Watch(const IGlobalSession::PlatformPtr& platform);
    void Forget(const std::string& account);
    void Run(std::stop_token token);
    void Do(const Job& job, std::stop_token token);
    void SweepNow(const std::string& account, std::stop_token token);
    void RetryHeldBack();
    void Tell();

    const std::shared_ptr<IGlobalSession> m_session;
    const std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    // Holds the end of an ended instance a send's order is booked open on; none in tests that book nothing.
    const std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
    const LedgerBehind m_ledgerBehind;
    const RunningInstance m_runningInstance;
    const std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();

    std::mutex m_mutex;  // guards the members below
    std::vector<std::string> m_heldBack;
    std::unique_ptr<Norv::Base::ITimer> m_retryTimer;
    bool m_started = false;
    Listener m_listener;
    std::map<std::string, Norv::Base::Subscription> m_states;
    Norv::Base::Subscription m_accounts;
    std::jthread m_thread;
};

} // namespace Norv::Vorerev::App::Services
