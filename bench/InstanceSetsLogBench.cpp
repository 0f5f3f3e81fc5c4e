// The instance screen's execution-set log over 5,000 two-leg sets: one reload (the rows built
// again and the list reset, as the instance view model does) until the next frame is drawn
// (offscreen platform, Qt Quick's software renderer). The counter "rows" is the number of set
// rows the list holds after the frame, which stays near what one view (and its cache) shows;
// the target for a reload is 200 ms.
#include "FoundationQmlHost.h"
#include "OffscreenQuickApp.h"
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/ManualTimeProvider.h"
#endif
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <vector>

// Times the replacement of a full 5,000-set log by a newly built one, up to the next drawn frame.
// BenchInstanceModel splits the work in two: Build makes the row objects, and Show swaps them into
// the one list model, deletes the old ones and announces the new counts. The free function Reload
// puts the QML log on a model that is already filled, so each pass replaces 5,000 sets with 5,000.
// Its Part argument decides whether Build falls inside the timed span.
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)

namespace {

using namespace Norv::Vorerev::App;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Services::ExecAccountRef;
using Services::ExecOrderDto;
using Services::ExecOrderRow;
using Services::ExecSetDto;
using Services::ExecSetRow;

// What the log reads of the instance view model; Reload builds every row anew.
class BenchInstanceModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* InstanceExecutionSets READ Sets CONSTANT)
    Q_PROPERTY(QString InstanceExecutionSetsCountText READ SetsText NOTIFY SetsChanged)
    Q_PROPERTY(QString InstanceExecutionOrdersCountText READ OrdersText NOTIFY SetsChanged)
    Q_PROPERTY(bool HasInstanceExecutionSets READ HasSets NOTIFY SetsChanged)
    Q_PROPERTY(bool HasNoInstanceExecutionSets READ HasNoSets NOTIFY SetsChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleInstanceExecutionSetCommand READ Command CONSTANT)
public:
    // The list starts empty and stays so until the first Reload or Show. The clock is set to
    // 10:00, one hour after the newest set, and nothing here moves it, so the rows do not depend
    // on the real time of the run.
    explicit BenchInstanceModel(AppSettingsViewModel* settings)
        : m_settings(settings), m_sets(new RowListModel(ExecSetRow::staticMetaObject, this)),
          m_command(new RelayCommand([](const QVariant&) {}, {}, this)),
          m_clock(std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2025, 3, 2, 10, 0))) {}

    void Reload(int count) { Show(Build(count)); }

    // Makes the rows without touching the list, which lets the caller time the two parts
    // separately. The values depend only on i, so each call gives new objects with the same
    // content. The rows are handed this object as parent, but once shown they are deleted earlier,
    // by the next Show.
    QList<QObject*> Build(int count) {
        QList<QObject*> rows;
        rows.reserve(count);
        static const char* const servers[] = {"ICMarkets-Live07", "Pepperstone-Edge"};
        static const char* const colours[] = {"#2563EB", "#0E9F6E"};
        for (int i = 0; i < count; ++i) {
            ExecSetDto dto;
            dto.Id = "SET-" + std::to_string(100000 + i);
            // Newest first, one minute apart: set 0 is at 09:00 on 2 March and set 4,999 is 83
            // hours 19 minutes earlier, at 21:41 on 26 February.
            dto.Created = Instant::FromUtc(2025, 3, 2, 9, 0) - Norv::Base::TimeSpan::FromSeconds(60 * i);
            dto.Symbols = {"XAUUSD"};
            dto.Pnl = Figure::Known(Decimal::FromDouble((i % 41 - 20) * 1.25));
            dto.LatencyMs = 80 + i % 120;
            // Cycles through the enum values 0 to 3 by number, so the mix of statuses follows the
            // order in which the enum declares them.
            dto.Status = static_cast<Services::ExecSetStatus>(i % 4);
            std::vector<ExecOrderRow*> legs;
            for (int l = 0; l < 2; ++l) {
                ExecAccountRef account;
                account.Id = "acct-" + std::to_string(l);
                account.Server = servers[l];
                account.ColorHex = colours[l];
                // Both accounts must be in the dto before the set row is made from it, which is
                // why FromDto for the set comes after this loop.
                dto.Accounts.push_back(account);
                ExecOrderDto leg;
                leg.Ticket = std::to_string(82749301 + 2 * i + l);
                leg.AccountId = account.Id;
                leg.Server = servers[l];
                leg.ColorHex = colours[l];
                leg.Role = l == 0 ? LegRole::LegA : LegRole::LegB;
                leg.Symbol = "XAUUSD";
                leg.Side = l == 0 ? Services::ExecSide::Buy : Services::ExecSide::Sell;
                leg.Lot = Decimal::Parse("0.10");
                leg.Px = Decimal::Parse("2351.42");
                leg.FillMs = 80 + l * 10;
                leg.Status = Norv::Vorerev::Engine::OrderStatus::Opened;
                leg.Created = dto.Created;
                legs.push_back(ExecOrderRow::FromDto(leg, m_clock));
            }
            ExecSetRow* row = ExecSetRow::FromDto(dto, legs, m_clock, this);
            // Ties the legs' lifetime to their set: when Show deletes a row, its two legs go with
            // it.
            for (ExecOrderRow* leg : legs) leg->setParent(row);
            row->SetSettings(m_settings);
            rows.append(row);
        }
        return rows;
    }

    // Takes rows that are not in the list yet. Passing the rows already shown would delete them
    // below while the list still points to them.
    void Show(const QList<QObject*>& rows) {
        // The old rows are noted before Reset and deleted only after it, so the list does not hold
        // pointers to deleted objects. Until then both generations exist, 10,000 sets during a
        // reload of 5,000. Deleting at once, not through the event loop, keeps that cost inside
        // the timed span.
        const QList<QObject*> previous = m_sets->Rows();
        m_sets->Reset(rows);
        for (QObject* row : previous) delete row;
        // Comes after Reset because the bound texts and flags read the list's count again when
        // they hear it.
        emit SetsChanged();
    }

    AppSettingsViewModel* Settings() const { return m_settings; }
    RowListModel* Sets() const { return m_sets; }
    QString SetsText() const { return QString::number(m_sets->Count()) + QStringLiteral(" sets"); }
    QString OrdersText() const { return QString::number(2 * m_sets->Count()) + QStringLiteral(" orders"); }
    bool HasSets() const { return m_sets->Count() > 0; }
    bool HasNoSets() const { return m_sets->Count() == 0; }
    CommandBase* Command() const { return m_command; }

signals:
    void SetsChanged();

private:
    AppSettingsViewModel* m_settings;
    RowListModel* m_sets;
    CommandBase* m_command;
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
};

QGuiApplication& App() { return Norv::Bench::OffscreenQuickApp(); }

constexpr auto LogQml = R"(
import QtQuick
import Norv.Vorerev.Controls
InstanceExecutionSetsLog { width: 1100; height: 700 }
)";

enum class Part { Whole, ResetAndFrame };

void Reload(benchmark::State& state, Part part) {
    App();
    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    settings.SetLanguage(AppLanguage::English);
    BenchInstanceModel model(&settings);
    // Filled before the view exists, so the first timed pass already has 5,000 old rows to replace
    // and delete, like the later ones.
    model.Reload(5000);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    QQmlComponent component(&engine);
    component.setData(LogQml, QUrl(QStringLiteral("qrc:/bench/Log.qml")));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    QQuickWindow window;
    window.resize(1100, 700);
    // Declared after the model, engine and window, so the log item and its bindings are destroyed
    // before the things they use.
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&model))}}));
    auto* log = qobject_cast<QQuickItem*>(created.get());
    log->setParentItem(window.contentItem());
    window.show();
    QQuickItem* list = log->findChild<QQuickItem*>(QStringLiteral("SetList"));
    // An empty log would still draw frames and report good times, so the count is checked before
    // anything is measured.
    if (!list || list->property("count").toInt() != 5000) {
        state.SkipWithError("the list did not take the sets");
        return;
    }
    // Renders the log once, so that creating the first visible rows is not charged to the first
    // reload.
    const QImage first = window.grabWindow();
    benchmark::DoNotOptimize(first.constBits());

    for (auto _ : state) {
        if (part == Part::Whole) {
            model.Reload(5000);
        } else {
            // Only Build is left out of the time; the reset, the deletion of the old rows and the
            // wait for the frame are measured in both variants.
            state.PauseTiming();
            const QList<QObject*> rows = model.Build(5000);
            state.ResumeTiming();
            model.Show(rows);
        }
        QEventLoop drawn;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &drawn, &QEventLoop::quit);
        // Asks for a frame explicitly, so the wait does not depend on the reset having changed
        // anything visible. The connection is made first, and exec returns when that frame has
        // been swapped.
        window.requestUpdate();
        drawn.exec();
    }
    int rows = 0;
    // Taken once, after the last pass, so it shows whether row items pile up over repeated resets.
    for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        rows += child->objectName() == QLatin1String("SetRow") ? 1 : 0;
    }
    state.counters["rows"] = rows;
}

// What a user waits for: the rows built, the list reset and the frame drawn.
void BM_ReloadFiveThousandSetsToFrame(benchmark::State& state) { Reload(state, Part::Whole); }
// Ten passes build 50,000 sets in all, besides the 5,000 of the setup. The fixed count also avoids
// trial runs that would repeat that setup.
BENCHMARK(BM_ReloadFiveThousandSetsToFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The list's share: rows built ahead, then the reset, the old rows let go and the frame.
void BM_ResetFiveThousandSetsToFrame(benchmark::State& state) { Reload(state, Part::ResetAndFrame); }
BENCHMARK(BM_ResetFiveThousandSetsToFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

#include "InstanceSetsLogBench.moc"
