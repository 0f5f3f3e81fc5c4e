#pragma once

#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"

#include <stop_token>

namespace Norv::Vorerev::App::Services {

// The read model of the execution history.
class IExecutionLogReader {
public:
    virtual ~IExecutionLogReader() = default;

    // One immutable snapshot of the ledger. Blocks on the state database: never call it on the
    // UI thread. A store failure or a stop request ends it with that error; nothing partial is
    // returned.
    virtual ExecutionLogSnapshot Load(const ExecutionLogQuery& query, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::App::Services
