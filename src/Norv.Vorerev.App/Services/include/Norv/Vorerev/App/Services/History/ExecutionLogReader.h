#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/State/Repositories/IBrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <memory>
#include <optional>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// Reads the bound accounts, the most recent instances, their sets, each selected set's orders
// and events, and derives what the history shows: latencies, slippage, stored profit, notional,
// the lifecycle times, display statuses and roles. Keeps nothing between calls and writes
// nothing; calls may overlap (the store serialises their reads).
class ExecutionLogReader final : public IExecutionLogReader {
public:
    ExecutionLogReader(std::shared_ptr<State::Repositories::IBrokerAccountsRepository> accounts,
                       std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                       std::shared_ptr<State::Repositories::IExecutionSetsRepository> sets,
                       std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                       std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                       std::shared_ptr<Norv::Base::ILogger> logger = nullptr);

    ExecutionLogSnapshot Load(const ExecutionLogQuery& query, std::stop_token token = {}) override;

    // Stored texts outside the tables map to None, Pending, Running and Buy; nothing is refused.
    static LegRole MapLegRole(const std::optional<std::string>& role);
    static ExecSetStatus MapSetStatus(const std::optional<std::string>& status);
    static ExecSide ParseSide(const std::optional<std::string>& side);

    static constexpr int SnapshotLoadedEventId = 1;

private:
    std::shared_ptr<State::Repositories::IBrokerAccountsRepository> m_accounts;
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    std::shared_ptr<State::Repositories::IExecutionSetsRepository> m_sets;
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services
