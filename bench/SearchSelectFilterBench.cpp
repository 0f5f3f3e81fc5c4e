// The searchable select filtering 5,000 local items on each keystroke, as the symbol picker
// does: the match over every item's search text, then the list refilled with the new rows.
// The typed sequence narrows and widens the query the way a user types and corrects.
#include "Norv/Vorerev/App/Controls/SearchSelectModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

using Norv::Vorerev::App::Controls::SearchSelectModel;

QVariantList MakeSymbols(int count) {
    static const char* const bases[] = {"EUR", "USD", "GBP", "JPY", "AUD", "NZD", "CAD", "CHF", "XAU", "XAG"};
    QVariantList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        items.append(QStringLiteral("%1%2.%3").arg(bases[i % 10], bases[(i / 10) % 10]).arg(i, 4, 10, QChar('0')));
    }
    return items;
}

void RunKeystrokes(benchmark::State& state, const QStringList& typed) {
    SearchSelectModel model;
    model.SetItemsSource(MakeSymbols(5000));
    model.popupOpened();
    qsizetype next = 0;
    long rows = 0;
    for (auto _ : state) {
        model.searchTextChanged(typed[next]);
        next = (next + 1) % typed.size();
        rows += model.Options()->Count();
        // The rows of the previous refill go when the event loop next runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// Narrow queries: a few rows each.
void BM_TypingANarrowQuery(benchmark::State& state) {
    RunKeystrokes(state, {"e", "eu", "eur", "eurj", "eurjp", "eurjpy", "eurjp", "eurj", "eur", "eu"});
}
BENCHMARK(BM_TypingANarrowQuery)->Unit(benchmark::kMicrosecond);

// Broad queries: a fifth to all of the items stay listed.
void BM_TypingABroadQuery(benchmark::State& state) {
    RunKeystrokes(state, {"u", "us", "usd", "us", "u", ""});
}
BENCHMARK(BM_TypingABroadQuery)->Unit(benchmark::kMicrosecond);

// Every item listed on each refill (the empty query and a blank one in turn).
void BM_ListingEveryItem(benchmark::State& state) {
    RunKeystrokes(state, {"", " "});
}
BENCHMARK(BM_ListingEveryItem)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
