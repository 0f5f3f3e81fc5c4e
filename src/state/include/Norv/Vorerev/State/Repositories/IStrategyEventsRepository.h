#pragma once

#include "Norv/Vorerev/State/Repositories/StrategyEventRecords.h"

#include "Norv/Base/Exceptions.h"

#include <functional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

namespace Norv::Vorerev::State::Repositories {

// The append-only strategy ledger (strategy_events).
class IStrategyEventsRepository {
public:
    virtual ~IStrategyEventsRepository() = default;

    // Stores the event with its instance's next seq (1 for the first) and returns the stored row.
    // A busy or locked database is retried up to 3 times at once; every other failure, and the
    // fourth busy one, reaches the caller unchanged.
    virtual StrategyEventRecord Append(const StrategyEventAppend& evt, std::stop_token token = {}) = 0;
    // Stores the events in this order, all or none, as Append would one by one. Its commit need not
    // wait for the disk: a process crash keeps it, a power loss may take it (with nothing written
    // before it) until the next commit that waits. For rows no restart relies on.
    virtual void AppendBatch(const std::vector<StrategyEventAppend>& events, std::stop_token token = {}) {
        for (const auto& evt : events) Append(evt, token);
    }
    // Runs writes so that every ledger write they make from this thread, through this repository
    // or another repository of the same database, is stored by one commit when they return, and
    // none of them when they throw. A call made inside another one joins it. waitForDisk false:
    // the commit need not wait for the disk (see AppendBatch). ArgumentNullException naming
    // "writes" for an empty function. Without a database of its own, the writes are simply run.
    virtual void WriteInOneCommit(bool waitForDisk, const std::function<void(std::stop_token)>& writes,
                                  std::stop_token token = {}) {
        if (!writes) throw Norv::Base::ArgumentNullException("writes");
        static_cast<void>(waitForDisk);
        writes(std::move(token));
    }
    // The events of one execution set by seq; empty when there is none.
    virtual std::vector<StrategyEventRecord> ListByExecutionSet(std::string_view executionSetId,
                                                                std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::State::Repositories
