// The Home tab's live updates: one account row taking a figure update with a full 720-point
// series (every text announced, the oldest point dropped), and five online accounts updated
// together while the account list, the account panel and its equity curve are bound to the
// view model in a window. The second reports the time per account update and what 50 updates a
// second on each of the five accounts cost of one core.
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdlib>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ConnState;
using Norv::Vorerev::App::FoundationQmlHost;
using Norv::Vorerev::App::RowListModel;
using Norv::Vorerev::App::ThemeManager;
using Norv::Vorerev::App::ViewModels::Home::TerminalAccountItem;
using Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel;
using Norv::Vorerev::Platforms::Abstractions::BrokerAccountInfo;

// Figures that differ from the previous ones in every member, so every text is announced.
BrokerAccountInfo Figures(int tick) {
    BrokerAccountInfo info;
    const Decimal cents(tick % 1000);
    info.Balance = {Decimal::Parse("10000.00") + cents / Decimal(100), "USD"};
    info.Equity = {Decimal::Parse("10012.50") + cents / Decimal(50), "USD"};
    info.Margin = {Decimal::Parse("250.00") + cents / Decimal(100), "USD"};
    info.FreeMargin = {Decimal::Parse("9762.50") + cents / Decimal(100), "USD"};
    info.MarginLevel = Decimal::Parse("4005.00") + cents;
    info.Leverage = 100 + tick % 2;
    info.Time = Instant::FromUtc(2026, 3, 2, 9) + TimeSpan::FromMilliseconds(20LL * tick);
    return info;
}

// The calling thread's CPU time: the UI thread's own work, whatever else the machine runs.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_ApplyAccountInfoWithFullSeries(benchmark::State& state) {
    AppSettingsViewModel settings;
    TerminalAccountItem row;
    row.SetConn(ConnState::Online);
    // Listed, as the Home tab lists it: each announcement reaches the list's roles.
    RowListModel list(TerminalAccountItem::staticMetaObject);
    list.Append(&row);
    for (int i = 0; i < 720; ++i) row.RecordEquitySnapshot(Instant::FromUtc(2026, 3, 2) + TimeSpan::FromSeconds(i), Decimal(i));
    int tick = 0;
    for (auto _ : state) {
        row.ApplyAccountInfo(Figures(++tick));
    }
    if (row.LivePoints()->Count() != 720) state.SkipWithError("the series did not stay at 720 points");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyAccountInfoWithFullSeries)->Unit(benchmark::kMicrosecond);

constexpr auto HomeQml = R"(
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
Item {
    width: 1280
    height: 800
    property var viewModel: null
    BoundAccountsPanel { x: 0; width: 280; height: 800; viewModel: parent.viewModel }
    AccountPanel { x: 300; width: 960; viewModel: parent.viewModel }
}
)";

void BM_FiveAccountsUpdatedWithTheHomeControlsBound(benchmark::State& state) {
    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    std::unique_ptr<VorerevTerminalViewModel> vm(VorerevTerminalViewModel::CreateDesignTime());

    QQmlComponent component(&engine);
    component.setData(HomeQml, QUrl(QStringLiteral("qrc:/bench/Home.qml")));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    QQuickWindow window;
    window.resize(1280, 800);
    std::unique_ptr<QObject> root(component.beginCreate(engine.rootContext()));
    auto* item = qobject_cast<QQuickItem*>(root.get());
    item->setProperty("viewModel", QVariant::fromValue<QObject*>(vm.get()));
    component.completeCreate();
    item->setParentItem(window.contentItem());
    window.show();

    // The five sample accounts that are online, each with a full series.
    std::vector<TerminalAccountItem*> online;
    for (QObject* object : vm->Accounts()->Rows()) {
        auto* row = static_cast<TerminalAccountItem*>(object);
        if (row->Conn() != ConnState::Online) continue;
        for (int i = 0; i < 720; ++i) row->RecordEquitySnapshot(Instant::FromUtc(2026, 3, 2) + TimeSpan::FromSeconds(i), Decimal(i));
        online.push_back(row);
    }
    if (online.size() != 5) {
        state.SkipWithError("the sample has not five online accounts");
        return;
    }
    QCoreApplication::processEvents();

    int tick = 0;
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        for (TerminalAccountItem* row : online) row->ApplyAccountInfo(Figures(++tick));
        // Bindings, the chart's once-a-frame refresh and whatever else the updates queued.
        QCoreApplication::processEvents();
    }
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const auto updates = static_cast<double>(state.iterations()) * static_cast<double>(online.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(updates));
    state.counters["cpu_us_per_update"] = cpu * 1e6 / updates;
    // 5 accounts x 50 updates a second: the share of one core the UI thread spends on them.
    state.counters["core_share_at_250_per_s"] = cpu / updates * 250.0;
    root.reset();
}
BENCHMARK(BM_FiveAccountsUpdatedWithTheHomeControlsBound)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
