// A language switch with 500 running-instance cards bound to their rows and the settings
// object, as a long strategy list pays for it: the settings object's announcements, each
// card's refresh and the re-read of every caption and text bound on the cards. The cards sit
// in a shown window, so their layouts are polished again within the measured time. The
// second variant gives the rows the settings object too, as a list that wants the rows'
// translated basis does.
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
#include <QQuickView>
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

const QByteArray ListQml = R"(
import QtQuick
import Norv.Vorerev.Controls
Flow {
    width: 2400
    spacing: 8
    Repeater {
        model: rows
        RunningInstanceCard { width: 380; row: modelData; settings: appSettings }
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
        row->SetRealizedPnl(Decimal::Parse(i % 3 == 0 ? "-12.5" : "1234.5"));
        row->SetRuntime(QStringLiteral("1h 05m"));
        if (rowSettings) row->SetSettings(rowSettings);
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_LanguageSwitchWith500Cards(benchmark::State& state) {
    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    const bool rowsTranslate = state.range(0) != 0;
    const auto rows = MakeRows(rowsTranslate ? &settings : nullptr);
    QList<QObject*> model;
    for (const auto& row : rows) model.append(row.get());

    QQuickView view;
    view.resize(2400, 1200);
    QQmlEngine& engine = *view.engine();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    engine.rootContext()->setContextProperty(QStringLiteral("rows"), QVariant::fromValue(model));
    engine.rootContext()->setContextProperty(QStringLiteral("appSettings"), &settings);
    QString errors;
    QObject::connect(&engine, &QQmlEngine::warnings, [&errors](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) errors += warning.toString() + QLatin1Char('\n');
    });
    QQmlComponent component(&engine);
    component.setData(ListQml, QUrl(QStringLiteral("qrc:/bench/List.qml")));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    root->setParentItem(view.contentItem());
    view.show();
    QCoreApplication::processEvents();
    if (root->childItems().size() < CardCount) {
        state.SkipWithError("the cards were not created");
        return;
    }

    int round = 0;
    for (auto _ : state) {
        settings.SetLanguage(round++ % 2 == 0 ? AppLanguage::English : AppLanguage::SimplifiedChinese);
        // Layouts relaid out for the new texts.
        QCoreApplication::processEvents();
    }
    if (!errors.isEmpty()) state.SkipWithError(errors.toUtf8().constData());
    state.counters["cards"] = CardCount;
    delete root;
}
BENCHMARK(BM_LanguageSwitchWith500Cards)->Arg(0)->Arg(1)->ArgName("rowsTranslate")->Unit(benchmark::kMillisecond);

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
