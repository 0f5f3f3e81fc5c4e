// One posted basis update of a live strategy row, as it runs on the UI thread for every quote
// of either leg: both basis values set on a row listed among the instances, with a stand-in
// view that re-reads what dataChanged names (the basis figures, the effective basis and
// direction, the basis text). At 100 quotes per second per leg, 20 µs per update is 0.4% of
// the UI thread.
#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using Norv::Base::Decimal;
using Norv::Vorerev::App::RowListModel;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyInstanceItem;

struct ReReadingView {
    explicit ReReadingView(RowListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, &model](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 for (int role : roles) {
                                     benchmark::DoNotOptimize(model.data(model.index(row), role));
                                     ++Reads;
                                 }
                             }
                         });
    }
    long Reads = 0;
};

// The instances list holds a handful of rows: the live one and the recent ended ones.
struct Fixture {
    Fixture() : Model(StrategyInstanceItem::staticMetaObject) {
        QList<QObject*> listed;
        for (int i = 0; i < 11; ++i) {
            auto row = std::make_unique<StrategyInstanceItem>();
            row->SetId(QStringLiteral("SI-260302-%1").arg(i));
            row->SetSymbol(QStringLiteral("XAUUSD"));
            row->SetAccounts({new StrategyAccount(), new StrategyAccount()});
            listed.push_back(row.get());
            Rows.push_back(std::move(row));
        }
        Model.Reset(listed);
    }
    RowListModel Model;
    std::vector<std::unique_ptr<StrategyInstanceItem>> Rows;
};

void BM_PostedBasisUpdate(benchmark::State& state) {
    Fixture fixture;
    ReReadingView view(fixture.Model);
    StrategyInstanceItem& live = *fixture.Rows.front();
    // Quotes move the basis by a point either way; each update changes both values.
    const Decimal point = Decimal::Parse("0.00001");
    const std::vector<std::pair<Decimal, Decimal>> updates{
        {(Decimal::Parse("1.10050") - Decimal::Parse("1.10010")) / point,
         (Decimal::Parse("1.10000") - Decimal::Parse("1.10060")) / point},
        {(Decimal::Parse("1.10051") - Decimal::Parse("1.10010")) / point,
         (Decimal::Parse("1.10000") - Decimal::Parse("1.10061")) / point},
    };
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& [along, ashort] = updates[next];
        next ^= 1;
        live.SetBasisALong(along);
        live.SetBasisAShort(ashort);
    }
    state.counters["reads/update"] =
        benchmark::Counter(static_cast<double>(view.Reads) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PostedBasisUpdate);

// The basis arithmetic a quote handler does on the platform thread before it posts.
void BM_BasisFromQuotes(benchmark::State& state) {
    const Decimal point = Decimal::Parse("0.00001");
    const Decimal askA = Decimal::Parse("1.10010");
    const Decimal bidA = Decimal::Parse("1.10000");
    const Decimal bidB = Decimal::Parse("1.10050");
    const Decimal askB = Decimal::Parse("1.10060");
    for (auto _ : state) {
        benchmark::DoNotOptimize((bidB - askA) / point);
        benchmark::DoNotOptimize((bidA - askB) / point);
    }
}
BENCHMARK(BM_BasisFromQuotes);

} // namespace

BENCHMARK_MAIN();
