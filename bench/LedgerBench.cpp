// The ledger cost of one execution set's life on a WAL file database: one set insert and two
// updates, two order upserts that insert and two that update, six strategy events; each one a
// statement of its own, as the hedging strategy writes them. The bare INSERT of one small row is
// measured in the same loop, so the "per_bare_insert" counter is the ratio under the same disk
// and cache conditions.
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;
using namespace Norv::Vorerev::State;
using namespace Norv::Vorerev::State::Repositories;

const Instant Start = Instant::FromUtc(2024, 5, 6, 7, 0, 0);

class Ledger {
public:
    Ledger() : m_dir(fs::temp_directory_path() / ("norv-ledger-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        StateOptions options;
        options.EnableWal = true;
        options.BackupOnStartup = false;
        Db = std::make_shared<StateDb>(options, (m_dir / "state.db").string(), nullptr);
        Sets = std::make_unique<ExecutionSetsRepository>(Db);
        Orders = std::make_unique<OrdersRepository>(Db);
        Events = std::make_unique<StrategyEventsRepository>(Db);

        StrategyTemplatesRepository(Db).Upsert(
            StrategyTemplateRecord{"tpl", "multi_account_hedge_arbitrage", "Hedge", 3, "{}", std::nullopt, true, Start, Start});
        BrokerAccountsRepository accounts(Db);
        for (const char* id : {"acc-a", "acc-b"})
            accounts.Insert(BrokerAccountRecord{id, id, "Broker", std::nullopt, "mt4", "Live", std::nullopt, "1", true,
                                                Start, Start, "[]"});
        StrategyInstanceRecord instance;
        instance.Id = "SI-240506-0001";
        instance.TemplateId = "tpl";
        instance.TypeCode = "multi_account_hedge_arbitrage";
        instance.ConfigSnapshotJson = "{}";
        instance.Status = "Hedging";
        instance.CreatedAt = Start;
        instance.UpdatedAt = Start;
        StrategyInstancesRepository(Db).Insert(instance);
        Db->Execute([](Connection& c, std::stop_token) {
            c.Execute("CREATE TABLE IF NOT EXISTS bench_bare (id INTEGER PRIMARY KEY, note TEXT NOT NULL);");
        });
    }
    ~Ledger() {
        Db->Dispose();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    void BareInsert() {
        Db->Execute([](Connection& c, std::stop_token) {
            Statement s(c, "INSERT INTO bench_bare (note) VALUES ($note);");
            s.Bind("$note", "x");
            s.ExecuteNonQuery();
        });
    }

    void ExecutionSetLife() {
        const int seq = ++m_sequence;
        const Instant at = Start + TimeSpan::FromSeconds(seq);
        const std::string instanceId = "SI-240506-0001";

        ExecutionSetRecord set;
        set.Id = instanceId + "-set-" + std::to_string(seq);
        set.StrategyInstanceId = instanceId;
        set.SequenceNo = seq;
        set.Status = "Pending";
        set.CandidateBasisPoints = Decimal::Parse("35.5");
        set.CreatedAt = at;
        set.UpdatedAt = at;
        Sets->Insert(set);
        Event(set.Id, std::nullopt, "execution_set.created", at);

        OrderRecord a;
        a.Id = set.Id + "-A";
        a.ExecutionSetId = set.Id;
        a.StrategyInstanceId = instanceId;
        a.AccountId = Norv::Vorerev::Core::AccountId("acc-a");
        a.Role = "A";
        a.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
        a.Side = "Buy";
        a.RequestedVolume = Decimal::Parse("0.10");
        a.RequestedPrice = Decimal::Parse("2034.50");
        a.Status = "Submitted";
        a.CreatedAt = at;
        a.UpdatedAt = at;
        OrderRecord b = a;
        b.Id = set.Id + "-B";
        b.AccountId = Norv::Vorerev::Core::AccountId("acc-b");
        b.Role = "B";
        b.Side = "Sell";
        Orders->Upsert(a);
        Event(set.Id, a.Id, "order.submitted", at);
        Orders->Upsert(b);
        Event(set.Id, b.Id, "order.submitted", at);

        set.Status = "Hedging";
        set.Direction = "ALongBShort";
        set.EntryBasisPoints = Decimal::Parse("35.7");
        set.OpenedAt = at;
        Sets->Update(set);
        Event(set.Id, std::nullopt, "execution_set.opened", at);

        a.Status = "Closed";
        a.PlatformOrderId = std::to_string(seq * 2);
        a.FilledPrice = Decimal::Parse("2034.55");
        a.ClosePrice = Decimal::Parse("2036.10");
        a.Profit = Decimal::Parse("15.50");
        a.ClosedAt = at;
        b.Status = "Closed";
        b.PlatformOrderId = std::to_string(seq * 2 + 1);
        b.FilledPrice = Decimal::Parse("2034.10");
        b.ClosePrice = Decimal::Parse("2035.90");
        b.Profit = Decimal::Parse("-18.00");
        b.ClosedAt = at;
        Orders->Upsert(a);
        Orders->Upsert(b);
        Event(set.Id, a.Id, "order.closed", at);

        set.Status = "Closed";
        set.ExitBasisPoints = Decimal::Parse("2.1");
        set.ClosedAt = at;
        Sets->Update(set);
        Event(set.Id, std::nullopt, "execution_set.closed", at);
    }

    std::shared_ptr<StateDb> Db;

private:
    void Event(const std::string& setId, std::optional<std::string> orderId, const char* kind, Instant at) {
        Events->Append(StrategyEventAppend{"SI-240506-0001", setId, std::move(orderId), at, kind, "Information",
                                           "{\"set\":\"" + setId + "\"}"});
    }

    fs::path m_dir;
    std::unique_ptr<ExecutionSetsRepository> Sets;
    std::unique_ptr<OrdersRepository> Orders;
    std::unique_ptr<StrategyEventsRepository> Events;
    int m_sequence = 0;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_BareInsert(benchmark::State& state) {
    Ledger ledger;
    for (auto _ : state) ledger.BareInsert();
}

// Timed as the life alone; the interleaved bare insert feeds only the ratio counter.
void BM_ExecutionSetLife(benchmark::State& state) {
    Ledger ledger;
    double lifeSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ledger.ExecutionSetLife();
        const auto t1 = std::chrono::steady_clock::now();
        ledger.BareInsert();
        const auto t2 = std::chrono::steady_clock::now();
        lifeSeconds += Seconds(t1 - t0);
        bareSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    if (bareSeconds > 0) state.counters["per_bare_insert"] = lifeSeconds / bareSeconds;
}

BENCHMARK(BM_BareInsert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecutionSetLife)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
