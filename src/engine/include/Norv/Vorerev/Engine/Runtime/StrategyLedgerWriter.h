#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingExecutionSet.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLeg.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetTrigger.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetRecord.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"
#include "Norv/Vorerev/State/LedgerRefusal.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Norv::Vorerev::Engine {

// What a writer still holds that the store refused: what the window names, and why.
struct UnstoredLedgerWrites {
    std::string InstanceId;
    std::size_t Count = 0;
    State::LedgerRefusal Refusal;
    int Refusals = 0;
    Norv::Base::Instant FirstRefusedAt;
    // None: the refusal is one the store gives every time, so nothing offers them again by itself.
    std::optional<Norv::Base::Instant> NextAttemptAt;

    bool operator==(const UnstoredLedgerWrites&) const = default;
};

class LedgerKeptWrites;

// The writes the store refused, for every instance one owner runs. The owner (the host) holds it
// until the program ends, so what an instance kept is still offered after the instance stopped,
// detached or was released, and is waited for at an orderly exit. Every writer of one instance
// shares that instance's kept writes: a later writer's rows join behind an earlier one's, never
// before them. Two owners share nothing.
class LedgerWriteKeeper {
public:
    LedgerWriteKeeper();
    ~LedgerWriteKeeper();
    LedgerWriteKeeper(const LedgerWriteKeeper&) = delete;
    LedgerWriteKeeper& operator=(const LedgerWriteKeeper&) = delete;

    // What every writer of this owner still holds unstored, also writers already gone.
    std::vector<UnstoredLedgerWrites> All() const;
    // Whether this instance has writes kept: the ledger is then not its whole record.
    bool Holds(std::string_view instanceId) const;
    // Waits on clock, up to bound in all, while each instance's own timer offers its kept writes.
    // True when none are kept; false when the bound passed first or a refusal is not offered again.
    bool WaitUntilStored(Norv::Base::ITimeProvider& clock, Norv::Base::TimeSpan bound, std::stop_token token);
    // Damage found in this owner's ledger while the program runs: a write any of its writers had
    // refused as damaged, or a failed check the program reports here. It holds for the ledger, as
    // the file does: while it is set no instance opens a set or a manual entry, each keeps
    // managing and closing its open legs, and what the store refuses stays kept. The window reads
    // it beside the kept writes to tell the user. The first finding names it.
    void ReportDamage(State::LedgerRefusal damage);
    std::optional<State::LedgerRefusal> Damage() const;
    // Another ledger file is in use (a restore): the damage found in the old one no longer holds.
    void ForgetDamage();

private:
    friend class StrategyLedgerWriter;
    friend class LedgerKeptWrites;
    struct Book;
    std::shared_ptr<LedgerKeptWrites> For(const std::string& instanceId,
                                          std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                                          std::shared_ptr<Norv::Base::ITimeProvider> clock);
    std::shared_ptr<Book> m_book;
};

// Fills the ledger rows of one running hedging instance: its status, its execution sets, one order
// row per leg, and its event rows. Every "now" comes from the injected wall clock.
class StrategyLedgerWriter {
public:
    StrategyLedgerWriter(std::string instanceId, Norv::Base::Decimal pointSize,
                         std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                         std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                         std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
                         std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                         std::shared_ptr<Norv::Base::ITimeProvider> wallClock,
                         std::shared_ptr<LedgerWriteKeeper> keeper = nullptr);

    // activeSetId: the runtime state's active set at the moment of the call, if any.
    void AppendEvent(const std::optional<std::string>& activeSetId, const std::string& kind, const std::string& level,
                     std::optional<std::string> payloadJson, std::stop_token token,
                     std::optional<std::string> orderId = std::nullopt);
    // The row that stands for a run of like evaluations (entry skips), kept current in memory:
    // each call replaces the one held. FlushDeferred stores it in a commit that waits for no
    // fsync; every other write here stores it first, so the ledger keeps the order the rows were
    // made in and a crash loses only this row, never one of another kind.
    void DeferRunRow(const std::optional<std::string>& activeSetId, const std::string& kind, const std::string& level,
                     std::optional<std::string> payloadJson);
    void FlushDeferred(std::stop_token token);
    bool HasDeferred() const noexcept { return m_deferred.has_value(); }

    // Runs step with every write it makes held in memory, then stores them all with one commit
    // (CommitHeld). Nested calls share the outermost one's commit. A step that throws still stores
    // what it held before the failure, as separate writes would have, and the failure goes on.
    template<class Step>
    decltype(auto) Holding(std::stop_token token, Step&& step);
    // Stores the held writes now, in the order they were made, all in one transaction. The
    // commit waits for the disk only when it holds a new set, whose orders are sent next, or an
    // instance's end. Every other commit (tickets, fills, closes) reaches the log at once, so it
    // survives a killed process; a power loss can undo only a tail of them, and the ledger then
    // reads as at an earlier moment of the set, which the restart classifies and parks for the
    // user. The next commit that waits takes them to the disk, never out of order. Nothing held:
    // nothing happens.
    void CommitHeld(std::stop_token token);
    bool IsHolding() const noexcept { return m_holdDepth > 0; }
    // Runs after every CommitHeld, also one that stored nothing or failed: what a step announces
    // is announced once the rows that led to it are stored.
    void SetAfterCommit(std::function<void()> afterCommit) { m_afterCommit = std::move(afterCommit); }

    // Asked when the store refuses a write (a commit or a single write that threw): true keeps the
    // refused writes in memory, in the order they were made, and the call returns as if stored;
    // false lets the failure go on, as without a policy. While writes are kept, every later write
    // joins them, so the ledger never takes a newer row before an older one.
    void SetKeepRefused(std::function<bool(std::exception_ptr)> keepRefused) { m_keepRefused = std::move(keepRefused); }
    bool HasUnstored() const noexcept;
    std::size_t UnstoredCount() const noexcept;
    // Refusals in a row of the kept writes, the first included; 0 while nothing is kept.
    int RefusedAttempts() const noexcept;
    // The refusals the last kept writes met before the store took them; 0 before any.
    int RefusalsBeforeLastStore() const noexcept;
    // When the kept writes are next offered to the store: after each refusal the wait doubles,
    // from 500 ms up to 30 s, on the injected clock. None while nothing is kept, or when the
    // refusal is one the store gives every time (a constraint, a damaged file, a schema error).
    std::optional<Norv::Base::Instant> NextStoreAttemptAt() const noexcept;
    // What is kept and why; none while the store holds everything.
    std::optional<UnstoredLedgerWrites> Unstored() const;
    // The keeper this writer's refused writes go to (the one it was given, else its own): it
    // lists every writer's kept writes, also of writers already gone, whose retries go on on
    // their own timer until the store takes them or the keeper ends.
    const std::shared_ptr<LedgerWriteKeeper>& Keeper() const noexcept { return m_keeper; }
    // Offers the kept writes to the store in one commit once their time has come. True when none
    // are kept any more; false when they are not due yet, when the refusal is one the store gives
    // every time, or when the store refused them again. A cancellation goes on; any other refusal
    // only moves the next attempt out. The writer's own timer does the same at each due time,
    // whether or not anything calls this.
    bool RetryUnstored(std::stop_token token);
    // Damage found in this writer's ledger while the program runs (its keeper's, see
    // LedgerWriteKeeper::Damage).
    std::optional<State::LedgerRefusal> LedgerDamage() const;
    // How long an instance's end (a stop, a detach, the program's exit) waits for kept writes.
    static Norv::Base::TimeSpan KeptWritesWaitOnEnd() noexcept;
    // Waits on the injected clock, up to bound, while the own timer offers the kept writes. True
    // when none are kept; false when the bound passed first or the refusal is not offered again.
    bool WaitUntilStored(Norv::Base::TimeSpan bound, std::stop_token token);
    // The event rows of one set, as stored (kept writes not included).
    std::vector<State::Repositories::StrategyEventRecord> StoredSetEvents(std::string_view setId,
                                                                           std::stop_token token) const {
        return m_events->ListByExecutionSet(setId, std::move(token));
    }
    // Started-at is written by the first entry into WaitingEntry and kept after; ended-at and the
    // end reason only for a terminal status.
    void PersistInstanceStatus(StrategyInstanceStatus status, std::stop_token token);
    void PersistExecutionSet(const HedgingExecutionSet& set, bool insert, Norv::Base::Instant at,
                             std::stop_token token);
    void PersistOrder(const std::string& setId, const HedgingLeg& leg, std::stop_token token);
    // The same for an order row another instance made (a late order of its send found by this one).
    // That instance is not ended while a row of it holds an open leg: an ended one waits for the
    // user (Paused, as a stop that left a leg open leaves it) and gets its end back once the leg
    // is closed.
    void PersistOrderOf(const std::string& instanceId, const std::string& setId, const HedgingLeg& leg,
                        std::stop_token token);

    // An order row as read back and completed (a closed leg's figures read later).
    void StoreOrderRow(const State::Repositories::OrderRecord& row, std::stop_token token);
    // Moves a stored set no run holds (a late order's, whichever instance's row it is) by the set
    // table; with whenFlat only once none of its legs is open. A move the table does not declare
    // from the stored status changes nothing.
    void MoveStoredSet(const std::string& setId, ExecutionSetTrigger trigger, bool whenFlat,
                       std::stop_token token);

    static State::Repositories::ExecutionSetRecord ExecutionSetRow(const std::string& instanceId,
                                                                   const HedgingExecutionSet& set,
                                                                   const Norv::Base::Decimal& pointSize,
                                                                   Norv::Base::Instant at);
    static State::Repositories::OrderRecord OrderRow(const std::string& instanceId, const std::string& setId,
                                                     const HedgingLeg& leg, Norv::Base::Instant now);

private:
    State::Repositories::StrategyEventAppend EventRow(const std::optional<std::string>& activeSetId,
                                                      const std::string& kind, const std::string& level,
                                                      std::optional<std::string> payloadJson,
                                                      std::optional<std::string> orderId) const;

    std::string m_instanceId;
    Norv::Base::Decimal m_pointSize;
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    std::shared_ptr<State::Repositories::IExecutionSetsRepository> m_executionSets;
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::optional<State::Repositories::StrategyEventAppend> m_deferred;
    // While holding: the writes not yet made, and whether their commit must wait for the disk.
    int m_holdDepth = 0;
    std::vector<std::function<void(std::stop_token)>> m_held;
    bool m_heldNeedsDisk = false;
    std::function<void()> m_afterCommit;
    std::function<bool(std::exception_ptr)> m_keepRefused;
    // The refused writes of this instance, shared with their own retry timer and with the keeper,
    // which outlive the writer while anything is kept.
    std::shared_ptr<LedgerWriteKeeper> m_keeper;
    std::shared_ptr<LedgerKeptWrites> m_kept;

    void StoreHeld(std::stop_token token);
    // Stores the writes in one commit; a refusal the policy keeps puts them behind the kept ones.
    void Store(std::vector<std::function<void(std::stop_token)>> writes, bool needsDisk, std::stop_token token);
    void CommitInOne(const std::vector<std::function<void(std::stop_token)>>& writes, bool needsDisk,
                     std::stop_token token);
    void Refused(std::vector<std::function<void(std::stop_token)>> writes, bool needsDisk, std::exception_ptr failure);
    void Write(std::function<void(std::stop_token)> write, bool needsDisk, std::stop_token token);
};

template<class Step>
decltype(auto) StrategyLedgerWriter::Holding(std::stop_token token, Step&& step) {
    ++m_holdDepth;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Step&>>) {
            step();
            if (--m_holdDepth == 0) CommitHeld(token);
        } else {
            auto result = step();
            if (--m_holdDepth == 0) CommitHeld(token);
            return result;
        }
    } catch (...) {
        if (m_holdDepth > 0 && --m_holdDepth == 0) {
            try {
                CommitHeld({});  // not the step's token: it may be the cancellation that ended the step
            } catch (...) {
                // The step's own failure is the one to report.
            }
        }
        throw;
    }
}

} // namespace Norv::Vorerev::Engine
