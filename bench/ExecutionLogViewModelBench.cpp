// The History tab over the 10,000-set ledger: a refresh from the click to the applied snapshot
// (the 200 newest sets), the snapshot's application on the UI thread, and one keystroke of
// the search (filters and sort) over 200 and over 10,000 loaded sets.
#include "HistoryLedger.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace Norv::Vorerev::App;
using namespace Norv::Vorerev::App::Services;
using Norv::Vorerev::App::ViewModels::ExecutionLogViewModel;

// Drives the history view model without a page, over the shared ledger. Each benchmark makes its
// own screen, whose constructor widens the range and waits until no load is pending, so that
// timing starts from a quiet model. The benchmarks then refresh it, apply a snapshot directly or
// change the search text. Waiting and deferred deletion need Qt's event queue, so main creates the
// application object before it runs them.
struct Screen {
    Screen() {
        auto appSettings = std::make_shared<AppSettingsViewModel>();
        appSettings->SetLanguage(AppLanguage::English);
        // Clock is declared further down, but member initialisers run before this body, so it is
        // already set.
        Model = std::make_unique<ExecutionLogViewModel>(
            Norv::Bench::TheHistoryLedger().Reader, Clock, Norv::Base::NullLogger(),
            std::make_shared<ViewModels::AppSettingsScreenSettings>(appSettings));
        // The ledger's sets are from early 2024: show every range.
        Model->SelectRangeCommand()->Execute(QStringLiteral("all"));
        Settle();
    }
    // Sleeps until events arrive rather than spinning, then flushes deferred deletions itself, as
    // processEvents leaves those queued when no event loop is running.
    void Settle() {
        while (Model->PendingLoadCount() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 1, 8));
    std::unique_ptr<ExecutionLogViewModel> Model;
};

void BM_RefreshToAppliedSnapshot(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        auto refresh = screen.Model->RefreshAsync();
        screen.Settle();
    }
    if (screen.Model->TotalSetCount() != 200) state.SkipWithError("unexpected set count");
}

void BM_ApplySnapshot200(benchmark::State& state) {
    Screen screen;
    const ExecutionLogSnapshot snapshot =
        Norv::Bench::TheHistoryLedger().Reader->Load(ExecutionLogQuery{std::nullopt, 200, std::nullopt});
    for (auto _ : state) {
        screen.Model->ApplySnapshot(snapshot);
        // Deleting the objects the last snapshot replaced is kept out of the time, yet done in
        // every pass so that they don't pile up.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// One keystroke: the query changes, the sets are sorted by candidate basis.
void Keystrokes(benchmark::State& state, int maxSets) {
    Screen screen;
    // Replaces the sets the constructor loaded, so that maxSets decides how many are searched.
    screen.Model->ApplySnapshot(
        Norv::Bench::TheHistoryLedger().Reader->Load(ExecutionLogQuery{std::nullopt, maxSets, std::nullopt}));
    // The seed gives every set the same candidate basis, 12.5, so the sort compares equal keys
    // throughout.
    screen.Model->SortSetsCommand()->Execute(QStringLiteral("candidateBasis"));
    bool longer = false;
    for (auto _ : state) {
        // Alternates between two texts, so each pass after the first really changes the query.
        screen.Model->SetQuery(longer ? QStringLiteral("broker1") : QStringLiteral("broker"));
        longer = !longer;
    }
    if (screen.Model->Sets()->Count() == 0) state.SkipWithError("the search found nothing");
}

void BM_KeystrokeOver200Sets(benchmark::State& state) { Keystrokes(state, 200); }
void BM_KeystrokeOver10000Sets(benchmark::State& state) { Keystrokes(state, 10'000); }

BENCHMARK(BM_RefreshToAppliedSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ApplySnapshot200)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeystrokeOver200Sets)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeystrokeOver10000Sets)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // Must come before QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen needs no display; a value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
