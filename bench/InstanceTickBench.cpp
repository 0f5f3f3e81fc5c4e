// One quote tick on the instance screen, from the platform's callback to every bound update:
// the leg's quote and both basis series worked on the calling thread, then the UI queue's
// hand-over (quote card texts, both chart series, the manual entry plans' basis), with the
// quote cards listed as the screen lists them. Ticks alternate between legs A and B, as 100
// ticks a second on each leg bring them; the counter reports the UI thread's time per tick.
#include "../tests/app/viewmodels/InstanceTestSupport.h"
#include "../tests/engine/HedgingConfigSamples.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyInstanceItem;
using Norv::Vorerev::App::Services::StrategyInstanceState;
using Norv::Vorerev::App::ViewModels::Strategies::StrategyInstanceViewModel;

// The UI queue, run by the benchmark's loop.
class LoopQueue final : public Norv::Vorerev::App::IUiPost {
public:
    void Post(std::function<void()> action) override {
        std::lock_guard lock(m_mutex);
        m_actions.push_back(std::move(action));
    }
    bool IsUiThread() const override { return true; }
    void Drain() {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(m_mutex);
                if (m_actions.empty()) return;
                next = std::move(m_actions.front());
                m_actions.pop_front();
            }
            next();
        }
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_actions;
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_InstanceTickToBoundUpdates(benchmark::State& state) {
    AppSettingsViewModel settings;
    QObject owner;
    auto* row = new StrategyInstanceItem(&owner);
    row->SetId(QStringLiteral("SI-1"));
    row->SetSymbol(QStringLiteral("XAUUSD"));
    row->SetConfig(std::make_shared<const Norv::Vorerev::Engine::HedgingConfig>(
        Norv::Vorerev::Engine::Testing::SampleConfig()));
    std::vector<StrategyAccount*> accounts;
    for (int i = 0; i < 2; ++i) {
        auto* account = new StrategyAccount();
        account->SetAccountId(QStringLiteral("acc-%1").arg(i));
        accounts.push_back(account);
    }
    row->SetAccounts(accounts);
    row->SetState(StrategyInstanceState::Waiting);
    auto session = std::make_shared<Norv::Testing::Instance::ScriptedSession>();
    session->Host->Hold("SI-1", Norv::Vorerev::Engine::StrategyInstanceStatus::WaitingEntry);
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2026, 3, 2, 9));
    auto ui = std::make_shared<LoopQueue>();
    StrategyInstanceViewModel::Dependencies deps;
    deps.Session = session;
    deps.Time = clock;
    deps.UiPost = ui;
    auto vm = std::make_unique<StrategyInstanceViewModel>(row, &settings, deps);
    // Every announcement is heard, as bindings hear them.
    int heard = 0;
    QObject::connect(vm.get(), &Norv::Vorerev::App::ObservableObject::PropertyChanged, [&heard] { ++heard; });
    // Fill both series to their cap first: the steady state drops one point per tick.
    for (int i = 0; i < 2 * StrategyInstanceViewModel::MaxBasisPoints; ++i) {
        vm->OnLegTick(i % 2, Decimal(2000) + Decimal(i % 50) / Decimal(100), Decimal(2001), clock->GetUtcNow());
    }
    ui->Drain();

    int tick = 0;
    double uiSeconds = 0;
    for (auto _ : state) {
        ++tick;
        const Instant at = Instant::FromUtc(2026, 3, 2, 9) + TimeSpan::FromMilliseconds(5LL * tick);
        vm->OnLegTick(tick % 2, Decimal(2000) + Decimal(tick % 50) / Decimal(100),
                      Decimal(2000) + Decimal(tick % 50 + 12) / Decimal(100), at);
        const double started = ThreadCpuSeconds();
        ui->Drain();
        uiSeconds += ThreadCpuSeconds() - started;
    }
    state.counters["ui_us_per_tick"] = benchmark::Counter(uiSeconds * 1e6 / static_cast<double>(tick));
    if (vm->BasisChartPointsLong().size() != StrategyInstanceViewModel::MaxBasisPoints) {
        state.SkipWithError("the series left its cap");
    }
    benchmark::DoNotOptimize(heard);
    QCoro::waitFor(vm->DisposeAsync());
}
BENCHMARK(BM_InstanceTickToBoundUpdates)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
