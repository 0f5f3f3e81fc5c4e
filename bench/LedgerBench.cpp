// The ledger cost of one execution set's life on a WAL file database, written as the hedging
// strategy writes it: each step's rows in one transaction. The steps, and whether their commit
// waits for the disk:
//   open      (waits)  entry row, set insert and update, both orders Pending, created row, status
//   results   (no)     both orders Submitted with their tickets, two submit rows
//   fill A    (no)     order row, fill row
//   fill B    (no)     order row, fill row, status, set Hedging, opened row
//   closing   (no)     status, set Closing, closing row, order A Closing   (before A's close goes)
//   A closed  (no)     order A Closed, order B Closing                      (before B's close goes)
//   B closed  (no)     order B Closed, set Closed, closed row, status
//   echoes    (no)     the brokers' own close events, one row each
// The commits that do not wait leave their log pages to the next one that does (in the program,
// the next set's open), so each life ends by taking its own pages to the disk, inside its time;
// otherwise the bare insert after it would pay for them.
// The bare INSERT of one small row, in a commit that waits, is measured in the same loop, so the
// "per_bare_insert" counter is the ratio under the same disk and cache conditions.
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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <fcntl.h>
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
        Instances = std::make_unique<StrategyInstancesRepository>(Db);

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
        Instances->Insert(instance);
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

    // What the next commit that waits would do for the pages the life left in the log.
    void SyncLog() {
        const int fd = ::open((m_dir / "state.db-wal").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        ::fdatasync(fd);
        ::close(fd);
    }

    void BareInsert() {
        Db->Execute([](Connection& c, std::stop_token) {
            Statement s(c, "INSERT INTO bench_bare (note) VALUES ($note);");
            s.Bind("$note", "x");
            s.ExecuteNonQuery();
        });
    }

    // oneByOne: every write a commit of its own that waits for the disk, as before the steps held them.
    void ExecutionSetLife(bool oneByOne = false) {
        m_oneByOne = oneByOne;
        const int seq = ++m_sequence;
        const Instant at = Start + TimeSpan::FromSeconds(seq);
        const std::string instanceId = InstanceId;

        ExecutionSetRecord set;
        set.Id = instanceId + "-set-" + std::to_string(seq);
        set.StrategyInstanceId = instanceId;
        set.SequenceNo = seq;
        set.Status = "Pending";
        set.Direction = "ALongBShort";
        set.CandidateBasisPoints = Decimal::Parse("35.5");
        set.CreatedAt = at;
        set.UpdatedAt = at;

        OrderRecord a;
        a.Id = set.Id + "-A";
        a.ExecutionSetId = set.Id;
        a.StrategyInstanceId = instanceId;
        a.AccountId = Norv::Vorerev::Core::AccountId("acc-a");
        a.Role = "A";
        a.ClientOrderId = a.Id;
        a.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
        a.Side = "Buy";
        a.RequestedVolume = Decimal::Parse("0.10");
        a.RequestedPrice = Decimal::Parse("2034.50");
        a.Status = "Pending";
        a.CreatedAt = at;
        a.UpdatedAt = at;
        OrderRecord b = a;
        b.Id = set.Id + "-B";
        b.ClientOrderId = b.Id;
        b.AccountId = Norv::Vorerev::Core::AccountId("acc-b");
        b.Role = "B";
        b.Side = "Sell";

        Step(true, [&] {
            Event(std::nullopt, std::nullopt, "entry.open", at);
            Sets->Insert(set);
            Orders->Upsert(a);
            Orders->Upsert(b);
            Event(set.Id, std::nullopt, "execution_set.created", at);
            Status("Opening", at);
            set.Status = "Opening";
            Sets->Update(set);
        });
        a.Status = "Submitted";
        a.PlatformOrderId = std::to_string(seq * 2);
        b.Status = "Submitted";
        b.PlatformOrderId = std::to_string(seq * 2 + 1);
        Step(false, [&] {
            Orders->Upsert(a);
            Event(set.Id, a.Id, "order.submit.submitted", at);
            Orders->Upsert(b);
            Event(set.Id, b.Id, "order.submit.submitted", at);
        });
        a.Status = "Opened";
        a.FilledVolume = a.RequestedVolume;
        a.FilledPrice = Decimal::Parse("2034.55");
        a.OpenedAt = at;
        Step(false, [&] {
            Event(set.Id, a.Id, "order.filled", at);
            Orders->Upsert(a);
        });
        b.Status = "Opened";
        b.FilledVolume = b.RequestedVolume;
        b.FilledPrice = Decimal::Parse("2034.10");
        b.OpenedAt = at;
        Step(false, [&] {
            Event(set.Id, b.Id, "order.filled", at);
            Orders->Upsert(b);
            Status("Hedging", at);
            set.Status = "Hedging";
            set.EntryBasisPoints = Decimal::Parse("35.7");
            set.OpenedAt = at;
            Sets->Update(set);
            Event(set.Id, std::nullopt, "execution_set.opened", at);
        });
        Step(false, [&] {
            Status("Closing", at);
            set.Status = "Closing";
            Sets->Update(set);
            Event(set.Id, std::nullopt, "execution_set.closing", at);
            a.Status = "Closing";
            Orders->Upsert(a);
        });
        a.Status = "Closed";
        a.ClosePrice = Decimal::Parse("2036.10");
        a.Profit = Decimal::Parse("15.50");
        a.ClosedAt = at;
        Step(false, [&] {
            Orders->Upsert(a);
            b.Status = "Closing";
            Orders->Upsert(b);
        });
        b.Status = "Closed";
        b.ClosePrice = Decimal::Parse("2035.90");
        b.Profit = Decimal::Parse("-18.00");
        b.ClosedAt = at;
        Step(false, [&] {
            Orders->Upsert(b);
            set.Status = "Closed";
            set.ClosedAt = at;
            Sets->Update(set);
            Event(set.Id, std::nullopt, "execution_set.closed", at);
            Status("Cooldown", at);
        });
        Step(false, [&] { Event(std::nullopt, std::nullopt, "order.closed", at); });
        Step(false, [&] { Event(std::nullopt, std::nullopt, "order.closed", at); });
    }

    std::shared_ptr<StateDb> Db;

private:
    static constexpr const char* InstanceId = "SI-240506-0001";

    void Step(bool waitForDisk, const std::function<void()>& writes) {
        if (m_oneByOne) {
            writes();
            return;
        }
        Events->WriteInOneCommit(waitForDisk, [&](std::stop_token) { writes(); });
    }
    void Event(std::optional<std::string> setId, std::optional<std::string> orderId, const char* kind, Instant at) {
        Events->Append(StrategyEventAppend{InstanceId, setId, std::move(orderId), at, kind, "Information",
                                           "{\"set\":\"" + setId.value_or("") + "\"}"});
    }
    void Status(const char* status, Instant at) {
        Instances->UpdateLayeredState(InstanceId, status, at, std::nullopt, std::nullopt, std::nullopt);
    }

    fs::path m_dir;
    std::unique_ptr<ExecutionSetsRepository> Sets;
    std::unique_ptr<OrdersRepository> Orders;
    std::unique_ptr<StrategyEventsRepository> Events;
    std::unique_ptr<StrategyInstancesRepository> Instances;
    int m_sequence = 0;
    bool m_oneByOne = false;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_BareInsert(benchmark::State& state) {
    Ledger ledger;
    for (auto _ : state) ledger.BareInsert();
}

// Timed as the life alone; the interleaved bare insert feeds only the ratio counter. Argument 1:
// the same rows, each written on its own, for comparison.
void BM_ExecutionSetLife(benchmark::State& state) {
    const bool oneByOne = state.range(0) != 0;
    Ledger ledger;
    double lifeSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ledger.ExecutionSetLife(oneByOne);
        ledger.SyncLog();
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
BENCHMARK(BM_ExecutionSetLife)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
