#pragma once

// Shared pieces of the Home tab's tests: stored account rows, account figures, an equity history
// whose answers the test holds at a door, and a pump that runs the event loop (where worker calls
// hand their results back) and the hand-driven UI queue until a condition holds.

#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Instant.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Testing/OperationBlocker.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerAccountInfo.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountRecord.h"
#include "Norv/Vorerev/State/Repositories/IEquityHistoryRepository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Testing::Home {

namespace Repos = Norv::Vorerev::State::Repositories;
namespace Abs = Norv::Vorerev::Platforms::Abstractions;

inline Norv::Base::Decimal Dec(const char* text) { return Norv::Base::Decimal::Parse(text); }

inline Repos::BrokerAccountRecord Record(std::string id, std::string login, std::string company,
                                         std::string server, std::string platform = "mt4") {
    Repos::BrokerAccountRecord record;
    record.Id = std::move(id);
    record.Login = std::move(login);
    record.DisplayName = record.Login;
    record.CompanyName = std::move(company);
    record.Server = std::move(server);
    record.Platform = std::move(platform);
    return record;
}

inline Abs::BrokerAccountInfo Figures(const char* balance, const char* equity, const char* margin = "0",
                                      const char* freeMargin = "0", const char* marginLevel = "0", int leverage = 100,
                                      std::optional<const char*> profit = std::nullopt,
                                      std::optional<const char*> credit = std::nullopt) {
    Abs::BrokerAccountInfo info;
    info.Balance = {Dec(balance), "USD"};
    info.Equity = {Dec(equity), "USD"};
    info.Margin = {Dec(margin), "USD"};
    info.FreeMargin = {Dec(freeMargin), "USD"};
    info.MarginLevel = Dec(marginLevel);
    info.Leverage = leverage;
    info.Time = Norv::Base::Instant::FromUtc(2026, 3, 2, 9);
    if (profit) info.Profit = Norv::Vorerev::Core::Money(Dec(*profit), "USD");
    if (credit) info.Credit = Norv::Vorerev::Core::Money(Dec(*credit), "USD");
    return info;
}

// Runs the event loop and the UI queue until the condition holds; a failure after ten seconds.
inline bool PumpUntil(ManualUiQueue* ui, const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        if (ui != nullptr) ui->Drain();
        if (done()) return true;
        if (elapsed.elapsed() > limitMs) {
            ADD_FAILURE() << "condition not reached in time";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents();
    }
}

// Drains what is already due: the queue, and the queued hand-backs of finished worker calls.
inline void Settle(ManualUiQueue* ui) {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        if (ui != nullptr) ui->Drain();
    }
}

// Until the blocking calls still running have returned and their resumptions have run, so a
// test ends with no coroutine waiting on a queue nobody drains again.
inline void FinishOffThreadWork(ManualUiQueue* ui) {
    for (int i = 0; i < 10; ++i) {
        Norv::Vorerev::App::WaitForOffThreadCalls(std::chrono::seconds(60));
        Settle(ui);
        // A resumption may have started the next call; only equal counts mean none is left.
        const auto counts = Norv::Vorerev::App::CountOffThreadCalls();
        if (counts.Started == counts.Resumed) {
            return;
        }
    }
}

// The equity history as the row sees it: each range query answers a series spanning the asked
// window, after passing the next scripted door (if any). Records every query.
class ScriptedEquityHistory final : public Repos::IEquityHistoryRepository {
public:
    struct Query {
        std::string AccountId;
        Norv::Base::Instant Start;
        Norv::Base::Instant End;
    };
    struct Door {
        std::shared_ptr<OperationBlocker> Blocker;
        bool IgnoresStop = false;  // a call deaf to its token
    };

    void PushDoor(std::shared_ptr<OperationBlocker> blocker, bool ignoresStop = false) {
        std::lock_guard lock(m_mutex);
        m_doors.push_back(Door{std::move(blocker), ignoresStop});
    }
    std::vector<Query> Queries() const {
        std::lock_guard lock(m_mutex);
        return m_queries;
    }

    Repos::EquityHistorySeries QueryRange(std::string_view accountId, Norv::Base::Instant rangeStart,
                                          Norv::Base::Instant rangeEnd, std::stop_token token) override {
        std::optional<Door> door;
        {
            std::lock_guard lock(m_mutex);
            m_queries.push_back({std::string(accountId), rangeStart, rangeEnd});
            if (!m_doors.empty()) {
                door = m_doors.front();
                m_doors.pop_front();
            }
        }
        if (door && door->Blocker) door->Blocker->Enter(door->IgnoresStop ? std::stop_token() : token);
        Repos::EquityHistorySeries series;
        series.RangeStart = rangeStart;
        series.RangeEnd = rangeEnd;
        return series;
    }

    void InsertSnapshot(const Repos::EquitySnapshot&, std::stop_token) override {}
    void OpenInterval(const Repos::ConnectionInterval&, std::stop_token) override {}
    void CloseInterval(std::string_view, Norv::Base::Instant, std::stop_token) override {}
    std::optional<Repos::ConnectionInterval> GetOpenInterval(std::string_view, std::stop_token) override {
        return std::nullopt;
    }
    std::optional<Norv::Base::Instant> GetLastSampleTime(std::string_view, std::stop_token) override {
        return std::nullopt;
    }
    void PurgeOlderThan(Norv::Base::Instant, std::stop_token) override {}

private:
    mutable std::mutex m_mutex;
    std::deque<Door> m_doors;
    std::vector<Query> m_queries;
};

// A leg of a ledger set on an account.
inline Norv::Vorerev::App::Services::ExecOrderDto LedgerLeg(const std::string& setId, const std::string& ticket,
                                                            const std::string& accountId,
                                                            Norv::Vorerev::App::Services::ExecSide side =
                                                                Norv::Vorerev::App::Services::ExecSide::Buy) {
    Norv::Vorerev::App::Services::ExecOrderDto leg;
    leg.SetId = setId;
    leg.Ticket = ticket;
    leg.AccountId = accountId;
    leg.Login = "L-" + accountId;
    leg.Broker = "Broker " + accountId;
    leg.Server = "Srv-" + accountId;
    leg.Platform = "MT4";
    leg.ColorHex = "#4B2DD2";
    leg.Symbol = "XAUUSD";
    leg.Side = side;
    leg.Lot = Dec("0.10");
    leg.Px = Dec("2000.5");
    leg.FillMs = 42;
    leg.Status = Norv::Vorerev::Engine::OrderStatus::Closed;
    return leg;
}

// A ledger set of one or more accounts (a buy on the first, a sell on the second, ...).
inline Norv::Vorerev::App::Services::ExecSetDto LedgerSet(const std::string& id,
                                                          Norv::Vorerev::App::Services::ExecSetStatus status,
                                                          const std::vector<std::string>& accounts,
                                                          Norv::Base::Instant created = Norv::Base::Instant::FromUtc(
                                                              2026, 3, 2, 9, 30, 5)) {
    Norv::Vorerev::App::Services::ExecSetDto set;
    set.Id = id;
    set.Status = status;
    set.Created = created;
    set.Strategy = {"SI-1", "Gold pair", "multi_account_hedge_arbitrage"};
    set.Symbols = {"XAUUSD"};
    set.Pnl = Norv::Vorerev::App::Figure::Known(Dec("1.5"));
    set.LatencyMs = 120;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        set.Legs.push_back(LedgerLeg(id, id + "-" + std::to_string(i), accounts[i],
                                     i % 2 == 0 ? Norv::Vorerev::App::Services::ExecSide::Buy
                                                : Norv::Vorerev::App::Services::ExecSide::Sell));
    }
    return set;
}

inline Norv::Vorerev::App::Services::ExecutionLogSnapshot LedgerOf(
    std::vector<Norv::Vorerev::App::Services::ExecSetDto> sets) {
    Norv::Vorerev::App::Services::ExecutionLogSnapshot snapshot;
    snapshot.Sets = std::move(sets);
    return snapshot;
}

// The execution log as the Home tab asks it, one account at a time: each account's loads take
// that account's next scripted answer (the last one repeats, without its door; none scripted
// answers no sets),
// after its door if it has one. Records every query.
class AccountLogReader final : public Norv::Vorerev::App::Services::IExecutionLogReader {
public:
    using Snapshot = Norv::Vorerev::App::Services::ExecutionLogSnapshot;
    using Query = Norv::Vorerev::App::Services::ExecutionLogQuery;
    struct Answer {
        Snapshot Sets;
        std::shared_ptr<OperationBlocker> Door;
        bool IgnoresStop = false;
        std::string Failure;  // thrown as IOException when set
        bool Damaged = false;  // thrown as the store's own damage error
    };

    void Push(const std::string& accountId, Snapshot sets, std::shared_ptr<OperationBlocker> door = nullptr,
              bool ignoresStop = false) {
        std::lock_guard lock(m_mutex);
        m_answers[accountId].push_back(Answer{std::move(sets), std::move(door), ignoresStop, {}});
    }
    void PushFailure(const std::string& accountId, std::string failure) {
        std::lock_guard lock(m_mutex);
        m_answers[accountId].push_back(Answer{{}, nullptr, false, std::move(failure)});
    }
    // The read meets a damaged page, as SQLite reports one.
    void PushDamage(const std::string& accountId) {
        std::lock_guard lock(m_mutex);
        Answer answer;
        answer.Damaged = true;
        m_answers[accountId].push_back(std::move(answer));
    }
    std::vector<Query> Queries() const {
        std::lock_guard lock(m_mutex);
        return m_queries;
    }
    std::size_t QueriesFor(const std::string& accountId) const {
        std::lock_guard lock(m_mutex);
        std::size_t count = 0;
        for (const auto& query : m_queries) count += query.AccountId == accountId ? 1 : 0;
        return count;
    }

    Snapshot Load(const Query& query, std::stop_token token) override {
        Answer answer;
        {
            std::lock_guard lock(m_mutex);
            m_queries.push_back(query);
            const std::string account = query.AccountId.value_or("");
            const auto& queue = m_answers[account];
            auto& next = m_next[account];
            if (next < queue.size()) {
                answer = queue[next++];
            } else if (!queue.empty()) {
                answer = queue.back();
                answer.Door = nullptr;  // the repeated last answer is held once only
            }
        }
        if (answer.Door) answer.Door->Enter(answer.IgnoresStop ? std::stop_token() : token);
        if (!answer.Failure.empty()) throw Norv::Base::IOException(answer.Failure);
        if (answer.Damaged) throw Norv::Sqlite::SqliteException(11, "database disk image is malformed");
        return answer.Sets;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Answer>> m_answers;
    std::map<std::string, std::size_t> m_next;
    std::vector<Query> m_queries;
};

} // namespace Norv::Testing::Home
