// One evaluation of the entry rules as the strategy runs it on every quote of a waiting
// instance: the tick's jump metric, the history update and the six guards with market
// protection, on a history warmed to a full 500 ms window.
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Deciders/EntryDecider.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Deciders;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Platforms::Abstractions::QuoteTick;

namespace {

// Both benchmarks warm a history with quotes at this spacing and then call the entry decider once
// per iteration, cycling through four quote pairs. The first keeps time and history fixed and
// measures the decision; the second moves time on, adds a sample to the history and then decides,
// so the gap between them is the cost of the update. Time is simulated and passed along as a
// value, so the results do not depend on the wall clock. Configuration, prices and the warm
// history are built before the loop.
constexpr std::int64_t TickSpacingMs = 20;  // 25 samples per 500 ms window

HedgingConfig Config() {
    HedgingConfig config;
    config.Instrument = InstrumentConfig{"XAUUSD", Decimal::Parse("0.01"), 2};
    // The nested configurations are filled by position, so a field added or moved in any of these
    // types shifts the values here without an error as long as the types still fit.
    config.EntryRule = EntryRuleConfig{true,
                                       EntryDirection::Auto,
                                       BasisRangeConfig{30, 500},
                                       AllowedHoursConfig{0, 0},
                                       false,
                                       15,
                                       FailureProtectionConfig{3, FailureAction::Stop, std::nullopt},
                                       FailureProtectionConfig{3, FailureAction::Stop, std::nullopt}};
    config.MarketProtection = MarketProtectionConfig{250, 1000, 100, BasisJumpGuardConfig{true, 50}};
    return config;
}

// A few realistic gold quote pairs, cycled so branch predictors do not see one constant input.
struct QuotePrices {
    Decimal ABid, AAsk, BBid, BAsk;
};

// With a point of 0.01, the distance from A's ask to B's bid is 30, 20, 50 and 5 points in the
// four pairs, and each spread is 30 points. Callers pick a pair with & 3, so the count has to stay
// at four.
std::array<QuotePrices, 4> Prices() {
    const auto d = [](const char* text) { return Decimal::Parse(text); };
    return {{{d("2034.50"), d("2034.80"), d("2035.10"), d("2035.40")},
             {d("2034.55"), d("2034.85"), d("2035.05"), d("2035.35")},
             {d("2034.40"), d("2034.70"), d("2035.20"), d("2035.50")},
             {d("2034.60"), d("2034.90"), d("2034.95"), d("2035.25")}}};
}

// Both legs carry the same time, so neither quote is older than the other.
QuoteSnapshot Quotes(const QuotePrices& p, Instant time) {
    return {QuoteTick{Norv::Vorerev::Core::Symbol{"XAUUSD"}, p.ABid, p.AAsk, time},
            QuoteTick{Norv::Vorerev::Core::Symbol{"XAUUSD.m"}, p.BBid, p.BAsk, time}};
}

// Feeds 40 samples 20 ms apart, 800 ms in all, so the 500 ms window is full and its oldest samples
// have already been passed. The caller's time is advanced along with it: it enters as 10:00:00 and
// leaves as 10:00:00.800, the time of the last sample.
BasisHistory WarmHistory(const std::array<QuotePrices, 4>& prices, const Decimal& point, Instant& time) {
    BasisHistory history = BasisHistory::Empty(TimeSpan::FromMilliseconds(500));
    for (int i = 0; i < 40; ++i) {
        time += TimeSpan::FromMilliseconds(TickSpacingMs);
        const auto& p = prices[static_cast<std::size_t>(i) & 3];
        history = history.With({BasisCalculator::JumpMetricPoints(p.ABid, p.AAsk, p.BBid, p.BAsk, point), time}, time);
    }
    return history;
}

// The decision alone on a warm history.
void BM_EntryEvaluation(benchmark::State& state) {
    const HedgingConfig config = Config();
    const Decimal point = config.Instrument->PointSize;
    const auto prices = Prices();
    Instant time = Instant::FromUtc(2024, 1, 1, 10, 0, 0);
    const BasisHistory history = WarmHistory(prices, point, time);
    const EntryRuntimeContext context{};
    std::size_t i = 0;
    for (auto _ : state) {
        // Time stays at the last warm sample, so each evaluation sees the same window and only the
        // prices change. Building the snapshot is part of the measured time.
        const QuoteSnapshot quotes = Quotes(prices[i++ & 3], time);
        auto result = EntryDecider::EvaluateWithSnapshot(config, quotes, history, context, time, "SI-240101-0001", time);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_EntryEvaluation);

// The whole per-quote step: jump metric, history update, decision; time moves on each quote.
void BM_EntryEvaluationWithHistoryUpdate(benchmark::State& state) {
    const HedgingConfig config = Config();
    const Decimal point = config.Instrument->PointSize;
    const auto prices = Prices();
    Instant time = Instant::FromUtc(2024, 1, 1, 10, 0, 0);
    BasisHistory history = WarmHistory(prices, point, time);
    const EntryRuntimeContext context{};
    std::size_t i = 0;
    for (auto _ : state) {
        // Time has to move before the sample is stamped. If it stood still, no sample would age
        // out and the history would grow with the number of iterations.
        time += TimeSpan::FromMilliseconds(TickSpacingMs);
        const auto& p = prices[i++ & 3];
        const QuoteSnapshot quotes = Quotes(p, time);
        history = history.With({BasisCalculator::JumpMetricPoints(p.ABid, p.AAsk, p.BBid, p.BAsk, point), time}, time);
        auto result = EntryDecider::EvaluateWithSnapshot(config, quotes, history, context, time, "SI-240101-0001", time);
        benchmark::DoNotOptimize(result);
    }
    // Shows that the window stayed at its steady size. The samples from 0 to 480 ms back make 25,
    // and one exactly 500 ms old depends on how the edge is treated.
    state.counters["window"] = static_cast<double>(history.CountInWindow(time));
}
BENCHMARK(BM_EntryEvaluationWithHistoryUpdate);

} // namespace

BENCHMARK_MAIN();
