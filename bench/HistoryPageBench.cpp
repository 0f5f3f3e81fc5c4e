// The History page over the 10,000-set ledger, drawn offscreen (Qt Quick's software renderer,
// into the window's surface) on the UI thread: the first frame of a page made over a loaded
// view model, on the sets tab (200 sets) and on the orders tab (600 orders, the orders of the
// 150 newest sets); a refresh's snapshot arriving on the shown page; and one keystroke in the
// search field, typed as key events, with the re-filter and the frame it brings. A snapshot
// opens its newest set, so the sets tab draws that set's detail too. Targets: 300 ms for a
// first frame, 50 ms for a keystroke. The counter "rows" is the number of rows on screen.
#include "FoundationQmlHost.h"
#include "HistoryLedger.h"
#include "OffscreenQuickApp.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <string>

Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ViewsPlugin)

namespace {

using namespace Norv::Vorerev::App;
using namespace Norv::Vorerev::App::Services;
using Norv::Vorerev::App::ViewModels::ExecutionLogViewModel;

constexpr int Width = 1600;
constexpr int Height = 900;

constexpr auto PageQml = R"(
import QtQuick
import Norv.Vorerev.Views
ExecutionLogView { width: 1600; height: 900 }
)";

enum class Tab { Sets, Orders };

// The History view model over a snapshot of the ledger's newest sets, as a refresh leaves it.
struct LoadedModel {
    LoadedModel(AppSettingsViewModel* settings, int maxSets, Tab tab) {
        std::shared_ptr<AppSettingsViewModel> shared(settings, [](AppSettingsViewModel*) {});
        Model = std::make_unique<ExecutionLogViewModel>(
            Norv::Bench::TheHistoryLedger().Reader, Clock, Norv::Base::NullLogger(),
            std::make_shared<ViewModels::AppSettingsScreenSettings>(std::move(shared)));
        // The ledger's sets are from early 2024: show every range.
        Model->SelectRangeCommand()->Execute(QStringLiteral("all"));
        while (Model->PendingLoadCount() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Model->ApplySnapshot(Norv::Bench::TheHistoryLedger().Reader->Load(ExecutionLogQuery{std::nullopt, maxSets, std::nullopt}));
        if (tab == Tab::Orders) Model->SelectOrdersTabCommand()->Execute({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 1, 8));
    std::unique_ptr<ExecutionLogViewModel> Model;
};

// One engine and window for the page, with the application's settings and theme.
struct PageHost {
    // The page goes before the model it shows.
    struct PageGoesFirst {
        PageHost& Host;
        ~PageGoesFirst() { Host.Drop(); }
    };

    PageHost() {
        Norv::Bench::OffscreenQuickApp();
        settings.SetLanguage(AppLanguage::English);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        FoundationQmlHost::Install(engine, &settings, &themeManager);
        component.setData(PageQml, QUrl(QStringLiteral("qrc:/bench/HistoryPage.qml")));
        window.resize(Width, Height);
        window.show();
        DrawFrame();
    }

    // Makes the page over the model and parents it into the window (not yet drawn).
    QQuickItem* Make(QObject* model) {
        page.reset(component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model)}}));
        auto* item = qobject_cast<QQuickItem*>(page.get());
        if (item) item->setParentItem(window.contentItem());
        return item;
    }
    void Drop() {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void DrawFrame() {
        window.update();
        QEventLoop drawn;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &drawn, &QEventLoop::quit);
        drawn.exec();
    }

    ThemeManager themeManager;
    AppSettingsViewModel settings{&themeManager};
    QQmlEngine engine;
    QQmlComponent component{&engine};
    QQuickWindow window;
    std::unique_ptr<QObject> page;
};

QQuickItem* RowsOf(QQuickItem* page, Tab tab) {
    auto* table = page->findChild<QQuickItem*>(tab == Tab::Sets ? QStringLiteral("SetsTable") : QStringLiteral("OrdersTable"));
    return table ? table->findChild<QQuickItem*>(QStringLiteral("Rows")) : nullptr;
}

int RowsMade(QQuickItem* list, Tab tab) {
    const QString name = tab == Tab::Sets ? QStringLiteral("SetRow") : QStringLiteral("OrderRow");
    int rows = 0;
    for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        rows += child->objectName() == name && child->isVisible() ? 1 : 0;
    }
    return rows;
}

bool Check(benchmark::State& state, const PageHost& host, const LoadedModel& loaded, Tab tab, int expected) {
    if (!host.component.isReady()) {
        state.SkipWithError(host.component.errorString().toStdString().c_str());
        return false;
    }
    const int count = tab == Tab::Sets ? loaded.Model->Sets()->Count() : loaded.Model->Orders()->Count();
    if (count != expected) {
        state.SkipWithError(("the model holds " + std::to_string(count) + " rows").c_str());
        return false;
    }
    return true;
}

// From making the page over the loaded model to its first frame on screen.
void FirstFrame(benchmark::State& state, Tab tab, int maxSets, int expectedRows) {
    PageHost host;
    LoadedModel loaded(&host.settings, maxSets, tab);
    if (!Check(state, host, loaded, tab, expectedRows)) return;
    int rows = 0;
    for (auto _ : state) {
        QQuickItem* page = host.Make(loaded.Model.get());
        host.DrawFrame();
        state.PauseTiming();
        QQuickItem* list = page ? RowsOf(page, tab) : nullptr;
        rows = list ? RowsMade(list, tab) : 0;
        host.Drop();
        state.ResumeTiming();
        if (rows == 0) {
            state.SkipWithError("the first frame showed no rows");
            return;
        }
    }
    state.counters["rows"] = rows;
}

void BM_FirstFrame200Sets(benchmark::State& state) { FirstFrame(state, Tab::Sets, ExecutionLogViewModel::MaxSets, 200); }
void BM_FirstFrame600Orders(benchmark::State& state) { FirstFrame(state, Tab::Orders, 150, 600); }

// A refresh arriving on the shown sets tab: the 200-set snapshot applied, and its frame.
void BM_SnapshotOnShownPage200Sets(benchmark::State& state) {
    PageHost host;
    LoadedModel loaded(&host.settings, ExecutionLogViewModel::MaxSets, Tab::Sets);
    const PageHost::PageGoesFirst dropped{host};
    if (!Check(state, host, loaded, Tab::Sets, ExecutionLogViewModel::MaxSets)) return;
    const ExecutionLogSnapshot snapshot = Norv::Bench::TheHistoryLedger().Reader->Load(
        ExecutionLogQuery{std::nullopt, ExecutionLogViewModel::MaxSets, std::nullopt});
    QQuickItem* page = host.Make(loaded.Model.get());
    host.DrawFrame();
    for (auto _ : state) {
        loaded.Model->ApplySnapshot(snapshot);
        host.DrawFrame();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    QQuickItem* list = page ? RowsOf(page, Tab::Sets) : nullptr;
    const int rows = list ? RowsMade(list, Tab::Sets) : 0;
    if (rows == 0) state.SkipWithError("the frame showed no rows");
    state.counters["rows"] = rows;
}

// One key typed into the search field: "1" after "broker", then Backspace, in turn.
void Keystroke(benchmark::State& state, Tab tab, int maxSets) {
    PageHost host;
    LoadedModel loaded(&host.settings, maxSets, tab);
    const PageHost::PageGoesFirst dropped{host};
    if (!host.component.isReady()) {
        state.SkipWithError(host.component.errorString().toStdString().c_str());
        return;
    }
    QQuickItem* page = host.Make(loaded.Model.get());
    auto* search = page ? page->findChild<QQuickItem*>(QStringLiteral("SearchBox")) : nullptr;
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    host.window.requestActivate();
    host.DrawFrame();
    search->forceActiveFocus();
    // The field follows the query, its cursor at the end.
    loaded.Model->SetQuery(QStringLiteral("broker"));
    host.DrawFrame();
    if (host.window.activeFocusItem() != search) {
        state.SkipWithError("the search field did not take the focus");
        return;
    }
    const auto type = [&](int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&host.window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&host.window, &release);
    };
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        if (longer) {
            type(Qt::Key_1, QStringLiteral("1"));
        } else {
            type(Qt::Key_Backspace, {});
        }
        host.DrawFrame();
    }
    const QString expected = longer ? QStringLiteral("broker1") : QStringLiteral("broker");
    if (loaded.Model->Query() != expected) {
        state.SkipWithError(("the query is " + loaded.Model->Query().toStdString()).c_str());
        return;
    }
    QQuickItem* list = RowsOf(page, tab);
    const int rows = list ? RowsMade(list, tab) : 0;
    if (rows == 0) state.SkipWithError("the search found nothing");
    state.counters["rows"] = rows;
}

void BM_KeystrokeOver200Sets(benchmark::State& state) { Keystroke(state, Tab::Sets, ExecutionLogViewModel::MaxSets); }
void BM_KeystrokeOver800Orders(benchmark::State& state) { Keystroke(state, Tab::Orders, ExecutionLogViewModel::MaxSets); }

BENCHMARK(BM_FirstFrame200Sets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3);
BENCHMARK(BM_FirstFrame600Orders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3);
BENCHMARK(BM_SnapshotOnShownPage200Sets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3);
BENCHMARK(BM_KeystrokeOver200Sets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100)->Repetitions(3);
BENCHMARK(BM_KeystrokeOver800Orders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    Norv::Bench::OffscreenQuickApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
