// Ticks applied to a two-leg instance's quote panel, as the instance screen pays for them on
// the UI thread: the quote row's bid, ask, spread and tick time, both manual entry plans'
// basis, the re-read of the texts bound to them and the relayout of the panel (the window's
// polish). Drawing is left out: it runs on the render thread in the program. The legs tick in
// turn; at 100 ticks a second per leg the UI thread has 5 ms between ticks, and the target is
// under 1 ms per tick.
#include "FoundationQmlHost.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/ManualEntryPanel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)

namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::FoundationQmlHost;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::App::RowListModel;
using Norv::Vorerev::App::ThemeManager;
using namespace Norv::Vorerev::App::ViewModels::Strategies;

const QByteArray PanelQml = R"(
import QtQuick
import Norv.Vorerev.Controls
QuotePanel {
    width: 560
    viewModel: instance
}
)";

void BM_QuoteTickOnThePanel(benchmark::State& state) {
    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    RowListModel quotes(QuoteRow::staticMetaObject);
    QuoteRow a(LegRole::LegA, {"acc-ic", "5512093", "ICMarkets-Live07", "IC Markets", "#2563EB"}, 2);
    QuoteRow b(LegRole::LegB, {"acc-pp", "880214", "Pepperstone-Edge", "Pepperstone", "#0E9F6E"}, 2);
    quotes.Append(&a);
    quotes.Append(&b);
    ManualEntryPanel manual(&settings, [](Norv::Vorerev::Engine::HedgingDirection) -> QCoro::Task<bool> { co_return false; },
                            [] { return true; });
    QQmlPropertyMap instance;
    instance.insert(QStringLiteral("Settings"), QVariant::fromValue(static_cast<QObject*>(&settings)));
    instance.insert(QStringLiteral("Quotes"), QVariant::fromValue(static_cast<QObject*>(&quotes)));
    instance.insert(QStringLiteral("HasManualEntry"), true);
    instance.insert(QStringLiteral("ManualEntry"), QVariant::fromValue(static_cast<QObject*>(&manual)));

    QQuickRenderControl control;
    QQuickWindow window(&control);
    window.resize(700, 700);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    engine.rootContext()->setContextProperty(QStringLiteral("instance"), &instance);
    QString errors;
    QObject::connect(&engine, &QQmlEngine::warnings, [&errors](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) errors += warning.toString() + QLatin1Char('\n');
    });
    QQmlComponent component(&engine);
    component.setData(PanelQml, QUrl(QStringLiteral("qrc:/bench/Panel.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    root->setParentItem(window.contentItem());
    const Decimal point = Decimal::Parse("0.01");
    const Instant start = Instant::FromUtc(2025, 3, 1, 9, 30);
    // Prices walk a little so every text changes, as live quotes do.
    const Decimal step = Decimal::Parse("0.01");
    Decimal bid = Decimal::Parse("2315.40");
    a.ApplyTick(bid, bid + step, point, start);
    b.ApplyTick(bid, bid + step, point, start);
    control.polishItems();

    std::int64_t tick = 0;
    for (auto _ : state) {
        ++tick;
        bid += (tick % 7 < 4) ? step : -step;
        QuoteRow& leg = tick % 2 == 0 ? a : b;
        leg.ApplyTick(bid, bid + step * (tick % 3 + 1), point, Instant::FromUtcTicks(start.UtcTicks() + tick * 50'000));
        manual.UpdateBasis(a, b, point);
        control.polishItems();
    }
    if (!errors.isEmpty()) state.SkipWithError(errors.toUtf8().constData());
    state.counters["ticks_per_s_per_leg"] = 100;
    root.reset();
}
BENCHMARK(BM_QuoteTickOnThePanel)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
