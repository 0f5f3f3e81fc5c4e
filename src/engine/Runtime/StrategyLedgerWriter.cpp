/*
 * Turns a strategy's state into ledger rows and stores them in the order they were made, even when
 * the store refuses some. A persisting method first flushes the deferred row, then wraps its
 * change in a step and gives it to Write, which adds it to the held batch, joins it to refused
 * writes or runs it at once. CommitHeld later stores the held batch in one commit. Refused steps
 * move to a queue shared per instance through the keeper, where a timer or RetryUnstored offers
 * them again. That queue locks itself before the keeper's book, so no code may take the two locks
 * the other way round.
 */
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Engine/Runtime/HeldEnd.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::Required;

namespace Repos = State::Repositories;
using Norv::Base::Instant;

using StoreStep = std::function<void(std::stop_token)>;

namespace {

// Runs the steps in order inside one commit; a step that throws ends the loop, so the later ones
// do not run. The vector is only borrowed and its steps are left intact, which lets the callers
// keep the same steps for another attempt after a failure.
void CommitAll(Repos::IStrategyEventsRepository& events, const std::vector<StoreStep>& writes, bool needsDisk,
               std::stop_token token) {
    events.WriteInOneCommit(
        needsDisk,
        [&writes](std::stop_token inner) {
            for (const auto& write : writes) write(inner);
        },
        std::move(token));
}

} // namespace

// Each instance's kept writes, and, while any are kept, a hold on them so their retries go on
// after the writer is gone.
struct LedgerWriteKeeper::Book {
    // Guards ByInstance and Holding. A refusal takes it while a kept-writes lock is already held,
    // so calling into LedgerKeptWrites methods that lock while holding this one could deadlock.
    std::mutex Mutex;
    // Weak, so an entry alone keeps no queue alive; it only lets a new writer for the same
    // instance find the queue that still exists.
    std::map<std::string, std::weak_ptr<LedgerKeptWrites>, std::less<>> ByInstance;
    // Strong references, added at a queue's first refusal and removed when its writes are stored.
    std::vector<std::shared_ptr<LedgerKeptWrites>> Holding;
    // Apart from Mutex: a refusal is judged under a kept-writes lock, which Mutex may wait behind.
    std::mutex DamageMutex;
    // The first damage found by any instance of this keeper; later findings do not replace it
    // until ForgetDamage clears it.
    std::optional<State::LedgerRefusal> Damage;
};

// The writes the store refused, in the order they were made, and their own retry timer. While
// anything is kept the keeper holds it, so the retries go on after the writer is gone; once the
// store takes them the keeper lets go. Every member is read and written under the mutex, and a
// commit runs under it too, so a write made meanwhile waits and joins the kept ones behind it.
class LedgerKeptWrites : public std::enable_shared_from_this<LedgerKeptWrites> {
public:
    // The book is taken weakly because its Holding list can own this object; a strong pointer back
    // would make a cycle that frees neither.
    LedgerKeptWrites(std::string instanceId, std::shared_ptr<Repos::IStrategyEventsRepository> events,
                     std::shared_ptr<Norv::Base::ITimeProvider> clock, std::weak_ptr<LedgerWriteKeeper::Book> book)
        : m_instanceId(std::move(instanceId)), m_events(std::move(events)), m_clock(std::move(clock)),
          m_book(std::move(book)) {}
    ~LedgerKeptWrites() {
        if (m_timer) m_timer->Dispose();
    }

    bool Empty() const {
        std::lock_guard lock(m_mutex);
        return m_writes.empty();
    }
    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_writes.size();
    }
    int Attempts() const {
        std::lock_guard lock(m_mutex);
        return m_attempts;
    }
    int LastRunAttempts() const {
        std::lock_guard lock(m_mutex);
        return m_lastRunAttempts;
    }
    // Empty in two cases: nothing is kept, or the last refusal was not transient and no further
    // attempt is planned. Status tells them apart.
    std::optional<Instant> NextAt() const {
        std::lock_guard lock(m_mutex);
        return m_nextAt;
    }
    std::optional<UnstoredLedgerWrites> Status() const {
        std::lock_guard lock(m_mutex);
        if (m_writes.empty()) return std::nullopt;
        return UnstoredLedgerWrites{m_instanceId, m_writes.size(), m_refusal, m_attempts, m_firstAt, m_nextAt};
    }

    // Joins writes behind the kept ones; false when nothing is kept, and the caller stores them.
    bool JoinIfKept(std::vector<StoreStep>& writes, bool needsDisk) {
        // The check and the append share one lock, so the queue cannot be stored in between. On
        // false the caller's steps are untouched; on true they have been moved out and must not be
        // run.
        std::lock_guard lock(m_mutex);
        if (m_writes.empty()) return false;
        for (auto& write : writes) m_writes.push_back(std::move(write));
        // One step that needs the disk makes the whole kept batch need it, since they are all
        // stored in one commit.
        m_needsDisk = m_needsDisk || needsDisk;
        return true;
    }

    // Takes steps the store has just refused and counts that refusal, which plans the next attempt
    // or, for a lasting cause, none.
    void Keep(std::vector<StoreStep> writes, bool needsDisk, std::exception_ptr failure) {
        std::lock_guard lock(m_mutex);
        for (auto& write : writes) m_writes.push_back(std::move(write));
        m_needsDisk = m_needsDisk || needsDisk;
        RefusedLocked(failure);
    }

    // Offers the kept writes once due. True when none are kept any more.
    bool Retry(std::stop_token token) {
        std::unique_lock lock(m_mutex);
        if (m_writes.empty()) return true;
        // After a lasting refusal m_nextAt is empty, so calling this again and again never reaches
        // the store; before the due time it returns false without counting an attempt.
        if (!m_nextAt || m_clock->GetUtcNow() < *m_nextAt) return false;
        return StoreLocked(lock, std::move(token));
    }

    bool WaitUntilStored(Norv::Base::TimeSpan bound, std::stop_token token) {
        std::unique_lock lock(m_mutex);
        // The wait also ends when no next attempt is planned, as more waiting could not help. The
        // result is read from the queue itself, so a lasting refusal gives false before the bound
        // has passed.
        m_clock->WaitUntil(lock, m_changed, bound, std::move(token),
                           [this] { return m_writes.empty() || !m_nextAt; });
        return m_writes.empty();
    }

private:

    // The caller must hold m_mutex. Counts the refusal, records its cause and either plans the
    // next attempt or stops the retries.
    void RefusedLocked(std::exception_ptr failure) {
        const Instant now = m_clock->GetUtcNow();
        // m_attempts is zero only at the start of a run of refusals, so m_firstAt keeps the time
        // of the first one through all the retries.
        if (m_attempts == 0) m_firstAt = now;
        ++m_attempts;
        m_refusal = State::LedgerRefusal::Of(failure);
        if (m_refusal.Cause == State::LedgerRefusalCause::Damaged) {
            if (const auto book = m_book.lock()) {
                std::lock_guard damage(book->DamageMutex);
                if (!book->Damage) book->Damage = m_refusal;  // the first finding names it
            }
        }
        // Registers once per run of refusals, so Holding has one entry however often the store
        // refuses. shared_from_this needs an object owned by a shared_ptr, as the ones made in For
        // are.
        if (!m_registered) {
            if (const auto book = m_book.lock()) {
                m_registered = true;
                std::lock_guard hold(book->Mutex);
                book->Holding.push_back(shared_from_this());
            }
        }
        if (!State::IsTransient(m_refusal.Cause)) {
            // The store gives it every time: kept for the user and the next start, not offered again.
            m_nextAt.reset();
            // Both times infinite leave the timer idle but usable. The waiters are woken as well,
            // because an empty m_nextAt ends their wait.
            if (m_timer) m_timer->Change(Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
            m_changed.notify_all();
            return;
        }
        // 500 ms after the first refusal, doubling up to 30 s: a busy file is tried again soon, a
        // broken one is not hammered.
        const int exponent = std::min(m_attempts - 1, 6);
        // Refusal 1 gives 500 ms, refusal 3 gives 500 << 2 = 2000 ms and refusal 6 gives 16000 ms.
        // Refusal 7 gives 32000 ms, cut to 30000, and the capped exponent keeps every later one
        // there without the shift growing.
        const auto wait = Norv::Base::TimeSpan::FromMilliseconds(std::min<std::int64_t>(500LL << exponent, 30'000));
        m_nextAt = now + wait;
        if (!m_timer) {
            // The callback holds a weak pointer, so the timer does not keep its owner alive and a
            // late tick after destruction does nothing. It is created idle and armed just below.
            m_timer = m_clock->CreateTimer(
                [weak = weak_from_this()] {
                    if (const auto kept = weak.lock()) kept->OnTimer();
                },
                Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
        }
        // Fires once, with no period: each transient refusal arms it again with its own wait.
        m_timer->Change(wait, Norv::Base::InfiniteTimeSpan);
    }

    // Offers the whole queue in one commit; the caller holds the lock. True means everything was
    // stored, and the lock may then already be released, so the caller must not touch guarded
    // members afterwards. False means refused and kept again. A cancellation is rethrown without
    // counting as a refusal, so the due time stays as it was.
    bool StoreLocked(std::unique_lock<std::mutex>& lock, std::stop_token token) {
        // The queue is empty during the commit, but the lock is held throughout, so no other
        // thread sees it that way or slips a write in ahead. Both failure paths put the steps back
        // in their old order.
        auto writes = std::move(m_writes);
        m_writes.clear();
        const bool needsDisk = std::exchange(m_needsDisk, false);
        try {
            CommitAll(*m_events, writes, needsDisk, std::move(token));
        } catch (const Norv::Base::OperationCanceledException&) {
            // Kept for the next attempt: a cancelled commit stored nothing.
            m_writes = std::move(writes);
            m_needsDisk = m_needsDisk || needsDisk;
            throw;
        } catch (...) {
            m_writes = std::move(writes);
            m_needsDisk = m_needsDisk || needsDisk;
            RefusedLocked(std::current_exception());
            return false;
        }
        // Keeps the length of the run that just ended before the counter starts again from zero.
        m_lastRunAttempts = std::exchange(m_attempts, 0);
        m_nextAt.reset();
        m_refusal = {};
        if (m_timer) m_timer->Change(Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
        m_changed.notify_all();
        if (!std::exchange(m_registered, false)) return true;
        std::shared_ptr<LedgerKeptWrites> self;
        if (const auto book = m_book.lock()) {
            std::lock_guard hold(book->Mutex);
            auto& all = book->Holding;
            const auto it = std::find_if(all.begin(), all.end(), [this](const auto& one) { return one.get() == this; });
            if (it != all.end()) {
                // The reference is moved out rather than just erased: if it were the last one,
                // erasing it here would destroy this object while its own mutex is locked.
                self = std::move(*it);
                all.erase(it);
            }
        }
        // Let go only after the lock: the writer may be gone, and the keeper the last holder.
        lock.unlock();
        // This may destroy the object, so no member may be used after it.
        self.reset();
        return true;
    }

    void OnTimer() {
        std::unique_lock lock(m_mutex);
        // Checked again under the lock, since Retry may have stored the queue, or a lasting
        // refusal ended the retries, while this tick was waiting.
        if (m_writes.empty() || !m_nextAt) return;
        const Instant now = m_clock->GetUtcNow();
        // The tick can come before the due time, for instance when a refusal moved m_nextAt on in
        // the meantime. The timer is then set for the rest: due at 2000 ms and now at 1990 ms, it
        // waits 10 ms more.
        if (now < *m_nextAt) {
            m_timer->Change(*m_nextAt - now, Norv::Base::InfiniteTimeSpan);
            return;
        }
        try {
            if (!StoreLocked(lock, {})) m_changed.notify_all();
        } catch (...) {
            // Only a cancellation goes on, and this attempt has no token to cancel it.
        }
    }

    const std::string m_instanceId;
    const std::shared_ptr<Repos::IStrategyEventsRepository> m_events;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::vector<StoreStep> m_writes;
    // True when at least one step in m_writes asked for the disk; it is cleared and restored
    // together with the queue.
    bool m_needsDisk = false;
    int m_attempts = 0;
    int m_lastRunAttempts = 0;
    Instant m_firstAt;
    // Empty means no attempt is planned, whether or not writes are kept.
    std::optional<Instant> m_nextAt;
    State::LedgerRefusal m_refusal;
    const std::weak_ptr<LedgerWriteKeeper::Book> m_book;
    std::unique_ptr<Norv::Base::ITimer> m_timer;
    // Whether this object has been put in the book's Holding list during the current run of
    // refusals.
    bool m_registered = false;
};

LedgerWriteKeeper::LedgerWriteKeeper() : m_book(std::make_shared<Book>()) {}

// The book goes with the keeper, and Holding with the book: a queue that no writer shares any more
// is destroyed and its timer stopped.
LedgerWriteKeeper::~LedgerWriteKeeper() = default;

void LedgerWriteKeeper::ReportDamage(State::LedgerRefusal damage) {
    std::lock_guard lock(m_book->DamageMutex);
    if (!m_book->Damage) m_book->Damage = std::move(damage);  // the first finding names it
}

std::optional<State::LedgerRefusal> LedgerWriteKeeper::Damage() const {
    std::lock_guard lock(m_book->DamageMutex);
    return m_book->Damage;
}

// The next damage reported, or met in a refusal, then counts as the first one again.
void LedgerWriteKeeper::ForgetDamage() {
    std::lock_guard lock(m_book->DamageMutex);
    m_book->Damage.reset();
}

std::shared_ptr<LedgerKeptWrites> LedgerWriteKeeper::For(const std::string& instanceId,
                                                        std::shared_ptr<Repos::IStrategyEventsRepository> events,
                                                        std::shared_ptr<Norv::Base::ITimeProvider> clock) {
    std::lock_guard lock(m_book->Mutex);
    // Clears the dead entries of all instances, not just this one, so the map does not grow with
    // every instance that ever ran.
    std::erase_if(m_book->ByInstance, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = m_book->ByInstance[instanceId];
    // A queue still in use is shared, and the events and clock passed in are then ignored. A
    // restarted instance thus adds its writes behind those its earlier writer left, instead of
    // overtaking them.
    if (auto live = slot.lock()) return live;
    auto made = std::make_shared<LedgerKeptWrites>(instanceId, std::move(events), std::move(clock), m_book);
    slot = made;
    return made;
}

std::vector<UnstoredLedgerWrites> LedgerWriteKeeper::All() const {
    std::vector<std::shared_ptr<LedgerKeptWrites>> kept;
    {
        // Copies the list and lets go of the lock before asking for any status, because Status
        // takes the queue's own lock, which may be held by a thread waiting for this one.
        std::lock_guard lock(m_book->Mutex);
        kept = m_book->Holding;
    }
    std::vector<UnstoredLedgerWrites> all;
    for (const auto& one : kept) {
        // A queue may have been stored since the copy was made; it then has no status and is left
        // out.
        if (auto status = one->Status()) all.push_back(std::move(*status));
    }
    return all;
}

// Counts only writes the store has refused; steps a writer still holds for its next commit do not
// show here.
bool LedgerWriteKeeper::Holds(std::string_view instanceId) const {
    const auto all = All();
    return std::any_of(all.begin(), all.end(), [&](const auto& kept) { return kept.InstanceId == instanceId; });
}

bool LedgerWriteKeeper::WaitUntilStored(Norv::Base::ITimeProvider& clock, Norv::Base::TimeSpan bound,
                                        std::stop_token token) {
    std::vector<std::shared_ptr<LedgerKeptWrites>> kept;
    {
        std::lock_guard lock(m_book->Mutex);
        // Queues that start keeping writes after this copy are not waited for.
        kept = m_book->Holding;
    }
    const Instant until = clock.GetUtcNow() + bound;
    bool stored = true;
    for (const auto& one : kept) {
        const Instant now = clock.GetUtcNow();
        // The bound covers all queues together: with 10 s in total, a first wait of 7 s leaves 3 s
        // for the second. Once the time is used up the rest get zero, which still reads whether
        // they are stored.
        const auto left = until > now ? until - now : Norv::Base::TimeSpan::Zero();
        // The wait stands left of the && so it runs for every queue, even after one has failed.
        stored = one->WaitUntilStored(left, token) && stored;
    }
    return stored;
}

// The repositories and the clock are required, the keeper is not. Without one the writer makes its
// own, which ends with the writer, so refused writes outlive it only with a shared keeper. m_kept
// is built from m_keeper, m_events and m_clock, so it must be declared after them.
StrategyLedgerWriter::StrategyLedgerWriter(std::string instanceId, Norv::Base::Decimal pointSize,
                                           std::shared_ptr<Repos::IStrategyInstancesRepository> instances,
                                           std::shared_ptr<Repos::IStrategyEventsRepository> events,
                                           std::shared_ptr<Repos::IExecutionSetsRepository> executionSets,
                                           std::shared_ptr<Repos::IOrdersRepository> orders,
                                           std::shared_ptr<Norv::Base::ITimeProvider> wallClock,
                                           std::shared_ptr<LedgerWriteKeeper> keeper)
    : m_instanceId(std::move(instanceId)),
      m_pointSize(pointSize),
      m_instances(Required(std::move(instances), "instances")),
      m_events(Required(std::move(events), "events")),
      m_executionSets(Required(std::move(executionSets), "executionSets")),
      m_orders(Required(std::move(orders), "orders")),
      m_clock(Required(std::move(wallClock), "wallClock")),
      m_keeper(keeper ? std::move(keeper) : std::make_shared<LedgerWriteKeeper>()),
      m_kept(m_keeper->For(m_instanceId, m_events, m_clock)) {}

Norv::Base::TimeSpan StrategyLedgerWriter::KeptWritesWaitOnEnd() noexcept { return Norv::Base::TimeSpan::FromSeconds(10); }

// Covers refused writes only; steps in m_held or a deferred row do not count.
bool StrategyLedgerWriter::HasUnstored() const noexcept { return !m_kept->Empty(); }

std::size_t StrategyLedgerWriter::UnstoredCount() const noexcept { return m_kept->Count(); }

int StrategyLedgerWriter::RefusedAttempts() const noexcept { return m_kept->Attempts(); }

// After three refusals and then a successful store, RefusedAttempts gives 0 and this gives 3.
int StrategyLedgerWriter::RefusalsBeforeLastStore() const noexcept { return m_kept->LastRunAttempts(); }

std::optional<Instant> StrategyLedgerWriter::NextStoreAttemptAt() const noexcept { return m_kept->NextAt(); }

std::optional<UnstoredLedgerWrites> StrategyLedgerWriter::Unstored() const { return m_kept->Status(); }

// Read from the keeper, so with a shared one this can be damage another instance met.
std::optional<State::LedgerRefusal> StrategyLedgerWriter::LedgerDamage() const { return m_keeper->Damage(); }

bool StrategyLedgerWriter::WaitUntilStored(Norv::Base::TimeSpan bound, std::stop_token token) {
    return m_kept->WaitUntilStored(bound, std::move(token));
}

Repos::ExecutionSetRecord StrategyLedgerWriter::ExecutionSetRow(const std::string& instanceId,
                                                                const HedgingExecutionSet& set,
                                                                const Norv::Base::Decimal& pointSize, Instant at) {
    Repos::ExecutionSetRecord row;
    row.Id = set.Id;
    row.StrategyInstanceId = instanceId;
    row.SequenceNo = set.SequenceNo;
    row.Status = ToString(set.Status);
    row.Direction = ToString(set.Direction);
    row.CandidateBasisPoints = set.CandidateBasisPoints;
    // A basis compares two prices, so it stays empty until both legs have entry fills. The exit
    // basis below is tested on its own, by the two close prices.
    if (HedgingComputations::HasBothEntryFills(set)) {
        row.EntryBasisPoints = HedgingComputations::ActualEntryBasisPoints(set, pointSize);
        row.OpenedAt = HedgingComputations::SetOpenedAt(set, at);
    }
    // The close basis is the entry's measure over the close prices, so the two compare directly.
    if (set.A && set.B && set.A->ClosePrice && set.B->ClosePrice) {
        row.ExitBasisPoints = Deciders::BasisCalculator::EntryBasisPoints(set.Direction, *set.A->ClosePrice,
                                                                          *set.B->ClosePrice, pointSize);
    }
    row.ClosedAt = HedgingComputations::SetClosedAt(set, at);
    row.CreatedAt = set.CreatedAt;
    row.UpdatedAt = at;
    return row;
}

Repos::OrderRecord StrategyLedgerWriter::OrderRow(const std::string& instanceId, const std::string& setId,
                                                  const HedgingLeg& leg, Instant now) {
    Repos::OrderRecord row;
    // The id is derived from the set and the role, so writing the same leg again updates its one
    // row instead of adding another.
    row.Id = HedgingComputations::InternalOrderId(setId, leg.Role);
    row.ExecutionSetId = setId;
    row.StrategyInstanceId = instanceId;
    row.AccountId = Core::AccountId(leg.AccountId);
    row.Role = ToString(leg.Role);
    if (leg.PlatformOrderId) {
        row.PlatformOrderId = leg.PlatformOrderId->Value;
    }
    row.ClientOrderId = row.Id;
    row.Symbol = Core::Symbol(leg.Symbol);
    row.Side = Platforms::Abstractions::ToString(leg.Side);
    row.RequestedVolume = leg.RequestedVolume;
    row.FilledVolume = leg.FilledVolume;
    row.RequestedPrice = leg.RequestedPrice;
    row.FilledPrice = leg.FilledPrice;
    row.ClosePrice = leg.ClosePrice;
    row.Status = ToString(leg.Status);
    row.FailureCode = leg.FailureCode;
    row.FailureMessage = leg.FailureMessage;
    row.OpenedAt = leg.OpenedAt;
    // Only a closed leg gets a close time: its own if known, otherwise the time of this write. In
    // any other status the field stays empty, even if the leg carries one.
    if (leg.Status == OrderStatus::Closed) {
        row.ClosedAt = leg.ClosedAt ? *leg.ClosedAt : now;
    }
    row.CreatedAt = leg.CreatedAt;
    row.UpdatedAt = now;
    row.Profit = leg.Profit;
    row.Commission = leg.Commission;
    row.Swap = leg.Swap;
    row.ClosedVolume = leg.ClosedVolume;
    return row;
}

Repos::StrategyEventAppend StrategyLedgerWriter::EventRow(const std::optional<std::string>& activeSetId,
                                                          const std::string& kind, const std::string& level,
                                                          std::optional<std::string> payloadJson,
                                                          std::optional<std::string> orderId) const {
    Repos::StrategyEventAppend row;
    row.StrategyInstanceId = m_instanceId;
    row.ExecutionSetId = activeSetId;
    row.OrderId = std::move(orderId);
    // Stamped when the row is made, so an event that is held, deferred or retried keeps the time
    // it happened.
    row.OccurredAt = m_clock->GetUtcNow();
    row.Kind = kind;
    row.Level = level;
    row.PayloadJson = std::move(payloadJson);
    return row;
}

void StrategyLedgerWriter::AppendEvent(const std::optional<std::string>& activeSetId, const std::string& kind,
                                       const std::string& level, std::optional<std::string> payloadJson,
                                       std::stop_token token, std::optional<std::string> orderId) {
    FlushDeferred(token);
    auto row = EventRow(activeSetId, kind, level, std::move(payloadJson), std::move(orderId));
    // The step owns copies of the repository pointer and the row, as the other steps here do,
    // because it may run after this writer is gone. It does not change what it captured, so it can
    // run again after a refusal.
    Write([events = m_events, row = std::move(row)](std::stop_token inner) { events->Append(row, std::move(inner)); },
          false, std::move(token));
}

// There is room for one row: a second call before a flush replaces the first. Nothing is stored
// until the next persisting call or held commit takes it.
void StrategyLedgerWriter::DeferRunRow(const std::optional<std::string>& activeSetId, const std::string& kind,
                                       const std::string& level, std::optional<std::string> payloadJson) {
    m_deferred = EventRow(activeSetId, kind, level, std::move(payloadJson), std::nullopt);
}

void StrategyLedgerWriter::FlushDeferred(std::stop_token token) {
    if (!m_deferred) return;
    // Taken out first: a failed write loses the row once, it does not repeat it later.
    std::vector<Repos::StrategyEventAppend> rows{std::move(*m_deferred)};
    m_deferred.reset();
    // With steps held or refused, the row must line up behind them to keep the order. Otherwise it
    // is appended directly, past the refusal policy, so a failure reaches the caller.
    if (IsHolding() || HasUnstored()) {
        Write([events = m_events, rows = std::move(rows)](std::stop_token inner) { events->AppendBatch(rows, inner); },
              false, std::move(token));
        return;
    }
    m_events->AppendBatch(rows, std::move(token));
}

void StrategyLedgerWriter::PersistInstanceStatus(StrategyInstanceStatus status, std::stop_token token) {
    FlushDeferred(token);
    // Taken at the call, not in the step, so a status stored by a later retry still carries the
    // time of the change.
    const Instant now = m_clock->GetUtcNow();
    const bool terminal = StrategyBase::IsTerminal(status);
    Write(
        [instances = m_instances, instanceId = m_instanceId, status, now, terminal](std::stop_token inner) {
            // The start is written once, by the first entry into WaitingEntry: a resume, a later
            // cycle or a reattach after a restart keeps it, so the run time counts from the start.
            std::optional<Instant> startedAt;
            if (status == StrategyInstanceStatus::WaitingEntry) {
                // Read inside the step, so the check sees the row as it stands when the write is
                // stored. A missing row counts as not started.
                const auto stored = instances->GetById(instanceId, inner);
                if (!stored || !stored->StartedAt) startedAt = now;
            }
            instances->UpdateLayeredState(instanceId, ToString(status), now, startedAt,
                                            terminal ? std::optional<Instant>(now) : std::nullopt,
                                            terminal ? std::optional<std::string>(ToString(status)) : std::nullopt,
                                            std::move(inner));
        },
        terminal, std::move(token));
}

void StrategyLedgerWriter::PersistExecutionSet(const HedgingExecutionSet& set, bool insert, Instant at,
                                               std::stop_token token) {
    FlushDeferred(token);
    // The row is a snapshot: changes made to the set after this call do not reach a held or kept
    // write.
    auto row = ExecutionSetRow(m_instanceId, set, m_pointSize, at);
    // A new set's orders go out right after this commit: it is the one a power loss must not undo.
    const bool needsDisk = insert;
    Write(
        [sets = m_executionSets, row = std::move(row), insert](std::stop_token inner) {
            if (insert) {
                sets->Insert(row, std::move(inner));
            } else {
                sets->Update(row, std::move(inner));
            }
        },
        needsDisk, std::move(token));
}

// Moves a set by its stored row rather than by one in memory. The row is read, checked and updated
// inside the step, so earlier writes in the queue are taken into account. A missing row, an
// unreadable status or a trigger the state machine does not allow in that status leaves it
// unchanged without an error.
void StrategyLedgerWriter::MoveStoredSet(const std::string& setId, ExecutionSetTrigger trigger,
                                         bool whenFlat, std::stop_token token) {
    FlushDeferred(token);
    Write(
        [sets = m_executionSets, orders = m_orders, clock = m_clock, setId, trigger, whenFlat](std::stop_token inner) {
            auto row = sets->GetById(setId, inner);
            if (!row) return;
            const auto status = Core::TryParseEnum<ExecutionSetStatus>(row->Status);
            if (!status || !StateMachines::ExecutionSetFsm::CanApply(*status, trigger)) return;
            // With whenFlat, one open leg among the stored orders is enough to leave the set where
            // it is.
            if (whenFlat) {
                const auto legs = orders->ListByExecutionSet(setId, inner);
                if (std::any_of(legs.begin(), legs.end(),
                                [](const Repos::OrderRecord& leg) { return OpenLegRule::IsOpen(leg); })) {
                    return;
                }
            }
            row->Status = Core::EnumToString(StateMachines::ExecutionSetFsm::Apply(*status, trigger));
            row->UpdatedAt = clock->GetUtcNow();
            sets->Update(*row, inner);
        },
        false, std::move(token));
}

void StrategyLedgerWriter::StoreOrderRow(const Repos::OrderRecord& row, std::stop_token token) {
    FlushDeferred(token);
    Write([orders = m_orders, row](std::stop_token inner) { orders->Upsert(row, std::move(inner)); }, false,
          std::move(token));
}

void StrategyLedgerWriter::PersistOrder(const std::string& setId, const HedgingLeg& leg, std::stop_token token) {
    PersistOrderOf(m_instanceId, setId, leg, std::move(token));
}

void StrategyLedgerWriter::PersistOrderOf(const std::string& instanceId, const std::string& setId,
                                          const HedgingLeg& leg, std::stop_token token) {
    FlushDeferred(token);
    const Instant now = m_clock->GetUtcNow();
    auto row = OrderRow(instanceId, setId, leg, now);
    // The strategy's own order needs just its row. An order of another instance also changes
    // whether that instance is held, which the longer step below settles.
    if (instanceId == m_instanceId) {
        Write([orders = m_orders, row = std::move(row)](std::stop_token inner) { orders->Upsert(row, std::move(inner)); },
              false, std::move(token));
        return;
    }
    // Decided when the write is stored, from the rows as they then stand: a held or kept write
    // lands later than it was made.
    Write(
        [orders = m_orders, instances = m_instances, row = std::move(row), instanceId,
         open = OpenLegRule::IsOpen(leg), now](std::stop_token inner) {
            // The order goes first, so GiveBackIfFlat, which is given the orders repository, finds
            // this leg's new state there. Whether the leg is open was judged at the call, from the
            // leg itself.
            orders->Upsert(row, inner);
            if (open) {
                HeldEnd::Hold(*instances, instanceId, now, std::move(inner));
            } else {
                HeldEnd::GiveBackIfFlat(*instances, *orders, instanceId, now, std::move(inner));
            }
        },
        false, std::move(token));
}

// The single way in for the persisting methods. While holding, the step is only queued and nothing
// can fail yet. Otherwise it joins refused writes if there are any, or runs at once.
void StrategyLedgerWriter::Write(std::function<void(std::stop_token)> write, bool needsDisk, std::stop_token token) {
    if (IsHolding()) {
        m_held.push_back(std::move(write));
        // One step that needs the disk makes the whole held batch need it.
        m_heldNeedsDisk = m_heldNeedsDisk || needsDisk;
        return;
    }
    std::vector<StoreStep> writes;
    writes.push_back(std::move(write));
    // Behind the writes the store refused: it takes them all together, in order, or none.
    if (m_kept->JoinIfKept(writes, needsDisk)) return;
    try {
        writes.front()(token);
    } catch (const Norv::Base::OperationCanceledException&) {
        // A cancellation is the caller's own wish, not a refusal, so it goes on without asking the
        // policy.
        throw;
    } catch (...) {
        // Without a policy, or when it says no, the caller gets the error. When it says yes the
        // steps are kept and the call returns normally, so a normal return does not prove the row
        // is stored; HasUnstored tells.
        if (!m_keepRefused || !m_keepRefused(std::current_exception())) throw;
        Refused(std::move(writes), needsDisk, std::current_exception());
    }
}

void StrategyLedgerWriter::Store(std::vector<std::function<void(std::stop_token)>> writes, bool needsDisk,
                                 std::stop_token token) {
    // Kept writes are older, so the new batch waits behind them even if the store would take it
    // now.
    if (m_kept->JoinIfKept(writes, needsDisk)) return;
    try {
        CommitInOne(writes, needsDisk, std::move(token));
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        if (!m_keepRefused || !m_keepRefused(std::current_exception())) throw;
        Refused(std::move(writes), needsDisk, std::current_exception());
    }
}

void StrategyLedgerWriter::CommitInOne(const std::vector<std::function<void(std::stop_token)>>& writes,
                                      bool needsDisk, std::stop_token token) {
    CommitAll(*m_events, writes, needsDisk, std::move(token));
}

void StrategyLedgerWriter::Refused(std::vector<std::function<void(std::stop_token)>> writes, bool needsDisk,
                                   std::exception_ptr failure) {
    m_kept->Keep(std::move(writes), needsDisk, std::move(failure));
}

// True when nothing is kept any more. Before the due time, or after a lasting refusal, it gives
// false without trying.
bool StrategyLedgerWriter::RetryUnstored(std::stop_token token) { return m_kept->Retry(std::move(token)); }

void StrategyLedgerWriter::CommitHeld(std::stop_token token) {
    try {
        StoreHeld(std::move(token));
    } catch (...) {
        // The hook runs once whether the commit succeeds or throws. The success call stands
        // outside the try, so an error from the hook itself does not run it a second time.
        if (m_afterCommit) m_afterCommit();
        throw;
    }
    if (m_afterCommit) m_afterCommit();
}

void StrategyLedgerWriter::StoreHeld(std::stop_token token) {
    // With nothing held, a deferred row stays deferred and goes out with the next persisting call.
    if (m_held.empty()) return;
    if (m_deferred) {
        // Made after the last held write: it follows it in the same commit.
        std::vector<Repos::StrategyEventAppend> rows{std::move(*m_deferred)};
        m_deferred.reset();
        m_held.push_back(
            [events = m_events, rows = std::move(rows)](std::stop_token inner) { events->AppendBatch(rows, inner); });
    }
    // Taken out first, as the deferred rows are: a failed commit is not tried again later,
    // unless the refusal policy keeps it.
    auto writes = std::move(m_held);
    m_held.clear();
    // Cleared together with the batch, so the next one starts without the disk demand of this one.
    const bool waitForDisk = std::exchange(m_heldNeedsDisk, false);
    Store(std::move(writes), waitForDisk, std::move(token));
}

} // namespace Norv::Vorerev::Engine
