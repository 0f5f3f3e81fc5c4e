#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Norv::Vorerev::Engine {

using Norv::Base::Required;

namespace Repos = State::Repositories;
using Norv::Base::Instant;

StrategyLedgerWriter::StrategyLedgerWriter(std::string instanceId, Norv::Base::Decimal pointSize,
                                           std::shared_ptr<Repos::IStrategyInstancesRepository> instances,
                                           std::shared_ptr<Repos::IStrategyEventsRepository> events,
                                           std::shared_ptr<Repos::IExecutionSetsRepository> executionSets,
                                           std::shared_ptr<Repos::IOrdersRepository> orders,
                                           std::shared_ptr<Norv::Base::ITimeProvider> wallClock)
    : m_instanceId(std::move(instanceId)),
      m_pointSize(pointSize),
      m_instances(Required(std::move(instances), "instances")),
      m_events(Required(std::move(events), "events")),
      m_executionSets(Required(std::move(executionSets), "executionSets")),
      m_orders(Required(std::move(orders), "orders")),
      m_clock(Required(std::move(wallClock), "wallClock")) {}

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
    if (leg.Status == OrderStatus::Closed) {
        row.ClosedAt = leg.ClosedAt ? *leg.ClosedAt : now;
    }
    row.CreatedAt = leg.CreatedAt;
    row.UpdatedAt = now;
    row.Profit = leg.Profit;
    row.Commission = leg.Commission;
    row.Swap = leg.Swap;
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
    Write([this, row = std::move(row)](std::stop_token inner) { m_events->Append(row, std::move(inner)); }, false,
          std::move(token));
}

void StrategyLedgerWriter::DeferRunRow(const std::optional<std::string>& activeSetId, const std::string& kind,
                                       const std::string& level, std::optional<std::string> payloadJson) {
    m_deferred = EventRow(activeSetId, kind, level, std::move(payloadJson), std::nullopt);
}

void StrategyLedgerWriter::FlushDeferred(std::stop_token token) {
    if (!m_deferred) return;
    // Taken out first: a failed write loses the row once, it does not repeat it later.
    std::vector<Repos::StrategyEventAppend> rows{std::move(*m_deferred)};
    m_deferred.reset();
    if (IsHolding() || HasUnstored()) {
        Write([this, rows = std::move(rows)](std::stop_token inner) { m_events->AppendBatch(rows, inner); }, false,
              std::move(token));
        return;
    }
    m_events->AppendBatch(rows, std::move(token));
}

void StrategyLedgerWriter::PersistInstanceStatus(StrategyInstanceStatus status, std::stop_token token) {
    FlushDeferred(token);
    const Instant now = m_clock->GetUtcNow();
    const bool terminal = StrategyBase::IsTerminal(status);
    Write(
        [this, status, now, terminal](std::stop_token inner) {
            // The start is written once, by the first entry into WaitingEntry: a resume, a later
            // cycle or a reattach after a restart keeps it, so the run time counts from the start.
            std::optional<Instant> startedAt;
            if (status == StrategyInstanceStatus::WaitingEntry) {
                const auto stored = m_instances->GetById(m_instanceId, inner);
                if (!stored || !stored->StartedAt) startedAt = now;
            }
            m_instances->UpdateLayeredState(m_instanceId, ToString(status), now, startedAt,
                                            terminal ? std::optional<Instant>(now) : std::nullopt,
                                            terminal ? std::optional<std::string>(ToString(status)) : std::nullopt,
                                            std::move(inner));
        },
        terminal, std::move(token));
}

void StrategyLedgerWriter::PersistExecutionSet(const HedgingExecutionSet& set, bool insert, Instant at,
                                               std::stop_token token) {
    FlushDeferred(token);
    auto row = ExecutionSetRow(m_instanceId, set, m_pointSize, at);
    // A new set's orders go out right after this commit: it is the one a power loss must not undo.
    const bool needsDisk = insert;
    Write(
        [this, row = std::move(row), insert](std::stop_token inner) {
            if (insert) {
                m_executionSets->Insert(row, std::move(inner));
            } else {
                m_executionSets->Update(row, std::move(inner));
            }
        },
        needsDisk, std::move(token));
}

void StrategyLedgerWriter::PersistOrder(const std::string& setId, const HedgingLeg& leg, std::stop_token token) {
    FlushDeferred(token);
    auto row = OrderRow(m_instanceId, setId, leg, m_clock->GetUtcNow());
    Write([this, row = std::move(row)](std::stop_token inner) { m_orders->Upsert(row, std::move(inner)); }, false,
          std::move(token));
}

void StrategyLedgerWriter::Write(std::function<void(std::stop_token)> write, bool needsDisk, std::stop_token token) {
    if (IsHolding()) {
        m_held.push_back(std::move(write));
        m_heldNeedsDisk = m_heldNeedsDisk || needsDisk;
        return;
    }
    if (HasUnstored()) {
        // Behind the writes the store refused: it takes them all together, in order, or none.
        m_unstored.push_back(std::move(write));
        m_unstoredNeedsDisk = m_unstoredNeedsDisk || needsDisk;
        return;
    }
    try {
        write(token);
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        if (!m_keepRefused || !m_keepRefused(std::current_exception())) throw;
        std::vector<std::function<void(std::stop_token)>> writes;
        writes.push_back(std::move(write));
        Refused(std::move(writes), needsDisk);
    }
}

void StrategyLedgerWriter::Store(std::vector<std::function<void(std::stop_token)>> writes, bool needsDisk,
                                 std::stop_token token) {
    if (HasUnstored()) {
        for (auto& write : writes) m_unstored.push_back(std::move(write));
        m_unstoredNeedsDisk = m_unstoredNeedsDisk || needsDisk;
        return;
    }
    try {
        m_events->WriteInOneCommit(
            needsDisk,
            [&writes](std::stop_token inner) {
                for (const auto& write : writes) write(inner);
            },
            std::move(token));
    } catch (const Norv::Base::OperationCanceledException&) {
        throw;
    } catch (...) {
        if (!m_keepRefused || !m_keepRefused(std::current_exception())) throw;
        Refused(std::move(writes), needsDisk);
    }
}

void StrategyLedgerWriter::Refused(std::vector<std::function<void(std::stop_token)>> writes, bool needsDisk) {
    for (auto& write : writes) m_unstored.push_back(std::move(write));
    m_unstoredNeedsDisk = m_unstoredNeedsDisk || needsDisk;
    ++m_refusedAttempts;
    // 500 ms after the first refusal, doubling up to 30 s: a busy file is tried again soon, a
    // broken one is not hammered.
    const int exponent = std::min(m_refusedAttempts - 1, 6);
    const auto wait = std::min<std::int64_t>(500LL << exponent, 30'000);
    m_nextStoreAttemptAt = m_clock->GetUtcNow() + Norv::Base::TimeSpan::FromMilliseconds(wait);
}

bool StrategyLedgerWriter::RetryUnstored(std::stop_token token) {
    if (!HasUnstored()) return true;
    if (m_nextStoreAttemptAt && m_clock->GetUtcNow() < *m_nextStoreAttemptAt) return false;
    auto writes = std::move(m_unstored);
    m_unstored.clear();
    const bool needsDisk = std::exchange(m_unstoredNeedsDisk, false);
    try {
        m_events->WriteInOneCommit(
            needsDisk,
            [&writes](std::stop_token inner) {
                for (const auto& write : writes) write(inner);
            },
            std::move(token));
    } catch (const Norv::Base::OperationCanceledException&) {
        // Kept for the next attempt: a cancelled commit stored nothing.
        for (auto& write : m_unstored) writes.push_back(std::move(write));
        m_unstored = std::move(writes);
        m_unstoredNeedsDisk = m_unstoredNeedsDisk || needsDisk;
        throw;
    } catch (...) {
        for (auto& write : m_unstored) writes.push_back(std::move(write));
        m_unstored.clear();
        Refused(std::move(writes), needsDisk);
        return false;
    }
    m_refusedAttempts = 0;
    m_nextStoreAttemptAt.reset();
    return true;
}

void StrategyLedgerWriter::CommitHeld(std::stop_token token) {
    try {
        StoreHeld(std::move(token));
    } catch (...) {
        if (m_afterCommit) m_afterCommit();
        throw;
    }
    if (m_afterCommit) m_afterCommit();
}

void StrategyLedgerWriter::StoreHeld(std::stop_token token) {
    if (m_held.empty()) return;
    if (m_deferred) {
        // Made after the last held write: it follows it in the same commit.
        std::vector<Repos::StrategyEventAppend> rows{std::move(*m_deferred)};
        m_deferred.reset();
        m_held.push_back([this, rows = std::move(rows)](std::stop_token inner) { m_events->AppendBatch(rows, inner); });
    }
    // Taken out first, as the deferred rows are: a failed commit is not tried again later,
    // unless the refusal policy keeps it.
    auto writes = std::move(m_held);
    m_held.clear();
    const bool waitForDisk = std::exchange(m_heldNeedsDisk, false);
    Store(std::move(writes), waitForDisk, std::move(token));
}

} // namespace Norv::Vorerev::Engine
