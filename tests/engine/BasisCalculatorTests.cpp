/*
 * Checks the basis formulas, which turn price differences into points, and the time-windowed
 * history that gives a count and a median of such values. The formula tests expect exact decimals
 * and a fixed order of argument checks. The history tests place samples at millisecond offsets
 * from T0, query them at a chosen time, and check that With returns a new history while the old
 * one keeps its answers. A random test drives BasisHistory and the plain filter-and-sort model
 * PlainHistory with the same input and demands equal results.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"
#include "Norv/Vorerev/Engine/Deciders/BasisHistory.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Testing::D;

constexpr auto Long = HedgingDirection::ALongBShort;
constexpr auto Short = HedgingDirection::AShortBLong;

// Quotes are passed as A bid, A ask, B bid, B ask. The long candidate is B bid minus A ask:
// (1.2010 - 1.2002) / 0.0001 = 8. The short one is A bid minus B ask: (1.2000 - 1.2012) / 0.0001 =
// -12.
TEST(BasisCalculatorTest, FormulasKeepExactDecimalResults) {
    struct Case {
        std::string Name;
        std::function<Decimal()> Compute;
        std::string Expected;
    };
    // The jump metric is the absolute distance of the mid prices: 1.2001 and 1.2011 give 10, in
    // either order. Entry takes the price of A, then of B, and is B minus A for long and A minus B
    // for short, so gold long gives (2034.85 - 2034.50) / 0.01 = 35.
    const std::vector<Case> cases = {
        // A 1.2000/1.2002, B 1.2010/1.2012, point 0.0001
        {"candidate long", [] { return BasisCalculator::CandidateBasisPoints(Long, D("1.2000"), D("1.2002"), D("1.2010"), D("1.2012"), D("0.0001")); }, "8"},
        {"candidate short", [] { return BasisCalculator::CandidateBasisPoints(Short, D("1.2000"), D("1.2002"), D("1.2010"), D("1.2012"), D("0.0001")); }, "-12"},
        {"jump metric", [] { return BasisCalculator::JumpMetricPoints(D("1.2000"), D("1.2002"), D("1.2010"), D("1.2012"), D("0.0001")); }, "10"},
        {"jump metric never negative", [] { return BasisCalculator::JumpMetricPoints(D("1.2010"), D("1.2012"), D("1.2000"), D("1.2002"), D("0.0001")); }, "10"},
        {"fractional points are not rounded", [] { return BasisCalculator::CandidateBasisPoints(Long, D("1.20000"), D("1.20001"), D("1.20016"), D("1.20020"), D("0.0001")); }, "1.5"},
        {"half-point jump", [] { return BasisCalculator::JumpMetricPoints(D("1.2000"), D("1.2001"), D("1.2000"), D("1.2000"), D("0.0001")); }, "0.5"},
        {"entry short", [] { return BasisCalculator::EntryBasisPoints(Short, D("1.2010"), D("1.2000"), D("0.0001")); }, "10"},
        {"entry long", [] { return BasisCalculator::EntryBasisPoints(Long, D("1.2010"), D("1.2000"), D("0.0001")); }, "-10"},
        {"gold points", [] { return BasisCalculator::EntryBasisPoints(Long, D("2034.50"), D("2034.85"), D("0.01")); }, "35"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Compute(), D(c.Expected));
    }
}

TEST(BasisCalculatorTest, ArgumentChecksPointSizeBeforeDirection) {
    // The cast yields a direction outside those the calculator accepts, which is the way to reach
    // its error branch.
    const auto unknown = static_cast<HedgingDirection>(7);
    struct Case {
        std::string Name;
        std::function<void()> Call;
        std::string ParamName;
        std::string Message;
    };
    // Cases with both a zero point and an unknown direction have two faults; the expected
    // "pointSize" fixes which one is reported.
    const std::vector<Case> cases = {
        {"zero point, unknown direction", [&] { BasisCalculator::CandidateBasisPoints(unknown, 1, 1, 1, 1, 0); }, "pointSize", "PointSize must be positive."},
        {"negative point", [&] { BasisCalculator::CandidateBasisPoints(Long, 1, 1, 1, 1, D("-0.0001")); }, "pointSize", "PointSize must be positive."},
        {"entry zero point, unknown direction", [&] { BasisCalculator::EntryBasisPoints(unknown, 1, 1, 0); }, "pointSize", "PointSize must be positive."},
        {"jump zero point", [&] { BasisCalculator::JumpMetricPoints(1, 1, 1, 1, 0); }, "pointSize", "PointSize must be positive."},
        {"candidate unknown direction", [&] { BasisCalculator::CandidateBasisPoints(unknown, 1, 1, 1, 1, D("0.0001")); }, "direction", "Unknown HedgingDirection."},
        {"entry unknown direction", [&] { BasisCalculator::EntryBasisPoints(unknown, 1, 1, D("0.0001")); }, "direction", "Unknown HedgingDirection."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Call();
            // Without this a call that throws nothing would pass unnoticed. An exception of
            // another type is not caught here and fails the test through gtest.
            ADD_FAILURE() << "no exception";
        } catch (const Norv::Base::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), c.ParamName);
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// --- history ---

const Instant T0 = Instant::FromUtc(2024, 3, 1, 12, 0, 0);
// Negative offsets are allowed and give times before T0; the random test produces them.
Instant At(std::int64_t ms) { return T0 + TimeSpan::FromMilliseconds(ms); }

// With the default window the cut-off lies 500 ms before the time passed to a query.
BasisHistory HistoryOf(const std::vector<std::pair<std::string, std::int64_t>>& samples, std::int64_t windowMs = 500) {
    std::vector<BasisHistorySample> list;
    for (const auto& [value, ms] : samples) list.push_back({D(value), At(ms)});
    return BasisHistory::Of(std::move(list), TimeSpan::FromMilliseconds(windowMs));
}

TEST(BasisHistoryTest, CountAndMedianOverTheWindow) {
    struct Case {
        std::string Name;
        BasisHistory History;
        std::int64_t NowMs;
        std::int32_t Count;
        std::optional<std::string> Median;
    };
    // A median needs at least three values in the window. An even count averages the two middle
    // ones: -4, -3, -1, 7 gives (-3 + -1) / 2 = -2. There is a lower cut-off only, so at time 0
    // the samples at 900 and 1000 still count.
    const std::vector<Case> cases = {
        {"empty", BasisHistory::Empty(TimeSpan::FromMilliseconds(500)), 0, 0, std::nullopt},
        {"default is empty", BasisHistory{}, 0, 0, std::nullopt},
        {"two values have no median", HistoryOf({{"5", 0}, {"1", 10}}), 10, 2, std::nullopt},
        {"odd count takes the middle", HistoryOf({{"5", 0}, {"1", 10}, {"3", 20}}), 20, 3, "3"},
        {"even count averages the middles", HistoryOf({{"4", 0}, {"1", 10}, {"3", 20}, {"2", 30}}), 30, 4, "2.5"},
        {"duplicates", HistoryOf({{"10", 0}, {"10", 10}, {"25", 20}}), 20, 3, "10"},
        {"negative values", HistoryOf({{"-4", 0}, {"-1", 10}, {"-3", 20}, {"7", 30}}), 30, 4, "-2"},
        // Window 500 ms, now 600: cut-off at 100, a sample at 100 counts, one at 99 does not.
        {"cut-off is inclusive", HistoryOf({{"100", 99}, {"1", 100}, {"2", 300}, {"3", 600}}), 600, 3, "2"},
        {"samples before the cut-off drop out", HistoryOf({{"1", 0}, {"2", 50}, {"3", 99}, {"9", 600}}), 600, 1, std::nullopt},
        {"samples after now still count", HistoryOf({{"1", 0}, {"2", 900}, {"6", 1000}}), 0, 3, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.History.CountInWindow(At(c.NowMs)), c.Count);
        const auto median = c.History.Median(At(c.NowMs));
        // Fatal, because the comparison below dereferences the expected value and needs both sides
        // to be present together.
        ASSERT_EQ(median.has_value(), c.Median.has_value());
        if (median) {
            EXPECT_EQ(*median, D(*c.Median));
        }
    }
}

TEST(BasisHistoryTest, MedianOfALongBurst) {
    // More values than one window normally holds; values 0..n-1 in a shuffled order.
    for (int n : {127, 128, 129, 200, 301}) {
        SCOPED_TRACE(n);
        std::vector<BasisHistorySample> list;
        // 37 shares no factor with any of the chosen n, so each value from 0 to n-1 occurs exactly
        // once. Another n must keep to this, or the expected median is wrong.
        for (int i = 0; i < n; ++i) list.push_back({Decimal((i * 37) % n), At(i)});
        const BasisHistory history = BasisHistory::Of(std::move(list), TimeSpan::FromSeconds(10));
        // For n = 127 the middle value is 63; for n = 128 it is (63 + 64) / 2 = 63.5. The samples
        // span at most 300 ms, well within the ten seconds.
        const Decimal expected = n % 2 == 1 ? Decimal(n / 2) : (Decimal(n / 2 - 1) + Decimal(n / 2)) / Decimal(2);
        EXPECT_EQ(history.CountInWindow(At(n)), n);
        EXPECT_EQ(history.Median(At(n)), expected);
    }
}

TEST(BasisHistoryTest, WithKeepsTheWindowAndAppendsTheNewSample) {
    const BasisHistory old = HistoryOf({{"1", 0}, {"2", 100}, {"3", 400}});
    // A copy shares the sample list and lists compare by identity, so equality with this copy
    // shows that the old history still holds the same list, not what is in it. The contents are
    // checked separately in the loop.
    const BasisHistory oldCopy = old;

    struct Case {
        std::string Name;
        BasisHistorySample Sample;
        std::int64_t NowMs;
        std::vector<std::string> Expected;
    };
    // With a 500 ms window, now 600 puts the cut-off at 100 and keeps "2", while now 700 moves it
    // to 200 and drops "2" as well. In the stale case the cut-off is 500 and the new sample lies
    // at 0: only old samples are filtered, the new one is appended regardless.
    const std::vector<Case> cases = {
        {"nothing expired", {D("4"), At(450)}, 450, {"1", "2", "3", "4"}},
        {"sample exactly at the cut-off kept", {D("4"), At(600)}, 600, {"2", "3", "4"}},
        {"earlier ones dropped", {D("4"), At(700)}, 700, {"3", "4"}},
        {"stale sample still appended", {D("4"), At(0)}, 1000, {"4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const BasisHistory next = old.With(c.Sample, At(c.NowMs));
        EXPECT_EQ(next.Window(), old.Window());
        std::vector<std::string> values;
        for (const auto& s : next.Samples()) values.push_back(s.CandidateBasisPoints.ToString());
        EXPECT_EQ(values, c.Expected);
        EXPECT_EQ(next.Samples().back(), c.Sample);
        // The old history is untouched.
        EXPECT_EQ(old, oldCopy);
        // Every case starts from the same old history, so one With must not disturb what later
        // ones, or queries on the old history, see.
        EXPECT_EQ(old.Samples().size(), 3U);
        EXPECT_EQ(old.CountInWindow(At(400)), 3);
        EXPECT_EQ(old.Median(At(400)), D("2"));
    }

    const BasisHistory fromEmpty = BasisHistory{}.With({D("7"), At(0)}, At(0));
    EXPECT_EQ(fromEmpty.Samples().size(), 1U);
}

// The straightforward window: a copy filtered on every sample, and a sort for the median.
struct PlainHistory {
    std::vector<BasisHistorySample> Samples;
    std::int64_t WindowTicks;

    // Dropping is final: a sample removed for this now stays out of the derived history, even if
    // that is later queried at an earlier time. The new sample skips the filter.
    PlainHistory With(const BasisHistorySample& sample, Instant now) const {
        PlainHistory next{{}, WindowTicks};
        for (const auto& s : Samples) {
            if (s.Time.UtcTicks() >= now.UtcTicks() - WindowTicks) next.Samples.push_back(s);
        }
        next.Samples.push_back(sample);
        return next;
    }
    // Has no upper bound, so samples later than now are included, and it sorts the result because
    // Median picks by position.
    std::vector<Decimal> InWindow(Instant now) const {
        std::vector<Decimal> values;
        for (const auto& s : Samples) {
            if (s.Time.UtcTicks() >= now.UtcTicks() - WindowTicks) values.push_back(s.CandidateBasisPoints);
        }
        std::sort(values.begin(), values.end());
        return values;
    }
    std::optional<Decimal> Median(Instant now) const {
        const auto values = InWindow(now);
        if (values.size() < 3) return std::nullopt;
        const std::size_t m = values.size() / 2;
        return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / Decimal(2);
    }
};

TEST(BasisHistoryTest, AgreesWithTheStraightforwardWindowOnRandomQuotes) {
    // Quotes out of time order, stale ones, queries at other times, and Withs on older histories.
    const std::vector<Decimal> values = {D("-3"), D("0"), D("1.5"), D("2"), D("2.0"), D("7"), D("10"), D("10.25")};
    // Fixed seeds make every run draw the same numbers, so a failure can be repeated from the seed
    // in the trace.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Seeds 3 and 6 use the short window, where samples expire quickly; the others let some
        // hundreds of samples pile up.
        const auto window = TimeSpan::FromMilliseconds(seed % 3 == 0 ? 40 : 500);
        std::vector<std::pair<BasisHistory, PlainHistory>> histories;
        histories.emplace_back(BasisHistory::Empty(window), PlainHistory{{}, window.Ticks()});
        std::int64_t clockMs = 0;
        for (int step = 0; step < 1500; ++step) {
            // Moves on by 0 to 3 ms, so several samples can carry the same time.
            clockMs += static_cast<std::int64_t>(random() % 4);
            // About one step in fifty continues from a randomly picked history instead of the
            // newest, so several successors can grow from the same one.
            const bool branch = random() % 50 == 0 && histories.size() > 1;
            const std::size_t from = branch ? random() % histories.size() : histories.size() - 1;
            // Roughly every eighth sample is up to 899 ms old, which can put it before the cut-off
            // of either window at the moment it is added.
            const std::int64_t sampleMs = clockMs - static_cast<std::int64_t>(random() % 8 == 0 ? random() % 900 : 0);
            // Lags the clock by up to 2 ms, so a fresh sample can lie after now.
            const Instant now = At(clockMs - static_cast<std::int64_t>(random() % 3));
            const BasisHistorySample sample{values[random() % values.size()], At(sampleMs)};
            // Both sides continue from the same position with the same input, which keeps each
            // pair comparable.
            auto next = std::make_pair(histories[from].first.With(sample, now), histories[from].second.With(sample, now));
            histories.push_back(std::move(next));
            // Keeps 64 pairs at most. Dropping the oldest also destroys histories from which
            // living ones were derived, and those must go on giving correct answers.
            if (histories.size() > 64) histories.erase(histories.begin());

            const auto& [checked, plain] = histories[random() % 8 == 0 ? random() % histories.size() : histories.size() - 1];
            // One query in four looks back by up to 699 ms, where samples already dropped by With
            // must be missing on both sides.
            const Instant at = random() % 4 == 0 ? At(clockMs - static_cast<std::int64_t>(random() % 700)) : now;
            ASSERT_EQ(checked.CountInWindow(at), static_cast<std::int32_t>(plain.InWindow(at).size())) << step;
            ASSERT_EQ(checked.Median(at), plain.Median(at)) << step;
            // The full list is compared on every 97th step only. It covers order and samples
            // outside the queried window, which count and median cannot show.
            if (step % 97 == 0) {
                ASSERT_EQ(checked.Samples(), plain.Samples) << step;
            }
        }
    }
}

// Equal samples in separately built lists are not enough for equality; a copy is equal because it
// refers to the same list, and With always yields another one.
TEST(BasisHistoryTest, ComparesItsListByIdentity) {
    const BasisHistory a = HistoryOf({{"1", 0}});
    const BasisHistory b = HistoryOf({{"1", 0}});
    EXPECT_NE(a, b);
    const BasisHistory copy = a;
    EXPECT_EQ(a, copy);
    EXPECT_NE(a, a.With({D("2"), At(1)}, At(1)));
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
