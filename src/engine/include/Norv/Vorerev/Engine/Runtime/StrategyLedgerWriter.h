#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingExecutionSet.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLeg.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetRecord.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {

// Fills the ledger rows of one running hedging instance: its status, its execution sets, one order
// row per leg, and its event rows. Every "now" comes from the injected wall clock.
class StrategyLedgerWriter {
public:
    StrategyLedgerWriter(std::string instanceId, Norv::Base::Decimal pointSize,
                         std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                         std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                         std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
                         std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                         std::shared_ptr<Norv::Base::ITimeProvider> wallClock);

    // activeSetId: the runtime state's active set at the moment of the call, if any.
    void AppendEvent(const std::optional<std::string>& activeSetId, const std::string& kind, const std::string& level,
                     std::optional<std::string> payloadJson, std::stop_token token,
                     std::optional<std::string> orderId = std::nullopt);
    // A row made for one quote (an entry skip): held until FlushDeferred, which stores all held
    // rows in one commit that waits for no fsync. Every other write here stores them first, so the
    // ledger keeps the order the rows were made in.
    void DeferEvent(const std::optional<std::string>& activeSetId, const std::string& kind, const std::string& level,
                    std::optional<std::string> payloadJson);
    void FlushDeferred(std::stop_token token);
    std::size_t DeferredCount() const noexcept { return m_deferred.size(); }
    // Started-at moves on every entry into WaitingEntry; ended-at and the end reason only for a terminal status.
    void PersistInstanceStatus(StrategyInstanceStatus status, std::stop_token token);
    void PersistExecutionSet(const HedgingExecutionSet& set, bool insert, Norv::Base::Instant at,
                             std::stop_token token);
    void PersistOrder(const std::string& setId, const HedgingLeg& leg, std::stop_token token);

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
    std::vector<State::Repositories::StrategyEventAppend> m_deferred;
};

} // namespace Norv::Vorerev::Engine
