// The execution history as the History and Home screens load it, on a ledger file of 10,000
// sets (100 instances of 100), 40,000 orders and 100,000 events; and the rows the History
// screen builds from a snapshot, every text property read once.
#include "HistoryLedger.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <QMetaProperty>
#include <QObject>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unordered_map>
#include <vector>
#include <memory>
#include <unistd.h>

namespace {

using namespace Norv::Vorerev::App::Services;
using namespace Norv::Vorerev::State;
using namespace Norv::Vorerev::State::Repositories;

// Times the history reader and the building of screen rows. The load benchmarks hand a query and
// the set count it must return to one helper, which runs it on the shared ledger's reader. The row
// benchmark loads one snapshot up front, then builds leg and set rows from it and reads their text
// through Qt's meta-object system. The ledger is made on first use, ahead of the timed loops.
Norv::Bench::HistoryLedger& TheLedger() { return Norv::Bench::TheHistoryLedger(); }

void Load(benchmark::State& state, ExecutionLogQuery query, std::size_t expectedSets) {
    Norv::Bench::HistoryLedger& ledger = TheLedger();
    for (auto _ : state) {
        ExecutionLogSnapshot snapshot = ledger.Reader->Load(query);
        if (snapshot.Sets.size() != expectedSets) state.SkipWithError("unexpected set count");
        benchmark::DoNotOptimize(snapshot);
    }
}

void BM_LoadHistory200(benchmark::State& state) { Load(state, ExecutionLogQuery{std::nullopt, 200, std::nullopt}, 200); }
// Set S-i has orders on accounts i % 5 and (i + 1) % 5, so acc-1 is in it when i % 5 is 0 or 1.
// S-9950 to S-9999 hold ten sets of each remainder, which gives 20: the account narrows the newest
// 50 and does not reach back for older sets.
void BM_LoadHome50ForOneAccount(benchmark::State& state) {
    // acc-1 has orders in 2 of every 5 sets: 20 of the newest 50.
    Load(state, ExecutionLogQuery{std::nullopt, 50, std::string("acc-1")}, 20);
}
void BM_LoadAll10000(benchmark::State& state) {
    Load(state, ExecutionLogQuery{std::nullopt, 10'000, std::nullopt}, 10'000);
}

// Reads every text property of the row once the way the screen's text bindings do: through the
// type's property cache (indices looked up once per type) straight into a QString, no QVariant.
std::size_t ReadAll(QObject& row) {
    // Keyed by meta-object and kept between calls. No lock guards it, so calls must stay on one
    // thread.
    static std::unordered_map<const QMetaObject*, std::vector<int>> textProperties;
    const QMetaObject* meta = row.metaObject();
    auto [entry, inserted] = textProperties.try_emplace(meta);
    if (inserted) {
        // Property indices count from the root of the inheritance chain; starting after QObject's
        // own leaves out objectName.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            if (meta->property(i).metaType().id() == QMetaType::QString) entry->second.push_back(i);
        }
    }
    std::size_t characters = 0;
    for (const int index : entry->second) {
        QString text;
        // Slot 0 is where the getter writes its value. It must point to the property's exact type,
        // which the QString filter above ensures.
        void* arguments[] = {&text};
        QMetaObject::metacall(&row, QMetaObject::ReadProperty, index, arguments);
        characters += static_cast<std::size_t>(text.size());
    }
    return characters;
}

void BM_BuildAndReadRows10000(benchmark::State& state) {
    const ExecutionLogSnapshot snapshot = TheLedger().Reader->Load(ExecutionLogQuery{std::nullopt, 10'000, std::nullopt});
    const auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 1, 8));
    for (auto _ : state) {
        // Made anew in each pass and handed to its rows as owner; a QObject deletes its children,
        // so their teardown is timed too.
        QObject owner;
        std::size_t characters = 0;
        for (const ExecSetDto& set : snapshot.Sets) {
            std::vector<ExecOrderRow*> legs;
            legs.reserve(set.Legs.size());
            for (const ExecOrderDto& leg : set.Legs) legs.push_back(ExecOrderRow::FromDto(leg, clock, &owner));
            ExecSetRow* row = ExecSetRow::FromDto(set, std::move(legs), clock, &owner);
            characters += ReadAll(*row);
            // The leg vector was moved into the set row, so the legs are read back from there.
            for (ExecOrderRow* leg : row->Legs()) characters += ReadAll(*leg);
        }
        benchmark::DoNotOptimize(characters);
        state.counters["characters"] = static_cast<double>(characters);
    }
}

BENCHMARK(BM_LoadHistory200)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadHome50ForOneAccount)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// One iteration per repetition: each of the five samples is a single load of the whole ledger.
BENCHMARK(BM_LoadAll10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BuildAndReadRows10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
