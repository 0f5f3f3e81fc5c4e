/*
 * Records the equity history of a session's accounts: periodic samples, plus intervals that tell
 * when an account was connected or disconnected. Start attaches a tracker to each known account,
 * subscribes to account changes and launches a sampling and a purge thread. Subscription callbacks
 * only queue work for a handler thread, which changes trackers and intervals one at a time. Stop
 * cancels the shared token, joins the threads and closes the intervals still open. The table lock
 * guards the tracker map and the open interval ids, and repository calls are made outside it.
 */
#include "Norv/Vorerev/App/Services/Equity/EquitySnapshotRecorder.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <openssl/rand.h>

#include <array>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App::Services {

namespace Abs = Platforms::Abstractions;
namespace Repos = State::Repositories;
using Norv::Base::EventId;

namespace {

const EventId SampleFailed{EquitySnapshotRecorder::SampleFailedEvent, "LogSampleFailed"};
const EventId IntervalOpenFailed{EquitySnapshotRecorder::IntervalOpenFailedEvent, "LogIntervalOpenFailed"};
const EventId IntervalCloseFailed{EquitySnapshotRecorder::IntervalCloseFailedEvent, "LogIntervalCloseFailed"};
const EventId OrphanCloseFailed{EquitySnapshotRecorder::OrphanCloseFailedEvent, "LogOrphanCloseFailed"};
const EventId TrackerAddFailed{EquitySnapshotRecorder::TrackerAddFailedEvent, "LogTrackerAddFailed"};
const EventId TrackerRemoveFailed{EquitySnapshotRecorder::TrackerRemoveFailedEvent, "LogTrackerRemoveFailed"};
const EventId SamplingLoopCrashed{EquitySnapshotRecorder::SamplingLoopCrashedEvent, "LogSamplingLoopCrashed"};
const EventId PurgeFailed{EquitySnapshotRecorder::PurgeFailedEvent, "LogPurgeFailed"};

constexpr const char* SampleFailedText = "Equity snapshot recorder: failed to take a sample for account {AccountId}.";
constexpr const char* IntervalOpenFailedText =
    "Equity snapshot recorder: failed to open a connection interval for account {AccountId}.";
constexpr const char* IntervalCloseFailedText =
    "Equity snapshot recorder: failed to close a connection interval for account {AccountId}.";

// Runs in the constructor's initialiser list, so the methods can use the four dependencies without
// null checks.
template<class T>
std::shared_ptr<T> RequiredArg(std::shared_ptr<T> value, const char* name) {
    if (!value) {
        throw Norv::Base::ArgumentNullException(name);
    }
    return value;
}

// Only these two states have an interval form. Any other gives nullopt, which callers take as no
// change, so the interval already open simply runs on.
std::optional<Repos::ConnectionIntervalState> MapState(Abs::PlatformConnectionState state) {
    switch (state) {
    case Abs::PlatformConnectionState::Disconnected:
        return Repos::ConnectionIntervalState::Disconnected;
    case Abs::PlatformConnectionState::Connected:
        return Repos::ConnectionIntervalState::Connected;
    default:
        return std::nullopt;
    }
}

// An exception_ptr can't be inspected directly, so it is rethrown to find its type. The pointer
// must not be null.
bool IsCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Norv::Base::OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Held by shared pointer, so a sampling pass can finish with a tracker that RemoveTracker has
// already taken out of the table.
struct EquitySnapshotRecorder::AccountTracker {
    PlatformPtr Platform;
    std::string AccountId;
    // Guarded by the table lock.
    std::optional<std::string> OpenIntervalId;
    Norv::Base::Subscription StateSubscription;
};

// One thread that runs the handlers one at a time, first in first out. Closing drops what is
// still queued and lets the item in flight finish.
class EquitySnapshotRecorder::HandlerQueue {
public:
    HandlerQueue() : m_thread([this] { Norv::Base::SetThreadSignalStack(); Run(); }) {}
    ~HandlerQueue() { Close(); }

    void Enqueue(std::function<void()> handler) {
        std::lock_guard lock(m_mutex);
        // A callback may still arrive after closing; its work is discarded, as no thread is left
        // to run it.
        if (m_closed) {
            return;
        }
        m_items.push_back(std::move(handler));
        m_changed.notify_all();
    }

    // Waits for the handler in flight; must not be called from the handler thread.
    void Close() {
        {
            std::lock_guard lock(m_mutex);
            // Set under the mutex, so Run can't test its condition, miss the notification and then
            // sleep for good.
            m_closed = true;
            m_items.clear();
            m_changed.notify_all();
        }
        // False after the first join, which lets the destructor call Close again after Stop has
        // done so.
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The condition is tested before sleeping, so items queued before the thread got here
            // are not missed.
            m_changed.wait(lock, [&] { return m_closed || !m_items.empty(); });
            if (m_closed) {
                return;
            }
            auto next = std::move(m_items.front());
            m_items.pop_front();
            // The handler runs unlocked, so callbacks can queue more work meanwhile without
            // waiting for a repository write.
            lock.unlock();
            next();
            // Destroys the handler's captures before the mutex is taken again, so their
            // destructors don't run under it and nothing is kept alive while the thread waits.
            next = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_items;
    bool m_closed = false;
    // Declared last: the thread starts in the constructor and uses the members above at once, so
    // they must already exist.
    std::thread m_thread;
};

EquitySnapshotRecorder::EquitySnapshotRecorder(std::shared_ptr<IGlobalSession> session,
                                               std::shared_ptr<Repos::IEquityHistoryRepository> repo,
                                               std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                                               std::shared_ptr<Norv::Base::ILogger> logger)
    : m_session(RequiredArg(std::move(session), "session")),
      m_repo(RequiredArg(std::move(repo), "repo")),
      m_time(RequiredArg(std::move(timeProvider), "timeProvider")),
      m_logger(RequiredArg(std::move(logger), "logger")) {}

EquitySnapshotRecorder::~EquitySnapshotRecorder() {
    try {
        Dispose();
    } catch (...) {
        // Nothing to report to from a destructor; Stop logs its own failures.
    }
}

void EquitySnapshotRecorder::Start(std::stop_token token) {
    std::lock_guard lifecycle(m_lifecycleMutex);
    // exchange returns the former value, so a call on a running recorder sees 1 and changes
    // nothing.
    if (m_started.exchange(1) == 1) {
        return;
    }
    std::shared_ptr<HandlerQueue> handlers = std::make_shared<HandlerQueue>();
    {
        std::lock_guard lock(m_runMutex);
        m_source.emplace();
        m_link.reset();
        if (token.stop_possible()) {
            // Ties the caller's token to the run's own source, so either can end the run. The
            // callback owns a copy of the source, which shares its stop state, and so needs
            // nothing from the recorder. If the token is already stopped, it fires right here.
            m_link.emplace(token, std::function<void()>([source = *m_source]() mutable { source.request_stop(); }));
        }
        m_handlers = handlers;
    }
    const auto runToken = RunToken();

    // An earlier run may have left intervals open for these accounts, so orphan recovery is on.
    // Accounts added later go through HandleAccountAdded, which leaves it off.
    for (const auto& platform : m_session->Accounts()) {
        EnsureTracker(platform, true, runToken);
    }

    // Held weakly by the callbacks: once Stop has released the queue, a late event finds nothing
    // to lock and returns.
    std::weak_ptr<HandlerQueue> queue = handlers;
    m_accountsSubscription = m_session->AccountsChanged().Subscribe(
        [this, queue](const Abs::AccountsChangedEvent& change) {
            const auto target = queue.lock();
            if (!target) {
                return;
            }
            if (const auto* added = change.As<Abs::AccountsChangedEvent::Added>()) {
                // Queued so that the thread raising the event doesn't wait for the repository. The
                // capture copies what the handler needs, since the event is only borrowed for this
                // call.
                target->Enqueue([this, platform = added->Account] { HandleAccountAdded(platform); });
            } else if (const auto* removed = change.As<Abs::AccountsChangedEvent::Removed>()) {
                target->Enqueue([this, id = removed->AccountId.ToString()] { HandleAccountRemoved(id); });
            }
        },
        nullptr, nullptr);
    m_samplingLoop = std::thread([this, runToken] { Norv::Base::SetThreadSignalStack(); SamplingLoop(runToken); });
    m_purgeLoop = std::thread([this, runToken] { Norv::Base::SetThreadSignalStack(); PurgeLoop(runToken); });
}

// Waits for the sampling, purge and handler threads, so it must not be called from one of them.
// The lifecycle lock is held throughout, so a Start on another thread waits until the old run is
// fully gone.
void EquitySnapshotRecorder::Stop() {
    std::lock_guard lifecycle(m_lifecycleMutex);
    if (m_started.exchange(0) == 0) {
        return;
    }
    // The account subscription goes first, so that no further account changes are queued while the
    // threads wind down.
    m_accountsSubscription.Dispose();
    std::shared_ptr<HandlerQueue> handlers;
    {
        std::lock_guard lock(m_runMutex);
        if (m_source) {
            m_source->request_stop();
        }
        // Copied out so that the joins below run without the run lock. Handlers take that lock in
        // IsRunning and RunToken, and holding it while waiting for them would deadlock.
        handlers = m_handlers;
    }
    if (m_samplingLoop.joinable()) {
        m_samplingLoop.join();
    }
    if (m_purgeLoop.joinable()) {
        m_purgeLoop.join();
    }
    // The handler in flight finishes; queued ones are dropped.
    if (handlers) {
        handlers->Close();
    }

    const auto stopAt = m_time->GetUtcNow();
    std::map<std::string, std::shared_ptr<AccountTracker>> trackers;
    {
        std::lock_guard lock(m_tableMutex);
        // Takes the whole table in one step, so the repository calls below need no lock.
        trackers.swap(m_trackers);
    }
    for (auto& [id, tracker] : trackers) {
        tracker->StateSubscription.Dispose();
        std::optional<std::string> open;
        {
            std::lock_guard lock(m_tableMutex);
            // Clears the id while reading it, so the same interval isn't closed twice.
            open = std::exchange(tracker->OpenIntervalId, std::nullopt);
        }
        if (open) {
            try {
                // The run's token is already stopped at this point and could cancel the write, so
                // an empty one is passed. A failure is logged and the remaining accounts still get
                // their turn.
                m_repo->CloseInterval(*open, stopAt, {});
            } catch (...) {
                m_logger->LogWarning(IntervalCloseFailed, std::current_exception(), IntervalCloseFailedText, id);
            }
        }
    }

    std::lock_guard lock(m_runMutex);
    // A stop source can't be rearmed, so the next Start has to build a new one.
    m_link.reset();
    m_source.reset();
    m_handlers.reset();
}

void EquitySnapshotRecorder::Dispose() {
    // Only the first caller gets through, so the destructor does nothing after an explicit
    // Dispose.
    if (m_disposed.exchange(1) == 1) {
        return;
    }
    Stop();
}

bool EquitySnapshotRecorder::IsRunning() const {
    std::lock_guard lock(m_runMutex);
    // Turns false as soon as a stop is requested, while Stop may still be joining threads.
    // Handlers that begin in that window see it and return.
    return m_source && !m_source->stop_requested();
}

std::stop_token EquitySnapshotRecorder::RunToken() const {
    std::lock_guard lock(m_runMutex);
    // Outside a run this gives a token without a stop state, which never reports a stop.
    return m_source ? m_source->get_token() : std::stop_token();
}

// The order of steps matters. The tracker must be in the table before OpenInterval runs, which
// looks it up by id and ignores unknown accounts. Orphans must be closed before the new interval
// is opened, or the search for an open one could find the new one.
void EquitySnapshotRecorder::EnsureTracker(const PlatformPtr& platform, bool recoverOrphans, std::stop_token token) {
    const std::string accountId = platform->AccountId().ToString();
    std::shared_ptr<AccountTracker> tracker;
    {
        std::lock_guard lock(m_tableMutex);
        // Test and insert share one hold of the lock, so a second call for the same account can't
        // replace the tracker.
        if (m_trackers.contains(accountId)) {
            return;
        }
        tracker = std::make_shared<AccountTracker>();
        tracker->Platform = platform;
        tracker->AccountId = accountId;
        m_trackers.emplace(accountId, tracker);
    }
    if (recoverOrphans) {
        CloseOrphanInterval(accountId, token);
    }
    if (const auto mapped = MapState(platform->State())) {
        OpenInterval(accountId, *mapped);
    }
    std::weak_ptr<HandlerQueue> queue;
    {
        std::lock_guard lock(m_runMutex);
        queue = m_handlers;
    }
    // Captures the id and not the tracker, which will own this subscription and would otherwise
    // keep itself alive. A change handled after the account was removed finds no entry and is
    // dropped.
    auto subscription = platform->ConnectionStates().Subscribe(
        [this, queue, accountId](const Abs::PlatformConnectionState& state) {
            if (const auto target = queue.lock()) {
                target->Enqueue([this, accountId, state] { HandleStateChange(accountId, state); });
            }
        },
        nullptr, nullptr);
    std::lock_guard lock(m_tableMutex);
    tracker->StateSubscription = std::move(subscription);
}

void EquitySnapshotRecorder::CloseOrphanInterval(const std::string& accountId, std::stop_token token) {
    // The two reads stand outside the try block, so their failures reach the caller; only a failed
    // close is logged here.
    const auto open = m_repo->GetOpenInterval(accountId, token);
    if (!open) {
        return;
    }
    const auto lastSample = m_repo->GetLastSampleTime(accountId, token);
    // The last sample is the latest moment the account is known to have been recorded, so it
    // serves as the end. Without a sample the interval closes at its own start, with no length.
    auto end = lastSample.value_or(open->StartedAt);
    // The last sample may predate the interval: opened at 10:05 with a last sample at 10:02, it
    // ends at 10:05 and not before it began.
    if (end < open->StartedAt) {
        end = open->StartedAt;
    }
    try {
        m_repo->CloseInterval(open->Id, end, token);
    } catch (...) {
        m_logger->LogWarning(OrphanCloseFailed, std::current_exception(),
                             "Equity snapshot recorder: failed to recover orphan interval for account {AccountId}.",
                             accountId);
    }
}

// Interval writes take no stop token: once a change is being handled it finishes, so the
// stored intervals and the tracker never disagree about which one is open.
void EquitySnapshotRecorder::OpenInterval(const std::string& accountId, Repos::ConnectionIntervalState state) {
    std::shared_ptr<AccountTracker> tracker;
    std::optional<std::string> previous;
    {
        std::lock_guard lock(m_tableMutex);
        const auto it = m_trackers.find(accountId);
        if (it == m_trackers.end()) {
            return;
        }
        tracker = it->second;
        previous = tracker->OpenIntervalId;
    }
    // One time both ends the old interval and starts the new one, so they meet without gap or
    // overlap.
    const auto now = m_time->GetUtcNow();
    if (previous) {
        try {
            m_repo->CloseInterval(*previous, now, {});
        } catch (...) {
            // A failed close doesn't keep the new interval from being opened.
            m_logger->LogWarning(IntervalCloseFailed, std::current_exception(), IntervalCloseFailedText, accountId);
        }
    }
    Repos::ConnectionInterval interval;
    try {
        // Built inside the try block because making the id can throw, which counts as a failed
        // open.
        interval = Repos::ConnectionInterval{NewIntervalId(), accountId, now, std::nullopt, state, std::nullopt};
        m_repo->OpenInterval(interval, {});
    } catch (...) {
        m_logger->LogWarning(IntervalOpenFailed, std::current_exception(), IntervalOpenFailedText, accountId);
        std::lock_guard lock(m_tableMutex);
        // Closing the previous interval was already attempted, so its id must not stay, or the
        // next change would close it again.
        tracker->OpenIntervalId.reset();
        return;
    }
    std::lock_guard lock(m_tableMutex);
    tracker->OpenIntervalId = interval.Id;
}

void EquitySnapshotRecorder::RemoveTracker(const std::string& accountId) {
    std::shared_ptr<AccountTracker> tracker;
    std::optional<std::string> open;
    {
        std::lock_guard lock(m_tableMutex);
        const auto it = m_trackers.find(accountId);
        if (it == m_trackers.end()) {
            return;
        }
        // Taken out under the lock, so later lookups miss the account while the slower work below
        // runs unlocked.
        tracker = std::move(it->second);
        m_trackers.erase(it);
        open = std::exchange(tracker->OpenIntervalId, std::nullopt);
    }
    tracker->StateSubscription.Dispose();
    if (open) {
        try {
            m_repo->CloseInterval(*open, m_time->GetUtcNow(), {});
        } catch (...) {
            m_logger->LogWarning(IntervalCloseFailed, std::current_exception(), IntervalCloseFailedText, accountId);
        }
    }
}

void EquitySnapshotRecorder::HandleStateChange(const std::string& accountId, Abs::PlatformConnectionState state) {
    if (!IsRunning()) {
        return;
    }
    const auto mapped = MapState(state);
    if (!mapped) {
        return;
    }
    // OpenInterval logs repository failures itself. This catches whatever else it throws, as the
    // queue's Run has no handler and an escaping exception would end the process.
    try {
        OpenInterval(accountId, *mapped);
    } catch (...) {
        m_logger->LogWarning(IntervalOpenFailed, std::current_exception(), IntervalOpenFailedText, accountId);
    }
}

void EquitySnapshotRecorder::HandleAccountAdded(const PlatformPtr& platform) {
    if (!IsRunning() || !platform) {
        return;
    }
    try {
        EnsureTracker(platform, false, RunToken());
    } catch (...) {
        const auto failure = std::current_exception();
        // A stop during the attach is a normal end, not a failure to log.
        if (IsCancellation(failure)) {
            return;
        }
        m_logger->LogWarning(TrackerAddFailed, failure,
                             "Equity snapshot recorder: failed to attach tracker for account {AccountId}.",
                             platform->AccountId().ToString());
    }
}

void EquitySnapshotRecorder::HandleAccountRemoved(const std::string& accountId) {
    if (!IsRunning()) {
        return;
    }
    try {
        RemoveTracker(accountId);
    } catch (...) {
        m_logger->LogWarning(TrackerRemoveFailed, std::current_exception(),
                             "Equity snapshot recorder: failed to detach tracker for account {AccountId}.",
                             accountId);
    }
}

void EquitySnapshotRecorder::SamplingLoop(std::stop_token token) {
    try {
        while (!token.stop_requested()) {
            // The wait comes first, so the first sample is taken one period after the start. A
            // cancelled wait leaves the loop through the empty catch below.
            m_time->Delay(SamplePeriod, token);
            SampleOnce(token);
        }
    } catch (const Norv::Base::OperationCanceledException&) {
    } catch (...) {
        // SampleOnce deals with failed queries and inserts itself. Anything else ends sampling for
        // this run, while the purge loop and the handlers go on.
        m_logger->LogError(SamplingLoopCrashed, std::current_exception(),
                           "Equity snapshot recorder sampling loop crashed.");
    }
}

void EquitySnapshotRecorder::SampleOnce(std::stop_token token) {
    std::vector<std::shared_ptr<AccountTracker>> trackers;
    {
        std::lock_guard lock(m_tableMutex);
        trackers.reserve(m_trackers.size());
        for (const auto& [id, tracker] : m_trackers) {
            // Copies the pointers so that the lock isn't held during the platform queries. An
            // account removed during the pass may therefore still get a row.
            trackers.push_back(tracker);
        }
    }
    // Read once, so the rows of one pass carry the same time however long the queries take.
    const auto passAt = m_time->GetUtcNow();
    for (const auto& tracker : trackers) {
        if (token.stop_requested()) {
            return;
        }
        auto& platform = *tracker->Platform;
        if (platform.State() != Abs::PlatformConnectionState::Connected) {
            continue;
        }
        try {
            const auto info = platform.QueryAccount(token);
            std::optional<Norv::Base::Decimal> floating;
            std::exception_ptr ordersFailure;
            try {
                floating = TryComputeFloatingPnl(platform, token);
            } catch (const Norv::Base::OperationCanceledException&) {
                throw;
            } catch (...) {
                // Kept for the log entry below, where it explains the missing figure. Cancellation
                // is passed on instead, to the outer handler that ends the pass.
                ordersFailure = std::current_exception();
            }
            if (!floating) {
                // An unknown floating profit is not zero: the account gets no row this pass.
                m_logger->LogWarning(SampleFailed, ordersFailure, SampleFailedText, tracker->AccountId);
                continue;
            }
            const Repos::EquitySnapshot snapshot{tracker->AccountId,       passAt,
                                                 info.Equity.Amount,       info.Balance.Amount,
                                                 info.Margin.Amount,       info.FreeMargin.Amount,
                                                 *floating};
            m_repo->InsertSnapshot(snapshot, token);
        } catch (const Norv::Base::OperationCanceledException&) {
            return;
        } catch (...) {
            m_logger->LogWarning(SampleFailed, std::current_exception(), SampleFailedText, tracker->AccountId);
        }
    }
}

// An order that reports no profit adds nothing, and an account without open orders has a known
// total of zero. Profits of 12.50, none and -2.50 give 10.00. A failed query leaves as an
// exception.
std::optional<Norv::Base::Decimal> EquitySnapshotRecorder::TryComputeFloatingPnl(Abs::IPlatformApi& platform,
                                                                                 std::stop_token token) {
    const auto orders = platform.QueryOpenOrders(token);
    Norv::Base::Decimal sum{};
    for (const auto& order : orders) {
        if (order.Profit) {
            sum = sum + *order.Profit;
        }
    }
    return sum;
}

void EquitySnapshotRecorder::PurgeLoop(std::stop_token token) {
    while (!token.stop_requested()) {
        try {
            m_time->Delay(PurgePeriod, token);
        } catch (const Norv::Base::OperationCanceledException&) {
            return;
        }
        try {
            m_repo->PurgeOlderThan(m_time->GetUtcNow() - Retention, token);
        } catch (const Norv::Base::OperationCanceledException&) {
            return;
        } catch (...) {
            // Unlike a crash in the sampling loop, a failed purge doesn't end the thread; it is
            // tried again after the next period.
            m_logger->LogWarning(PurgeFailed, std::current_exception(), "Equity snapshot recorder: retention purge failed.");
        }
    }
}

std::string EquitySnapshotRecorder::NewIntervalId() {
    std::array<unsigned char, 16> bytes{};
    // Any result but 1 means the buffer holds no usable random bytes, so no id is made from it.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Norv::Base::InvalidOperationException("The random generator failed to make an interval id.");
    }
    // Marks the bytes as a version 4 UUID, written below without hyphens. In byte 6, 0xA7 becomes
    // 0x47; in byte 8, 0xFF becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (const unsigned char b : bytes) {
        id += Hex[b >> 4];
        id += Hex[b & 0x0F];
    }
    return id;
}

} // namespace Norv::Vorerev::App::Services
