#pragma once

#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"

#include <exception>
#include <memory>

namespace Norv::Vorerev::State::Repositories {

class StrategyEventsRepository final : public IStrategyEventsRepository {
public:
    // Retries after the first try of an append.
    static constexpr int MaxRetries = 3;
    static constexpr const char* NoRowMessage = "strategy_events INSERT ... RETURNING produced no row.";

    explicit StrategyEventsRepository(std::shared_ptr<IStateDb> db);

    // StateException with NoRowMessage when the insert returns no row.
    StrategyEventRecord Append(const StrategyEventAppend& evt, std::stop_token token = {}) override;
    // One transaction; on a WAL file committed with synchronous NORMAL, so it waits for no fsync.
    void AppendBatch(const std::vector<StrategyEventAppend>& events, std::stop_token token = {}) override;
    // One immediate transaction on this repository's database; waitForDisk false commits it with
    // synchronous NORMAL on a WAL file, as AppendBatch does.
    void WriteInOneCommit(bool waitForDisk, const std::function<void(std::stop_token)>& writes,
                          std::stop_token token = {}) override;
    std::vector<StrategyEventRecord> ListByExecutionSet(std::string_view executionSetId,
                                                        std::stop_token token = {}) override;

    // The retry test: a SQLite failure whose primary result code is busy (5) or locked (6).
    // Extended codes are not consulted.
    static bool IsTransient(const std::exception& failure) noexcept;

private:
    std::shared_ptr<IStateDb> m_db;
};

} // namespace Norv::Vorerev::State::Repositories
