// A language switch with every text property of the settings object bound in QML: the
// announcements plus the re-read of each binding, as an open screen pays for it.
#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsTextProperties;
using Norv::Vorerev::App::AppSettingsViewModel;

// One QtObject with a string property bound to each text property.
QByteArray BindEveryText() {
    QByteArray qml = "import QtQml\nQtObject {\n";
    const QMetaObject& meta = AppSettingsTextProperties::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        qml += "    property string t" + QByteArray::number(i) + ": settings." + meta.property(i).name() + "\n";
    }
    return qml + "}\n";
}

void SwitchLanguage(AppSettingsViewModel& settings, int round) {
    settings.SetLanguage(round % 2 == 0 ? AppLanguage::English : AppLanguage::SimplifiedChinese);
}

void BM_LanguageSwitchWithEveryTextBound(benchmark::State& state) {
    AppSettingsViewModel settings;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("settings", &settings);
    QQmlComponent component(&engine);
    component.setData(BindEveryText(), QUrl());
    std::unique_ptr<QObject> view(component.create());
    if (!view) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        SwitchLanguage(settings, round++);
    }
    state.counters["texts"] = AppSettingsTextProperties::TextPropertyCount;
}
BENCHMARK(BM_LanguageSwitchWithEveryTextBound)->Unit(benchmark::kMillisecond);

// The same switch with nothing bound: the settings object's own share.
void BM_LanguageSwitchUnbound(benchmark::State& state) {
    AppSettingsViewModel settings;
    int round = 0;
    for (auto _ : state) {
        SwitchLanguage(settings, round++);
    }
}
BENCHMARK(BM_LanguageSwitchUnbound)->Unit(benchmark::kMicrosecond);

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
