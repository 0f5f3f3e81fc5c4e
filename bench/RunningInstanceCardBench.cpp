// A language switch with 500 running-instance cards bound to their rows and the settings
// object, as a long strategy list pays for it on the UI thread: the settings object's
// announcements, each card's refresh, the re-read of every caption bound on the cards and the
// relayout of every card (the window's polish). Drawing is not measured: it runs on the render
// thread in the program. The second variant gives the rows the settings object too, as a list
// that wants the rows' translated basis does; the rows then re-announce their texts on every
// one of the settings object's notifications. The "listed" variants hold the same 500 rows in
// the strategy list as the Strategy tab has it, where only the cards in view exist.
#include "FoundationQmlHost.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)

namespace {

using Norv::Base::Decimal;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::FoundationQmlHost;
using Norv::Vorerev::App::ThemeManager;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyInstanceItem;
using Norv::Vorerev::App::Services::StrategyInstanceState;

constexpr int CardCount = 500;

// Placed by index, not by a positioner: a list view places its delegates itself, and a Flow
// of 500 would measure its own re-positioning rather than the cards.
const QByteArray ListQml = R"(
import QtQuick
import Norv.Vorerev.Controls
Item {
    width: 2400
    height: 1200
    Repeater {
        model: rows
        RunningInstanceCard {
            required property int index
            required property var modelData
            x: (index % 6) * 388
            y: Math.floor(index / 6) * 300
            width: 380
            row: modelData
            settings: appSettings
        }
    }
}
)";

// The strategy list as the Strategy tab shows it: one row of cards that scrolls sideways, so
// only the cards in view (and those kept for reuse) exist and follow a switch.
const QByteArray StrategyListQml = R"(
import QtQuick
import Norv.Vorerev.Controls
ListView {
    width: 2400
    height: 320
    orientation: ListView.Horizontal
    spacing: 12
    reuseItems: true
    model: rows
    delegate: RunningInstanceCard {
        required property var modelData
        width: 380
        row: modelData
        settings: appSettings
    }
}
)";

std::vector<std::unique_ptr<StrategyInstanceItem>> MakeRows(const AppSettingsViewModel* rowSettings) {
    std::vector<std::unique_ptr<StrategyInstanceItem>> rows;
    for (int i = 0; i < CardCount; ++i) {
        auto row = std::make_unique<StrategyInstanceItem>();
        row->SetId(QStringLiteral("inst-%1").arg(i));
        row->SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
        row->SetLabel(QStringLiteral("Gold A/B %1").arg(i));
        row->SetSymbol(QStringLiteral("XAUUSD"));
        row->SetStartedAt(QStringLiteral("2025-03-01 09:30:00"));
        std::vector<StrategyAccount*> accounts;
        for (int leg = 1; leg <= 2; ++leg) {
            auto* account = new StrategyAccount;
            account->SetServer(QStringLiteral("Server-%1").arg(leg));
            account->SetColorHex(QStringLiteral("#2563EB"));
            account->SetLeg(leg);
            accounts.push_back(account);
        }
        row->SetAccounts(std::move(accounts));
        row->SetState(static_cast<StrategyInstanceState>(i % 4));
        row->SetRealizedPnl(Norv::Vorerev::App::Figure::Known(Decimal::Parse(i % 3 == 0 ? "-12.5" : "1234.5")));
        row->SetRuntime(QStringLiteral("1h 05m"));
        if (rowSettings) row->SetSettings(rowSettings);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The cards in an item's visual tree.
int CountCards(const QQuickItem* item) {
    int count = QByteArray(item->metaObject()->className()).startsWith("RunningInstanceCard_QMLTYPE") ? 1 : 0;
    for (const QQuickItem* child : item->childItems()) count += CountCards(child);
    return count;
}

void LanguageSwitch(benchmark::State& state, const QByteArray& qml, int expectedCards) {
    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    const bool rowsTranslate = state.range(0) != 0;
    const auto rows = MakeRows(rowsTranslate ? &settings : nullptr);
    QList<QObject*> model;
    for (const auto& row : rows) model.append(row.get());

    // A window driven by hand: its polish (every layout and text relaid for the new captions)
    // runs on this thread as the program's UI thread runs it; drawing belongs to the render
    // thread there and is left out (the offscreen platform would rasterise it in software).
    QQuickRenderControl control;
    QQuickWindow window(&control);
    window.resize(2400, 1200);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    engine.rootContext()->setContextProperty(QStringLiteral("rows"), QVariant::fromValue(model));
    engine.rootContext()->setContextProperty(QStringLiteral("appSettings"), &settings);
    QString errors;
    QObject::connect(&engine, &QQmlEngine::warnings, [&errors](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) errors += warning.toString() + QLatin1Char('\n');
    });
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/List.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    root->setParentItem(window.contentItem());
    control.polishItems();
    const int cards = CountCards(root.get());
    if (cards < expectedCards) {
        state.SkipWithError("the cards were not created");
        return;
    }
    // The first layout of every card, then a switch there and back warms the text layouts of
    // both languages, so the loop measures switches alone.
    control.polishItems();
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::SimplifiedChinese}) {
        settings.SetLanguage(language);
        control.polishItems();
    }

    int round = 0;
    for (auto _ : state) {
        settings.SetLanguage(round++ % 2 == 0 ? AppLanguage::English : AppLanguage::SimplifiedChinese);
        control.polishItems();
    }
    if (!errors.isEmpty()) state.SkipWithError(errors.toUtf8().constData());
    state.counters["cards"] = cards;
    root.reset();
}

void BM_LanguageSwitchWith500Cards(benchmark::State& state) { LanguageSwitch(state, ListQml, CardCount); }
BENCHMARK(BM_LanguageSwitchWith500Cards)->Arg(0)->Arg(1)->ArgName("rowsTranslate")->Unit(benchmark::kMillisecond);

// 500 instances in the strategy list: what a user of the program waits for.
void BM_LanguageSwitchWith500InstancesListed(benchmark::State& state) { LanguageSwitch(state, StrategyListQml, 6); }
BENCHMARK(BM_LanguageSwitchWith500InstancesListed)->Arg(0)->Arg(1)->ArgName("rowsTranslate")->Unit(benchmark::kMillisecond);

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
