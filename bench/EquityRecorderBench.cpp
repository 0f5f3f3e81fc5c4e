// The equity recorder's two database costs on a WAL file database:
// - one sampling pass over five connected accounts (an account query, an open-orders query and
//   one insert each), driven by the recorder's own loop on a manual clock; "p50_ms" and
//   "p99_ms" are the pass's median and 99th percentile;
// - the hourly retention purge removing one hour of expired rows from a 30-day table of five
//   accounts sampled every 10 seconds (8,640 rows per account per day), which holds the
//   database's execute lock that ledger writes wait for.
#include "../tests/app/services/FakeAccountsSession.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Sqlite/Transaction.h"
#include "Norv/Vorerev/App/Services/Equity/EquitySnapshotRecorder.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRepository.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Vorerev/State/StateSql.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Abs = Norv::Vorerev::Platforms::Abstractions;
namespace Repos = Norv::Vorerev::State::Repositories;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;

// Two benchmarks work on a state database in a temporary folder that TempDatabase creates and
// removes. The sampling one hands five in-memory accounts to the recorder, moves a manual clock by
// one sample period per iteration and waits until the recorder is waiting again. The purge one
// bypasses the recorder: Fill writes rows straight into the table, and the repository's purge is
// timed while the table is held at a constant length. Both collect seconds per iteration and pass
// them to Percentiles. This instant is the clock's start in the first and the oldest row in the
// second.
const Instant Start = Instant::FromUtc(2024, 5, 6, 7, 0, 0);

// A connected account answering from memory, with three open orders.
class ConnectedAccount final : public Abs::IPlatformApi {
public:
    // The figures agree with each other: free margin is 10234.56 - 512.30 = 9722.26, and the three
    // profits add up to 120.10 - 45.25 + 159.71 = 234.56, the distance between equity and balance.
    // Fill writes the same amounts, so keep the two in step.
    explicit ConnectedAccount(std::string id) : m_id(std::optional<std::string>(std::move(id))) {
        m_info.AccountId = m_id;
        m_info.Equity = Norv::Vorerev::Core::Money(Decimal::Parse("10234.56"), "USD");
        m_info.Balance = Norv::Vorerev::Core::Money(Decimal::Parse("10000.00"), "USD");
        m_info.Margin = Norv::Vorerev::Core::Money(Decimal::Parse("512.30"), "USD");
        m_info.FreeMargin = Norv::Vorerev::Core::Money(Decimal::Parse("9722.26"), "USD");
        for (const char* profit : {"120.10", "-45.25", "159.71"}) {
            Abs::PlatformOrderSnapshot order;
            order.Profit = Decimal::Parse(profit);
            m_orders.push_back(order);
        }
    }

    Norv::Vorerev::Core::AccountId AccountId() const override { return m_id; }
    Abs::PlatformConnectionState State() const override { return Abs::PlatformConnectionState::Connected; }
    std::optional<std::string> ConnectedAddress() const override { return std::nullopt; }
    std::optional<TimeSpan> LastNetworkRtt() const override { return std::nullopt; }
    void Connect(std::stop_token) override {}
    void Disconnect(std::stop_token) override {}
    void RefreshSymbols(std::stop_token) override {}
    Abs::BrokerOrderPreflightResult PreflightOrder(const Abs::OrderSubmitRequest&, std::stop_token) override {
        return {};
    }
    Abs::BrokerOrderSubmitResult PlaceOrder(const Abs::OrderSubmitRequest&, std::stop_token) override { return {}; }
    Abs::ModifyOrderTpSlResult ModifyOrderTpSl(const Abs::ModifyOrderTpSlRequest&, std::stop_token) override {
        return {};
    }
    Abs::CloseOrderResult CloseOrder(const Abs::CloseOrderRequest&, std::stop_token) override { return {}; }
    // Account and orders are returned as copies from memory, so a sampling pass contains no
    // network delay and its time is mostly the recorder and the database.
    Abs::BrokerAccountInfo QueryAccount(std::stop_token) override { return m_info; }
    std::vector<Abs::PlatformOrderSnapshot> QueryOpenOrders(std::stop_token) override { return m_orders; }
    std::optional<Abs::CloseOrderResult> QueryClosedOrder(const Norv::Vorerev::Core::OrderId&, std::stop_token) override {
        return std::nullopt;
    }
    // An empty subscription is returned and the observer is dropped, so no quotes arrive.
    Norv::Base::Subscription SubscribeQuotes(const Norv::Vorerev::Core::Symbol&,
                                             std::shared_ptr<Norv::Base::IObserver<Abs::QuoteTick>>) override {
        return {};
    }
    // The three hubs exist because the interface returns references. This class publishes nothing
    // through them.
    Norv::Base::IObservable<Abs::PlatformConnectionState>& ConnectionStates() override { return m_states; }
    Norv::Base::IObservable<Abs::PlatformEvent>& Events() override { return m_events; }
    Norv::Base::IObservable<Abs::Unit>& SymbolsRefreshed() override { return m_refreshed; }
    // Hands out a new empty map on each call rather than null.
    std::shared_ptr<const SymbolMap> Symbols() const override { return std::make_shared<const SymbolMap>(); }
    std::optional<Decimal> CalculateOrderProfit(const Norv::Vorerev::Core::Symbol&, Abs::OrderSide, const Decimal&,
                                                const Decimal&, const Decimal&) const override {
        return std::nullopt;
    }
    void Dispose() override {}

private:
    Norv::Vorerev::Core::AccountId m_id;
    Abs::BrokerAccountInfo m_info;
    std::vector<Abs::PlatformOrderSnapshot> m_orders;
    Norv::Base::ObservableHub<Abs::PlatformConnectionState> m_states;
    Norv::Base::ObservableHub<Abs::PlatformEvent> m_events;
    Norv::Base::ObservableHub<Abs::Unit> m_refreshed;
};

// Owns the folder, the database and the repository on top of it. The process id in the name
// separates runs at the same time, and the benchmark's own name separates the two within one
// process.
class TempDatabase {
public:
    explicit TempDatabase(const char* name)
        : m_dir(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
        // Process ids are reused, so a killed run may have left a folder of this name. Its old
        // rows would distort the measurement.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        Norv::Vorerev::State::StateOptions options;
        // Turns off the startup backup, which has no part in either measurement.
        options.BackupOnStartup = false;
        Db = std::make_shared<Norv::Vorerev::State::StateDb>(options, (m_dir / "state.db").string(), nullptr);
        Repo = std::make_shared<Repos::EquityHistoryRepository>(Db);
    }
    ~TempDatabase() {
        // The order matters: the repository goes before the database it uses, and the database is
        // closed before its files are deleted. The error code overload keeps remove_all from
        // throwing out of the destructor, which would end the program.
        Repo.reset();
        Db->Dispose();
        Db.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::shared_ptr<Norv::Vorerev::State::StateDb> Db;
    std::shared_ptr<Repos::EquityHistoryRepository> Repo;

private:
    fs::path m_dir;
};

// Takes the samples in seconds and by value, so sorting leaves the caller's order alone, and
// reports milliseconds. The index is q times the count, rounded down: 500 samples give 250 and
// 495, while 40 samples give 20 and 39, so there p99 is the slowest one. The clamp keeps a q of 1
// inside the vector.
void Percentiles(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * static_cast<double>(samples.size())))];
    };
    state.counters["p50_ms"] = at(0.50) * 1e3;
    state.counters["p99_ms"] = at(0.99) * 1e3;
}

void BM_SamplingPassFiveAccounts(benchmark::State& state) {
    TempDatabase database("norv-equity-pass-bench");
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Start);
    auto session = std::make_shared<Norv::SessionTesting::FakeAccountsSession>();
    for (int i = 0; i < 5; ++i) session->Hold(std::make_shared<ConnectedAccount>("acc-" + std::to_string(i)));
    // Declared after the database, so the recorder is destroyed before the database is closed.
    Norv::Vorerev::App::Services::EquitySnapshotRecorder recorder(session, database.Repo, clock,
                                                                  Norv::Base::NullLogger());
    recorder.Start();
    std::vector<double> passes;
    for (auto _ : state) {
        // The clock may only move once the recorder is waiting on it. Advancing earlier would wake
        // nobody, and the pass would not start when the measurement does. Placed before the first
        // clock reading, this wait also keeps the recorder's startup out of the first sample.
        clock->WaitForWaiters(2);
        const auto begin = std::chrono::steady_clock::now();
        clock->Advance(Norv::Vorerev::App::Services::EquitySnapshotRecorder::SamplePeriod);
        // The loop waits on the clock again once its pass is written.
        clock->WaitForWaiters(2);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        // The pass runs on the recorder's side, so the time is taken by hand from the clock's
        // advance to the next wait. It includes waking the recorder and noticing that it is done.
        state.SetIterationTime(took.count());
        passes.push_back(took.count());
    }
    // Stops the loop before the results are worked out and the database goes away.
    recorder.Stop();
    Percentiles(state, std::move(passes));
}
// With 500 passes, p99 is the sample at index 495, with four slower ones above it, so a single
// outlier does not decide it.
BENCHMARK(BM_SamplingPassFiveAccounts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

// Rows of five accounts every 10 s in [from, to), in one transaction.
void Fill(Norv::Vorerev::State::StateDb& db, Instant from, Instant to) {
    db.Execute([&](Norv::Sqlite::Connection& connection, std::stop_token) {
        // One transaction covers the whole range, because a commit per row would make the
        // thirty-day fill of 5 * 8,640 * 30 = 1,296,000 rows very slow.
        Norv::Sqlite::Transaction transaction(connection);
        Norv::Sqlite::Statement insert(
            connection,
            "INSERT INTO equity_snapshots (account_id, recorded_at, equity, balance, margin, free_margin, floating_pnl)"
            " VALUES ($a, $t, '10234.56', '10000.00', '512.30', '9722.26', '234.56');");
        // The end is exclusive, so a later call that starts at the previous `to` adds no duplicate
        // times. An hour gives 360 times and 1,800 rows.
        for (Instant at = from; at < to; at = at + TimeSpan::FromSeconds(10)) {
            // The text is formatted once per time and shared by the five accounts. The insert
            // statement is likewise prepared once and only bound anew.
            const std::string text = Norv::Vorerev::State::StateSql::FormatInstant(at);
            for (int i = 0; i < 5; ++i) {
                insert.Bind("$a", std::string("acc-") + std::to_string(i));
                insert.Bind("$t", text);
                insert.ExecuteNonQuery();
            }
        }
        transaction.Commit();
    });
}

void BM_HourlyPurgeOfThirtyDayTable(benchmark::State& state) {
    TempDatabase database("norv-equity-purge-bench");
    // Thirty days up to `end`, plus one interval per account open all along and one closed each hour.
    Instant end = Start + TimeSpan::FromDays(30);
    Fill(*database.Db, Start, end);
    for (int i = 0; i < 5; ++i) {
        const std::string account = "acc-" + std::to_string(i);
        database.Repo->OpenInterval(Repos::ConnectionInterval{"open-" + account, account, Start, std::nullopt,
                                                              Repos::ConnectionIntervalState::Connected, std::nullopt});
    }
    // Starts at the oldest row and moves in step with `end`, so the two stay thirty days apart. In
    // the first iteration the cutoff is Start plus one hour, which puts the rows from Start to 59
    // min 50 s after it in front of the cutoff.
    Instant cutoff = Start;
    std::vector<double> purges;
    for (auto _ : state) {
        // Keep the table at thirty days: one more hour in, then one hour out.
        state.PauseTiming();
        // Runs while timing is paused. The reported time is set by hand anyway, but the pause also
        // keeps the refill out of the CPU time.
        Fill(*database.Db, end, end + TimeSpan::FromHours(1));
        end = end + TimeSpan::FromHours(1);
        cutoff = cutoff + TimeSpan::FromHours(1);
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        database.Repo->PurgeOlderThan(cutoff);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(took.count());
        purges.push_back(took.count());
    }
    Percentiles(state, std::move(purges));
    // Worked out from the fill rather than counted: 3,600 s / 10 s = 360 times for five accounts,
    // 1,800 rows.
    state.counters["rows_per_purge"] = 5 * 360;
}
// The fixed count keeps the library from calling the function again to find one, so the thirty-day
// table is filled only once. Forty purges move the cutoff by 40 hours, far less than the table's
// length.
BENCHMARK(BM_HourlyPurgeOfThirtyDayTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
