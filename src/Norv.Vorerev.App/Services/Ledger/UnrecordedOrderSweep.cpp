/*
 * Looks for orders that are open at the broker but not recorded in the ledger, one bound account
 * at a time, and tells a listener when an account's list changes. Account events, connects, the
 * retry timer and outside requests only put jobs in the inbox; one worker thread takes them out in
 * order and does the work. The inbox has its own mutex for the queue and its flags, while m_mutex
 * guards the subscriptions, the held-back accounts and the listener. Start may take effect once,
 * and Stop ends the worker for good.
 */
#include "Norv/Vorerev/App/Services/Ledger/UnrecordedOrderSweep.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ThreadSignalStack.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"

#include <algorithm>
#include <utility>

namespace Norv::Vorerev::App::Services {

namespace Abs = Platforms::Abstractions;

namespace {

const Norv::Base::EventId SweptEvent{1, "UnrecordedOrderFound"};
const Norv::Base::EventId SweepFailedEvent{2, "UnrecordedOrderSweepFailed"};

} // namespace

// Folds a sweep into one already waiting for the same account: two quick connects of one account
// leave a single job. A sweep that is already running has left the queue, so a connect during it
// still queues another. Other kinds are never folded, because the order of Added and Removed
// matters.
void UnrecordedOrderSweep::Inbox::Add(Job job) {
    std::lock_guard lock(Mutex);
    if (Closed) return;
    const bool queued = job.What == Job::Kind::Sweep && std::ranges::any_of(Jobs, [&](const Job& other) {
                            return other.What == Job::Kind::Sweep && other.Account == job.Account;
                        });
    if (!queued) Jobs.push_back(std::move(job));
    // Wakes all waiters because the worker and WaitIdle wait on the same condition variable.
    Changed.notify_all();
}

// Session, orders and clock must not be null. Without a ledgerBehind function the ledger counts as
// up to date, so no sweep is held back; runningInstance and instances may be left empty.
UnrecordedOrderSweep::UnrecordedOrderSweep(std::shared_ptr<IGlobalSession> session,
                                           std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                                           std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                           std::shared_ptr<Norv::Base::ILogger> logger, LedgerBehind ledgerBehind,
                                           RunningInstance runningInstance,
                                           std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances)
    : m_session(std::move(session)), m_orders(std::move(orders)), m_instances(std::move(instances)),
      m_clock(std::move(clock)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_ledgerBehind(ledgerBehind ? std::move(ledgerBehind) : LedgerBehind([] { return false; })),
      m_runningInstance(std::move(runningInstance)) {
    if (!m_session) throw Norv::Base::ArgumentNullException("session");
    if (!m_orders) throw Norv::Base::ArgumentNullException("orders");
    if (!m_clock) throw Norv::Base::ArgumentNullException("clock");
}

UnrecordedOrderSweep::~UnrecordedOrderSweep() { Stop(); }

void UnrecordedOrderSweep::Start() {
    // Callbacks hold the inbox weakly and never the sweep itself, so one that fires late finds
    // either a closed inbox or none.
    const std::weak_ptr<Inbox> inbox = m_inbox;
    {
        std::lock_guard lock(m_mutex);
        // Stop does not reset the flag, so a Start after Stop does nothing.
        if (m_started) return;
        m_started = true;
        m_thread = std::jthread([this](std::stop_token token) {
            Norv::Base::SetThreadSignalStack();
            Run(token);
        });
        m_retryTimer = m_clock->CreateTimer(
            [inbox] {
                if (const auto target = inbox.lock()) target->Add(Job{Job::Kind::Retry, {}, nullptr});
            },
            RetryPeriod, RetryPeriod);
    }
    auto accounts = m_session->AccountsChanged().Subscribe(
        [inbox](const Abs::AccountsChangedEvent& change) {
            const auto target = inbox.lock();
            if (!target) return;
            if (const auto* added = change.As<Abs::AccountsChangedEvent::Added>()) {
                target->Add(Job{Job::Kind::Added, {}, added->Account});
            } else if (const auto* removed = change.As<Abs::AccountsChangedEvent::Removed>()) {
                target->Add(Job{Job::Kind::Removed, removed->AccountId.ToString(), nullptr});
            }
        },
        nullptr, nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_accounts = std::move(accounts);
    }
    // Listed after subscribing, so an account added in between is not missed. It may then arrive
    // twice, and Watch ignores the second.
    for (const auto& platform : m_session->Accounts()) m_inbox->Add(Job{Job::Kind::Added, {}, platform});
}

// Takes the handles out under m_mutex but disposes and joins without it, since the worker's jobs
// lock m_mutex and a join under it could deadlock. It must not be called from the listener, which
// runs on the worker thread and would be joining itself.
void UnrecordedOrderSweep::Stop() {
    std::map<std::string, Norv::Base::Subscription> states;
    Norv::Base::Subscription accounts;
    std::jthread thread;
    std::unique_ptr<Norv::Base::ITimer> retry;
    {
        std::lock_guard lock(m_mutex);
        retry = std::move(m_retryTimer);
        accounts = std::move(m_accounts);
        thread = std::move(m_thread);
    }
    if (retry) retry->Dispose();
    accounts.Dispose();
    if (thread.joinable()) {
        thread.request_stop();
        {
            // Holding the inbox mutex here keeps the wake from falling between the worker's check
            // of its condition and its going to sleep, where it would be lost.
            std::lock_guard lock(m_inbox->Mutex);
            m_inbox->Changed.notify_all();
        }
        thread.join();
    }
    {
        // Taken only after the join, because a Watch still running on the worker could add a
        // subscription until then.
        std::lock_guard lock(m_mutex);
        states.swap(m_states);
    }
    for (auto& [account, subscription] : states) subscription.Dispose();
}

void UnrecordedOrderSweep::Watch(const IGlobalSession::PlatformPtr& platform) {
    if (!platform) return;
    const std::string account = platform->AccountId().ToString();
    {
        std::lock_guard lock(m_mutex);
        if (m_states.contains(account)) return;
    }
    // Every connect: the first after a start, and each return after a loss.
    const std::weak_ptr<Inbox> inbox = m_inbox;
    auto subscription = platform->ConnectionStates().Subscribe(
        [inbox, account](const Abs::PlatformConnectionState& state) {
            if (state != Abs::PlatformConnectionState::Connected) return;
            if (const auto target = inbox.lock()) target->Add(Job{Job::Kind::Sweep, account, nullptr});
        },
        nullptr, nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_states.emplace(account, std::move(subscription));
    }
    // Covers a platform that was connected before the subscription. If the stream reports that
    // state too, Add folds the two sweeps.
    if (platform->State() == Abs::PlatformConnectionState::Connected) m_inbox->Add(Job{Job::Kind::Sweep, account, nullptr});
}

// Drops all that is kept for a removed account: its subscription, its held-back entry and its
// listed orders. The listener is told only if there were orders to clear.
void UnrecordedOrderSweep::Forget(const std::string& account) {
    Norv::Base::Subscription gone;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_states.find(account); it != m_states.end()) {
            gone = std::move(it->second);
            m_states.erase(it);
        }
        std::erase(m_heldBack, account);
    }
    gone.Dispose();
    if (!Engine::UnrecordedBrokerOrders::Of(Core::AccountId(account)).empty()) {
        Engine::UnrecordedBrokerOrders::Replace(Core::AccountId(account), {});
        Tell();
    }
}

void UnrecordedOrderSweep::SweepAll() {
    for (const auto& platform : m_session->Accounts()) {
        if (platform) Sweep(platform->AccountId());
    }
}

// Only queues the job and returns before the sweep has run; WaitIdle waits for the outcome.
void UnrecordedOrderSweep::Sweep(const Core::AccountId& account) {
    m_inbox->Add(Job{Job::Kind::Sweep, account.ToString(), nullptr});
}

// Takes the whole held-back list at once. If the ledger falls behind again before a queued sweep
// runs, SweepNow puts that account back.
void UnrecordedOrderSweep::RetryHeldBack() {
    if (m_ledgerBehind()) return;
    std::vector<std::string> due;
    {
        std::lock_guard lock(m_mutex);
        due = std::exchange(m_heldBack, {});
    }
    for (auto& account : due) m_inbox->Add(Job{Job::Kind::Sweep, std::move(account), nullptr});
}

void UnrecordedOrderSweep::SetListener(Listener listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

// Calls a copy of the listener with m_mutex released, so the listener may itself call methods that
// lock it.
void UnrecordedOrderSweep::Tell() {
    Listener listener;
    {
        std::lock_guard lock(m_mutex);
        listener = m_listener;
    }
    if (listener) listener();
}

// Returns false if the limit passes first. Running counts the job already taken from the queue, so
// an empty queue alone is not idle; called from the listener, this would therefore wait out the
// limit.
bool UnrecordedOrderSweep::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_inbox->Mutex);
    return m_inbox->Changed.wait_for(lock, limit, [this] { return m_inbox->Jobs.empty() && !m_inbox->Running; });
}

// Joins the lists in the order of the accounts given; an account named twice contributes its
// orders twice.
std::vector<Engine::UnrecordedBrokerOrder> UnrecordedOrderSweep::Of(const std::vector<Core::AccountId>& accounts) {
    std::vector<Engine::UnrecordedBrokerOrder> found;
    for (const auto& account : accounts) {
        auto listed = Engine::UnrecordedBrokerOrders::Of(account);
        found.insert(found.end(), listed.begin(), listed.end());
    }
    return found;
}

void UnrecordedOrderSweep::Run(std::stop_token token) {
    auto& inbox = *m_inbox;
    std::unique_lock lock(inbox.Mutex);
    while (!token.stop_requested()) {
        inbox.Changed.wait(lock, [&] { return token.stop_requested() || !inbox.Jobs.empty(); });
        if (token.stop_requested()) break;
        const Job job = std::move(inbox.Jobs.front());
        inbox.Jobs.pop_front();
        // Set under the same hold of the lock as the pop, so WaitIdle cannot see an empty queue
        // while this job is still to run.
        inbox.Running = true;
        lock.unlock();
        try {
            // Runs unlocked so that jobs can add further jobs. An exception leaving the thread
            // function would end the process, so it is logged and the loop goes on.
            Do(job, token);
        } catch (...) {
            m_logger->LogWarning(SweepFailedEvent, std::current_exception(),
                                 "A sweep of the bound accounts' open orders failed; the next connect tries again.");
        }
        lock.lock();
        inbox.Running = false;
        inbox.Changed.notify_all();
    }
    // The lock is held on both ways out of the loop. Closing and clearing together means no later
    // Add can leave a job that nobody takes, which would keep WaitIdle from seeing idle.
    inbox.Closed = true;
    inbox.Jobs.clear();
    inbox.Running = false;
    inbox.Changed.notify_all();
}

void UnrecordedOrderSweep::Do(const Job& job, std::stop_token token) {
    switch (job.What) {
    case Job::Kind::Sweep: SweepNow(job.Account, token); return;
    case Job::Kind::Added: Watch(job.Platform); return;
    case Job::Kind::Removed: Forget(job.Account); return;
    case Job::Kind::Retry: RetryHeldBack(); return;
    }
}

void UnrecordedOrderSweep::SweepNow(const std::string& account, std::stop_token token) {
    const Core::AccountId id(account);
    const auto platform = m_session->GetAccountApi(id);
    if (!platform || platform->State() != Abs::PlatformConnectionState::Connected) return;  // its connect sweeps it
    // With writes still pending, the program's own orders could look unrecorded. The account is
    // noted once and swept again when a Retry job finds the ledger caught up.
    if (m_ledgerBehind()) {
        m_logger->LogInformation(SweptEvent,
                                 "The sweep of {AccountId} waits: some ledger writes are not stored yet, so the ledger "
                                 "is not the whole record.",
                                 account);
        std::lock_guard lock(m_mutex);
        if (std::ranges::find(m_heldBack, account) == m_heldBack.end()) m_heldBack.push_back(account);
        return;
    }
    const auto before = Engine::UnrecordedBrokerOrders::Of(id);
    std::vector<Engine::UnrecordedBrokerOrder> found;
    try {
        Engine::InstanceRuns runs;
        if (m_runningInstance) {
            // The running instance is asked for once and captured, so every check within this
            // sweep uses the same id.
            runs = [running = m_runningInstance()](const std::string& instanceId) { return running == instanceId; };
        }
        found = Engine::SweepBrokerAccount(platform->QueryOpenOrders(token), *m_orders, id, m_clock->GetUtcNow(), token,
                                           runs, m_instances.get());
    } catch (const Norv::Base::OperationCanceledException&) {
        return;
    } catch (...) {
        m_logger->LogWarning(SweepFailedEvent, std::current_exception(),
                             "The open orders of {AccountId} could not be compared with the ledger; its list stays as it "
                             "was until its next connect.",
                             account);
        return;
    }
    // Warns only about orders that are new since the last list. With A and B before and B and C
    // now, only C is logged.
    for (const auto& order : found) {
        if (std::ranges::find(before, order) != before.end()) continue;
        m_logger->LogWarning(SweptEvent,
                             "Order {Ticket} ({Symbol} {Side} {Lots} lots) is open on {AccountId} but not recorded by "
                             "this program; it is shown and left as it is.",
                             order.Ticket.ToString(), order.Symbol.ToString(), std::string(Abs::ToString(order.Side)),
                             order.Lots.ToString(), account);
    }
    // Also true when orders have only gone: A before and nothing now logs no warning but still
    // tells the listener.
    if (found != before) Tell();
}

} // namespace Norv::Vorerev::App::Services
