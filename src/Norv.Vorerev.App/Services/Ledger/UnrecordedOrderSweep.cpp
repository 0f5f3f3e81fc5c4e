#include "Norv/Vorerev/App/Services/Ledger/UnrecordedOrderSweep.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ThreadSignalStack.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"

#include <algorithm>
#include <utility>

namespace Norv::Vorerev::App::Services {

namespace Abs = Platforms::Abstractions;

namespace {

const Norv::Base::EventId SweptEvent{1, "UnrecordedOrderFound"};
const Norv::Base::EventId SweepFailedEvent{2, "UnrecordedOrderSweepFailed"};

} // namespace

UnrecordedOrderSweep::UnrecordedOrderSweep(std::shared_ptr<IGlobalSession> session,
                                           std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                                           std::shared_ptr<Norv::Base::ITimeProvider> clock,
                                           std::shared_ptr<Norv::Base::ILogger> logger, LedgerBehind ledgerBehind)
    : m_session(std::move(session)), m_orders(std::move(orders)), m_clock(std::move(clock)),
      m_logger(logger ? std::move(logger) : Norv::Base::NullLogger()),
      m_ledgerBehind(ledgerBehind ? std::move(ledgerBehind)
                                  : LedgerBehind([] { return !Engine::StrategyLedgerWriter::AllUnstored().empty(); })) {
    if (!m_session) throw Norv::Base::ArgumentNullException("session");
    if (!m_orders) throw Norv::Base::ArgumentNullException("orders");
    if (!m_clock) throw Norv::Base::ArgumentNullException("clock");
}

UnrecordedOrderSweep::~UnrecordedOrderSweep() { Stop(); }

void UnrecordedOrderSweep::Start() {
    {
        std::lock_guard lock(m_mutex);
        if (m_started) return;
        m_started = true;
        m_thread = std::jthread([this](std::stop_token token) {
            Norv::Base::SetThreadSignalStack();
            Run(token);
        });
        m_retryTimer = m_clock->CreateTimer([this] { RetryHeldBack(); }, RetryPeriod, RetryPeriod);
    }
    auto accounts = m_session->AccountsChanged().Subscribe(
        [this](const Abs::AccountsChangedEvent& change) {
            if (const auto* added = change.As<Abs::AccountsChangedEvent::Added>()) {
                Watch(added->Account);
            } else if (const auto* removed = change.As<Abs::AccountsChangedEvent::Removed>()) {
                Norv::Base::Subscription gone;
                {
                    std::lock_guard lock(m_mutex);
                    if (auto it = m_states.find(removed->AccountId.ToString()); it != m_states.end()) {
                        gone = std::move(it->second);
                        m_states.erase(it);
                    }
                }
                gone.Dispose();
                Engine::UnrecordedBrokerOrders::Replace(removed->AccountId, {});
                Listener listener;
                {
                    std::lock_guard lock(m_mutex);
                    listener = m_listener;
                }
                if (listener) listener();
            }
        },
        nullptr, nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_accounts = std::move(accounts);
    }
    for (const auto& platform : m_session->Accounts()) Watch(platform);
}

void UnrecordedOrderSweep::Stop() {
    std::map<std::string, Norv::Base::Subscription> states;
    Norv::Base::Subscription accounts;
    std::jthread thread;
    std::unique_ptr<Norv::Base::ITimer> retry;
    {
        std::lock_guard lock(m_mutex);
        retry = std::move(m_retryTimer);
        states.swap(m_states);
        accounts = std::move(m_accounts);
        thread = std::move(m_thread);
    }
    if (retry) retry->Dispose();
    accounts.Dispose();
    for (auto& [account, subscription] : states) subscription.Dispose();
    if (thread.joinable()) {
        thread.request_stop();
        {
            std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        }
        thread.join();
    }
}

void UnrecordedOrderSweep::Watch(const IGlobalSession::PlatformPtr& platform) {
    if (!platform) return;
    const std::string account = platform->AccountId().ToString();
    {
        std::lock_guard lock(m_mutex);
        if (m_states.contains(account)) return;
        m_states.emplace(account, Norv::Base::Subscription());
    }
    // Every connect: the first after a start, and each return after a loss.
    auto subscription = platform->ConnectionStates().Subscribe(
        [this, account](const Abs::PlatformConnectionState& state) {
            if (state == Abs::PlatformConnectionState::Connected) Sweep(Core::AccountId(account));
        },
        nullptr, nullptr);
    bool kept = false;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_states.find(account); it != m_states.end()) {
            it->second = std::move(subscription);
            kept = true;
        }
    }
    if (!kept) subscription.Dispose();
    if (platform->State() == Abs::PlatformConnectionState::Connected) Sweep(platform->AccountId());
}

void UnrecordedOrderSweep::SweepAll() {
    for (const auto& platform : m_session->Accounts()) {
        if (platform) Sweep(platform->AccountId());
    }
}

void UnrecordedOrderSweep::Sweep(const Core::AccountId& account) {
    std::lock_guard lock(m_mutex);
    const std::string id = account.ToString();
    if (std::ranges::find(m_due, id) == m_due.end()) m_due.push_back(id);
    m_changed.notify_all();
}

void UnrecordedOrderSweep::RetryHeldBack() {
    if (m_ledgerBehind()) return;
    std::lock_guard lock(m_mutex);
    for (auto& account : std::exchange(m_heldBack, {})) {
        if (std::ranges::find(m_due, account) == m_due.end()) m_due.push_back(std::move(account));
    }
    m_changed.notify_all();
}

void UnrecordedOrderSweep::SetListener(Listener listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

bool UnrecordedOrderSweep::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_due.empty() && !m_running; });
}

std::vector<Engine::UnrecordedBrokerOrder> UnrecordedOrderSweep::Of(const std::vector<Core::AccountId>& accounts) {
    std::vector<Engine::UnrecordedBrokerOrder> found;
    for (const auto& account : accounts) {
        auto listed = Engine::UnrecordedBrokerOrders::Of(account);
        found.insert(found.end(), listed.begin(), listed.end());
    }
    return found;
}

void UnrecordedOrderSweep::Run(std::stop_token token) {
    std::unique_lock lock(m_mutex);
    while (!token.stop_requested()) {
        m_changed.wait(lock, [&] { return token.stop_requested() || !m_due.empty(); });
        if (token.stop_requested()) break;
        const std::string account = m_due.front();
        m_due.pop_front();
        m_running = true;
        lock.unlock();
        SweepNow(account, token);
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
    m_due.clear();
    m_running = false;
    m_changed.notify_all();
}

void UnrecordedOrderSweep::SweepNow(const std::string& account, std::stop_token token) {
    const Core::AccountId id(account);
    const auto platform = m_session->GetAccountApi(id);
    if (!platform || platform->State() != Abs::PlatformConnectionState::Connected) return;  // its connect sweeps it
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
        found = Engine::SweepBrokerAccount(platform->QueryOpenOrders(token), *m_orders, id, m_clock->GetUtcNow(), token);
    } catch (const Norv::Base::OperationCanceledException&) {
        return;
    } catch (...) {
        m_logger->LogWarning(SweepFailedEvent, std::current_exception(),
                             "The open orders of {AccountId} could not be compared with the ledger; its list stays as it "
                             "was until its next connect.",
                             account);
        return;
    }
    for (const auto& order : found) {
        if (std::ranges::find(before, order) != before.end()) continue;
        m_logger->LogWarning(SweptEvent,
                             "Order {Ticket} ({Symbol} {Side} {Lots} lots) is open on {AccountId} but not recorded by "
                             "this program; it is shown and left as it is.",
                             order.Ticket.ToString(), order.Symbol.ToString(), std::string(Abs::ToString(order.Side)),
                             order.Lots.ToString(), account);
    }
    if (found == before) return;
    Listener listener;
    {
        std::lock_guard lock(m_mutex);
        listener = m_listener;
    }
    if (listener) listener();
}

} // namespace Norv::Vorerev::App::Services
