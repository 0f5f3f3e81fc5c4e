// How long a support bundle holds the state database's execute lock (every ledger write waits
// meanwhile) while it copies a 100 MB database with the online backup. The manual time of each
// iteration is the time spent inside Execute; the whole bundle is built around it, as the
// support dialog builds it.
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"
#include "Norv/Vorerev/State/StateDataScope.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Norv::Vorerev::App::Services;
using namespace Norv::Vorerev::App::Services::Diagnostics;
namespace State = Norv::Vorerev::State;

// Only the account list is read by the bundle.
class NoAccountsSession final : public IGlobalSession {
public:
    std::vector<PlatformPtr> Accounts() const override { return {}; }
    std::vector<State::Repositories::BrokerAccountRecord> AccountRecords() const override { return {}; }
    void Initialize(std::stop_token) override {}
    void WaitForAutoConnect(std::stop_token) override {}
    void Reset(std::stop_token) override {}
    PlatformPtr AddAccount(const Norv::Vorerev::Core::AccountConfig&, std::string_view, std::stop_token) override {
        // Calls that would have to return a real result throw instead, so a bundle that began to
        // use them would fail here rather than be measured on made-up data.
        throw Norv::Base::InvalidOperationException("not here");
    }
    void RemoveAccount(const Norv::Vorerev::Core::AccountId&, std::stop_token) override {}
    bool RequestUiDisconnect(const Norv::Vorerev::Core::AccountId&, std::stop_token) override { return false; }
    AccountPreviewResult TryConnectPreview(const Norv::Vorerev::Core::AccountConfig&, std::string_view,
                                           std::stop_token) override {
        throw Norv::Base::InvalidOperationException("not here");
    }
    PlatformPtr GetAccountApi(const Norv::Vorerev::Core::AccountId&) const override { return nullptr; }
    std::string StartHedgingStrategy(const Norv::Vorerev::Engine::StartHedgingRequest&, std::stop_token) override {
        throw Norv::Base::InvalidOperationException("not here");
    }
    Norv::Vorerev::Engine::StopOutcome StopStrategy(Norv::Vorerev::Engine::StopReason, std::stop_token) override {
        return Norv::Vorerev::Engine::StopOutcome::Ended;
    }
    void DetachStrategy(std::stop_token) override {}
    Norv::Vorerev::Engine::ManualOpenResult ForceOpenManual(Norv::Vorerev::Engine::HedgingDirection,
                                                            std::stop_token) override {
        throw Norv::Base::InvalidOperationException("not here");
    }
    Norv::Vorerev::Engine::ManualCloseResult ForceCloseManual(std::stop_token) override {
        throw Norv::Base::InvalidOperationException("not here");
    }
    std::shared_ptr<const Norv::Vorerev::Engine::HedgingConfig> CurrentConfig() const override { return nullptr; }
    std::shared_ptr<Norv::Vorerev::Engine::IStrategyHost> StrategyHost() const override { return nullptr; }
    std::shared_ptr<Norv::Vorerev::Engine::IStrategyEvents> StrategyEvents() const override { return nullptr; }
    std::shared_ptr<Norv::Vorerev::App::Services::HedgingDefaultsProvider> HedgingDefaultsProvider() const override { return nullptr; }
    // The interface hands out a reference, so a real hub has to live as long as the session,
    // although this class never publishes to it.
    Norv::Base::IObservable<Norv::Vorerev::Platforms::Abstractions::AccountsChangedEvent>& AccountsChanged() override {
        return m_changes;
    }

private:
    Norv::Base::ObservableHub<Norv::Vorerev::Platforms::Abstractions::AccountsChangedEvent> m_changes;
};

// Wraps another state database and times the operations passed through it. The bundle service gets
// this wrapper, while the benchmark fills and disposes the wrapped database directly. LastHold
// keeps only the latest operation, so a second Execute within one bundle would overwrite the
// first.
class TimedStateDb final : public State::IStateDb {
public:
    explicit TimedStateDb(std::shared_ptr<State::IStateDb> inner) : m_inner(std::move(inner)) {}
    std::chrono::nanoseconds LastHold{};

    using IStateDb::Execute;
    void Execute(const State::StateOperation& op, std::stop_token token) override {
        m_inner->Execute(
            [&](Norv::Sqlite::Connection& connection, std::stop_token inner) {
                // The clock starts inside the wrapped database's callback, so time spent waiting
                // before the operation begins is not counted. If op throws, LastHold keeps its
                // earlier value.
                const auto start = std::chrono::steady_clock::now();
                op(connection, inner);
                LastHold = std::chrono::steady_clock::now() - start;
            },
            token);
    }
    void Dispose() override { m_inner->Dispose(); }

private:
    std::shared_ptr<State::IStateDb> m_inner;
};

void BM_BundleLockHoldOnA100MbStateDb(benchmark::State& state) {
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("norv-bundle-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "db");
    auto real = std::make_shared<State::StateDb>(State::StateOptions{}, (root / "db" / "state.db").string(), nullptr);
    real->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
        // 100 MB of ledger-like rows, committed and checkpointed as a long-running user's file.
        c.Execute("CREATE TABLE bulk (id INTEGER PRIMARY KEY, payload TEXT NOT NULL);"
                  "BEGIN;"
                  "WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 99999) "
                  "INSERT INTO bulk (payload) SELECT printf('%.1000c', 'x') || n FROM k;"
                  "COMMIT;"
                  "PRAGMA wal_checkpoint(TRUNCATE);");
    });
    auto timed = std::make_shared<TimedStateDb>(real);
    DiagnosticBundleEnvironment environment;
    // Temporary files go below root, so the final remove_all takes them along. The lambda copies
    // root because the environment is moved into the service.
    environment.TempFolder = [root] { return (root / "tmp").string(); };
    DiagnosticBundleService service(std::make_shared<Norv::Vorerev::Core::Configuration::VorerevClientOptions>(),
                                    std::make_shared<Norv::Base::SystemTimeProvider>(), timed,
                                    std::make_shared<State::StateDataScope>((root / "db").string()),
                                    std::make_shared<NoAccountsSession>(), std::make_shared<SentryEventTracker>(),
                                    nullptr, std::move(environment));
    DiagnosticBundleCreateOptions options;
    // The path is the same in each iteration, so at most one archive is left at this place for the
    // cleanup.
    options.DestinationZipPath = (root / "bundle.zip").string();
    options.OverrideDataRoot = (root / "data").string();
    std::int64_t dbBytes = 0;
    for (auto _ : state) {
        const auto result = service.Create(options);
        benchmark::DoNotOptimize(result.SizeBytes);
        // The library expects seconds: a hold of 40,000,000 ns is passed on as 0.04. The rest of
        // the bundle's work does not enter the reported time.
        state.SetIterationTime(std::chrono::duration<double>(timed->LastHold).count());
    }
    // Read before the folder is removed. The counter divides by 1,048,576, so 104,857,600 bytes
    // would show as 100.
    dbBytes = static_cast<std::int64_t>(fs::file_size(root / "db" / "state.db"));
    state.counters["db_mb"] = static_cast<double>(dbBytes) / 1048576.0;
    // The database is closed before its files are deleted. The wrapper and the service still hold
    // pointers to it, but nothing calls them after this point.
    real->Dispose();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
// A fixed count means the function runs once, so the large database is built once. Left to itself,
// the library would repeat the run until the manual time added up, and that time is only part of
// what an iteration really takes.
BENCHMARK(BM_BundleLockHoldOnA100MbStateDb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
