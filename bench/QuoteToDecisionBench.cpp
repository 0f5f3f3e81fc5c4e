// Quote to entry decision on a running hedging instance: a quote written into the instance's
// quote queue, read by its event loop and evaluated by the entry rules, over a WAL ledger file,
// as the strategy does for every quote while it waits for an entry.
//
// Each runs over a WAL ledger file (argument 0), an in-memory ledger (1) and a WAL file with
// synchronous NORMAL (2).
// QuoteToDecision: the time from the write to the evaluation, one quote at a time; the counters
// give the median and the 99th percentile in microseconds.
// SustainedQuoteRate: quotes written as fast as the writer can, so the drop-oldest queue is full
// all the time; "handled_per_s" is how many quotes per second the loop evaluates, that is the
// highest quote rate the instance keeps up with before quotes are dropped.
// QuoteFloodLedger: a fixed count of quotes (the argument), each one evaluated (the writer waits
// for the loop), and what they leave: "rows_per_1k" and "bytes_per_1k" of ledger per thousand
// quotes (the database's pages, the event table and its indexes together) and "rss_bytes_per_1k",
// how much the process's resident memory grew per thousand quotes after the first iteration.
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::State;
using namespace Norv::Vorerev::State::Repositories;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::Symbol;
namespace Abs = Norv::Vorerev::Platforms::Abstractions;

const Instant Created = Instant::FromUtc(2026, 3, 2, 9);

Decimal D(const char* text) { return Decimal::Parse(text); }

// Resident memory of this process in bytes.
std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

HedgingConfig Config() {
    HedgingConfig config;
    config.Accounts = AccountsConfig{LegAccountConfig{"acc-a", "XAUUSD", D("0.10")},
                                     LegAccountConfig{"acc-b", "XAUUSD.m", D("0.10")},
                                     OptionalLegAccountConfig{false, std::nullopt, std::nullopt, std::nullopt}};
    config.Instrument = InstrumentConfig{"XAUUSD", D("0.01"), 2};
    config.Execution = ExecutionConfig{ExecutionMode::Infinite, std::nullopt, 60};
    config.EntryRule = EntryRuleConfig{true,
                                       EntryDirection::Auto,
                                       BasisRangeConfig{D("30"), D("500")},
                                       AllowedHoursConfig{0, 0},
                                       true,
                                       D("15"),
                                       FailureProtectionConfig{3, FailureAction::Stop, std::nullopt},
                                       FailureProtectionConfig{3, FailureAction::Pause, 300}};
    config.CloseRule = CloseRuleConfig{CloseMode::Automatic,
                                       AutomaticCloseConfig{CloseOrders::All, CloseConditionsConfig{true, 300, true, D("10")}},
                                       FailureProtectionConfig{3, FailureAction::Stop, std::nullopt}};
    config.SurvivorRule = SurvivorRuleConfig{SurvivorMode::ModifyOrderTpSl, FixedTakeProfitConfig{true, D("150")},
                                             FixedStopLossConfig{true, D("60")}};
    config.EventLegC = EventLegCConfig{
        false,
        EventLegCTriggerConfig{std::make_shared<const std::vector<EventLegCTriggerEvent>>(
                                   std::vector{EventLegCTriggerEvent::ExecutionSetClosed}),
                               0},
        EventLegCDirectionConfig{EventLegCDirectionMode::FollowProfitableOrder, std::nullopt},
        ModifyOrderTpSlPointsConfig{D("150"), D("60")}};
    config.MarketProtection = MarketProtectionConfig{1000, 1000, D("100"), BasisJumpGuardConfig{true, D("50")}};
    return config;
}

// Counts the evaluations the loop has made (each publishes its guard snapshot).
class Evaluations {
public:
    void Add() {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    std::uint64_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    void WaitFor(std::uint64_t count) const {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= count; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::uint64_t m_count = 0;
};

// Every evaluation here skips, so no order ever leaves the instance.
class NoOrders final : public ICommandExecutor {
public:
    Abs::BrokerOrderPreflightResult PreflightOrder(const AccountId&, const Abs::OrderSubmitRequest&,
                                                   std::stop_token) override {
        throw Norv::Base::NotSupportedException("no orders in this benchmark");
    }
    Abs::BrokerOrderSubmitResult SubmitOrder(const AccountId&, const Abs::OrderSubmitRequest&, std::stop_token) override {
        throw Norv::Base::NotSupportedException("no orders in this benchmark");
    }
    Abs::ModifyOrderTpSlResult ModifyOrderTpSl(const AccountId&, const Abs::ModifyOrderTpSlRequest&,
                                               std::stop_token) override {
        throw Norv::Base::NotSupportedException("no orders in this benchmark");
    }
    Abs::CloseOrderResult CloseOrder(const AccountId&, const Abs::CloseOrderRequest&, std::stop_token) override {
        throw Norv::Base::NotSupportedException("no orders in this benchmark");
    }
    std::vector<Abs::PlatformOrderSnapshot> QueryOpenOrders(const AccountId&, std::stop_token) override { return {}; }
    std::optional<Abs::CloseOrderResult> QueryClosedOrder(const AccountId&, const Norv::Vorerev::Core::OrderId&,
                                                          std::stop_token) override {
        return std::nullopt;
    }
    std::shared_ptr<Abs::IPlatformRegistry> PlatformRegistry() const override { return nullptr; }
};

// One running instance on the system clock over a ledger file, started into WaitingEntry with a
// quote of each leg held.
class Instance {
public:
    // ledger: 0 a WAL file as the program opens it, 1 in memory, 2 a WAL file that syncs only at
    // checkpoints (synchronous NORMAL), to show what the per-row sync costs.
    explicit Instance(int ledger) : m_dir(fs::temp_directory_path() / ("norv-quote-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        StateOptions options;
        options.EnableWal = true;
        options.BackupOnStartup = false;
        m_db = std::make_shared<StateDb>(options, ledger == 1 ? std::string(":memory:") : (m_dir / "state.db").string(),
                                         nullptr);
        if (ledger == 2) {
            m_db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) { c.Execute("PRAGMA synchronous = NORMAL;"); });
        }
        StrategyTemplatesRepository(m_db).Upsert(StrategyTemplateRecord{
            "tpl", "multi_account_hedge_arbitrage", "Hedge", 3, "{}", std::nullopt, true, Created, Created});
        BrokerAccountsRepository accounts(m_db);
        for (const char* id : {"acc-a", "acc-b"}) {
            accounts.Insert(BrokerAccountRecord{id, id, "Broker", std::nullopt, "mt4", "Live", std::nullopt, "1", true,
                                                Created, Created, "[]"});
        }
        StrategyInstanceRecord instance;
        instance.Id = "SI-1";
        instance.TemplateId = "tpl";
        instance.TypeCode = "multi_account_hedge_arbitrage";
        instance.ConfigSnapshotJson = "{}";
        instance.Status = "Configuring";
        instance.CreatedAt = Created;
        instance.UpdatedAt = Created;
        auto instances = std::make_shared<StrategyInstancesRepository>(m_db);
        instances->Insert(instance);
        auto events = std::make_shared<StrategyEventsRepository>(m_db);

        auto clock = std::make_shared<Norv::Base::SystemTimeProvider>();
        m_clock = clock;
        auto config = std::make_shared<HedgingStrategyConfig>();
        config->InstanceId = "SI-1";
        config->Hedging = Config();
        Strategy = std::make_shared<Hedging::HedgingStrategy>(
            config, std::make_shared<NoOrders>(), instances, events,
            std::make_shared<ExecutionSetsRepository>(m_db), std::make_shared<OrdersRepository>(m_db), clock,
            Norv::Base::NullLogger(), std::nullopt,
            [evaluations = Evaluated](const Deciders::EntryGuardSnapshot&) { evaluations->Add(); }, clock);
        Strategy->Start();
        while (Strategy->RuntimeState()->Status != StrategyInstanceStatus::WaitingEntry) {
            std::this_thread::yield();
        }
        WriteQuote(true);
        WriteQuote(false);
        Evaluated->WaitFor(1);
    }
    ~Instance() {
        Strategy->Stop(StopReason::UserStop);
        Strategy->Dispose();
        Strategy.reset();
        m_db->Dispose();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Quotes with no opportunity in either direction, so every evaluation skips.
    void WriteQuote(bool legA) {
        const auto now = m_clock->GetUtcNow();
        const Abs::QuoteTick tick = legA ? Abs::QuoteTick{Symbol("XAUUSD"), D("1999.90"), D("2000.00"), now}
                                         : Abs::QuoteTick{Symbol("XAUUSD.m"), D("1999.95"), D("2000.05"), now};
        Strategy->WriteQuote(QuoteTickEvent{now, AccountId(legA ? "acc-a" : "acc-b"), tick});
    }

    // The ledger's event rows and the database's size in bytes.
    std::pair<std::int64_t, std::int64_t> LedgerSize() const {
        return m_db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
            const auto rows = c.ExecuteScalarInt64("SELECT COUNT(*) FROM strategy_events;").value_or(0);
            const auto pages = c.ExecuteScalarInt64("PRAGMA page_count;").value_or(0);
            const auto pageBytes = c.ExecuteScalarInt64("PRAGMA page_size;").value_or(0);
            return std::pair{rows, pages * pageBytes};
        });
    }

    std::shared_ptr<Evaluations> Evaluated = std::make_shared<Evaluations>();
    std::shared_ptr<Hedging::HedgingStrategy> Strategy;

private:
    fs::path m_dir;
    std::shared_ptr<StateDb> m_db;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
};

void QuoteToDecision(benchmark::State& state) {
    Instance instance(static_cast<int>(state.range(0)));
    std::vector<double> micros;
    micros.reserve(100000);
    bool legA = true;
    for (auto _ : state) {
        const auto next = instance.Evaluated->Count() + 1;
        const auto start = std::chrono::steady_clock::now();
        instance.WriteQuote(legA);
        instance.Evaluated->WaitFor(next);
        const auto elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(elapsed.count() / 1e6);
        micros.push_back(elapsed.count());
        legA = !legA;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros.empty() ? 0.0 : micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.empty() ? 0.0 : micros.back();
}
// Argument 0: the ledger is a WAL file, as in the program; 1: an in-memory ledger, which leaves the
// strategy's own share without the disk's commit; 2: the WAL file synced only at checkpoints.
BENCHMARK(QuoteToDecision)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void SustainedQuoteRate(benchmark::State& state) {
    Instance instance(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto before = instance.Evaluated->Count();
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t written = 0;
        bool legA = true;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
            instance.WriteQuote(legA);
            legA = !legA;
            ++written;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["offered_per_s"] = static_cast<double>(written) / seconds;
        state.counters["handled_per_s"] = static_cast<double>(instance.Evaluated->Count() - before) / seconds;
        state.counters["queued_at_end"] = static_cast<double>(instance.Strategy->QueuedQuotes());
    }
}
BENCHMARK(SustainedQuoteRate)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

void QuoteFloodLedger(benchmark::State& state) {
    const auto quotes = static_cast<std::uint64_t>(state.range(0));
    Instance instance(0);
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    // Memory is counted from the end of the first iteration, which also fills the caches.
    std::int64_t residentAfterFirst = 0;
    std::uint64_t iteration = 0;
    for (auto _ : state) {
        const auto [rowsBefore, bytesBefore] = instance.LedgerSize();
        bool legA = true;
        for (std::uint64_t i = 0; i < quotes; ++i) {
            const auto next = instance.Evaluated->Count() + 1;
            instance.WriteQuote(legA);
            instance.Evaluated->WaitFor(next);
            legA = !legA;
        }
        const auto [rowsAfter, bytesAfter] = instance.LedgerSize();
        rows += rowsAfter - rowsBefore;
        bytes += bytesAfter - bytesBefore;
        if (++iteration == 1) residentAfterFirst = ResidentBytes();
    }
    const double thousands = static_cast<double>(state.iterations()) * static_cast<double>(quotes) / 1000.0;
    state.counters["rows_per_1k"] = static_cast<double>(rows) / thousands;
    state.counters["bytes_per_1k"] = static_cast<double>(bytes) / thousands;
    if (iteration > 1) {
        const double later = static_cast<double>(iteration - 1) * static_cast<double>(quotes) / 1000.0;
        state.counters["rss_bytes_per_1k"] = static_cast<double>(ResidentBytes() - residentAfterFirst) / later;
    }
}
// The argument is the flood's count per iteration; the longer one shows whether memory settles.
BENCHMARK(QuoteFloodLedger)->Arg(10000)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
