// A list of 10,000 bindable rows with one row changing, as the instances list sees a live
// row's figures tick. A stand-in view re-reads what dataChanged names, the way a list view
// refreshes its delegates; the counter shows how many rows one change makes it re-read.
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using Norv::Vorerev::App::ObservableObject;
using Norv::Vorerev::App::RowListModel;

class BenchRow : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name CONSTANT)
    Q_PROPERTY(QString PnlText READ PnlText NOTIFY PnlTextChanged)
    Q_PROPERTY(int Filled READ Filled NOTIFY FilledChanged)
public:
    QString Name() const { return QStringLiteral("GOLD"); }
    QString PnlText() const { return m_pnl; }
    int Filled() const { return m_filled; }
    void SetPnlText(const QString& value) { SetProperty(m_pnl, value, "PnlText"); }

signals:
    void PnlTextChanged();
    void FilledChanged();

private:
    QString m_pnl;
    int m_filled = 0;
};

struct ReReadingView {
    explicit ReReadingView(RowListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, &model](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 ++RowsReRead;
                                 for (int role : roles) {
                                     benchmark::DoNotOptimize(model.data(model.index(row), role));
                                 }
                             }
                         });
    }
    long RowsReRead = 0;
};

struct Fixture {
    Fixture() : Model(BenchRow::staticMetaObject) {
        QList<QObject*> listed;
        for (int i = 0; i < 10000; ++i) {
            Owned.push_back(std::make_unique<BenchRow>());
            listed.push_back(Owned.back().get());
        }
        Model.Reset(listed);
    }
    std::vector<std::unique_ptr<BenchRow>> Owned;
    RowListModel Model;
};

void BM_RowListModel_ChangeOneOf10000Rows(benchmark::State& state) {
    Fixture fixture;
    ReReadingView view(fixture.Model);
    BenchRow& row = *fixture.Owned[6789];
    long changes = 0;
    for (auto _ : state) {
        row.SetPnlText((changes++ & 1) ? QStringLiteral("+12.50") : QStringLiteral("-3.10"));
    }
    state.counters["rows_reread_per_change"] =
        benchmark::Counter(static_cast<double>(view.RowsReRead) / static_cast<double>(changes));
}
BENCHMARK(BM_RowListModel_ChangeOneOf10000Rows);

// A change after an insert at the top (new instances arrive at index 0) first refreshes the
// index of every row, once.
void BM_RowListModel_InsertAtTopThenChangeOneOf10000Rows(benchmark::State& state) {
    Fixture fixture;
    ReReadingView view(fixture.Model);
    BenchRow& row = *fixture.Owned[6789];
    long changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto inserted = std::make_unique<BenchRow>();
        fixture.Model.Insert(0, inserted.get());
        state.ResumeTiming();
        row.SetPnlText((changes++ & 1) ? QStringLiteral("+12.50") : QStringLiteral("-3.10"));
        state.PauseTiming();
        fixture.Model.RemoveAt(0);
        state.ResumeTiming();
    }
    state.counters["rows_reread_per_change"] =
        benchmark::Counter(static_cast<double>(view.RowsReRead) / static_cast<double>(changes));
}
BENCHMARK(BM_RowListModel_InsertAtTopThenChangeOneOf10000Rows);

// A reset that lists the same rows again, as a re-publication does: they keep their relays.
void BM_RowListModel_Reset10000Rows(benchmark::State& state) {
    Fixture fixture;
    const QList<QObject*> listed = fixture.Model.Rows();
    for (auto _ : state) {
        fixture.Model.Reset(listed);
    }
}
BENCHMARK(BM_RowListModel_Reset10000Rows);

// A filter narrowing the list to a fifth of its rows and widening it again, as a search over a
// loaded history does on each keystroke: the same rows leave and come back.
void BM_RowListModel_NarrowAndWiden10000Rows(benchmark::State& state) {
    Fixture fixture;
    const QList<QObject*> all = fixture.Model.Rows();
    QList<QObject*> fifth;
    for (qsizetype i = 0; i < all.size(); i += 5) fifth.append(all[i]);
    bool narrow = true;
    for (auto _ : state) {
        fixture.Model.Reset(narrow ? fifth : all);
        narrow = !narrow;
    }
}
BENCHMARK(BM_RowListModel_NarrowAndWiden10000Rows)->Unit(benchmark::kMicrosecond);

// A reset to 10,000 rows the model has not seen, as a refill with new row objects does.
void BM_RowListModel_ResetToNew10000Rows(benchmark::State& state) {
    RowListModel model(BenchRow::staticMetaObject);
    for (auto _ : state) {
        state.PauseTiming();
        model.Clear();
        std::vector<std::unique_ptr<BenchRow>> owned;
        QList<QObject*> listed;
        for (int i = 0; i < 10000; ++i) {
            owned.push_back(std::make_unique<BenchRow>());
            listed.push_back(owned.back().get());
        }
        state.ResumeTiming();
        model.Reset(listed);
        state.PauseTiming();
        model.Clear();
        owned.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RowListModel_ResetToNew10000Rows)->Unit(benchmark::kMicrosecond);

} // namespace

#include "RowListModelBench.moc"
