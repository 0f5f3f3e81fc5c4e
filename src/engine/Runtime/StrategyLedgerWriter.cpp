#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"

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
    m_events->Append(EventRow(activeSetId, kind, level, std::move(payloadJson), std::move(orderId)), std::move(token));
}

void StrategyLedgerWriter::DeferEvent(const std::optional<std::string>& activeSetId, const std::string& kind,
                                      const std::string& level, std::optional<std::string> payloadJson) {
    m_deferred.push_back(EventRow(activeSetId, kind, level, std::move(payloadJson), std::nullopt));
}

void StrategyLedgerWriter::FlushDeferred(std::stop_token token) {
    if (m_deferred.empty()) return;
    // Taken out first: a failed write loses these rows once, it does not repeat them later.
    auto rows = std::move(m_deferred);
    m_deferred.clear();
    m_events->AppendBatch(rows, std::move(token));
}

void StrategyLedgerWriter::PersistInstanceStatus(StrategyInstanceStatus status, std::stop_token token) {
    FlushDeferred(token);
    const Instant now = m_clock->GetUtcNow();
    const bool terminal = StrategyBase::IsTerminal(status);
    m_instances->UpdateLayeredState(m_instanceId, ToString(status), now,
                                    status == StrategyInstanceStatus::WaitingEntry ? std::optional<Instant>(now)
                                                                                   : std::nullopt,
                                    terminal ? std::optional<Instant>(now) : std::nullopt,
                                    terminal ? std::optional<std::string>(ToString(status)) : std::nullopt,
                                    std::move(token));
}

void StrategyLedgerWriter::PersistExecutionSet(const HedgingExecutionSet& set, bool insert, Instant at,
                                               std::stop_token token) {
    FlushDeferred(token);
    const auto row = ExecutionSetRow(m_instanceId, set, m_pointSize, at);
    if (insert) {
        m_executionSets->Insert(row, std::move(token));
    } else {
        m_executionSets->Update(row, std::move(token));
    }
}

void StrategyLedgerWriter::PersistOrder(const std::string& setId, const HedgingLeg& leg, std::stop_token token) {
    FlushDeferred(token);
    m_orders->Upsert(OrderRow(m_instanceId, setId, leg, m_clock->GetUtcNow()), std::move(token));
}

} // namespace Norv::Vorerev::Engine
