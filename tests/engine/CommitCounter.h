#pragma once

#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <stop_token>
#include <utility>

namespace Norv::Vorerev::Engine::Testing {

// Counts the commits on a ledger's connection while it lives: a statement outside a transaction
// is a commit of its own, a transaction is one.
class CommitCounter {
public:
    explicit CommitCounter(std::shared_ptr<State::StateDb> db) : m_db(std::move(db)) {
        m_db->Execute([this](Norv::Sqlite::Connection& c, std::stop_token) {
            sqlite3_commit_hook(c.Handle(), &CommitCounter::OnCommit, this);
        });
    }
    ~CommitCounter() {
        m_db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) { sqlite3_commit_hook(c.Handle(), nullptr, nullptr); });
    }
    CommitCounter(const CommitCounter&) = delete;
    CommitCounter& operator=(const CommitCounter&) = delete;

    int Count() const noexcept { return m_count.load(); }
    // The commits since the last call.
    int Take() noexcept { return m_count.exchange(0); }

private:
    static int OnCommit(void* self) {
        static_cast<CommitCounter*>(self)->m_count.fetch_add(1);
        return 0;  // let it commit
    }

    std::shared_ptr<State::StateDb> m_db;
    std::atomic<int> m_count{0};
};

} // namespace Norv::Vorerev::Engine::Testing
