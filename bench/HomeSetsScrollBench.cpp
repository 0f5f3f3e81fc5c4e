// The Home screen's execution sets table over 10,000 sets of the Home tab's own rows: one step
// of a page down the list, with the frame drawn (offscreen platform, Qt Quick's software
// renderer, into the window's surface). The counter "rows" is the number of set rows the list
// holds after the step (shown and cached, and those kept for reuse); the target for a step is
// one frame, 16 ms.
#include "FoundationQmlHost.h"
#include "OffscreenQuickApp.h"
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#endif
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Builds a model of 10,000 fixed sets, binds a QML SetTable to it in an offscreen window and times
// one page of scrolling per iteration. BenchHomeModel fills its list in the constructor, so its
// constant properties are complete before a binding reads them. PageDown does the whole run: it
// creates the objects, checks that the list took the model, draws one frame untimed, steps
// contentY and finally counts the row items. The benchmarks differ only in whether a step waits
// for its frame and whether the list reuses rows. The plugin imports link in the static QML
// modules that the table needs.
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)

namespace {

using namespace Norv::Vorerev::App;
using Norv::Base::Decimal;
using Services::ExecOrderRow;
using Services::ExecSetRow;

// What the table reads of the Home view model; the sets are filled once.
class BenchHomeModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Sets READ Sets CONSTANT)
    Q_PROPERTY(QString SetsCountText READ SetsCountText CONSTANT)
    Q_PROPERTY(QString OrdersCountText READ OrdersCountText CONSTANT)
    Q_PROPERTY(bool IsSetFilterAll READ IsSetFilterAll CONSTANT)
    Q_PROPERTY(bool IsSetFilterActive READ IsSetFilterOther CONSTANT)
    Q_PROPERTY(bool IsSetFilterFailed READ IsSetFilterOther CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SetStatusFilterCommand READ Command CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleSetCommand READ Command CONSTANT)
public:
    // The settings pointer is kept as it is and handed to each row, so the settings object must
    // outlive this one. The command's handler is empty: a filter or toggle sent through it changes
    // no row.
    BenchHomeModel(AppSettingsViewModel* settings, int count)
        : m_settings(settings), m_sets(new RowListModel(ExecSetRow::staticMetaObject, this)),
          m_command(new RelayCommand([](const QVariant&) {}, {}, this)) {
        using Services::ExecSetStatus;
        // Indexed by i % 5, so two sets in five are Completed and the other three statuses get one
        // each: set 7 takes index 2, Running.
        static constexpr ExecSetStatus statuses[] = {ExecSetStatus::Completed, ExecSetStatus::Completed,
                                                     ExecSetStatus::Running, ExecSetStatus::Partial,
                                                     ExecSetStatus::Failed};
        QList<QObject*> rows;
        rows.reserve(count);
        for (int i = 0; i < count; ++i) {
            Services::ExecSetDto dto;
            dto.Id = QStringLiteral("SET-%1").arg(i).toStdString();
            // Forty sets in a row share a strategy id: sets 0 to 39 get inst-0 and set 9,999 gets
            // inst-249.
            dto.Strategy.Id = QStringLiteral("inst-%1").arg(i / 40).toStdString();
            dto.Strategy.Kind = "multi_account_hedge_arbitrage";
            dto.Created = Norv::Base::Instant::FromUtc(2026, 5, 18, 14, 2, 11);
            dto.Symbols = {"XAUUSD"};
            dto.Status = statuses[i % 5];
            dto.LatencyMs = 80 + i % 120;
            // Runs from -25.00 to 25.00 in steps of 1.25 and starts over after 41 sets: set 0
            // gives -25.00, set 20 gives zero, set 21 gives 1.25.
            dto.Pnl = Figure::Known(Decimal::FromDouble((i % 41 - 20) * 1.25));
            std::vector<ExecOrderRow*> legs;
            for (int l = 0; l < 2; ++l) {
                Services::ExecOrderDto leg;
                leg.Symbol = "XAUUSD";
                leg.Side = l == 0 ? Services::ExecSide::Buy : Services::ExecSide::Sell;
                // Two numbers per set keep the tickets unique: set 0 has 82749301 and 82749302,
                // set 1 starts at 82749303.
                leg.Ticket = std::to_string(82749301 + 2 * i + l);
                leg.AccountId = "acct-" + std::to_string(l);
                leg.Broker = l == 0 ? "IC Markets" : "Pepperstone";
                leg.Login = std::to_string(5512093 + l);
                leg.Platform = "MT4";
                leg.ColorHex = l == 0 ? "#2f6fdf" : "#c0392b";
                leg.Role = l == 0 ? LegRole::LegA : LegRole::LegB;
                leg.Lot = Decimal::Parse("0.10");
                leg.Px = Decimal::Parse("2351.42");
                leg.FillMs = 80 + l * 10;
                leg.Status = Norv::Vorerev::Engine::OrderStatus::Opened;
                legs.push_back(ExecOrderRow::FromDto(leg));
            }
            auto* set = ExecSetRow::FromDto(dto, legs, nullptr, this);
            // The legs have to exist before the set that takes them, so they are made without a
            // parent and given to the set afterwards. Deleting a set then frees its legs too.
            for (ExecOrderRow* leg : legs) leg->setParent(set);
            set->SetSettings(settings);
            rows.append(set);
        }
        m_sets->Reset(rows);
    }

    AppSettingsViewModel* Settings() const { return m_settings; }
    RowListModel* Sets() const { return m_sets; }
    QString SetsCountText() const { return QString::number(m_sets->Count()) + QStringLiteral(" sets"); }
    // Twice the set count because the constructor gives each set two legs; the two places have to
    // change together.
    QString OrdersCountText() const { return QString::number(2 * m_sets->Count()) + QStringLiteral(" orders"); }
    bool IsSetFilterAll() const { return true; }
    bool IsSetFilterOther() const { return false; }
    CommandBase* Command() const { return m_command; }

private:
    AppSettingsViewModel* m_settings;
    RowListModel* m_sets;
    CommandBase* m_command;
};

QGuiApplication& App() { return Norv::Bench::OffscreenQuickApp(); }

constexpr auto TableQml = R"(
import QtQuick
import Norv.Vorerev.Controls
SetTable { width: 1320; height: 800 }
)";

enum class Step { Frame, LayoutOnly };

void PageDown(benchmark::State& state, Step step, bool reuse) {
    App();
    // The order of these locals matters, as they are destroyed in reverse: the QML item goes
    // first, then the window, component and engine, then the model that the bindings read, and the
    // settings after it.
    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    settings.SetLanguage(AppLanguage::English);
    BenchHomeModel home(&settings, 10000);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    QQmlComponent component(&engine);
    component.setData(TableQml, QUrl(QStringLiteral("qrc:/bench/Table.qml")));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    QQuickWindow window;
    window.resize(1320, 800);
    // The view model is passed as an initial property so that it is set before the bindings first
    // run. The unique_ptr stays the owner; setParentItem below only places the table in the
    // window's scene.
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&home))}}));
    auto* table = qobject_cast<QQuickItem*>(created.get());
    table->setParentItem(window.contentItem());
    window.show();
    QQuickItem* list = table->findChild<QQuickItem*>(QStringLiteral("SetList"));
    // A missing or short list would make the steps cheap and the times meaningless, so the run
    // ends with an error instead.
    if (!list || list->property("count").toInt() != 10000) {
        state.SkipWithError("the list did not take the sets");
        return;
    }
    list->setProperty("reuseItems", reuse);
    // Grabbing the window renders it, which keeps the cost of the first page out of the timed
    // loop.
    const QImage first = window.grabWindow();
    benchmark::DoNotOptimize(first.constBits());

    const qreal page = list->height();
    const qreal end = list->property("contentHeight").toReal() - page;
    qreal y = 0;
    for (auto _ : state) {
        y += page;
        // A step past the end goes back to the top rather than to a partial page. With a page of
        // 760 and a content height of 380,000, end is 379,240: step 499 lands exactly there and
        // step 500 returns to 0.
        if (y > end) {
            y = 0;
        }
        list->setProperty("contentY", y);
        if (step == Step::Frame) {
            // Drawn into the window's own surface, as on screen.
            QEventLoop drawn;
            // Connected before the loop starts, so the frame's signal cannot be missed. The
            // changed contentY is what schedules that frame; without one, exec would not return.
            QObject::connect(&window, &QQuickWindow::frameSwapped, &drawn, &QEventLoop::quit);
            drawn.exec();
        } else {
            // Has the list finish any pending layout within the call. No event loop runs in this
            // branch, so no frame is drawn.
            QMetaObject::invokeMethod(list, "forceLayout");
        }
    }
    int rows = 0;
    for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        // Counted by object name, since the content item can hold children that are not set rows.
        rows += child->objectName() == QLatin1String("SetRow") ? 1 : 0;
    }
    state.counters["rows"] = rows;
    state.counters["rowsPerPage"] = page / 38;
}

// What a user sees: the page step with its frame drawn.
void BM_PageDownTenThousandSets(benchmark::State& state) { PageDown(state, Step::Frame, true); }
// A fixed count keeps the distance scrolled the same in each run and spares the library's trial
// runs, which would each build the 10,000 sets again.
BENCHMARK(BM_PageDownTenThousandSets)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same without reusing rows.
void BM_PageDownTenThousandSetsNoReuse(benchmark::State& state) { PageDown(state, Step::Frame, false); }
BENCHMARK(BM_PageDownTenThousandSetsNoReuse)->Unit(benchmark::kMillisecond)->Iterations(200);

// The list's own share: rows made, reused and placed, nothing drawn.
void BM_PageDownLayoutOnly(benchmark::State& state) { PageDown(state, Step::LayoutOnly, true); }
BENCHMARK(BM_PageDownLayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

#include "HomeSetsScrollBench.moc"
