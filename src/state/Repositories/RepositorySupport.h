/*
 * Shared plumbing for the repositories: a null guard for their database handle, and two loops that
 * step a bound statement and turn its rows into whatever the reader returns.
 */
#pragma once

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Vorerev/State/IStateDb.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace Norv::Vorerev::State::Repositories::Detail {

inline std::shared_ptr<IStateDb> RequireDb(std::shared_ptr<IStateDb> db) {
    if (!db) throw Norv::Base::ArgumentNullException("db");
    return db;
}

// Steps the statement to its end, reading every row in order.
template<class Reader>
auto ReadAll(Norv::Sqlite::Statement& statement, const std::stop_token& token, Reader read) {
    std::vector<decltype(read(statement))> rows;
    Norv::Base::ThrowIfCancellationRequested(token);
    while (statement.Step()) {
        rows.push_back(read(statement));
        // Looked at again after each row, so a stop request during a long read throws and the rows
        // gathered so far are dropped.
        Norv::Base::ThrowIfCancellationRequested(token);
    }
    return rows;
}

// The first row only, or none.
template<class Reader>
auto ReadFirst(Norv::Sqlite::Statement& statement, const std::stop_token& token, Reader read)
    -> std::optional<decltype(read(statement))> {
    Norv::Base::ThrowIfCancellationRequested(token);
    // No row is a normal answer here, not a failure.
    if (!statement.Step()) return std::nullopt;
    return read(statement);
}

} // namespace Norv::Vorerev::State::Repositories::Detail
