// One instance row's state change among 500 on the Strategy tab, as the UI thread pays for it:
// the service's announcement, the view model's counts and re-filter (inserts and removals
// only), the page's layout and one drawn frame of the window. The filter is "waiting", so each
// change takes a card out of the list or puts one back.
#include "../tests/app/viewmodels/InstanceTestSupport.h"
#include "../tests/support/qt/include/Norv/Testing/StrategyTabStandIns.h"
#include "FoundationQmlHost.h"
#include "OffscreenQuickApp.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// These modules are static plugins. Without the references here the linker may leave them out, and
// the import in PageQml would then fail when the page is loaded.
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ViewsPlugin)

namespace {

namespace Svc = Norv::Vorerev::App::Services;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::FoundationQmlHost;
using Norv::Vorerev::App::ThemeManager;
using Norv::Vorerev::App::ViewModels::Strategies::StrategiesFilter;
using Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel;

constexpr int RowCount = 500;

// The name tab is looked up in the engine's root context, so that property has to be set before
// the page is created. The size repeats the window's 1480 by 920; change both together, or the
// page no longer fills the drawn frame.
const QByteArray PageQml = R"(
import QtQuick
import Norv.Vorerev.Views
StrategiesIndexView { width: 1480; height: 920; viewModel: tab }
)";

// The library may call this body several times per argument while it settles on an iteration
// count; the setup above the loop is then rebuilt each time and stays out of the measured time.
// The order of the locals matters: they are destroyed in reverse, so the page and the engine with
// its bindings go before the tab, the settings and the theme manager they point to.
void BM_RowStateChangeAmong500(benchmark::State& state) {
    // main makes the same call first, and each run of this body makes it again, so it has to bear
    // being called repeatedly.
    Norv::Bench::OffscreenQuickApp();
    // 0: the view model's share alone (the page is built but not drawn); 1: drawn as well;
    // 2: a frame drawn without any change, the cost of drawing and reading back the window.
    const bool drawn = state.range(0) != 0;
    const bool changes = state.range(0) != 2;
    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    auto service = std::make_shared<Norv::Testing::ListedInstances>();
    std::vector<Svc::StrategyInstanceItem*> rows;
    for (int i = 0; i < RowCount; ++i) {
        auto* row = new Svc::StrategyInstanceItem(service.get());
        row->SetId(QStringLiteral("SI-%1").arg(i));
        row->SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
        row->SetLabel(QStringLiteral("Gold A/B %1").arg(i));
        row->SetSymbol(QStringLiteral("XAUUSD"));
        std::vector<Svc::StrategyAccount*> accounts;
        for (int leg = 1; leg <= 2; ++leg) {
            auto* account = new Svc::StrategyAccount;
            account->SetLeg(leg);
            accounts.push_back(account);
        }
        row->SetAccounts(std::move(accounts));
        // Even indexes wait and odd ones have ended, so 250 of the 500 rows pass the filter. Row 0
        // is one of them, which the timed loop relies on.
        row->SetState(i % 2 == 0 ? Svc::StrategyInstanceState::Waiting : Svc::StrategyInstanceState::Ended);
        row->SetSettings(&settings);
        service->Instances()->Append(row);
        rows.push_back(row);
    }
    StrategiesIndexViewModel::Dependencies deps;
    deps.Session = std::make_shared<Norv::Testing::Instance::ScriptedSession>();
    deps.Instances = service;
    deps.ResumeCoordinator = std::make_shared<Norv::Testing::NoResume>();
    deps.EndGuard = std::make_shared<Norv::Testing::NoEnd>();
    // Nothing in the benchmark moves this clock, so whatever reads it sees 09:00 UTC on 2 March
    // 2026 in every run.
    deps.Time = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 2, 9));
    deps.UiPost = std::make_shared<Norv::Vorerev::App::QtUiPost>();
    StrategiesIndexViewModel tab(&settings, deps);
    // Set before the page exists, so the first layout is already made for the waiting rows and the
    // filter switch is not timed.
    tab.SetFilter(StrategiesFilter::Waiting);

    QQuickWindow window;
    window.resize(1480, 920);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    engine.rootContext()->setContextProperty(QStringLiteral("tab"), &tab);
    QString errors;
    // Connected before the component is created, so warnings raised during creation are gathered
    // along with those from the loop. They fail the run only after the loop.
    QObject::connect(&engine, &QQmlEngine::warnings, [&errors](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) errors += warning.toString() + QLatin1Char('\n');
    });
    QQmlComponent component(&engine);
    component.setData(PageQml, QUrl(QStringLiteral("qrc:/bench/Page.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    // This sets the visual parent only. The page still belongs to root, whose reset at the end
    // deletes it while the window, the engine and the tab are alive.
    root->setParentItem(window.contentItem());
    // The first grab pays for setting up the scene graph and laying out the page, so it is taken
    // once before timing starts.
    window.show();
    (void)window.grabWindow();

    int round = 0;
    for (auto _ : state) {
        // The first waiting row leaves the list, then comes back.
        Svc::StrategyInstanceItem* row = rows[0];
        // Round 0 sets Ended, round 1 sets Waiting, round 2 Ended again: as the row starts out
        // Waiting, no call repeats the state it already has.
        if (changes) service->Change(row, round++ % 2 == 0 ? Svc::StrategyInstanceState::Ended : Svc::StrategyInstanceState::Waiting);
        if (drawn) benchmark::DoNotOptimize(window.grabWindow());
    }
    if (!errors.isEmpty()) state.SkipWithError(errors.toUtf8().constData());
    state.counters["rows"] = RowCount;
    // Taken after the last change: an odd number of changes leaves row 0 Ended, an even number
    // leaves it Waiting, so the figure can differ by one between runs.
    state.counters["listed"] = tab.Instances()->Count();
    root.reset();
}
BENCHMARK(BM_RowStateChangeAmong500)->Arg(0)->Arg(1)->Arg(2)->ArgName("drawn")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Norv::Bench::OffscreenQuickApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
